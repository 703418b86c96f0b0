#pragma once
// A sequence with non-default values in every stored field kind, shared by
// the environment tests and the fixture-file writer.
#include "Sky/ChunkInputOutput.h"
#include "Clouds/DefaultHumidityCallback.h"
#include "Clouds/Environment.h"
#include "Platform/CrossPlatform/Values/TextFileOutput.h"

#include <cstdint>
#include <string>
#include <vector>

namespace vanto::test
{
	using Bytes = std::vector<uint8_t>;

	// The layers write the shared humidity profile; this puts it back when it goes.
	struct HumidityProfileKeeper
	{
		float base = clouds::GetDefaultHumidityCallback().GetBaseLayer();
		float transition = clouds::GetDefaultHumidityCallback().GetTransition();
		float upper = clouds::GetDefaultHumidityCallback().GetUpperDensity();
		~HumidityProfileKeeper() { clouds::GetDefaultHumidityCallback().SetProfile(base, transition, upper); }
	};

	inline Bytes SaveBinary(const clouds::Environment &env)
	{
		sky::ChunkInputOutput stream;
		env.Save(stream);
		return Bytes(stream.GetData(), stream.GetData() + stream.GetSize());
	}

	inline bool LoadBinary(clouds::Environment &env, const Bytes &bytes)
	{
		sky::ChunkInputOutput stream(bytes.data(), uint32_t(bytes.size()));
		return env.Load(stream);
	}

	inline std::string SaveText(const clouds::Environment &env)
	{
		crossplatform::TextFileOutput out;
		env.SaveToText(out);
		return out.getText();
	}

	inline void FillSequence(clouds::Environment &env)
	{
		sky::SkyKeyframer &sky = *env.skyKeyframer;
		sky.SetLatitudeRadians(0.9f);
		sky.SetLongitudeRadians(-0.1f);
		sky.SetTimezoneHours(1.0f);
		sky.SetDate(2024, 6, 21);
		sky.SetMaxAltitudeKm(20.0f);
		sky.SetStarBrightness(1500.0f);
		sky.SetOvercastEffectStrength(0.75f);
		sky.SetTime(0.375f);
		for (int i = 0; i < sky.GetNumKeyframes(); ++i)
		{
			sky::SkyKeyframe *k = sky.GetSkyKeyframe(i);
			k->Haze = 2.0f + float(i);
			k->HazeBaseKm = 0.25f * float(i);
			k->SeaLevelTemperatureK = 280.0f + float(i);
			k->AutoMie = i % 2 == 0;
			k->StoreAsColours = float(i % 2);
		}
		for (clouds::CloudKeyframer *layer : {env.cloudKeyframer, env.cloud2DKeyframer})
		{
			for (float t : {0.0f, 0.25f, 0.5f, 0.75f})
			{
				clouds::CloudKeyframe *k = layer->CreateKeyframe(t);
				k->cloudiness = 0.2f + t;
				k->windSpeed = 10.0f * t;
				k->octaves = 2 + int(4.0f * t);
				k->WorleyNoise = t;
				k->EdgeWorleyScale = 20.0f + t;
			}
			layer->SortKeyframes();
			layer->GetCloudGrid().SetGridWidth(64);
			layer->GetCloudGrid().SetGridLength(64);
			layer->SetCloudShadowRange(50.0f);
			layer->SetGodraysSteps(12);
			layer->LoopRange = 2.0f;
		}
	}

	// The build names the folder: __FILE__ may be relative to the build folder (ccache's base_dir).
	inline std::string FixturePath(const char *name)
	{
		// Appended in place: GCC 12 misreads a chain of + on a temporary (-Warray-bounds).
		std::string path(VANTO_CLOUDS_FIXTURES_DIR);
		path += '/';
		path += name;
		return path;
	}
}
