// The skylight on the recording platform, with the build's compiled effects:
// which faces each update draws and how, the mips it refills, the view id it
// chooses, and the coefficients it hands back into a caller's buffer.
#include "Frame/Skylight.h"

#include "Clouds/BaseCloudRenderer.h"
#include "Clouds/Environment.h"
#include "Platform/CrossPlatform/BaseFramebuffer.h"
#include "Platform/CrossPlatform/EffectPass.h"
#include "Platform/CrossPlatform/EffectTechnique.h"
#include "Platform/CrossPlatform/Texture.h"
#include "Weather/BaseWeatherRenderer.h"
#include "support/RecordingRenderPlatform.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

using namespace vanto;
using clouds::RenderFlags;
using clouds::Skylight;
using crossplatform::LightProbeConstants;
using crossplatform::vec4;

namespace
{
	// One face the weather renderer was asked to draw.
	struct FaceDraw
	{
		int64_t frame;
		int viewId;
		int face;
		uint32_t flags;
		int amortization;
	};

	// Records the faces instead of drawing them.
	class FaceRecordingWeather : public clouds::BaseWeatherRenderer
	{
	public:
		using BaseWeatherRenderer::BaseWeatherRenderer;
		void Render(crossplatform::DeviceContext &deviceContext, const crossplatform::ViewStruct *, RenderFlags flags, float, float,
					crossplatform::Texture *, crossplatform::Texture *, const crossplatform::int4 *, const crossplatform::int4 *,
					crossplatform::vec3 *, int amortization) override
		{
			const int face = crossplatform::BaseFramebuffer::GetCurrentTargets().textureTargets[0].layer;
			draws.push_back({deviceContext.frameNumber, deviceContext.viewStruct.view_id, face, uint32_t(flags), amortization});
		}
		std::vector<FaceDraw> draws;
	};

	// One mip face refilled: the face, the mip written and whether it blended.
	struct MipDraw
	{
		int face;
		int mip;
		bool blended;
	};

	struct SkylightTest : ::testing::Test
	{
		void SetUp() override
		{
			platform.SetShaderBinaryPath(VANTO_SHADER_BINARY_DIR);
			context.renderPlatform = &platform;
			weather.RestoreDeviceObjects(&platform);
			skylight.viewId = 12;
			skylight.RestoreDeviceObjects(&platform);
		}

		// Updates on frames first to last; the faces drawn on each, in order.
		std::vector<std::vector<int>> UpdateFrames(int first, int last)
		{
			std::vector<std::vector<int>> faces;
			for (int frame = first; frame <= last; frame++)
			{
				const size_t before = weather.draws.size();
				context.frameNumber = frame;
				skylight.Render(context, &weather);
				faces.emplace_back();
				for (size_t i = before; i < weather.draws.size(); i++)
					faces.back().push_back(weather.draws[i].face);
			}
			return faces;
		}

		// The roughness mips refilled since the call index.
		std::vector<MipDraw> MipsFrom(size_t first) const
		{
			std::vector<MipDraw> out;
			for (size_t i = first; i < platform.calls.size(); i++)
			{
				const test::RecordedCall &c = platform.calls[i];
				const crossplatform::EffectPass *p = c.state.currentEffectPass;
				if (c.kind != "DrawQuad" || !p || !p->technique || p->technique->name.rfind("mip_from_roughness", 0) != 0)
					continue;
				const LightProbeConstants k = test::RecordedConstants<LightProbeConstants>(c);
				out.push_back({k.face, k.mip, p->technique->name.find("no_blend") == std::string::npos});
			}
			return out;
		}

		test::RecordingPlatformStructuredBuffer *Coefficients()
		{
			return static_cast<test::RecordingPlatformStructuredBuffer *>(skylight.GetSphericalHarmonics().GetProbeResultsBuffer().platformStructuredBuffer);
		}

		test::RecordingRenderPlatform platform;
		crossplatform::DeviceContext context;
		clouds::Environment environment;
		FaceRecordingWeather weather{&environment, nullptr};
		Skylight skylight;
	};

	const std::vector<int> kAllFaces = {0, 1, 2, 3, 4, 5}, kNone = {};
}

