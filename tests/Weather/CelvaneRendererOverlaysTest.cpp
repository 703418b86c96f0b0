// The frame owner's diagnostic overlays and its direct path on the recording
// platform: what is drawn with the switches off and on, the caption, the
// forced view sizes and the screenshot's bookkeeping.
#include "Frame/CelvaneRenderer.h"

#include "Base/RenderLock.h"
#include "Frame/Skylight.h"
#include "Clouds/Environment.h"
#include "Platform/CrossPlatform/BaseFramebuffer.h"
#include "Platform/CrossPlatform/Camera.h"
#include "Platform/CrossPlatform/MixedResolutionView.h"
#include "Weather/BaseWeatherRenderer.h"
#include "support/CountingMemory.h"
#include "support/RecordingRenderPlatform.h"
#include "support/StreamCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iostream>
#include <string>

using namespace vanto;
using clouds::CelvaneRenderer;

namespace
{
	// Records the overlays' text and panels, on a fixed 800 x 600 viewport.
	class OverlayPlatform : public test::RecordingRenderPlatform
	{
	public:
		// The panels are placed in coordinates from -1 to 1 and the flat views in pixels, so a
		// fixed size lets the tests work out pixels by hand: x of -0.7 gives (-0.7 / 2 + 0.5) *
		// 800 = 120.
		crossplatform::Viewport GetViewport(crossplatform::DeviceContext &, int) override { return {0, 0, 800, 600}; }
		void Print(crossplatform::DeviceContext &, int x, int y, const char *text, const float *, const float *) override
		{
			log.push_back("Print " + std::to_string(x) + " " + std::to_string(y) + " " + text);
		}
		void DrawCubemap(crossplatform::DeviceContext &, crossplatform::Texture *, float x, float y, float, float, float, float lod) override
		{
			// The text form is for counting by prefix. The numbers are kept apart in cubemaps
			// because std::to_string rounds to six decimals and the tests compare positions within
			// a tolerance.
			log.push_back("DrawCubemap " + std::to_string(x) + " " + std::to_string(y) + " " + std::to_string(lod));
			cubemaps.push_back({x, y, lod});
		}
		void DrawTexture(crossplatform::DeviceContext &, int x, int y, int w, int h, crossplatform::Texture *, crossplatform::vec4, bool, float,
						 bool) override
		{
			textures.push_back({x, y, w, h});
		}

		struct CubemapDraw
		{
			float x, y, lod;
		};
		std::vector<CubemapDraw> cubemaps;
		std::vector<crossplatform::int4> textures;

		// Searching backwards from position 0 can match at the start of a line and nowhere else,
		// so a prefix with coordinates pins a text's place while leaving the rest of it open. The
		// count covers what was logged since the test last cleared the log.
		int CountStarting(const std::string &prefix) const
		{
			return int(std::count_if(log.begin(), log.end(), [&](const std::string &l) { return l.rfind(prefix, 0) == 0; }));
		}
	};

	// A frame owner whose skylights a test places itself.
	class SkylightOwner : public CelvaneRenderer
	{
	public:
		using CelvaneRenderer::CelvaneRenderer;
		// The base's map takes the raw pointer, so use an id once per owner: a second call would
		// replace the pointer without deleting the first skylight.
		clouds::Skylight &AddSkylight(int viewId, crossplatform::RenderPlatform &platform)
		{
			auto *skylight = new clouds::Skylight;
			skylight->RestoreDeviceObjects(&platform);
			// The cubemap framebuffer is restored here as well, because the tests show the
			// skylight without rendering into it first.
			skylight->GetCubemapFramebuffer()->RestoreDeviceObjects(&platform);
			skylights[viewId] = skylight;
			return *skylight;
		}
	};

	struct FrameOwnerOverlays : ::testing::Test
	{
		void SetUp() override
		{
			platform.SetShaderBinaryPath(VANTO_SHADER_BINARY_DIR);
			context.renderPlatform = &platform;
			context.frameNumber = 1;
			environment.Update();
			// Construction hands the environment to the weather renderer and leaves this field
			// null, so it has to be set by hand.
			owner.environment = &environment;
			owner.RestoreDeviceObjects(&platform);
		}

		OverlayPlatform platform;
		crossplatform::DeviceContext context;
		test::CountingMemory memory;
		clouds::Environment environment;
		// Declared last, so that it is destroyed first: it holds the addresses of the environment
		// and the memory, and it was restored with the platform. The arguments ask for no scene
		// and no terrain.
		SkylightOwner owner{&environment, nullptr, &memory, false};
	};
}

