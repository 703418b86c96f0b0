// The frame owner on the recording platform: what construction makes and
// destruction gives back, the device-object life cycle, the once-per-frame
// update, views, clean-up by age, the colour table's guards and the renderer
// lock across threads.
#include "Clouds/CelvaneRenderer.h"

#include "Clouds/Environment.h"
#include "Clouds/Skylight.h"
#include "Platform/CrossPlatform/HdrRenderer.h"
#include "Scene/Scene.h"
#include "Sky/BaseSkyRenderer.h"
#include "Sky/SkyKeyframer.h"
#include "Weather/BaseWeatherRenderer.h"
#include "support/CountingMemory.h"
#include "support/RecordingRenderPlatform.h"
#include "support/StreamCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <future>
#include <latch>
#include <thread>
#include <vector>

using namespace vanto;
using clouds::CelvaneRenderer;
using test::CountingMemory;
using test::RecordingRenderPlatform;

namespace
{
	struct FrameOwnerTest : ::testing::Test
	{
		void SetUp() override
		{
			platform.SetShaderBinaryPath(VANTO_SHADER_BINARY_DIR);
			context.renderPlatform = &platform;
			context.frameNumber = 1;
		}

		int LogCount(const RecordingRenderPlatform &p, const std::string &line) const
		{
			return int(std::count(p.log.begin(), p.log.end(), line));
		}

		RecordingRenderPlatform platform;
		crossplatform::DeviceContext context;
		CountingMemory memory;
	};
}

TEST_F(FrameOwnerTest, ConstructionMakesWhatWasAskedForAndDestructionGivesItAllBack)
{
	clouds::Environment environment;
	scene::Scene scene;
	struct Case
	{
		const char *name;
		scene::Scene *scene;
		bool terrain;
		bool refuse;
	};
	for (const Case &c : {Case{"plug-in", nullptr, false, false}, Case{"scene and terrain", &scene, true, false},
						  Case{"memory refused", &scene, true, true}})
	{
		memory.refuse = c.refuse;
		CountingMemory later;
		{
			CelvaneRenderer r(&environment, c.scene, &memory, c.terrain);
			EXPECT_EQ(r.GetHdrRenderer() != nullptr, !c.refuse) << c.name;
			EXPECT_EQ(r.GetOpticsRenderer() != nullptr, !c.refuse) << c.name;
			EXPECT_EQ(r.GetWeatherRenderer() != nullptr, !c.refuse) << c.name;
			EXPECT_EQ(r.GetSceneRenderer() != nullptr, c.scene && !c.refuse) << c.name;
			EXPECT_EQ(r.GetTerrainRenderer() != nullptr, c.terrain && !c.refuse) << c.name;
			EXPECT_EQ(r.GetRenderPlatform(), nullptr);
			EXPECT_EQ(r.frameNumber, -1);
			EXPECT_EQ(r.environment, nullptr) << "the given environment goes to the weather renderer only";
			if (r.GetWeatherRenderer())
			{
				EXPECT_EQ(r.GetWeatherRenderer()->GetEnvironment(), &environment);
			}
			// An allocator installed later does not receive what the first one gave.
			r.SetMemoryInterface(&later);
		}
		EXPECT_EQ(memory.live, 0) << c.name;
		EXPECT_EQ(later.live, 0) << c.name;
	}
}