TEST_F(SkylightTest, SixWholeCubesThenOneFaceEveryUpdatePeriod)
{
	skylight.updatePeriod = 1;
	const auto first = UpdateFrames(1, 1);
	EXPECT_EQ(first[0], kAllFaces);
	EXPECT_TRUE(skylight.hasContent);
	EXPECT_EQ(skylight.currentFace, 1);
	EXPECT_FALSE(skylight.allFacesDone);
	// The whole cube on renders two to six whatever the period, then one face each.
	const auto next = UpdateFrames(2, 8);
	for (int i = 0; i < 5; i++)
		EXPECT_EQ(next[size_t(i)], kAllFaces) << "render " << i + 2;
	EXPECT_TRUE(skylight.allFacesDone);
	EXPECT_EQ(next[5], std::vector<int>{0});
	EXPECT_EQ(next[6], std::vector<int>{1});

	// Whole cubes draw unblended, single faces blend with the skylight's amortization.
	for (const FaceDraw &d : weather.draws)
	{
		EXPECT_EQ(d.viewId, 12);
		EXPECT_EQ(d.flags, uint32_t(clouds::SkyAndClouds | clouds::Cubemap | clouds::CloudRendererFlag));
		EXPECT_EQ(d.amortization, d.frame <= 6 ? 1 : 8) << "frame " << d.frame;
	}
	EXPECT_STREQ(skylight.GetCubemapFramebuffer()->name.c_str(), "Skylight Cubemap 12");
	EXPECT_EQ(weather.GetTwoResFramebuffer(12)->GetAmortizationStruct().framesPerStep, 6);

	// A restore starts the cube again.
	skylight.RestoreDeviceObjects(&platform);
	EXPECT_EQ(UpdateFrames(9, 9)[0], kAllFaces);
}

TEST_F(SkylightTest, OnceCompleteOnlyFramesThatAreMultiplesOfThePeriodUpdate)
{
	skylight.updatePeriod = 4;
	const auto faces = UpdateFrames(1, 13);
	for (int i = 0; i < 6; i++)
		EXPECT_EQ(faces[size_t(i)], kAllFaces) << "frame " << i + 1;
	for (int frame = 7; frame <= 13; frame++)
	{
		const std::vector<int> want = frame == 8 ? std::vector<int>{0} : frame == 12 ? std::vector<int>{1} : kNone;
		EXPECT_EQ(faces[size_t(frame - 1)], want) << "frame " << frame;
	}

	// Every face on every update when asked, without waiting for the period.
	skylight.updateAllFaces = true;
	EXPECT_EQ(UpdateFrames(16, 16)[0], kAllFaces);
	EXPECT_EQ(weather.GetTwoResFramebuffer(12)->GetAmortizationStruct().framesPerStep, 1);
}

TEST_F(SkylightTest, MipsOfTheNextFaceFromOneSourceMipThatAdvancesWithFaceZero)
{
	skylight.updatePeriod = 1;
	size_t mark = platform.calls.size();
	UpdateFrames(1, 1);
	// The whole cube: every face (each refilling the face after it) from both source mips, unblended.
	const std::vector<MipDraw> whole = MipsFrom(mark);
	ASSERT_EQ(whole.size(), 12u);
	for (int f = 0; f < 6; f++)
		for (int k = 0; k < 2; k++)
		{
			const MipDraw &d = whole[size_t(f * 2 + k)];
			EXPECT_EQ(d.face, (f + 1) % 6);
			EXPECT_EQ(d.mip, k + 1);
			EXPECT_FALSE(d.blended);
		}
	UpdateFrames(2, 6);

	// One face a render: the source mip is 1 for the pass that starts at face 0, then 0, then 1.
	for (int render = 7; render <= 19; render++)
	{
		mark = platform.calls.size();
		UpdateFrames(render, render);
		const std::vector<MipDraw> one = MipsFrom(mark);
		ASSERT_EQ(one.size(), 1u) << "render " << render;
		const int face = (render - 7) % 6, pass = (render - 7) / 6;
		EXPECT_EQ(one[0].face, (face + 1) % 6) << "render " << render;
		EXPECT_EQ(one[0].mip, pass % 2 == 0 ? 2 : 1) << "render " << render;
		EXPECT_TRUE(one[0].blended) << "render " << render;
	}

	// Every mip on every update when asked; none for a cubemap of one mip.
	skylight.allMipsEveryUpdate = true;
	mark = platform.calls.size();
	UpdateFrames(20, 20);
	EXPECT_EQ(MipsFrom(mark).size(), 2u);
	skylight.mipCount = 1;
	mark = platform.calls.size();
	UpdateFrames(21, 21);
	EXPECT_TRUE(MipsFrom(mark).empty());
}

TEST_F(SkylightTest, SizeDecidesTheCloudSlicesAndTheCelestialFlags)
{
	struct Case
	{
		int size;
		int slices; // 0: left as it was
		bool celestial;
	};
	const uint32_t celestial = uint32_t(clouds::Sun | clouds::Planets | clouds::Stars | clouds::CosmicBackground);
	for (const Case &c : {Case{32, 50, false}, Case{128, 0, false}, Case{256, 0, true}})
	{
		SCOPED_TRACE(c.size);
		Skylight s;
		s.viewId = 40 + c.size;
		s.cubeSize = c.size;
		s.addFlag4096 = false;
		s.RestoreDeviceObjects(&platform);
		weather.draws.clear();
		context.frameNumber = 1;
		s.Render(context, &weather);
		ASSERT_EQ(weather.draws.size(), 6u);
		EXPECT_EQ(weather.draws[0].flags, uint32_t(clouds::SkyAndClouds | clouds::Cubemap) | (c.celestial ? celestial : 0u));
		EXPECT_EQ(weather.GetCloudRenderer()->GetNumSlices(s.viewId), c.slices);
		EXPECT_EQ(s.GetCubemapTexture()->GetWidth(), c.size);
	}
}