TEST_F(FrameOwnerOverlays, NothingIsDrawnWhileEveryOverlayIsOffAndACaptionOnceOneIsOn)
{
	context.viewStruct.view_id = 7;
	for (int count : {0, -2})
	{
		owner.overlayCount = count;
		platform.log.clear();
		owner.RenderOverlays(context, nullptr, 1.0f, 1.0f);
		// The message is evaluated on failure alone, so front() is not reached while the log is
		// empty.
		EXPECT_TRUE(platform.log.empty()) << platform.log.front();
		// A negative count is written back as 0 and not merely skipped; otherwise the next switch
		// turned on would bring -2 to -1 and still show nothing.
		EXPECT_EQ(owner.overlayCount, 0) << "more switches off than on count as none";
	}

	// With -1 the caption names the view of the context, 7; any other value here replaces it.
	struct Case
	{
		int compositingViewId;
		const char *caption;
	} cases[] = {{-1, "Print 35 35 Viewport 7"}, {3, "Print 35 35 Viewport 3"}};
	for (const Case &c : cases)
	{
		owner.overlayCount = 1;
		owner.compositingViewId = c.compositingViewId;
		platform.log.clear();
		owner.RenderOverlays(context, nullptr, 1.0f, 1.0f);
		EXPECT_EQ(platform.CountStarting(c.caption), 1) << c.caption;
		EXPECT_EQ(platform.CountStarting("DrawCubemap"), 0) << "no skylight to show";
	}
}

TEST_F(FrameOwnerOverlays, ForcedResolutionsSizeTheViewAndAnEyeViewGetsHalfTheWidth)
{
	const int id = owner.AddView(false);
	crossplatform::MixedResolutionView *view = owner.GetViewCache().GetView(id);
	ASSERT_NE(view, nullptr);
	struct Case
	{
		// Values 1 to 4 select a fixed size, while 0 and 5 leave the view at its own 640 x 360.
		// For view type 1 the framebuffer alone is halved in width: 2560 gives 1280, but the
		// screen width still reads 2560.
		int forced, viewType, width, height, bufferWidth;
	} cases[] = {
		{0, 0, 640, 360, 640}, {1, 0, 1920, 1080, 1920}, {2, 0, 2402, 1461, 2402},
		{3, 1, 2560, 1600, 1280}, {4, 0, 3840, 2160, 3840}, {5, 1, 640, 360, 320},
	};
	for (const Case &c : cases)
	{
		// Set again for each case, since a size forced by the previous one would otherwise remain
		// and the cases that force nothing would read it.
		view->SetResolution(640, 360);
		view->viewType = c.viewType;
		owner.forcedResolution = c.forced;
		owner.SetViewResolution(id);
		EXPECT_EQ(view->GetScreenWidth(), c.width) << c.forced;
		EXPECT_EQ(view->GetScreenHeight(), c.height) << c.forced;
		ASSERT_NE(view->GetFramebuffer(), nullptr);
		EXPECT_EQ(view->GetFramebuffer()->GetWidth(), c.bufferWidth) << c.forced;
		EXPECT_EQ(view->GetFramebuffer()->GetHeight(), c.height) << c.forced;
	}
}

TEST_F(FrameOwnerOverlays, AScreenshotRestoresWhatItChangedAndIsRefusedInsideALockedFrame)
{
	crossplatform::Camera camera;
	crossplatform::CameraViewStruct settings;
	// Exposure 2 and gamma 0.5 differ from the 1.5 and 0.44 passed to the shot below, so a value
	// left behind by it would show.
	settings.exposure = 2.0f;
	settings.gamma = 0.5f;
	camera.SetCameraViewStruct(settings);
	owner.SetCamera(0, &camera);
	owner.useHdr = false;
	owner.overlayCount = 3;

	test::StreamCapture capture(std::cerr);
	// The camera is already registered for view 0, but the view itself does not exist until
	// AddView.
	EXPECT_FALSE(owner.SaveScreenshot("shot.png", 0, 0, 1.0f, 0.44f)) << "no view 0 yet";
	ASSERT_EQ(owner.AddView(false), 0);
	const size_t views = owner.GetViewCache().GetViews().size();
	{
		// The guard lives to the end of this block. The call inside comes from the same thread, so
		// it must be turned away at once; waiting for the lock would never end. The message names
		// the holder.
		CelvaneRenderer::LockGuard frame(owner, "RenderFrame");
		EXPECT_FALSE(owner.SaveScreenshot("shot.png", 0, 0, 1.0f, 0.44f));
		EXPECT_NE(capture.str().find("refused inside a locked frame (RenderFrame)"), std::string::npos) << capture.str();
	}
	EXPECT_FALSE(owner.SaveScreenshot("shot.png", -4, 16, 1.0f, 0.44f));
	// Covers all three refusals above: none of them got as far as writing a file.
	EXPECT_EQ(platform.CountStarting("SaveTexture"), 0);

	EXPECT_TRUE(owner.SaveScreenshot("shot.png", 64, 32, 1.5f, 0.44f));
	EXPECT_EQ(platform.CountStarting("SaveTexture shot.png"), 1);
	EXPECT_FALSE(owner.useHdr);
	EXPECT_EQ(owner.overlayCount, 3);
	EXPECT_EQ(camera.GetCameraViewStruct().exposure, 2.0f);
	EXPECT_EQ(camera.GetCameraViewStruct().gamma, 0.5f);
	// Compared with the count taken before the shot, so a view added for it and not removed would
	// be noticed.
	EXPECT_EQ(owner.GetViewCache().GetViews().size(), views) << "the screenshot's own view is removed";
	EXPECT_EQ(capture.str().find("No camera for view"), std::string::npos) << "the shot's view draws through the camera of view 0";
	EXPECT_FALSE(owner.IsLocked());
}

