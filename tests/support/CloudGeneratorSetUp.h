#pragma once
// What the GPU cloud generator's device test and its benchmark share: the
// three keyframe volumes it writes, created on a platform and handed to it,
// and the record's fields that repeat what the cloud grid holds.
#include "Clouds/BaseGpuCloudGenerator.h"
#include "Clouds/CloudNoise3D.h"
#include "Clouds/DefaultHumidityCallback.h"
#include "Clouds/HumidityCloudNode.h"
#include "Platform/CrossPlatform/RenderPlatform.h"
#include "Platform/CrossPlatform/Texture.h"

#include <memory>

namespace vanto::test
{
	inline void RestoreWithTargets(clouds::BaseGpuCloudGenerator &generator, crossplatform::RenderPlatform *platform,
								   std::unique_ptr<crossplatform::Texture> (&targets)[3])
	{
		for (auto &t : targets)
			t.reset(platform->CreateTexture("keyframe volume"));
		crossplatform::Texture *t[3] = {targets[0].get(), targets[1].get(), targets[2].get()};
		generator.RestoreDeviceObjects(platform);
		generator.SetTargetTextures(t);
	}

	// The grid's humidity profile, and the same in the record, which the GPU
	// reads in its place.
	inline void SetHumidityProfile(clouds::DefaultHumidityCallback &profile, clouds::CloudGeneratorParameters &record,
								   float baseLayer, float transition, float upperDensity)
	{
		profile.SetProfile(baseLayer, transition, upperDensity);
		record.distributionBaseLayer = baseLayer;
		record.distributionTransition = transition;
		record.upperDensity = upperDensity;
	}

	// The record's noise as the keyframer hands it over: the grid's noise table and its settings.
	inline void TakeGridNoise(clouds::CloudGeneratorParameters &record, const clouds::HumidityCloudNode &grid)
	{
		record.noiseOctaves = grid.GetNoiseOctaves();
		record.persistence = grid.GetCloudNoise()->GetPersistence();
		record.noiseResolution = grid.GetNoiseResolution();
		record.noiseValues = grid.GetCloudNoise()->GetValues();
		record.noiseGeneration = grid.GetCloudNoise()->GetGeneration();
	}
}
