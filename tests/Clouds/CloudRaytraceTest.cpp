// The cloud raytrace's choices on the recording platform: which techniques
// of the "raytrace" group a view uses, the dispatches of its main and edge
// passes over the active cube faces, the light pass's reach, and the CPU
// twin of the march's lighting.
#include "Clouds/BaseCloudRenderer.h"
#include "Clouds/CloudKeyframer.h"
#include "Clouds/CloudOpticalDepth.h"
#include "Clouds/CloudRaytrace.h"
#include "Clouds/GridSizeInterface.h"
#include "Clouds/TwoResFramebuffer.h"
#include "CrossPlatform/EffectFixtures.h"
#include "Sky/BaseSkyRenderer.h"
#include "support/CloudViewSetUp.h"
#include "support/FixedSkyInterface.h"
#include "support/RecordingRendererFixture.h"
#include "support/Pi.h"

#include <gtest/gtest.h>

#include <cmath>
#include <array>
#include <string>
#include <utility>
#include <vector>

using namespace vanto;
using vanto::test::kPiF;
using clouds::BaseCloudRenderer;
using crossplatform::int3;
using crossplatform::int4;
using crossplatform::uint4;
using crossplatform::vec3;
using crossplatform::vec4;

namespace
{
	std::string RaytraceEffect()
	{
		std::string text = "texture cloudDensity 3d read 0\n"
						   "texture outputTexture1 2d read_write 1001\n"
						   "group raytrace\n{\n";
		for (const char *t : {"skybox", "skylight", "stat", "edge_stat", "full_compute", "full_no_depth", "edge_rain", "edge_rain_no_depth",
							  "no_rain_compute", "no_rain_no_depth", "edge", "edge_no_rain_no_depth"})
			text += std::string("\ttechnique ") + t + "\n\t{\n\t\tpass p0\n\t\t{\n\t\t\tcompute: " + t + ".spv(main), c:(9,12,13) t:(0) u:(1001)\n\t\t}\n\t}\n";
		return text + "}\n";
	}

	struct CloudRaytraceTest : test::RecordingRendererTest
	{
		void SetUp() override
		{
			UseEffect("clouds", RaytraceEffect());
			context.frameNumber = 1;
			keyframer.GetCloudGridSizeInterface()->SetGridSize(32, 32, 8);
			renderer.SetSkyInterface(&sky);
			renderer.RestoreDeviceObjects(&platform);
			framebuffer.RestoreDeviceObjects(&platform);
			framebuffer.SetResolution(64);
			for (int i = 0; i < 4; i++)
				framebuffer.GetFramebuffer(i)->ensureTextureArraySizeAndFormat(&platform, 64, 64, 1, 1, crossplatform::PixelFormat::RGBA_16_FLOAT, true,
																			   false, true);
		}
		void TearDown() override
		{
			framebuffer.InvalidateDeviceObjects();
			renderer.InvalidateDeviceObjects();
			RecordingRendererTest::TearDown();
		}

		// The techniques and group counts of one view's dispatches.
		std::vector<std::pair<std::string, std::array<int, 3>>> RenderView(int flags, int amortizationFactor)
		{
			clouds::AmortizationStruct amortization;
			amortization.SetAmortization(amortizationFactor);
			renderer.PreRenderUpdate(context, 1.0f);
			const size_t first = platform.calls.size();
			renderer.Render(context, 1.0f, flags, 2, nullptr, nullptr, true, nullptr, &amortization, &framebuffer, &fades);
			std::vector<std::pair<std::string, std::array<int, 3>>> out;
			for (size_t i = first; i < platform.calls.size(); i++)
				if (platform.calls[i].kind == "DispatchCompute")
				{
					const test::RecordedCall &c = platform.calls[i];
					const std::string name = c.state.currentTechnique ? c.state.currentTechnique->GetName() : "";
					out.push_back({name.substr(name.find("::") == std::string::npos ? 0 : name.find("::") + 2), {c.args[0], c.args[1], c.args[2]}});
				}
			return out;
		}