TEST_F(SkylightTest, AChosenViewIdIsReproducibleAndSkipsTheWeatherRenderersViews)
{
	weather.GetTwoResFramebuffer(5);
	weather.GetTwoResFramebuffer(6);
	Skylight s;
	s.SetRandomSource([] { return 5; });
	s.RestoreDeviceObjects(&platform);
	context.frameNumber = 1;
	s.Render(context, &weather);
	EXPECT_EQ(s.viewId, 7);
	EXPECT_EQ(weather.draws.back().viewId, 7);
	// The name stays readable past one digit.
	EXPECT_STREQ(s.GetName(), "Skylight Cubemap 7");
}

TEST_F(SkylightTest, CoefficientsFillOnlyTheCallersRoomAndOnlyMarkedEntries)
{
	float out[80];
	// Nothing encoded yet: false, and the room zeroed.
	std::fill(std::begin(out), std::end(out), -1.0f);
	skylight.shOrder = 2;
	EXPECT_FALSE(skylight.ReadCoefficients(context, out, 80));
	EXPECT_EQ(out[11], 0.0f);
	EXPECT_EQ(out[12], -1.0f);
	EXPECT_FALSE(skylight.ReadCoefficients(context, nullptr, 80));

	// Order 5 encodes four bands: sixteen entries, each marked but the third;
	// the fifth is too large to be light.
	skylight.shOrder = 5;
	context.frameNumber = 1;
	skylight.Render(context, &weather);
	test::RecordingPlatformStructuredBuffer *buffer = Coefficients();
	ASSERT_NE(buffer, nullptr);
	ASSERT_EQ(skylight.GetSphericalHarmonics().GetProbeResultsBuffer().GetCount(), 16);
	std::vector<vec4> entries(16);
	for (int i = 0; i < 16; i++)
		entries[size_t(i)] = vec4(float(i) + 1.0f, 0.5f, -0.25f, i == 2 ? 0.0f : 35.0f);
	entries[4].x = 20000.0f;
	buffer->readBack.assign(reinterpret_cast<const uint8_t *>(entries.data()), reinterpret_cast<const uint8_t *>(entries.data() + 16));

	struct Case
	{
		size_t room;
		size_t zeroed;	// floats of out the call may touch
		int triples;	// entries that fit
		bool read;
	};
	for (const Case &c : {Case{80, 75, 16, true}, Case{48, 48, 16, true}, Case{7, 7, 2, true}, Case{0, 0, 0, false}})
	{
		SCOPED_TRACE(c.room);
		std::fill(std::begin(out), std::end(out), -1.0f);
		EXPECT_EQ(skylight.ReadCoefficients(context, out, c.room), c.read);
		for (size_t f = c.zeroed; f < 80; f++)
			ASSERT_EQ(out[f], -1.0f) << "float " << f << " is past the room";
		for (int i = 0; i < c.triples; i++)
		{
			const bool kept = i != 2 && i != 4;
			EXPECT_EQ(out[3 * i], kept ? float(i) + 1.0f : 0.0f) << "entry " << i;
			EXPECT_EQ(out[3 * i + 2], kept ? -0.25f : 0.0f) << "entry " << i;
		}
		for (size_t f = size_t(3 * c.triples); f < c.zeroed; f++)
			EXPECT_EQ(out[f], 0.0f) << "float " << f;
	}

	// A host's order whose square overflows an int: the room still bounds the call.
	skylight.shOrder = 50000;
	std::fill(std::begin(out), std::end(out), -1.0f);
	EXPECT_TRUE(skylight.ReadCoefficients(context, out, 48));
	EXPECT_EQ(out[45], 16.0f);
	EXPECT_EQ(out[48], -1.0f);

	// A non-finite entry: nothing handed back, the content and the buffer dropped.
	entries[9].y = std::numeric_limits<float>::infinity();
	buffer->readBack.assign(reinterpret_cast<const uint8_t *>(entries.data()), reinterpret_cast<const uint8_t *>(entries.data() + 16));
	std::fill(std::begin(out), std::end(out), -1.0f);
	EXPECT_FALSE(skylight.ReadCoefficients(context, out, 48));
	for (int f = 0; f < 48; f++)
		ASSERT_EQ(out[f], 0.0f) << "float " << f;
	EXPECT_FALSE(skylight.hasContent);
	EXPECT_EQ(skylight.GetSphericalHarmonics().GetProbeResultsBuffer().GetCount(), 0);
}