TEST_F(FrameOwnerOverlays, SkylightPanelsStackDownTheLeftThenStartANewColumnAndCycleTheirMips)
{
	// Five skylights: four fit in the first column, the fifth starts the next.
	// The second keeps more coefficients than the panel has room for, which
	// must not overrun it.
	for (int id = 0; id < 5; ++id)
		owner.AddSkylight(id, platform).shOrder = id == 1 ? 5 : 3;
	// The first skylight's cubemap stands for all five when the mip count is needed below.
	const crossplatform::Texture *cubemap = owner.GetSkylights().at(0)->GetCubemapTexture();
	ASSERT_NE(cubemap, nullptr);
	// With a single mip the cycle would stay at 0 and the last checks would prove nothing.
	ASSERT_GT(cubemap->GetMipCount(), 1);
	owner.showCubemaps = true;
	owner.overlayCount = 1;
	owner.RenderOverlays(context, nullptr, 1.0f, 1.0f);

	// Panels step down by 0.402. After -0.606 the next would be at -1.008, past the lower edge at
	// -1, so the fifth moves 0.25 to the right and starts at 0.8.
	const float expected[5][2] = {{-0.7f, 0.6f}, {-0.7f, 0.198f}, {-0.7f, -0.204f}, {-0.7f, -0.606f}, {-0.45f, 0.8f}};
	// Two cubemap draws a skylight, the whole one and then one mip, and one flat texture. These
	// must be assertions, because the loop indexes by 2 * i and 2 * i + 1.
	ASSERT_EQ(platform.cubemaps.size(), 10u);
	ASSERT_EQ(platform.textures.size(), 5u);
	for (int i = 0; i < 5; ++i)
	{
		const auto &whole = platform.cubemaps[2 * i], &mip = platform.cubemaps[2 * i + 1];
		EXPECT_NEAR(whole.x, expected[i][0], 1e-5f) << i;
		EXPECT_NEAR(whole.y, expected[i][1], 1e-5f) << i;
		EXPECT_EQ(whole.lod, 0.0f) << i;
		EXPECT_NEAR(mip.x, expected[i][0] + 0.2f, 1e-5f) << "the mip panel sits beside it";
		EXPECT_NEAR(mip.y, expected[i][1], 1e-5f) << i;
		// The flat view of the cubemap under the panels, in pixels of the 800 x 600 viewport.
		const crossplatform::int4 flat = platform.textures[size_t(i)];
		EXPECT_NEAR(flat.x, (expected[i][0] / 2.0f + 0.5f) * 800.0f, 1.0f) << i;
		// For the first panel: (0.5 - (0.6 - 0.2) / 2) * 600 = 180. The tolerance of one pixel
		// allows for the conversion to whole pixels.
		EXPECT_NEAR(flat.y, (0.5f - (expected[i][1] - 0.2f) / 2.0f) * 600.0f, 1.0f) << i;
		EXPECT_EQ(flat.z, 160);
		EXPECT_EQ(flat.w, 160);
	}
	// Nine coefficients a skylight in rows of 1, 3 and 5, 120 pixels apart, rows 15 lower.
	const crossplatform::int4 first = platform.textures[0];
	// The extra one is the caption. The skylight of order 5 has 25 coefficients but still prints
	// nine, the same as those of order 3.
	EXPECT_EQ(platform.CountStarting("Print "), 5 * 9 + 1);
	EXPECT_EQ(platform.CountStarting("Print " + std::to_string(first.x) + " " + std::to_string(first.y) + " 0.00 0.00 0.00"), 1);
	// The third entry of the second row: two steps of 120 across and one row down.
	EXPECT_EQ(platform.CountStarting("Print " + std::to_string(first.x + 240) + " " + std::to_string(first.y + 15) + " "), 1);
	EXPECT_EQ(platform.CountStarting("Print " + std::to_string(first.x + 480) + " " + std::to_string(first.y + 30) + " "), 1);
	EXPECT_EQ(platform.CountStarting("Print " + std::to_string(first.x + 360) + " " + std::to_string(first.y + 15) + " "), 0)
		<< "the second row holds three";

	// The mip beside each cubemap moves on by one every 30 calls, shared by every skylight.
	const int mips = cubemap->GetMipCount();
	// Taken from the first skylight's mip panel, so the check does not depend on where the cycle
	// stood.
	const int before = int(platform.cubemaps[1].lod);
	for (int call = 0; call < 30; ++call)
	{
		// Without clearing, index 1 would go on naming the draw of the first call.
		platform.cubemaps.clear();
		owner.RenderOverlays(context, nullptr, 1.0f, 1.0f);
	}
	EXPECT_EQ(int(platform.cubemaps[1].lod), (before + 1) % mips);
	// Index 3 is the second skylight's mip panel. A counter that moved once per skylight would
	// advance five mips in these 30 calls, not one.
	EXPECT_EQ(platform.cubemaps[3].lod, platform.cubemaps[1].lod);
}