TEST_F(FrameOwnerTest, RestoreIsIdempotentForOnePlatformAndInvalidateReturnsToNoDevice)
{
	clouds::Environment environment;
	CelvaneRenderer r(&environment, nullptr, &memory, false);
	r.RestoreDeviceObjects(&platform);
	ASSERT_EQ(r.GetRenderPlatform(), &platform);
	ASSERT_NE(r.GetEnvmapFramebuffer(), nullptr);
	ASSERT_NE(r.GetMsaaFramebuffer(), nullptr);
	ASSERT_NE(r.GetWeatherRenderer()->GetSkyRenderer(), nullptr);
	const size_t logged = platform.log.size();
	crossplatform::BaseFramebuffer *envmap = r.GetEnvmapFramebuffer();
	r.RestoreDeviceObjects(&platform);
	EXPECT_EQ(platform.log.size(), logged) << "a second restore with the same platform recreates nothing";
	EXPECT_EQ(r.GetEnvmapFramebuffer(), envmap);

	RecordingRenderPlatform other;
	other.SetShaderBinaryPath(VANTO_SHADER_BINARY_DIR);
	r.RestoreDeviceObjects(&other);
	EXPECT_EQ(LogCount(other, "CreateFramebuffer envmap"), 1);
	EXPECT_EQ(LogCount(other, "CreateFramebuffer msaaFramebuffer"), 1);

	r.AddView(true);
	r.AddView(false);
	ASSERT_EQ(r.GetViewCache().GetViews().size(), 2u);
	r.InvalidateDeviceObjects();
	EXPECT_TRUE(r.GetViewCache().GetViews().empty());
	EXPECT_TRUE(r.GetSkylights().empty());
	EXPECT_EQ(r.GetRenderPlatform(), nullptr);
	EXPECT_EQ(r.GetMsaaFramebuffer(), nullptr);
	EXPECT_NE(r.GetEnvmapFramebuffer(), nullptr) << "the envmap framebuffer lives until the next restore";
	r.RestoreDeviceObjects(nullptr); // forgets nothing further and does not crash
}

TEST_F(FrameOwnerTest, RecompileShadersMakesTheOwnEffectsOnlyWithAPlatform)
{
	CelvaneRenderer r(nullptr, nullptr, &memory, false);
	r.RecompileShaders();
	EXPECT_EQ(r.GetLightProbesEffect(), nullptr);
	EXPECT_EQ(r.GetCubeMesh(), nullptr);
	r.RestoreDeviceObjects(&platform);
	EXPECT_EQ(r.GetSolidEffect(), nullptr) << "restoring makes no effect of the frame owner's own";
	r.RecompileShaders();
	EXPECT_NE(r.GetLightProbesEffect(), nullptr);
	EXPECT_NE(r.GetSolidEffect(), nullptr);
	EXPECT_NE(r.GetCubeMesh(), nullptr);
	r.InvalidateDeviceObjects();
	EXPECT_EQ(r.GetLightProbesEffect(), nullptr);
	EXPECT_EQ(r.GetSolidEffect(), nullptr);
	EXPECT_EQ(r.GetCubeMesh(), nullptr);
}

TEST_F(FrameOwnerTest, PreRenderUpdateRunsBeforeAndAfterTheSkyRendererExists)
{
	clouds::Environment environment;
	environment.Update();
	CelvaneRenderer r(&environment, nullptr, &memory, false);
	r.environment = &environment;
	// Before any restore there is no sky renderer to ask for the camera's light.
	r.cameraLighting.valid = 1;
	r.PreRenderUpdate(context);
	EXPECT_EQ(r.cameraLighting.valid, 0);
	sky::SkyKeyframer *sky = environment.skyKeyframer;
	EXPECT_FLOAT_EQ(r.referenceSpectralRadiance, 1.0f / sky->GetDaytimeAt(sky->GetTime()));

	r.RestoreDeviceObjects(&platform);
	for (int frame = 2; frame < 4; frame++)
	{
		context.frameNumber = frame;
		r.PreRenderUpdate(context);
		r.frameNumber = frame;
	}
	EXPECT_GE(r.GetWeatherRenderer()->GetFrameCount(), 2);
}

TEST_F(FrameOwnerTest, ViewsAreAddedRemovedAndAgedOut)
{
	CelvaneRenderer r(nullptr, nullptr, &memory, false);
	r.RestoreDeviceObjects(&platform);
	r.frameNumber = 10;
	const int a = r.AddView(true), b = r.AddView(true);
	EXPECT_NE(a, b);
	{
		test::StreamCapture out(std::cout);
		r.RemoveView(a);
		r.RemoveView(12345);
		EXPECT_EQ(out.str(), "Removed view " + std::to_string(a) + ", count is 1\nRemoved view 12345, count is 1\n");
	}
	EXPECT_FALSE(r.IsLocked());
	EXPECT_EQ(r.GetLockHolder(), nullptr);

	// Ages: -1 means maxViewAgeFrames, which drops nothing when it is 0;
	// other negative ages drop nothing; 0 drops a view not used this frame.
	r.frameNumber = 11;
	struct Case
	{
		int maxViewAgeFrames, maxAge;
		size_t viewsLeft;
	};
	for (const Case &c : {Case{0, -1, 1}, Case{240, -7, 1}, Case{240, -1, 1}, Case{240, 0, 0}})
	{
		r.maxViewAgeFrames = c.maxViewAgeFrames;
		r.CleanUp(c.maxAge);
		EXPECT_EQ(r.GetViewCache().GetViews().size(), c.viewsLeft) << c.maxViewAgeFrames << " " << c.maxAge;
	}
}

