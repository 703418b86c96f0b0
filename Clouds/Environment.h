#pragma once
// A whole sequence: the sky keyframer and the keyframers of the volumetric
// and the 2D cloud layer, made through one memory interface and tied together
// (the sky reads the volumetric layer's overcast). Each frame the owner sets
// the real time and calls Update; the sky keyframer is the sequence's clock
// and the cloud layers follow its time.
#include "Base/MemoryInterface.h"
#include "Clouds/CloudKeyframer.h"
#include "Sky/InputOutput.h"
#include "Sky/SkyKeyframer.h"

namespace vanto::crossplatform
{
	class TextInput;
	class TextFileInput;
	class TextOutput;
}

namespace vanto::clouds
{
	class Environment
	{
	public:
		// A null interface means the default one. Creates the three keyframers.
		explicit Environment(base::MemoryInterface *memoryInterface = nullptr);
		virtual ~Environment();
		Environment(const Environment &) = delete;
		Environment &operator=(const Environment &) = delete;

		// Factories a derived environment may override; null when the memory runs out.
		virtual CloudKeyframer *NewCloudKeyframer(base::MemoryInterface *memoryInterface, bool is2D);
		virtual sky::SkyKeyframer *NewSkyKeyframer(base::MemoryInterface *memoryInterface, int numElevations,
												   int numDistances, float maxDistanceKm);

		// Creates each missing keyframer and ties them together; existing ones stay.
		void CreateKeyframers();
		void SetRealTime(double seconds) { realTime = seconds; }
		double GetRealTime() const { return realTime; }
		// Sky first, from its own time; then the cloud layers at the sky's time
		// (the 2D layer only while visible). Without a sky the layers get the
		// real time and day length but are not advanced.
		void Update();

		// The binary sequence: header, count, then sky (type 1), volumetric
		// clouds (type 0) and 2D clouds (type 4).
		void Save(sky::Output &out) const;
		// Reads a whole binary sequence. The stream is read into scratch
		// keyframers first; only a sequence that reads whole is then applied,
		// so a truncated or damaged one (reported) leaves the environment as it
		// was and returns false.
		bool Load(sky::Input &in);
		// The objects "skyKeyframer", "cloudKeyframer" and "cloud2DKeyframer", with their keyframes.
		void SaveToText(crossplatform::TextOutput &out) const;
		// Each keyframer reads its object. A missing object is reported: the
		// sky keeps its sequence and a cloud layer takes its defaults. A text
		// with none of the three objects (or one that cannot be read) changes
		// nothing and returns false.
		bool LoadFromText(crossplatform::TextInput &in);
		// The same for parsed text, which is refused whole, with a report,
		// when it was cut short: its last object would load in part.
		bool LoadFromText(crossplatform::TextFileInput &in);

		// Default content: the sky's default sequence and each layer's defaults.
		void New();
		// Marks every keyframer's generated state for regeneration.
		void Reset();

		base::MemoryInterface *memoryInterface;
		CloudKeyframer *cloudKeyframer = nullptr;
		CloudKeyframer *cloud2DKeyframer = nullptr;
		sky::SkyKeyframer *skyKeyframer = nullptr;
		bool keyframersCreated = false;
		double realTime = 0.0;

	private:
		// Reads the sequence into the given keyframers; a record whose keyframer
		// is null is read into a throw-away one so the stream stays in step.
		bool ReadSequence(sky::Input &in, sky::SkyKeyframer *sky, CloudKeyframer *clouds, CloudKeyframer *clouds2D);
		void DeleteKeyframer(CloudKeyframer *&k);
		void DeleteKeyframer(sky::SkyKeyframer *&k);
	};
}
