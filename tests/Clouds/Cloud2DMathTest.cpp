// The 2D cloud layer's lighting on the CPU: the ice scatters without
// absorbing, so what the sheet sends out to both sides, once and more often
// scattered, adds up to the light it takes from the beam.
#include "Clouds/Cloud2DMath.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace vanto;
using crossplatform::vec3;

TEST(Cloud2DMath, TheSheetSendsOutTheLightItTakesFromTheBeam)
{
	constexpr float kPi = 3.14159265f;
	constexpr int kCosines = 120, kAzimuths = 72;
	clouds::Cloud2DLighting l;
	l.sunIrradiance = vec3(1.0f, 1.0f, 1.0f);
	const vec3 up(0.0f, 0.0f, 1.0f);
	for (float g : {0.5f, 0.87f})
		for (float tau : {0.1f, 0.6f, 2.0f, 8.0f})
			for (float muLight : {0.3f, 0.7f, 1.0f})
			{
				SCOPED_TRACE(::testing::Message() << "g " << g << ", optical depth " << tau << ", light at cosine " << muLight);
				l.lightAsymmetry = g;
				l.extinction = tau;
				l.directionToLight = vec3(std::sqrt(1.0f - muLight * muLight), 0.0f, muLight);
				// Radiance times cosine over each hemisphere: across the sheet and back toward the light.
				double across = 0.0, back = 0.0;
				for (int i = 0; i < kCosines; i++)
				{
					const float mu = (float(i) + 0.5f) / float(kCosines), sine = std::sqrt(1.0f - mu * mu);
					for (int j = 0; j < kAzimuths; j++)
					{
						const float phi = (float(j) + 0.5f) / float(kAzimuths) * 2.0f * kPi;
						const double weight = double(mu) / kCosines * 2.0 * kPi / kAzimuths;
						// Looking up from below the light comes through; looking down, back from the sheet.
						across += clouds::Cloud2DLayerRadiance(l, vec3(sine * std::cos(phi), sine * std::sin(phi), mu), up, 1.0f, 1.0f).x * weight;
						back += clouds::Cloud2DLayerRadiance(l, vec3(sine * std::cos(phi), sine * std::sin(phi), -mu), up, 1.0f, 1.0f).x * weight;
					}
				}
				const double scattered = muLight * (1.0 - std::exp(-tau / muLight));
				EXPECT_NEAR((across + back) / scattered, 1.0, 0.2) << "across " << across << ", back " << back;
				// Thick ice cloud sends a good part back; forward scattering sends most of a thin one's across.
				if (tau >= 8.0f)
				{
					EXPECT_GT(back, 0.25 * scattered);
				}
				if (tau <= 0.6f)
				{
					EXPECT_GT(across, back);
				}
			}
}