TEST_F(FrameOwnerTest, AmortizationReachesOnlyViewsWithWeatherFramebuffers)
{
	CelvaneRenderer r(nullptr, nullptr, &memory, false);
	r.RestoreDeviceObjects(&platform);
	clouds::BaseWeatherRenderer *w = r.GetWeatherRenderer();
	const int withFramebuffer = r.AddView(true), without = r.AddView(true);
	w->GetTwoResFramebuffer(withFramebuffer);
	r.SetAmortization(-1, 4);
	EXPECT_EQ(r.GetAmortization(withFramebuffer), 4);
	EXPECT_FALSE(w->HasView(without));
	r.SetAmortization(7, 3);
	EXPECT_TRUE(w->HasView(7));
	EXPECT_EQ(w->GetTwoResFramebuffer(7)->GetAmortizationStruct().GetAmortization(), 3);
	// An id the view cache does not know reads view 0's framebuffer.
	EXPECT_EQ(r.GetAmortization(99), r.GetAmortization(0));
}

TEST_F(FrameOwnerTest, SelectNextViewCyclesThroughTheWeatherFramebuffers)
{
	CelvaneRenderer r(nullptr, nullptr, &memory, false);
	r.SelectNextView();
	EXPECT_EQ(r.compositingViewId, -1) << "no framebuffer, no change";
	r.GetWeatherRenderer()->GetTwoResFramebuffer(3);
	r.GetWeatherRenderer()->GetTwoResFramebuffer(5);
	std::vector<int> order;
	for (const auto &entry : r.GetWeatherRenderer()->GetFramebuffers())
		order.push_back(entry.first);
	std::vector<int> seen;
	for (int i = 0; i < 3; i++)
	{
		r.SelectNextView();
		seen.push_back(r.compositingViewId);
	}
	EXPECT_EQ(seen, (std::vector<int>{order[0], order[1], order[0]}));
}

TEST_F(FrameOwnerTest, FillColourTableRefusesBadSizesWithoutTouchingTheBuffer)
{
	clouds::Environment environment;
	CelvaneRenderer r(&environment, nullptr, &memory, false);
	r.environment = &environment;
	r.RestoreDeviceObjects(&platform);
	const int keyframe = environment.skyKeyframer->GetKeyframe(0)->uniqueId;
	float colours[16];
	std::fill(std::begin(colours), std::end(colours), 7.0f);
	struct Case
	{
		int id, x, y, z;
	};
	for (const Case &c : {Case{keyframe, 0, 1, 1}, Case{keyframe, 1, -2, 1}, Case{keyframe, 1, 1, 0}, Case{keyframe, 65536, 65536, 2},
						  Case{keyframe, 2048, 2048, 1024}, Case{-12345, 1, 1, 1}})
		EXPECT_FALSE(r.FillColourTable(c.id, c.x, c.y, c.z, colours)) << c.x << " " << c.y << " " << c.z;
	EXPECT_FALSE(r.FillColourTable(keyframe, 1, 1, 1, nullptr));
	EXPECT_TRUE(std::all_of(std::begin(colours), std::end(colours), [](float v) { return v == 7.0f; }));
}

TEST_F(FrameOwnerTest, CleanUpDropsOneSkylightStaleInItsOwnUpdatePeriods)
{
	// The map is the frame owner's own; a test owner reaches it to place skylights.
	struct Owner : CelvaneRenderer
	{
		using CelvaneRenderer::CelvaneRenderer;
		using CelvaneRenderer::skylights;
	};
	Owner r(nullptr, nullptr, &memory, false);
	auto add = [&](int viewId, int lastSetupFrame, int updatePeriod) {
		auto *s = new clouds::Skylight;
		s->lastSetupFrame = lastSetupFrame;
		s->updatePeriod = updatePeriod;
		r.skylights[viewId] = s;
	};
	r.frameNumber = 20;
	add(1, 10, 4); // 10 frames in periods of 4: age 2
	add(2, 0, 0);  // a period below 1 counts as 1: age 20
	add(3, 20, 4); // set up this frame
	r.CleanUp(2);
	EXPECT_EQ(r.skylights.count(2), 0u) << "the first stale skylight goes";
	EXPECT_EQ(r.skylights.count(1), 1u) << "age 2 is not more than 2, and one goes per call";
	r.CleanUp(2);
	EXPECT_EQ(r.skylights.size(), 2u);
	r.CleanUp(1);
	EXPECT_EQ(r.skylights.count(1), 0u);
	EXPECT_EQ(r.skylights.count(3), 1u);
	r.InvalidateDeviceObjects(); // deletes the rest; the sanitizer build sees any leak
	EXPECT_TRUE(r.skylights.empty());
}

