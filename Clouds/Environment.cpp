/*
 * Owns a sky keyframer and two cloud layers, links them to each other, and saves and loads them
 * together as one sequence. Update moves the sky first and hands its time to the layers. A binary
 * sequence is a header, a count and typed records; Load reads it twice, first into scratch
 * keyframers and then, if that worked, into the real ones. Text is loaded in a single pass
 * straight into the real keyframers, so its checks come before the first change. Any keyframer may
 * be null, and the methods step around it.
 */
#include "Clouds/Environment.h"
#include "Base/ForEachPresent.h"
#include "Base/Reports.h"
#include "Sky/ChunkInputOutput.h"
#include "Math/Constants.h"
#include "Sky/SequenceChunks.h"
#include "Platform/CrossPlatform/Values/TextFileInput.h"
#include "Platform/CrossPlatform/Values/TextInput.h"
#include "Platform/CrossPlatform/Values/TextOutput.h"

#include <iostream>

namespace vanto::clouds
{
	namespace
	{
		// Save writes these bytes first, and ReadSequence demands an exact match before it reads
		// anything else.
		constexpr uint8_t Header[8] = {0xD3, 0x53, 0x45, 0x51, 0x0D, 0x0A, 0x20, 0x0A};
		using math::kSecondsPerDayF;

		// These values are stored in saved sequences, so changing one makes existing files
		// unreadable. The old sky type is accepted on reading but not written.
		enum KeyframerType : int32_t
		{
			CLOUD_KEYFRAMER = 0,
			SKY_KEYFRAMER = 1,
			SKY_KEYFRAMER_OLD = 2,
			CLOUD_2D_KEYFRAMER = 4
		};

		// Largest sequence a stream that cannot tell positions is copied for.
		constexpr uint32_t LargestUntellableSequence = 256u << 20;

		// Builds a T in memory from the interface, or from malloc without one, and passes the
		// interface on as the first constructor argument. A failed allocation and a throwing
		// constructor both give null, so callers test the result instead of catching.
		template <typename T, typename... Args>
		T *Construct(base::MemoryInterface *memory, Args... args)
		{
			void *block = memory ? memory->Allocate(sizeof(T), 0, "operator new") : std::malloc(sizeof(T));
			if (!block)
				return nullptr;
			try
			{
				return new (block) T(memory, args...);
			}
			catch (...)
			{
				// The object was never completed, so there is nothing to destroy; the raw block
				// goes back to where it came from.
				if (memory)
					memory->Deallocate(block);
				else
					std::free(block);
				return nullptr;
			}
		}
	}

	Environment::Environment(base::MemoryInterface *m) : memoryInterface(m ? m : base::GetDefaultMemoryInterface())
	{
		CreateKeyframers();
	}

	Environment::~Environment()
	{
		DeleteKeyframer(cloudKeyframer);
		DeleteKeyframer(cloud2DKeyframer);
		DeleteKeyframer(skyKeyframer);
	}

	void Environment::DeleteKeyframer(CloudKeyframer *&k)
	{
		// Frees through the environment's own interface, so the keyframer must have been made with
		// that one. The pointer is taken by reference so that the caller's copy is cleared as
		// well.
		base::DeleteWithMemoryInterface(k, memoryInterface);
		k = nullptr;
	}

	void Environment::DeleteKeyframer(sky::SkyKeyframer *&k)
	{
		base::DeleteWithMemoryInterface(k, memoryInterface);
		k = nullptr;
	}

	CloudKeyframer *Environment::NewCloudKeyframer(base::MemoryInterface *m, bool is2D)
	{
		return Construct<CloudKeyframer>(m, is2D);
	}

	sky::SkyKeyframer *Environment::NewSkyKeyframer(base::MemoryInterface *m, int numElevations, int numDistances,
													float maxDistanceKm)
	{
		return Construct<sky::SkyKeyframer>(m, static_cast<sky::AtmosphereInterface *>(nullptr), numElevations,
											numDistances, maxDistanceKm);
	}

