// Binary records of the cloud keyframe and the cloud keyframer in the
// sequence file, written field by field, little-endian.
#include "Clouds/CloudKeyframer.h"
#include "Sky/SequenceChunks.h"

#include <algorithm>
#include <climits>
#include <ostream>

namespace vanto::clouds
{
	using namespace sky;

	namespace
	{
		// Written in place of a setting the format no longer uses.
		constexpr uint32_t UnusedSetting = 50000;

		// The file's u32 sizes as the grid's int setters take them.
		int ClampedSize(uint32_t v)
		{
			// A plain cast could turn a large size negative; 3000000000 becomes INT_MAX instead.
			return int(std::min<uint32_t>(v, INT_MAX));
		}
	}

	void CloudKeyframe::Save(Output &out) const
	{
		// The fields carry no names or lengths of their own, so their order is the format. A field
		// added, dropped or moved here needs the same change in Load.
		ChunkWriter chunk(out, Magic::CloudKeyframe);
		for (float v : {time, cloudiness, windSpeed, windDirection, cloudBase, cloudHeight, directLight, indirectLight,
						ambientLight, precipitation, fractalAmplitude, fractalWavelength, edgeSharpness})
			WriteF32(out, v);
		WriteI32(out, octaves);
		for (float v : {persistence, extinction, rainToSnow, diffusivity})
			WriteF32(out, v);
		// Load reads this byte as a flag: zero means the next value follows at once, with no
		// length and no bytes to skip.
		WriteU8(out, 0); // no blob
		// Holds the place of a float that Load reads and drops.
		WriteF32(out, 0.0f);
		for (float v : {churn, lightAsymmetry, godrayStrength, baseNoiseFactor, distributionBaseLayer, distributionTransition,
						upperDensity, precipitationWindEffect, precipitationWaver, cloudWidth, WorleyNoise, WorleyScale,
						EdgeWorleyNoise, EdgeWorleyScale})
			WriteF32(out, v);
		chunk.Close();
	}

	bool CloudKeyframe::Load(Input &in, base::MemoryInterface *)
	{
		ChunkReader r(in, "CloudKeyframe");
		if (!r.Open(Magic::CloudKeyframe, "CloudKeyframe::Load - not found magic number in file - possibly out of date file."))
			return false;
		// A checksum from before the load would describe the old values; CloudKeyframer::Load
		// works out the new one once all its keyframes are in.
		checksum = 0;
		uint8_t blob = 0;
		float reserved = 0.0f;
		// Each chain stops at its first failed read, leaving the later fields of that chain as
		// they were. The chains' own results are not tested: Close gives the outcome.
		r.Time(time, "time") && r.F32(cloudiness, "cloudiness") && r.F32(windSpeed, "windSpeed") && r.F32(windDirection, "windDirection") && r.F32(cloudBase, "cloudBase") &&
			r.F32(cloudHeight, "cloudHeight") && r.F32(directLight, "directLight") && r.F32(indirectLight, "indirectLight") && r.F32(ambientLight, "ambientLight") &&
			r.F32(precipitation, "precipitation") && r.F32(fractalAmplitude, "fractalAmplitude") && r.F32(fractalWavelength, "fractalWavelength") && r.F32(edgeSharpness, "edgeSharpness") &&
			r.I32(octaves) && r.F32(persistence, "persistence") && r.F32(extinction, "extinction") && r.F32(rainToSnow, "rainToSnow") && r.F32(diffusivity, "diffusivity") &&
			r.U8(blob);
		if (blob && !r.Stopped())
		{
			// An old writer's embedded data: its length is checked against the
			// chunk and the bytes are skipped.
			uint32_t length = 0;
			r.U32(length) && r.Skip(length);
		}
		// The reserved float must still be read, or churn and each field after it would take its
		// neighbour's value.
		r.F32(reserved) && r.F32(churn, "churn") && r.F32(lightAsymmetry, "lightAsymmetry") && r.F32(godrayStrength, "godrayStrength") && r.F32(baseNoiseFactor, "baseNoiseFactor") &&
			r.F32(distributionBaseLayer, "distributionBaseLayer") && r.F32(distributionTransition, "distributionTransition") && r.F32(upperDensity, "upperDensity") &&
			r.F32(precipitationWindEffect, "precipitationWindEffect") && r.F32(precipitationWaver, "precipitationWaver") && r.F32(cloudWidth, "cloudWidth") && r.F32(WorleyNoise, "WorleyNoise") &&
			r.F32(WorleyScale, "WorleyScale") && r.F32(EdgeWorleyNoise, "EdgeWorleyNoise") && r.F32(EdgeWorleyScale, "EdgeWorleyScale");
		return r.Close();
	}