		test::FixedSkyInterface sky;
		clouds::CloudKeyframer keyframer{nullptr, false};
		test::UploadedVolumesRenderer renderer{&keyframer, nullptr};
		clouds::TwoResFramebuffer framebuffer{0};
		sky::LocalFadeTextures fades;
	};
}

TEST(CloudRaytraceTechniques, FollowTheViewKindTheGridFlagTheRainAndTheDepth)
{
	struct Case
	{
		bool cubemap, depth;
		int width;
		bool grid;
		float rain;
		const char *main, *edge;
	};
	const Case cases[] = {
		{true, true, 65, false, 1.0f, "skybox", nullptr},
		{true, false, 64, true, 0.0f, "skylight", nullptr},
		{false, true, 64, true, 1.0f, "stat", "edge_stat"},
		{false, true, 64, false, 0.5f, "full_compute", "edge_rain"},
		{false, false, 64, false, 0.5f, "full_no_depth", "edge_rain_no_depth"},
		{false, true, 64, false, 0.0f, "no_rain_compute", "edge"},
		{false, false, 64, false, 0.0f, "no_rain_no_depth", "edge_no_rain_no_depth"},
	};
	for (const Case &c : cases)
	{
		const BaseCloudRenderer::RaytraceTechniques t = BaseCloudRenderer::ChooseRaytraceTechniques(c.cubemap, c.depth, c.width, c.grid, c.rain);
		EXPECT_STREQ(t.main, c.main);
		EXPECT_STREQ(t.edge, c.edge);
	}
}

TEST_F(CloudRaytraceTest, TheEdgePassRunsFromAmortizationTwoAndTheMainPassCoversACellPerThread)
{
	for (int f = 0; f < 6; f++)
		framebuffer.SetFaceViewRegion(f, f == 1 || f == 4 ? vec4(0.0f, 0.0f, 1.0f, 1.0f) : vec4(0.0f, 0.0f, 0.0f, 0.0f));
	// Two 64-texel faces in groups of 8, one after the other in a row: the
	// main pass divides each by the amortization cell.
	auto one = RenderView(0, 1);
	ASSERT_EQ(one.size(), 1u);
	EXPECT_EQ(one[0].first, "no_rain_no_depth");
	EXPECT_EQ(one[0].second, (std::array<int, 3>{128, 1, 1}));

	auto four = RenderView(2048, 4);
	ASSERT_EQ(four.size(), 2u);
	EXPECT_EQ(four[0].first, "edge");
	EXPECT_EQ(four[0].second, (std::array<int, 3>{128, 1, 1}));
	EXPECT_EQ(four[1].first, "no_rain_compute");
	// Amortization 4 raytraces one texel of each 3 x 2 cell a frame: 22 x 32
	// cells, 3 x 4 groups a face.
	EXPECT_EQ(four[1].second, (std::array<int, 3>{24, 1, 1}));

	auto cube = RenderView(1, 4);
	ASSERT_EQ(cube.size(), 1u);
	EXPECT_EQ(cube[0].first, "skylight");
}