	void Environment::CreateKeyframers()
	{
		// Makes just what is missing, so existing keyframers and their contents survive another
		// call.
		if (!cloudKeyframer)
			cloudKeyframer = NewCloudKeyframer(memoryInterface, false);
		if (!cloud2DKeyframer)
			cloud2DKeyframer = NewCloudKeyframer(memoryInterface, true);
		if (!skyKeyframer)
			skyKeyframer = NewSkyKeyframer(memoryInterface, 32, 32, 300.0f);
		// The links come after all three creations because they need the final pointers; a
		// keyframer that could not be made is passed on as null.
		if (skyKeyframer)
			skyKeyframer->SetCloudKeyframer(cloudKeyframer);
		for (CloudKeyframer *layer : {cloudKeyframer, cloud2DKeyframer})
			if (layer)
				layer->SetSkyInterface(skyKeyframer);
		keyframersCreated = true;
	}

	void Environment::Update()
	{
		if (!keyframersCreated)
			CreateKeyframers();
		// The sky goes first: the layers below are moved to the time it has after its own update.
		if (skyKeyframer)
		{
			skyKeyframer->SetRealTime(realTime);
			skyKeyframer->Update();
		}
		for (CloudKeyframer *layer : {cloudKeyframer, cloud2DKeyframer})
		{
			if (!layer)
				continue;
			// Set for a hidden 2D layer too, though its update is skipped; the main layer is
			// updated whether visible or not.
			layer->SetRealTime(realTime);
			layer->SetSecondsPerDay(kSecondsPerDayF);
			// The layers follow the sky's clock; without it they have no time to move to.
			if (skyKeyframer && (layer == cloudKeyframer || layer->IsVisible()))
				layer->Update(skyKeyframer->GetTime());
		}
	}

	void Environment::Save(sky::Output &out) const
	{
		out.Write(Header, sizeof(Header));
		// Must equal the number of records written below, since the reader takes exactly this many
		// and treats an early end as an error.
		const uint32_t count = uint32_t(skyKeyframer != nullptr) + uint32_t(cloudKeyframer != nullptr) +
							   uint32_t(cloud2DKeyframer != nullptr);
		sky::WriteU32(out, count);
		if (skyKeyframer)
		{
			sky::WriteI32(out, SKY_KEYFRAMER);
			skyKeyframer->Save(out);
		}
		if (cloudKeyframer)
		{
			sky::WriteI32(out, CLOUD_KEYFRAMER);
			cloudKeyframer->Save(out);
		}
		if (cloud2DKeyframer)
		{
			sky::WriteI32(out, CLOUD_2D_KEYFRAMER);
			cloud2DKeyframer->Save(out);
		}
	}

	// Reads one sequence from the stream's position into the given keyframers, each of which may
	// be null. Records may come in any order. A failure part of the way leaves earlier records
	// applied, which is why Load tries scratch keyframers first.
	bool Environment::ReadSequence(sky::Input &in, sky::SkyKeyframer *sky, CloudKeyframer *clouds, CloudKeyframer *clouds2D)
	{
		for (uint8_t expected : Header)
		{
			uint8_t byte = 0;
			if (!sky::ReadU8(in, byte) || byte != expected)
			{
				sky::SequenceReports() << "Environment::Load - not a sequence file (the header does not match)." << std::endl;
				return false;
			}
		}
		uint32_t count = 0;
		if (!sky::ReadU32(in, count))
		{
			sky::SequenceReports() << "Environment::Load - the sequence file ends before its keyframer count." << std::endl;
			return false;
		}
		for (uint32_t i = 0; i < count; ++i)
		{
			int32_t type = -1;
			if (!sky::ReadI32(in, type))
			{
				sky::SequenceReports() << "Environment::Load - the sequence file ends before keyframer record " << i << " of " << count
						  << "." << std::endl;
				return false;
			}
			bool ok = false;
			if (type == SKY_KEYFRAMER || type == SKY_KEYFRAMER_OLD)
			{
				// A record with no keyframer to receive it must still be read to reach the next
				// one, so a temporary loads it and is thrown away.
				sky::SkyKeyframer *target = sky ? sky : NewSkyKeyframer(memoryInterface, 32, 32, 300.0f);
				ok = target && target->Load(in);
				// They differ just when a temporary was made; a keyframer passed in by the caller
				// must not be deleted here.
				if (target != sky)
					DeleteKeyframer(target);
			}
			else if (type == CLOUD_KEYFRAMER || type == CLOUD_2D_KEYFRAMER)
			{
				CloudKeyframer *layer = type == CLOUD_KEYFRAMER ? clouds : clouds2D;
				CloudKeyframer *target = layer ? layer : NewCloudKeyframer(memoryInterface, type == CLOUD_2D_KEYFRAMER);
				if (target && sky)
					target->SetSecondsPerDay(kSecondsPerDayF);
				ok = target && target->Load(in);
				if (target != layer)
					DeleteKeyframer(target);
			}
			else
			{
				// Records carry no outer length, so nothing after an unknown one can be found.
				sky::SequenceReports() << "Environment::Load - unknown keyframer type " << type << " in record " << i << "." << std::endl;
				return false;
			}
			// After a failed record the stream's position means nothing, so the remaining records
			// are not tried.
			if (!ok)
				return false;
		}
		return true;
	}

