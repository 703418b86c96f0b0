#pragma once
// A cloud layer for the god-ray tests: 50 km square, its corner at (-25, -25)
// km, 2 to 4 km up, cloud over its southern half (y < 0), or as a deck
// cloud all over, repeating across its width. Its cloud volume
// and its shadow toward the sun are made as the cloud renderer makes them and
// handed over in a cloud-shadow record; CPU copies of both feed the twin of
// the god-ray passes.
#include "Sky/CloudShadowStruct.h"
#include "Clouds/CloudVolumeMath.h"
#include "Platform/CrossPlatform/DeviceContext.h"
#include "Platform/CrossPlatform/RenderPlatform.h"
#include "Platform/CrossPlatform/Texture.h"
#include "Sky/AtmosphericsConstants.h"
#include "Sky/AtmosphericsMaths.h"
#include "support/LayerShadowMatrix.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

namespace vanto::test
{
	struct HalfCloudLayer
	{
		static constexpr float kWidthMetres = 50000.0f, kBaseKm = 2.0f, kTopKm = 4.0f;
		static constexpr int kCloudTexels = 16, kCloudLayers = 4, kShadowTexels = 64;

		// The volume, the shadow toward the sun (its height kept at least
		// 0.02, as the cloud shadow follows it) and the record, for cloud of
		// the extinction per metre at full density. The half layer's light
		// transmittance is 1 throughout; the deck's is what its cloud above
		// each level leaves of the sun.
		void Make(crossplatform::RenderPlatform &platform, crossplatform::DeviceContext &context, crossplatform::vec3 toSun,
				  float extinctionPerMetre, bool deck = false)
		{
			toSun.z = std::max(toSun.z, 0.02f);
			toSun = toSun / length(toSun);
			std::vector<uint8_t> texels(size_t(kCloudTexels * kCloudTexels * kCloudLayers) * 4);
			for (int z = 0; z < kCloudLayers; z++)
				for (int y = 0; y < kCloudTexels; y++)
					for (int x = 0; x < kCloudTexels; x++)
					{
						uint8_t *t = &texels[4 * size_t((z * kCloudTexels + y) * kCloudTexels + x)];
						t[0] = deck || y < kCloudTexels / 2 ? 255 : 0;
						t[1] = t[2] = t[3] = 255;
						if (deck)
						{
							const float above = (kTopKm - kBaseKm) * 1000.0f * (1.0f - (float(z) + 0.5f) / kCloudLayers);
							t[1] = uint8_t(std::lround(255.0f * std::exp(-extinctionPerMetre * above / toSun.z)));
						}
					}
			if (!cloudVolume)
				cloudVolume.reset(platform.CreateTexture("test cloud volume"));
			cloudVolume->ensureTexture3DSizeAndFormat(&platform, kCloudTexels, kCloudTexels, kCloudLayers, crossplatform::PixelFormat::RGBA_8_UNORM);
			cloudVolume->setTexels(context, texels.data(), 0, kCloudTexels * kCloudTexels * kCloudLayers);
			cpuCloudVolume.width = cpuCloudVolume.height = kCloudTexels;
			cpuCloudVolume.depth = kCloudLayers;
			cpuCloudVolume.texels.clear();
			for (size_t i = 0; i < texels.size(); i += 4)
				cpuCloudVolume.texels.emplace_back(texels[i] / 255.0f, texels[i + 1] / 255.0f, texels[i + 2] / 255.0f, 1.0f);

			const clouds::CloudVolumeView view{texels.data(), kCloudTexels, kCloudTexels, kCloudLayers, deck};
			std::vector<sky::float4> shadow;
			for (int j = 0; j < kShadowTexels; j++)
				for (int i = 0; i < kShadowTexels; i++)
				{
					const float depth = clouds::CloudShadowOpticalDepth(view, (i + 0.5f) / kShadowTexels, (j + 0.5f) / kShadowTexels, toSun,
																		 kWidthMetres, (kTopKm - kBaseKm) * 1000.0f, extinctionPerMetre);
					shadow.emplace_back(std::exp(-depth), depth, 0.0f, 1.0f);
				}
			if (!cloudShadow)
				cloudShadow.reset(platform.CreateTexture("test cloud shadow"));
			cloudShadow->ensureTexture2DSizeAndFormat(&platform, kShadowTexels, kShadowTexels, crossplatform::PixelFormat::RGBA_32_FLOAT, true);
			cloudShadow->setTexels(context, shadow.data(), 0, int(shadow.size()));
			cpuCloudShadow.width = cpuCloudShadow.height = kShadowTexels;
			cpuCloudShadow.texels = shadow;

			record = clouds::CloudShadowStruct();
			record.cloudTexture = cloudVolume.get();
			record.cloudShadowTexture = cloudShadow.get();
			record.baseKm = kBaseKm;
			record.topKm = kTopKm;
			record.shadowRangeMetres = 30000.0f;
			record.godrayStrength = 1.0f;
			record.cloudiness = deck ? 1.0f : 0.5f;
			record.wrap = deck;
			record.shadowMatrix = LayerShadowMatrix(kWidthMetres, kBaseKm, kTopKm);
			record.origin = crossplatform::vec3(-25.0f, -25.0f, kBaseKm);
			record.scale = crossplatform::vec3(400.0f, 400.0f, 400.0f);
		}

		void Invalidate()
		{
			for (auto *t : {&cloudVolume, &cloudShadow})
				if (*t)
					(*t)->InvalidateDeviceObjects();
		}

		// The inputs of the CPU twin of the god-ray passes, for the uniforms
		// the atmospherics renderer filled from the record and a camera.
		sky::GodraysInputs TwinInputs(const sky::AtmosphericsUniforms &u, const crossplatform::vec3 &cameraMetres) const
		{
			sky::GodraysInputs in;
			in.cameraMetres = cameraMetres;
			in.rangeMetres = u.shadowRangeMetres;
			in.cloudBaseKm = u.cloudBaseKm;
			in.cloudTopKm = u.cloudTopKm;
			in.wrap = record.wrap;
			in.cloudShadowMatrix = record.shadowMatrix;
			in.shadowDirection = u.shadowDirection;
			in.cloudLight = dot(u.lightDirection, u.directionToSun) > 0.999f;
			in.cloudLightAsymmetry = u.cloudLightAsymmetry;
			in.cloudShadow = &cpuCloudShadow;
			in.cloudVolume = &cpuCloudVolume;
			return in;
		}

		std::unique_ptr<crossplatform::Texture> cloudVolume, cloudShadow;
		sky::SampledTexture3D cpuCloudVolume;
		sky::SampledTexture2D cpuCloudShadow;
		clouds::CloudShadowStruct record;
	};
}
