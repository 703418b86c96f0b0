// The frame owner on the recording platform: what construction makes and
// destruction gives back, the device-object life cycle, the once-per-frame
// update, views, clean-up by age, the colour table's guards, a host's
// skylights and the renderer lock across threads.
#include "Frame/CelvaneRenderer.h"

#include "Clouds/Environment.h"
#include "Frame/Skylight.h"
#include "Platform/CrossPlatform/HdrRenderer.h"
#include "Platform/CrossPlatform/Texture.h"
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
#include <memory>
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

	// The skylights of a restored owner, asked for by a host view.
	struct FrameOwnerSkylightTest : FrameOwnerTest
	{
		void SetUp() override
		{
			FrameOwnerTest::SetUp();
			context.viewStruct.view_id = 100003;
			renderer.RestoreDeviceObjects(&platform);
		}
		void TearDown() override { renderer.InvalidateDeviceObjects(); }

		// A copy request as the plug-in makes it, into a buffer of room for order 5 at least.
		bool Copy(crossplatform::Texture *target, int shOrder, int updatePeriod)
		{
			std::fill(coefficients.begin(), coefficients.end(), -1.0f);
			return renderer.CopySkylight(context, target, coefficients.data(), shOrder, nullptr, updatePeriod, 0.5f, 1.0f, 1.0f, nullptr, 8, false,
										 false);
		}
		clouds::Skylight *Find(int viewId) const
		{
			auto it = renderer.GetSkylights().find(viewId);
			return it == renderer.GetSkylights().end() ? nullptr : it->second;
		}
		// Frames first to last, each updated as the owner does it.
		void RunFrames(int first, int last)
		{
			for (int frame = first; frame <= last; frame++)
			{
				context.frameNumber = frame;
				renderer.UpdateSkylights(context);
				renderer.frameNumber = frame;
			}
		}

		clouds::Environment environment;
		CelvaneRenderer renderer{&environment, nullptr, &memory, false};
		std::vector<float> coefficients = std::vector<float>(80);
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

// A host's skylight requests: set-up and clamps, the coefficients handed back
// before and after the first frames, and the host sizes refused.

TEST_F(FrameOwnerSkylightTest, ACopyRequestSetsUpTheSkylightWithItsClampsAndDefaults)
{
	struct Case
	{
		int period, wantPeriod;
	};
	for (const Case &c : {Case{0, 1}, Case{25, 10}, Case{-3, 1}, Case{4, 4}})
	{
		SCOPED_TRACE(c.period);
		renderer.frameNumber = c.period + 3;
		clouds::Skylight *made = Find(100003);
		if (made)
			made->currentFace = 3;
		EXPECT_FALSE(Copy(nullptr, 2, c.period)) << "nothing is drawn yet";
		clouds::Skylight *s = Find(100003);
		ASSERT_NE(s, nullptr);
		EXPECT_EQ(s->updatePeriod, c.wantPeriod);
		// Period 0 asks for a restart at face 0; other periods leave the face.
		EXPECT_EQ(s->currentFace, !made ? 0 : c.period == 0 ? 0 : 3);
		EXPECT_EQ(s->cubeSize, 32);
		EXPECT_EQ(s->mipCount, 3);
		EXPECT_EQ(s->pixelFormat, crossplatform::PixelFormat::RGBA_16_FLOAT);
		EXPECT_EQ(s->viewId, 100003);
		EXPECT_EQ(s->shOrder, 2);
		EXPECT_EQ(s->lastSetupFrame, c.period + 3) << "the clean-up ages a skylight from its last request";
	}
	// A target gives its size, mips and format.
	std::unique_ptr<crossplatform::Texture> target(platform.CreateTexture("host cube"));
	target->ensureTextureArraySizeAndFormat(&platform, 64, 64, 1, 5, crossplatform::PixelFormat::RGBA_32_FLOAT, false, true, true);
	Copy(target.get(), 2, 1);
	EXPECT_EQ(Find(100003)->cubeSize, 64);
	EXPECT_EQ(Find(100003)->mipCount, 5);
	EXPECT_EQ(Find(100003)->pixelFormat, crossplatform::PixelFormat::RGBA_32_FLOAT);
	// A negative view id makes none.
	context.viewStruct.view_id = -2;
	EXPECT_FALSE(Copy(nullptr, 2, 1));
	EXPECT_EQ(Find(-2), nullptr);
}

TEST_F(FrameOwnerSkylightTest, UntilFrameSixTheCoefficientsAreZeroAndOnlyTheHostsRoomIsTouched)
{
	// Order 5 encodes four bands: sixteen entries, as the encode pass of an
	// earlier update leaves them for the read-back.
	auto encoded = [&] {
		auto *buffer = static_cast<test::RecordingPlatformStructuredBuffer *>(
			Find(100003)->GetSphericalHarmonics().GetProbeResultsBuffer().platformStructuredBuffer);
		ASSERT_NE(buffer, nullptr);
		const std::vector<crossplatform::vec4> entries(16, crossplatform::vec4(0.25f, 0.5f, 1.0f, 35.0f));
		buffer->readBack.assign(reinterpret_cast<const uint8_t *>(entries.data()), reinterpret_cast<const uint8_t *>(entries.data() + 16));
	};
	Copy(nullptr, 5, 1);
	RunFrames(1, 5);
	ASSERT_TRUE(Find(100003)->hasContent);
	ASSERT_NO_FATAL_FAILURE(encoded());
	// Frame 5: 25 triples, 75 floats zeroed and no more, though entries are there.
	EXPECT_FALSE(Copy(nullptr, 5, 1));
	for (size_t i = 0; i < 75; i++)
		ASSERT_EQ(coefficients[i], 0.0f) << i;
	EXPECT_EQ(coefficients[75], -1.0f);
	// Orders that are not positive, or whose room cannot be counted, touch nothing.
	for (int order : {0, -4, 50000})
	{
		EXPECT_FALSE(Copy(nullptr, order, 1));
		EXPECT_EQ(coefficients[0], -1.0f) << order;
	}

	// From frame 6 the read-back decides; the sixteen triples fill the host's room.
	RunFrames(6, 6);
	ASSERT_NO_FATAL_FAILURE(encoded());
	// Without a target nothing is copied, so the call says false though the coefficients came.
	EXPECT_FALSE(Copy(nullptr, 5, 1));
	EXPECT_EQ(coefficients[45], 0.25f);
	EXPECT_EQ(coefficients[48], 0.0f);
	EXPECT_EQ(coefficients[75], -1.0f);
	// A target as wide as the cube takes the copy, and the call says whether coefficients came.
	std::unique_ptr<crossplatform::Texture> target(platform.CreateTexture("host cube"));
	target->ensureTextureArraySizeAndFormat(&platform, 32, 32, 1, 3, crossplatform::PixelFormat::RGBA_16_FLOAT, false, true, true);
	EXPECT_TRUE(Copy(target.get(), 5, 1));
	EXPECT_EQ(coefficients[2], 1.0f);
}

TEST_F(FrameOwnerSkylightTest, ProbesRefuseUnknownViewsAndSizesThatAreNotPositiveOrTooLarge)
{
	Copy(nullptr, 2, 1);
	crossplatform::vec4 out[4];
	const crossplatform::int2 origin(0, 0);
	EXPECT_FALSE(renderer.ProbeSkylight(context, 7, 0, 0, origin, crossplatform::int2(2, 2), out));
	for (crossplatform::int2 size : {crossplatform::int2(0, 2), crossplatform::int2(2, -1), crossplatform::int2(65536, 65536)})
		EXPECT_FALSE(renderer.ProbeSkylight(context, 100003, 0, 0, origin, size, out)) << size.x << " x " << size.y;
	EXPECT_FALSE(renderer.ProbeSkylight(context, 100003, 0, 0, origin, crossplatform::int2(2, 2), nullptr));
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