	bool Environment::Load(sky::Input &in)
	{
		// A negative position marks a stream that cannot tell where it is. It is copied into
		// memory and loaded from there; this ends after one more call as long as the copy can tell
		// its position.
		const int32_t start = in.Tell();
		if (start < 0)
		{
			// Two passes need to rewind: read what the stream holds into memory first.
			sky::ChunkInputOutput copy(memoryInterface);
			uint8_t block[4096];
			for (uint32_t n; (n = in.Read(block, sizeof(block))) > 0;)
			{
				// Checked before the block is written, so the copy never grows past 256 MiB,
				// however much the stream delivers.
				if (copy.GetSize() + n > LargestUntellableSequence)
				{
					sky::SequenceReports() << "Environment::Load - the sequence is too large; nothing was loaded." << std::endl;
					return false;
				}
				copy.Write(block, n);
			}
			// Writing left the copy at its end; reading has to begin at the first byte.
			copy.Seek(0);
			return Load(copy);
		}
		// First pass into scratch keyframers, made like ours, so a damaged
		// sequence never reaches the environment.
		bool valid = false;
		{
			// Scratch keyframers mirror which of ours exist, so both passes treat each record
			// alike: loaded into a target, or read by a temporary and dropped.
			sky::SkyKeyframer *sky = skyKeyframer ? NewSkyKeyframer(memoryInterface, 32, 32, 300.0f) : nullptr;
			CloudKeyframer *clouds = cloudKeyframer ? NewCloudKeyframer(memoryInterface, false) : nullptr;
			CloudKeyframer *clouds2D = cloud2DKeyframer ? NewCloudKeyframer(memoryInterface, true) : nullptr;
			if ((skyKeyframer && !sky) || (cloudKeyframer && !clouds) || (cloud2DKeyframer && !clouds2D))
				sky::SequenceReports() << "Environment::Load - out of memory for the scratch keyframers." << std::endl;
			else
			{
				// Linked as CreateKeyframers links the real ones, so that loading meets the same
				// surroundings.
				if (sky)
					sky->SetCloudKeyframer(clouds);
				for (CloudKeyframer *layer : {clouds, clouds2D})
					if (layer)
						layer->SetSkyInterface(sky);
				valid = ReadSequence(in, sky, clouds, clouds2D);
			}
			// The scratch set is released before the second pass starts, on failure as well as on
			// success.
			DeleteKeyframer(clouds);
			DeleteKeyframer(clouds2D);
			DeleteKeyframer(sky);
		}
		if (!valid)
		{
			sky::SequenceReports() << "Environment::Load - the sequence was not loaded; the environment is unchanged." << std::endl;
			return false;
		}
		// Goes back to where this sequence began, not to zero, as the stream may hold other data
		// before it.
		in.Seek(start);
		// The first pass has already made its reports on the same bytes; the guard is for the
		// repeats.
		sky::QuietSequenceReports quiet;
		return ReadSequence(in, skyKeyframer, cloudKeyframer, cloud2DKeyframer);
	}