	void CloudKeyframer::Save(Output &out) const
	{
		// The base record comes first and stands outside this chunk; Load reads the two in the
		// same order.
		BaseKeyframer::Save(out);
		ChunkWriter chunk(out, Magic::CloudKeyframer);
		SaveKeyframeList(out);
		WriteU32(out, Magic::CloudKeyframerSettings);
		// Only width and height are stored. The grid's length is not, so Load gives it the width.
		WriteU32(out, uint32_t(cloudGrid.GetGridWidth()));
		WriteU32(out, uint32_t(cloudGrid.GetGridHeight()));
		WriteU32(out, UnusedSetting);
		WriteBool(out, cloudGrid.GetWrap());
		WriteU8(out, 0);
		WriteU32(out, uint32_t(cloudGrid.GetNoiseResolution()));
		WriteF32(out, cloudGrid.GetNoisePeriod());
		WriteBool(out, OverrideWind);
		WriteF32(out, CloudShadowRange);
		WriteI32(out, ShadowTextureSize);
		WriteI32(out, GodraysSteps);
		WriteF32(out, CloudShadowStrength);
		chunk.Close();
	}

	bool CloudKeyframer::Load(Input &in)
	{
		if (!in.Good())
		{
			ReportTruncated("CloudKeyframer");
			return false;
		}
		if (!BaseKeyframer::Load(in))
			return false;
		ChunkReader r(in, "CloudKeyframer");
		if (!r.Open(Magic::CloudKeyframer, "CloudKeyframer::Load - not found magic number in file - possibly out of date file."))
			return false;
		uint32_t n = 0;
		if (r.U32(n))
		{
			// The second copy of the keyframes is the one kept.
			if (!LoadKeyframeList(r, in, n, [&](uint32_t) {
					// The keyframe joins the list before the loader gets its pointer, so the list
					// already holds it if reading stops part way.
					keyframes.push_back(new (memoryInterface) CloudKeyframe());
					return keyframes.back();
				}))
				return false;
			// The new keyframes stand in file order, so an earlier sort no longer counts.
			keyframesSorted = false;
		}
		uint32_t marker = 0;
		// The marker tells whether settings follow the keyframes. A record without them is still
		// accepted, with a report if the reader has not stopped.
		if (!r.Failed() && r.U32(marker) && marker == Magic::CloudKeyframerSettings)
		{
			uint32_t width = 0, height = 0, unused = 0, resolution = 0;
			uint8_t reserved = 0;
			bool wrap = cloudGrid.GetWrap();
			float period = cloudGrid.GetNoisePeriod(), shadowRange = CloudShadowRange, shadowStrength = CloudShadowStrength;
			// Each grid setter runs only after its own value was read, so a record that ends early
			// leaves the remaining grid settings alone.
			if (r.U32(width))
			{
				// One stored size serves both horizontal directions: a width of 64 loads as 64 by
				// 64.
				cloudGrid.SetGridWidth(ClampedSize(width));
				cloudGrid.SetGridLength(ClampedSize(width));
			}
			if (r.U32(height))
				cloudGrid.SetGridHeight(ClampedSize(height));
			// The unused setting has to be consumed first, since the wrap flag lies right behind
			// it.
			if (r.U32(unused) && r.Bool(wrap))
				cloudGrid.SetWrap(wrap);
			if (r.U8(reserved) && r.U32(resolution))
				cloudGrid.SetNoiseResolution(ClampedSize(resolution));
			if (r.F32(period, "NoisePeriod"))
				cloudGrid.SetNoisePeriod(period);
			r.Bool(OverrideWind);
			if (r.F32(shadowRange, "CloudShadowRange"))
				SetCloudShadowRange(shadowRange);
			r.I32(ShadowTextureSize) && r.I32(GodraysSteps);
			if (r.F32(shadowStrength, "CloudShadowStrength"))
				SetCloudShadowStrength(shadowStrength);
		}
		else if (!r.Stopped())
			SequenceReports() << "CloudKeyframer::Load - the record holds no settings block; the layer keeps its settings." << std::endl;
		if (!ExplicitOffsets)
			RecalculateOffsets();
		// Comes after the settings, so the first keyframe is applied to a grid that already has
		// its loaded size. An empty list has no keyframe 0 to apply.
		if (!keyframes.empty())
			ApplyKeyframeToGrid(CloudKeyframeAt(0));
		// Done last, so that the checksums cover the keyframes as the steps above leave them.
		for (sky::BaseKeyframe *k : keyframes)
			k->checksum = GetKeyframeChecksum(*k);
		return r.Close();
	}
}