TEST(CloudRaytraceDispatch, EachFaceGetsTheGroupsOfItsOwnRangeAndAnEmptyOrInvertedRangeNone)
{
	int4 ranges[6] = {};
	BaseCloudRenderer::RaytraceDispatch d = BaseCloudRenderer::GetRaytraceDispatch(ranges, int3(1, 1, 1), false);
	EXPECT_EQ(d.groups[2], 0u);
	EXPECT_EQ(d.faces.faceCount, 0);
	ranges[1] = int4(0, 0, 64, 64);
	ranges[3] = int4(64, 64, 0, 0);
	ranges[5] = int4(10, 20, 30, 21);
	d = BaseCloudRenderer::GetRaytraceDispatch(ranges, int3(3, 2, 1), false);
	ASSERT_EQ(d.faces.faceCount, 2);
	// Face 1: 22 x 32 cells of 3 x 2 texels, 3 x 4 groups; face 5: 20 texels
	// in cells of 3, 7 cells, one group, not face 1's twelve.
	EXPECT_EQ(d.faces.entries[0], uint4(1, 0, 3, 0));
	EXPECT_EQ(d.faces.entries[1], uint4(5, 12, 1, 0));
	EXPECT_EQ(d.groups[0] * d.groups[1], 13u);
	EXPECT_EQ(d.groups[2], 1u);
	// The edge pass runs a texel an invocation: 8 x 8 groups for face 1.
	d = BaseCloudRenderer::GetRaytraceDispatch(ranges, int3(3, 2, 1), true);
	EXPECT_EQ(d.faces.entries[1], uint4(5, 64, 3, 0));
}

TEST_F(CloudRaytraceTest, ALightsReachIsWhereItsIrradianceFallsToTheThreshold)
{
	renderer.SetLightpassConstants(vec3(0.0f, 0.0f, 0.0f), 0.1f, 0.0f, vec3(0.4f, 0.2f, 0.1f), vec3(2.0f, 0.0f, 0.0f));
	const clouds::CloudLightpassConstants &c = renderer.GetCloudLightpassConstants();
	EXPECT_NEAR(c.reachKm, 0.5642f, 1e-3f);
	EXPECT_NEAR(c.cosReachAngle, 0.959f, 1e-3f);
	EXPECT_FLOAT_EQ(c.irradianceThreshold, 0.1f);
	renderer.SetLightpassConstants(vec3(0.0f, 0.0f, 0.0f), 0.1f, 0.0f, vec3(0.4f, 0.2f, 0.1f), vec3(0.5f, 0.0f, 0.0f));
	EXPECT_EQ(renderer.GetCloudLightpassConstants().cosReachAngle, -1.0f);
	renderer.SetLightpassConstants(vec3(0.0f, 0.0f, 0.0f), 0.1f, 3.0f, vec3(0.4f, 0.2f, 0.1f), vec3(0.5f, 0.0f, 0.0f));
	EXPECT_EQ(renderer.GetCloudLightpassConstants().reachKm, 3.0f);
}

TEST(CloudRaytraceLighting, ThePhaseFunctionIsNormalisedAndScattersForward)
{
	// Integral over the sphere of each lobe and of their mix: 1.
	for (float g : {0.0f, 0.5f, 0.87f})
	{
		double sum = 0.0;
		const int n = 20000;
		for (int i = 0; i < n; i++)
		{
			const float mu = -1.0f + (float(i) + 0.5f) * 2.0f / float(n);
			sum += 2.0 * 3.14159265 * clouds::DualLobePhase(g, mu) * (2.0 / n);
		}
		EXPECT_NEAR(sum, 1.0, 2e-3) << g;
	}
	EXPECT_GT(clouds::DualLobePhase(0.87f, 1.0f), 10.0f * clouds::DualLobePhase(0.87f, -1.0f));
	// Multiple scattering reaches deeper than single scattering alone, but adds nothing without direct light.
	EXPECT_GT(clouds::SunScattering(0.0f, 0.8f, 4.6f, 1.0f, 0.6f), clouds::SunScattering(0.0f, 0.8f, 4.6f, 1.0f, 0.0f) * 2.0f);
	EXPECT_EQ(clouds::SunScattering(0.3f, 0.8f, 0.5f, 0.0f, 0.6f), 0.0f);
}