	// Each keyframer goes into a named sub-element; LoadFromText looks for the same three names,
	// so they must change together.
	void Environment::SaveToText(crossplatform::TextOutput &out) const
	{
		if (skyKeyframer)
			if (crossplatform::TextOutput *sub = out.GetSubElement("skyKeyframer"))
				skyKeyframer->SaveToText(*sub, true);
		if (cloudKeyframer)
			if (crossplatform::TextOutput *sub = out.GetSubElement("cloudKeyframer"))
				cloudKeyframer->SaveToText(*sub, true);
		if (cloud2DKeyframer)
			if (crossplatform::TextOutput *sub = out.GetSubElement("cloud2DKeyframer"))
				cloud2DKeyframer->SaveToText(*sub, true);
	}

	bool Environment::LoadFromText(crossplatform::TextInput &in)
	{
		if (!in.Good())
		{
			VANTO_WARN << "The sequence text could not be read; the environment is unchanged." << std::endl;
			return false;
		}
		// The reader hands out an empty object for a name it does not hold: an
		// object with no values and no keyframes is one the text lacks.
		auto find = [&in](const char *name) -> crossplatform::TextInput * {
			// Either a first named value or a keyframes array is enough to count as present.
			crossplatform::TextInput *sub = in.GetSubElement(name);
			return sub && sub->Good() && (sub->GetNameAt(0) || sub->HasArray("keyframes")) ? sub : nullptr;
		};
		crossplatform::TextInput *skyText = skyKeyframer ? find("skyKeyframer") : nullptr;
		crossplatform::TextInput *cloudText = cloudKeyframer ? find("cloudKeyframer") : nullptr;
		crossplatform::TextInput *cloud2DText = cloud2DKeyframer ? find("cloud2DKeyframer") : nullptr;
		// The last check before anything is changed: one usable object is enough to go on, and the
		// others are then handled one by one below.
		if (!skyText && !cloudText && !cloud2DText)
		{
			VANTO_WARN << "The sequence text holds no skyKeyframer, cloudKeyframer or cloud2DKeyframer object; the "
						  "environment is unchanged."
					   << std::endl;
			return false;
		}
		if (skyKeyframer)
		{
			if (skyText)
				skyKeyframer->LoadFromText(*skyText);
			else
				VANTO_WARN << "The sequence text has no skyKeyframer object; the sky keeps its sequence." << std::endl;
		}
		if (cloudKeyframer)
		{
			// Set ahead of the branch, so it holds for loaded values and for defaults alike.
			cloudKeyframer->SetSecondsPerDay(kSecondsPerDayF);
			if (cloudText)
				cloudKeyframer->LoadFromText(*cloudText);
			else
			{
				VANTO_WARN << "The sequence text has no cloudKeyframer object; the cloud layer takes its defaults." << std::endl;
				cloudKeyframer->SetDefaults();
			}
		}
		if (cloud2DKeyframer)
		{
			if (skyKeyframer)
				cloud2DKeyframer->SetSecondsPerDay(kSecondsPerDayF);
			if (cloud2DText)
				cloud2DKeyframer->LoadFromText(*cloud2DText);
			else
			{
				VANTO_WARN << "The sequence text has no cloud2DKeyframer object; the 2D cloud layer takes its defaults."
						   << std::endl;
				cloud2DKeyframer->SetDefaults();
			}
		}
		return true;
	}

	bool Environment::LoadFromText(crossplatform::TextFileInput &in)
	{
		// Tested before loading because the text goes directly into the live keyframers, with no
		// scratch pass to catch a broken ending.
		if (in.CutShort())
		{
			VANTO_WARN << "The sequence text ends inside an object, an array or a value: it is cut short; the environment is unchanged."
					   << std::endl;
			return false;
		}
		// The cast selects the TextInput overload; without it this function would call itself
		// without end.
		return LoadFromText(static_cast<crossplatform::TextInput &>(in));
	}

	void Environment::New()
	{
		// Restores the defaults of the keyframers that exist, the sky before the layers.
		base::ForEachPresent([](auto &k) { k.SetDefaults(); }, skyKeyframer, cloudKeyframer, cloud2DKeyframer);
	}

	void Environment::Reset()
	{
		base::ForEachPresent([](auto &k) { k.Reset(); }, skyKeyframer, cloudKeyframer, cloud2DKeyframer);
	}
}
