#pragma once
// What the GPU sky generator's device test and its benchmark share: a sky
// keyframer with tables of a chosen size that turns a keyframe into the
// generator's parameters, and the ring's nine tables and the light table,
// created on a platform and handed to a generator.
#include "Platform/CrossPlatform/RenderPlatform.h"
#include "Platform/CrossPlatform/Texture.h"
#include "Sky/AtmosphericFormulas.h"
#include "Sky/GpuSkyGenerator.h"
#include "Sky/SkyKeyframer.h"
#include "support/BytesAs.h"
#include "support/Pi.h"
#include "support/ProgramSkyShelf.h"

#include <memory>

namespace vanto::test
{
	// A keyframe by the elevations of the sun and moon (the sun at azimuth
	// 0.5, the moon at 2.5 radians), its haze and the cloud deck over it
	// (amount, base km, thickness km).
	struct GpuSkyKeyframe
	{
		const char *name;
		float sunElevationDegrees, moonElevationDegrees, haze;
		crossplatform::vec3 overcast{0.0f, 0.0f, 1.0f};
	};

	class GpuSkyInputs
	{
	public:
		GpuSkyInputs(int altitudes, int elevations, int distances) : keyframer(nullptr, nullptr, elevations, distances, 300.0f)
		{
			keyframer.SetNumAltitudes(altitudes);
			keyframer.ShareMultipleScattering(ProgramSkyShelf());
			wavelengths = keyframer.GetColourWavelengthsNm();
		}

		// The parameters of the keyframe; tables and infrared hold the rest of the call's inputs.
		sky::SkyGeneratorParameters Parameters(const GpuSkyKeyframe &c, int keyframeChecksum, float shadowAltitudeKm)
		{
			sky::SkyKeyframe keyframe;
			keyframe.SunAzimuth = 0.5f;
			keyframe.SunElevation = c.sunElevationDegrees * kDegrees;
			keyframe.MoonAzimuth = 2.5f;
			keyframe.MoonElevation = c.moonElevationDegrees * kDegrees;
			keyframe.Haze = c.haze;
			keyframe.Mie = sky::MieCoefficientsFromHaze(wavelengths, c.haze);
			sky::SkyGeneratorParameters p;
			keyframer.FillGeneratorParameters(p, tables, infrared, keyframe, 1.0f);
			p.keyframeChecksum = keyframeChecksum;
			p.shadowAltitudeKm = shadowAltitudeKm;
			p.overcast = c.overcast;
			return p;
		}

		sky::AtmosphericScattering &Atmosphere() { return keyframer.GetAtmosphere(); }

		sky::SkyKeyframer keyframer;
		sky::float4 wavelengths;
		sky::AtmosphereTables tables;
		sky::InfraredParameters infrared;
	};

	// The tables a sky renderer would hand its generator; Release before the platform goes.
	struct GpuSkyTargets
	{
		void Restore(crossplatform::RenderPlatform &platform, sky::GpuSkyGenerator &generator)
		{
			crossplatform::Texture *l[3], *i[3], *k[3];
			for (int s = 0; s < 3; s++)
			{
				loss[s].reset(l[s] = platform.CreateTexture("loss"));
				insc[s].reset(i[s] = platform.CreateTexture("insc"));
				skyl[s].reset(k[s] = platform.CreateTexture("skyl"));
			}
			lightTable.reset(platform.CreateTexture("light table"));
			generator.RestoreDeviceObjects(&platform);
			generator.SetTargetTables(l, i, k, lightTable.get());
		}

		// Invalidates the generator and the tables.
		void Release(sky::GpuSkyGenerator &generator)
		{
			generator.InvalidateDeviceObjects();
			for (auto *set : {&loss, &insc, &skyl})
				for (auto &t : *set)
					if (t)
						t->InvalidateDeviceObjects();
			if (lightTable)
				lightTable->InvalidateDeviceObjects();
		}

		std::unique_ptr<crossplatform::Texture> loss[3], insc[3], skyl[3], lightTable;
	};

	// A device fixture (Base, with its host device) that owns a GPU sky
	// generator and its tables, released before the device goes.
	template <class Base>
	class GpuSkyFixture : public Base
	{
	protected:
		void TearDown() override
		{
			targets.Release(generator);
			Base::TearDown();
		}

		std::vector<sky::float4> ReadTable(crossplatform::Texture *t) { return BytesAs<sky::float4>(this->device.ReadTexture(t)); }

		sky::GpuSkyGenerator generator;
		GpuSkyTargets targets;
	};
}
