#include "Platform/CrossPlatform/MixedResolutionViewCache.h"
#include "Platform/CrossPlatform/ViewStateHolder.h"
#include "support/RecordingRenderPlatform.h"

#include <gtest/gtest.h>

using namespace vanto::crossplatform;
using vanto::test::RecordingRenderPlatform;

namespace
{
	class MixedResolutionViewCacheTest : public ::testing::Test
	{
	protected:
		MixedResolutionViewCacheTest() { cache.RestoreDeviceObjects(&platform); }
		~MixedResolutionViewCacheTest() override { cache.Clear(); }

		std::vector<int> Ids() const
		{
			std::vector<int> ids;
			for (const auto &entry : cache.GetViews())
				ids.push_back(entry.first);
			return ids;
		}

		// The renderer's part: draw (stamp) a view in a frame.
		void Use(int id, int64_t frame) { cache.GetView(id)->lastUsedFrame = frame; }

		RecordingRenderPlatform platform;
		MixedResolutionViewCache cache;
	};
}

TEST_F(MixedResolutionViewCacheTest, IdsIncreaseAndAreNeverShared)
{
	EXPECT_EQ(cache.AddView(false, 0), 0);
	EXPECT_EQ(cache.AddView(false, 0), 1);
	Use(0, 10);
	Use(1, 12);
	// View 0 has been idle for two frames, but its host view may still want
	// it: a new host view gets a new view and framebuffer.
	EXPECT_EQ(cache.AddView(false, 12), 2);
	EXPECT_EQ(cache.AddView(true, 11), 3);
	EXPECT_NE(cache.GetView(0)->GetFramebuffer(), cache.GetView(2)->GetFramebuffer());
	EXPECT_EQ(cache.GetView(2)->lastUsedFrame, 12);
	EXPECT_TRUE(cache.GetView(3)->GetUseExternalFramebuffer());
	// Removed ids are not handed out again.
	cache.RemoveView(3);
	EXPECT_EQ(cache.AddView(false, 13), 4);
	EXPECT_EQ(Ids(), (std::vector<int>{0, 1, 2, 4}));
}

TEST_F(MixedResolutionViewCacheTest, CleanUpRemovesOneIdleViewPerCall)
{
	for (int i = 0; i < 4; i++)
		cache.AddView(false, 0);
	Use(0, 100);
	Use(1, 40);
	Use(2, 10);
	Use(3, 50);
	// Frame numbers are 64-bit.
	const int64_t big = int64_t(1) << 40;
	for (int id : {0, 1, 2, 3})
		Use(id, cache.GetView(id)->lastUsedFrame + big);
	cache.CleanUp(big + 100, 60); // ages 0, 60, 90, 50: only view 2 is older than 60
	EXPECT_EQ(Ids(), (std::vector<int>{0, 1, 3}));
	cache.CleanUp(big + 100, 60);
	EXPECT_EQ(Ids(), (std::vector<int>{0, 1, 3}));
	// Three idle views go one call at a time, lowest id first.
	cache.CleanUp(big + 200, 10);
	EXPECT_EQ(Ids(), (std::vector<int>{1, 3}));
	cache.CleanUp(big + 200, 10);
	EXPECT_EQ(Ids(), (std::vector<int>{3}));
	cache.CleanUp(big + 200, 10);
	EXPECT_TRUE(Ids().empty());
}

TEST_F(MixedResolutionViewCacheTest, ViewsGetAnHdrFramebufferAndAResolvedTexture)
{
	int id = cache.AddView(false, 0);
	MixedResolutionView *view = cache.GetView(id);
	ASSERT_NE(view, nullptr);
	EXPECT_GE(platform.Find("CreateFramebuffer hdrFramebuffer"), 0);
	EXPECT_GE(platform.Find("CreateTexture Resolved"), 0);
	BaseFramebuffer *fb = view->GetFramebuffer();
	ASSERT_NE(fb, nullptr);
	EXPECT_EQ(fb->colourFormat, PixelFormat::RGBA_16_FLOAT);
	EXPECT_EQ(fb->depthFormat, PixelFormat::D_32_FLOAT);
	EXPECT_EQ(fb->GetWidth(), 0) << "sized later by the renderer";
	EXPECT_EQ(view->GetResolvedHDRBuffer(), fb->GetTexture());
	fb->SetAntialiasing(4);
	EXPECT_EQ(view->GetResolvedHDRBuffer(), view->GetResolvedTexture());

	// An external framebuffer gets no formats of its own.
	MixedResolutionView *external = cache.GetView(cache.AddView(true, 0));
	EXPECT_EQ(external->GetFramebuffer()->colourFormat, PixelFormat(1));
	EXPECT_EQ(external->GetFramebuffer()->depthFormat, PixelFormat(0));

	view->SetResolution(640, 480);
	EXPECT_EQ(view->GetScreenWidth(), 640);
	EXPECT_EQ(view->GetScreenHeight(), 480);
}

TEST_F(MixedResolutionViewCacheTest, DeviceLossKeepsTheViews)
{
	cache.AddView(false, 0);
	cache.AddView(false, 0);
	cache.InvalidateDeviceObjects();
	EXPECT_EQ(Ids(), (std::vector<int>{0, 1}));
	EXPECT_EQ(cache.GetView(0)->GetFramebuffer(), nullptr);
	EXPECT_EQ(cache.GetView(0)->GetResolvedHDRBuffer(), nullptr);
	// Without a platform a new view has no device objects either.
	EXPECT_EQ(cache.GetView(cache.AddView(false, 1))->GetFramebuffer(), nullptr);
	cache.RestoreDeviceObjects(&platform);
	for (int id : Ids())
		EXPECT_NE(cache.GetView(id)->GetFramebuffer(), nullptr);
}

TEST_F(MixedResolutionViewCacheTest, LookupsOfAbsentIds)
{
	cache.AddView(false, 0);
	EXPECT_EQ(cache.GetView(7), nullptr);
	const MixedResolutionViewCache &constCache = cache;
	EXPECT_EQ(constCache.GetView(-1), nullptr);
	cache.RemoveView(7);
	EXPECT_EQ(Ids(), (std::vector<int>{0}));
}

namespace
{
	// A renderer's per-view state, as the ids it was told to release.
	struct ReleasedIds : ViewStateHolder
	{
		void ReleaseView(int viewId) override { released.push_back(viewId); }
		std::vector<int> released;
	};
}

// Every way a view goes tells each registered holder once, so what they keep
// for the view goes with it.
TEST_F(MixedResolutionViewCacheTest, EveryWayAViewGoesReleasesItInEachHolder)
{
	ReleasedIds a, b, removed;
	cache.AddStateHolder(&a);
	cache.AddStateHolder(&a);
	cache.AddStateHolder(&b);
	cache.AddStateHolder(&removed);
	cache.RemoveStateHolder(&removed);
	for (int i = 0; i < 4; i++)
		cache.AddView(false, 0);
	Use(0, 100);
	Use(2, 100);
	Use(3, 100);
	cache.RemoveView(2);
	cache.CleanUp(100, 10); // view 1 is idle
	// An id the cache never held may still have state in a holder (a
	// framebuffer made for an amortization setting): it is released too.
	cache.RemoveView(9);
	cache.Clear();
	for (const ReleasedIds *holder : {&a, &b})
		EXPECT_EQ(holder->released, (std::vector<int>{2, 1, 9, 0, 3}));
	EXPECT_TRUE(removed.released.empty());
}