// The renderer lock between a frame and the calls that must not run inside it.

TEST(FrameOwnerLockThread, AnOperationOnASecondThreadCompletesOnlyAfterTheFrameUnlocks)
{
	CelvaneRenderer r(nullptr, nullptr, nullptr, false);
	struct Case
	{
		const char *name;
		void (*operation)(CelvaneRenderer &);
	};
	const Case cases[] = {
		{"setter", [](CelvaneRenderer &renderer) {
			 CelvaneRenderer::LockGuard guard(renderer, "SetFloat");
			 renderer.exposureMultiplier = 2.0f;
		 }},
		{"RemoveView", [](CelvaneRenderer &renderer) { renderer.RemoveView(0); }},
	};
	for (const Case &c : cases)
	{
		ASSERT_TRUE(r.Lock("Render"));
		std::atomic<bool> frameDone{false};
		std::latch started(1);
		std::future<bool> result = std::async(std::launch::async, [&] {
			started.count_down();
			c.operation(r);
			return frameDone.load();
		});
		started.wait();
		// While the frame holds the lock the operation cannot have finished.
		EXPECT_EQ(result.wait_for(std::chrono::seconds(0)), std::future_status::timeout) << c.name;
		EXPECT_STREQ(r.GetLockHolder(), "Render");
		frameDone = true;
		r.Unlock();
		EXPECT_TRUE(result.get()) << c.name << " ran inside the frame";
		EXPECT_EQ(r.GetLockHolder(), nullptr) << c.name;
		EXPECT_FALSE(r.IsLocked()) << c.name;
	}
}

TEST(FrameOwnerLockThread, TheHolderIsClearedOnEveryReturnPathAndARepeatIsRefused)
{
	CelvaneRenderer r(nullptr, nullptr, nullptr, false);
	auto setter = [&](bool early) {
		CelvaneRenderer::LockGuard guard(r, "SetInt");
		if (early)
			return false;
		r.forcedResolution = 2;
		return true;
	};
	for (bool early : {true, false})
	{
		std::thread([&] { setter(early); }).join();
		EXPECT_EQ(r.GetLockHolder(), nullptr);
		EXPECT_FALSE(r.IsLocked());
	}

	// Not re-entrant: the same thread asking again is refused and the first holder keeps it.
	test::StreamCapture err(std::cerr);
	ASSERT_TRUE(r.Lock("Render"));
	EXPECT_FALSE(r.Lock("SetFloat"));
	{
		CelvaneRenderer::LockGuard inner(r, "SetFloat");
		EXPECT_FALSE(inner.Holds());
	}
	EXPECT_STREQ(r.GetLockHolder(), "Render") << "a refused guard must not release the outer holder";
	r.Unlock();
	EXPECT_FALSE(r.IsLocked());
	EXPECT_NE(err.str().find("already holds"), std::string::npos);
}

TEST(FrameOwnerLockThread, DestructionWaitsForAHolderOnAnotherThread)
{
	auto *r = new CelvaneRenderer(nullptr, nullptr, nullptr, false);
	std::atomic<bool> released{false};
	std::latch locked(1);
	std::promise<void> finish;
	std::thread holder([&, done = finish.get_future()]() mutable {
		r->Lock("Render");
		locked.count_down();
		done.wait();
		released = true;
		r->Unlock();
	});
	locked.wait();
	std::thread destroyer([&] {
		delete r;
		EXPECT_TRUE(released.load()) << "the frame owner went away under a running holder";
	});
	finish.set_value();
	destroyer.join();
	holder.join();
}