// Deep in a thick deck the sunlight arrives diffused: the two-stream
// transmittance 1 / (1 + 3/4 (1 - g) tau), about a third through optical
// depth 20 at g = 0.87, leaving as a Lambertian flux (1 / pi), and falling
// as 1 / tau, not exp(-tau), deeper still. A thin cloud diffuses little.
TEST(CloudRaytraceLighting, LightThroughThickCloudDiffusesInsteadOfDyingExponentially)
{
	const float g = 0.87f;
	EXPECT_NEAR(clouds::DiffuseTransmittance(20.0f, g), 0.34f, 0.005f);
	// Looking up at the base of the deck, the sun straight above.
	const float at20 = kPiF * clouds::SunScattering(1.0f, g, 20.0f, 1.0f, 1.0f);
	const float at80 = kPiF * clouds::SunScattering(1.0f, g, 80.0f, 1.0f, 1.0f);
	EXPECT_NEAR(at20, 0.34f, 0.01f);
	EXPECT_NEAR(at20 / at80, (1.0f + 0.0975f * 80.0f) / (1.0f + 0.0975f * 20.0f), 0.05f);
	// Without the indirect response only the (vanishing) direct light is left.
	EXPECT_LT(clouds::SunScattering(1.0f, g, 20.0f, 1.0f, 0.0f), 1e-6f);
	// Through optical depth 0.01 no more light is diffused than the path scatters at all.
	const float thin = clouds::DiffuseTransmittance(0.01f, g) - std::exp(-0.01f);
	EXPECT_GT(thin, 0.0f);
	EXPECT_LT(thin, 0.01f);
}

// The keyframe volume's eight-bit code of an optical depth: fine where the
// direct light still matters, and a thick deck's depths stay apart instead
// of all reading as no light.
TEST(CloudRaytraceLighting, EightBitOpticalDepthCodesKeepThickDecksApart)
{
	auto eightBits = [](float tau) { return clouds::DecodeOpticalDepth(std::round(255.0f * clouds::EncodeOpticalDepth(tau)) / 255.0f); };
	for (float tau : {0.0f, 0.1f, 0.5f, 2.0f})
		EXPECT_NEAR(std::exp(-eightBits(tau)), std::exp(-tau), 0.01f) << tau;
	for (float tau : {5.5f, 20.0f, 40.0f, 100.0f})
		EXPECT_NEAR(eightBits(tau) / tau, 1.0f, 0.1f) << tau;
	EXPECT_GT(eightBits(100.0f), eightBits(80.0f));
	// A full channel reads as a finite, very deep path.
	EXPECT_TRUE(std::isfinite(clouds::DecodeOpticalDepth(1.0f)));
	EXPECT_GT(clouds::DecodeOpticalDepth(1.0f), 500.0f);
}

// The march's step count and crowding from a path's length in natural steps.
// A path through a layer's whole depth is a whole number of natural steps
// long, and a ratio a rounding over it (as another device rounds it) took a
// step more, or crowded the steps, which showed as single texels apart.
TEST(CloudRaytraceMarch, ARatioAHairOverAWholeNumberOfStepsTakesThatNumber)
{
	struct Case
	{
		float lengthKm, naturalKm;
		int maxSteps, steps;
		bool crowded;
	};
	const Case cases[] = {
		{3.13023138f, 0.391278893f, 64, 8, false}, // 8.00000095 natural steps
		{3.36439776f, 0.42054978f, 64, 8, false},  // 7.99999905
		{3.2f, 0.4f, 64, 8, false},
		{3.4f, 0.4f, 64, 9, false},			  // 8.5: the next whole step
		{144.027771f, 0.457119405f, 44, 44, true}, // 315 natural steps, capped
		{17.6f * 1.0000001f, 0.4f, 44, 44, false}, // a hair over the cap is no crowding
		{0.01f, 0.4f, 64, 1, false},
	};
	for (const Case &c : cases)
	{
		const int n = clouds::MarchStepCount(c.lengthKm, c.naturalKm, c.maxSteps);
		EXPECT_EQ(n, c.steps) << c.lengthKm / c.naturalKm;
		EXPECT_EQ(clouds::MarchCrowded(c.lengthKm, c.naturalKm, n), c.crowded) << c.lengthKm / c.naturalKm;
	}
}
