// The Unity glue against a fake Unity: a registry that answers the graphics
// interfaces, and a recording stand-in for the frame exports. The plug-in's
// life cycle is real, with a Direct3D 11 device that is only ever stored
// (this build makes no Direct3D platform, so no renderer is made).
#include "LifeCycleRecorder.h"

#include "Plugins/Unity/UnityGlue.h"
#include "Plugins/UE4/PluginRenderInterface/InterfaceCodes.h"
#include "Base/Reports.h"
#include "support/StreamCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <vector>

using namespace vanto;
using namespace vanto::unity;

namespace
{
	// Unity's side: the registry and the interfaces a test sets up.
	struct FakeUnity
	{
		// The interface lambdas below capture nothing, so they find the test's values through this
		// pointer. One FakeUnity at a time: a second would take over the calls of the first, and
		// destroying either sets the pointer to null.
		static FakeUnity *current;
		// Read at each call, so a test can change it after loading and have the next initialise
		// event see the new renderer.
		int renderer = RENDERER_D3D11;
		int device = 0; // its address is the device
		DeviceEventCallback registered = nullptr;
		GraphicsInterface graphics{[] { return current->renderer; }, [](DeviceEventCallback c) { current->registered = c; },
								   [](DeviceEventCallback c) {
									   // Clears the slot only for the callback that was
									   // registered, so a null slot after Unload shows that the
									   // glue handed back the same one.
									   if (current->registered == c)
										   current->registered = nullptr;
								   }};
		// A render buffer's texture is the byte after it, its target view two after.
		GraphicsD3D11Interface d3d11{[]() -> void * { return &current->device; },
									 [](void *buffer) -> void * { return static_cast<char *>(buffer) + 1; }, nullptr,
									 [](void *buffer) -> void * { return static_cast<char *>(buffer) + 2; }};
		InterfaceRegistry registry{[](InterfaceGuid guid) -> void * {
			if (guid == kGraphicsGuid)
				return &current->graphics;
			if (guid == kGraphicsD3D11Guid)
				return &current->d3d11;
			// An interface the registry does not know is answered with null.
			return nullptr;
		}};
		FakeUnity() { current = this; }
		~FakeUnity() { current = nullptr; }
	};
	FakeUnity *FakeUnity::current = nullptr;

	struct OverlayCall
	{
		int viewId;
		std::vector<float> overlayProjection;
	};

	class RecordingFrames : public FrameCalls
	{
	public:
		int RenderFrame(RenderFrameStruct &frame) override
		{
			frames.push_back(frame);
			// The record carries a pointer to matrices that the next SetRenderFrameValues
			// overwrites, so the first sixteen floats are copied while the call runs. The copied
			// record in frames keeps only the pointer.
			projections.emplace_back(frame.projectionMatrices, frame.projectionMatrices + 16);
			return RESULT_DONE;
		}
		void RenderOverlays(void *, void *, void *, const float *, const float *overlayProjection, int viewId, void *,
							const HostViewport *) override
		{
			overlays.push_back({viewId, std::vector<float>(overlayProjection, overlayProjection + 16)});
		}
		std::vector<RenderFrameStruct> frames;
		std::vector<std::vector<float>> projections;
		std::vector<OverlayCall> overlays;
	};

	// The device callback passed to the glue captures nothing either and comes back to the
	// fixture's glue through this pointer.
	UnityGlue *currentGlue = nullptr;

	// Matrices whose elements are their own index plus a base, so a transposition shows.
	std::vector<float> Matrices(int count, float base)
	{
		// Matrix i starts at base + 16 * i: with base 100 and three matrices, the last one starts
		// at 132.
		std::vector<float> m(size_t(16 * count));
		std::iota(m.begin(), m.end(), base);
		return m;
	}

	// Turns 0, 1, 2, 3, 4... into 0, 4, 8, 12, 1...: the element at row r, column c moves to row
	// c, column r. Element 0 stays where it is, so checks of element 0 alone say nothing about
	// transposition.
	std::vector<float> Transposed(const float *m)
	{
		std::vector<float> t(16);
		for (int r = 0; r < 4; ++r)
			for (int c = 0; c < 4; ++c)
				t[size_t(c * 4 + r)] = m[r * 4 + c];
		return t;
	}

	class UnityGlueTest : public ::testing::Test
	{
	protected:
		void SetUp() override
		{
			// Set before Load, because loading raises the initialise event and the callback
			// dereferences this pointer.
			currentGlue = &glue;
			glue.Load(&unity.registry);
		}
		// TearDown runs before the fixture's members are destroyed, so the pointer is not left
		// aimed at a destroyed glue.
		void TearDown() override { currentGlue = nullptr; }

		// Frame values for a view with the given flags: eyes' matrices offset by base.
		void SetValues(int viewId, int flags, float base = 0.0f, int frameNumber = 1)
		{
			// The three arrays start 100 and 500 apart, so a value tells which array it came from:
			// with base 0, views hold 0 to 47, projections 100 to 147 and the overlay 500 to 515.
			// All are locals that end with this call, so what later checks read must have been
			// copied by the glue.
			const std::vector<float> view = Matrices(3, base), projection = Matrices(3, base + 100.0f), overlay = Matrices(1, base + 500.0f);
			// Three rectangles of x, y, width, height: the whole 64 x 32 target, then its left and
			// right halves. The same array serves for the target and the depth viewports.
			const int viewports[12] = {0, 0, 64, 32, 0, 0, 32, 32, 32, 0, 32, 32};
			glue.SetRenderFrameValues(viewId, view.data(), projection.data(), overlay.data(), &depthTexture, viewports, viewports, flags, 2.0f,
									  0.5f, frameNumber, 1, &colourTexture);
		}

		// Members are built from top to bottom and destroyed in reverse. Each one has to stay
		// below those it is given: lifeCycle takes log, glue takes lifeCycle and frames. The glue
		// also goes before the fake Unity it was loaded from.
		FakeUnity unity;
		test::LifeCycleLog log;
		PluginLifeCycle lifeCycle{test::RecordingRendererFactory(log)};
		RecordingFrames frames;
		UnityGlue glue{lifeCycle, frames, [](int e) { currentGlue->OnDeviceEvent(e); }};
		// Only its address matters, standing for a texture. colourTexture holds the same address,
		// which is why the colour and the depth checks both compare with &depthTexture.
		int depthTexture = 0;
		void *colourTexture = &depthTexture;
	};
}

TEST_F(UnityGlueTest, DeviceEventsHandTheDeviceOverAndWithdrawIt)
{
	// Loading registered the callback and ran the initialise event.
	ASSERT_NE(unity.registered, nullptr);
	EXPECT_EQ(glue.GetUnityRenderer(), RENDERER_D3D11);
	EXPECT_EQ(lifeCycle.GetDevice(), &unity.device);
	EXPECT_EQ(lifeCycle.GetRendererType(), RENDERER_D3D11);
	ASSERT_NE(lifeCycle.GetRenderLock(), nullptr);

	// Before and after a reset: nothing.
	for (int e : {DEVICE_BEFORE_RESET, DEVICE_AFTER_RESET})
		unity.registered(e);
	// Neither the device nor the lock may change here, since only initialise and shutdown hand
	// over or withdraw.
	EXPECT_EQ(lifeCycle.GetDevice(), &unity.device);
	EXPECT_NE(lifeCycle.GetRenderLock(), nullptr);

	unity.registered(DEVICE_SHUTDOWN);
	EXPECT_EQ(glue.GetUnityRenderer(), RENDERER_UNITY_NULL);
	EXPECT_EQ(lifeCycle.GetRenderLock(), nullptr);
	// The shutdown event withdraws the device but leaves the callback registered; Unload is what
	// takes it back.
	glue.Unload();
	EXPECT_EQ(unity.registered, nullptr);
}

TEST_F(UnityGlueTest, UnderVulkanNoDeviceIsHandedOverAndTheGlueSaysSoOnce)
{
	// SetUp has already loaded the glue under Direct3D 11. The switch takes effect with the
	// initialise events below, which ask for the renderer again.
	unity.renderer = RENDERER_VULKAN;
	test::StreamCapture errors(std::cerr);
	for (int i = 0; i < 2; ++i)
		unity.registered(DEVICE_INITIALISE);
	// Two initialise events, one message: the report is not repeated.
	EXPECT_EQ(test::CountOf(errors.str(), "no device for its renderer 21"), 1);
	EXPECT_EQ(lifeCycle.GetDevice(), nullptr);
	EXPECT_EQ(lifeCycle.GetRendererType(), RENDERER_VULKAN);
	SetValues(0, 0);
	// Without a device the view's values are not stored, yet the frame number is still taken over.
	EXPECT_EQ(glue.GetFrameValues(0), nullptr);
	EXPECT_EQ(glue.GetFrameNumber(), 1);
	glue.RenderEvent(UnityGlue::kFirstViewEventId, MODE_FRAME, nullptr);
	EXPECT_TRUE(frames.frames.empty());
}

TEST_F(UnityGlueTest, EventIdsNameViewsFrom13476)
{
	test::FakeDebugger debugger;
	base::EnableDebugBreaks(true);
	SetValues(0, 0);
	SetValues(UnityGlue::kDebugViewId, 0);
	// The view is the event id minus 13476, so this id lies one below view 0 and must be ignored.
	glue.RenderEvent(13475, MODE_FRAME, nullptr);
	EXPECT_TRUE(frames.frames.empty());
	glue.RenderEvent(13476, MODE_FRAME, nullptr);
	ASSERT_EQ(frames.frames.size(), 1u);
	EXPECT_EQ(frames.frames[0].viewId, 0);
	// View 2000 breaks into the debugger the first time only, and renders each time.
	glue.RenderEvent(15476, MODE_FRAME, nullptr);
	glue.RenderEvent(15476, MODE_FRAME, nullptr);
	base::EnableDebugBreaks(false);
	// Two events for view 2000 (15476 - 13476) give one break, while the frame count below rises
	// from 1 to 3.
	EXPECT_EQ(debugger.breaks(), 1);
	ASSERT_EQ(frames.frames.size(), 3u);
	EXPECT_EQ(frames.frames[2].viewId, 2000);
	// A view without frame values renders nothing.
	glue.RenderEvent(13476 + 5, MODE_FRAME, nullptr);
	EXPECT_EQ(frames.frames.size(), 3u);
}

TEST_F(UnityGlueTest, FrameValuesKeepThreeEyesOnlyForStereoWithTransposedProjections)
{
	SetValues(1, FRAME_STEREO | FRAME_VIEW_TYPE_2, 0.0f);
	// The pointer is kept across the second SetValues below: the glue updates a view's values in
	// place, and the later checks read the new state through it.
	const ViewFrameValues *values = glue.GetFrameValues(1);
	ASSERT_NE(values, nullptr);
	const std::vector<float> view = Matrices(3, 0.0f), projection = Matrices(3, 100.0f), overlay = Matrices(1, 500.0f);
	for (int e = 0; e < 3; ++e)
	{
		SCOPED_TRACE(e);
		const EyeFrameValues &eye = values->eyes[e];
		// View matrices are stored as given and projections transposed. The single overlay matrix
		// is repeated for each eye.
		EXPECT_TRUE(std::equal(eye.view, eye.view + 16, view.begin() + 16 * e));
		EXPECT_EQ(std::vector<float>(eye.projection, eye.projection + 16), Transposed(projection.data() + 16 * e));
		EXPECT_EQ(std::vector<float>(eye.overlayProjection, eye.overlayProjection + 16), Transposed(overlay.data()));
		EXPECT_EQ(eye.viewId, 1);
	}
	// Eye 2 has the third rectangle, the right half, which starts at x = 32.
	EXPECT_EQ(values->eyes[2].viewport.x, 32);
	EXPECT_EQ(values->depthTexture, &depthTexture);
	EXPECT_EQ(values->colourTexture, &depthTexture);
	EXPECT_EQ(values->options, 1);

	// Without the stereo flag only eye 0 changes.
	SetValues(1, 0, 1000.0f, 2);
	EXPECT_EQ(values->eyes[0].view[0], 1000.0f);
	// Left from the first call: eye 1's view began at 0 + 16, and eye 2's projection at 100 + 2 *
	// 16 = 132. Flags, exposure and gamma belong to the whole view and are replaced regardless of
	// stereo.
	EXPECT_EQ(values->eyes[1].view[0], 16.0f);
	EXPECT_EQ(values->eyes[2].projection[0], 132.0f);
	EXPECT_EQ(values->flags, 0);
	EXPECT_EQ(values->exposure, 2.0f);
	EXPECT_EQ(values->gamma, 0.5f);

	// The frame record points at eye 0 and carries the values.
	glue.RenderEvent(13477, MODE_FRAME, nullptr);
	ASSERT_EQ(frames.frames.size(), 1u);
	const RenderFrameStruct &frame = frames.frames[0];
	// The second call used base 1000, so its projection starts at 1100.
	EXPECT_EQ(frames.projections[0], Transposed(Matrices(1, 1100.0f).data()));
	EXPECT_EQ(frame.device, &unity.device);
	EXPECT_EQ(frame.context, nullptr);
	EXPECT_EQ(frame.version, 0);
	EXPECT_EQ(frame.frameNumber, 2);
	EXPECT_EQ(frame.exposure, 2.0f);
	EXPECT_EQ(frame.targetViewports[0].w, 64);
	EXPECT_EQ(frame.depthViewports[1].w, 32);
	EXPECT_EQ(frame.nativeDepthTexture, &depthTexture);
	EXPECT_EQ(values->lastRenderedFrame, 2);
}

TEST_F(UnityGlueTest, CubemapViewsWaitForAnotherViewsEvent)
{
	SetValues(0, FRAME_CUBEMAP);
	SetValues(1, 0);
	// View 0 is a cubemap view, and its own events, however often repeated, do not release it. Its
	// last rendered frame stays at -1.
	glue.RenderEvent(13476, MODE_FRAME, nullptr);
	glue.RenderEvent(13476, MODE_FRAME, nullptr);
	EXPECT_TRUE(frames.frames.empty());
	EXPECT_EQ(glue.GetFrameValues(0)->lastRenderedFrame, -1);
	// The event of view 1 renders view 1 and releases the cubemap view, so the next event for view
	// 0 renders as the second frame.
	glue.RenderEvent(13477, MODE_FRAME, nullptr);
	glue.RenderEvent(13476, MODE_FRAME, nullptr);
	ASSERT_EQ(frames.frames.size(), 2u);
	EXPECT_EQ(frames.frames[1].viewId, 0);
	EXPECT_EQ(frames.frames[1].frameFlags, FRAME_CUBEMAP);
}

TEST_F(UnityGlueTest, ModesChooseTheFramePassTheOverlaysOrThePassAfterTranslucentGeometry)
{
	SetValues(0, FRAME_DEPTH_BLEND);
	// This mode also goes through RenderFrame, with its own flag added to those of the view.
	glue.RenderEvent(13476, MODE_POST_TRANSLUCENT, nullptr);
	ASSERT_EQ(frames.frames.size(), 1u);
	EXPECT_EQ(frames.frames[0].frameFlags, FRAME_DEPTH_BLEND | FRAME_POST_TRANSLUCENT);
	glue.RenderEvent(13476, MODE_OVERLAYS, nullptr);
	ASSERT_EQ(frames.overlays.size(), 1u);
	EXPECT_EQ(frames.overlays[0].viewId, 0);
	EXPECT_EQ(frames.overlays[0].overlayProjection, Transposed(Matrices(1, 500.0f).data()));
	// A mode outside the known ones calls neither export, so both counts stay at 1.
	glue.RenderEvent(13476, 7, nullptr);
	EXPECT_EQ(frames.frames.size(), 1u);
	EXPECT_EQ(frames.overlays.size(), 1u);
}

TEST_F(UnityGlueTest, StereoWithoutViewType2IsRefusedAsADeprecatedRenderPath)
{
	test::FakeDebugger debugger;
	base::EnableDebugBreaks(true);
	test::StreamCapture errors(std::cerr);
	SetValues(0, FRAME_STEREO);
	glue.RenderEvent(13476, MODE_FRAME, nullptr);
	glue.RenderEvent(13476, MODE_POST_TRANSLUCENT, nullptr);
	base::EnableDebugBreaks(false);
	EXPECT_TRUE(frames.frames.empty());
	// Each of the two frame modes reports and breaks, unlike the debug view, which breaks once.
	EXPECT_EQ(test::CountOf(errors.str(), "Deprecated render path"), 2);
	EXPECT_EQ(debugger.breaks(), 2);
}

TEST_F(UnityGlueTest, RenderBuffersResolveThroughUnitysDirect3D11Interface)
{
	SetValues(0, 0);
	// Just addresses, never read; four bytes leave room for the +1 and +2 that the fake interface
	// adds.
	char buffers[2][4] = {};
	// The pair is ordered colour, then depth. A null second entry means no depth buffer.
	void *withBoth[2] = {buffers[0], buffers[1]}, *colourOnly[2] = {buffers[0], nullptr};
	glue.RenderEvent(13476, MODE_FRAME, withBoth);
	glue.RenderEvent(13476, MODE_FRAME, colourOnly);
	ASSERT_EQ(frames.frames.size(), 2u);
	const RenderFrameStruct &both = frames.frames[0], &colour = frames.frames[1];
	EXPECT_EQ(both.nativeColourTexture, buffers[0] + 1);
	EXPECT_EQ(both.colourTexture.texture, buffers[0] + 1);
	EXPECT_EQ(both.colourTexture.version, 3);
	EXPECT_EQ(both.colourTexture.stateWord & 0xFFFF, 1u);
	EXPECT_EQ(both.colourTarget, buffers[0] + 2);
	EXPECT_TRUE(both.hasOverlayColour);
	EXPECT_EQ(both.nativeDepthTexture, buffers[1] + 1);
	EXPECT_EQ(both.depthTexture.texture, buffers[1] + 1);
	// Without a depth buffer the depth texture of the frame values stands in.
	EXPECT_EQ(colour.depthTexture.texture, &depthTexture);
	EXPECT_EQ(colour.nativeDepthTexture, &depthTexture);
}

TEST_F(UnityGlueTest, AfterTheShutDownEventRenderEventsAndFrameValuesDoNothing)
{
	SetValues(0, 0);
	unity.registered(DEVICE_SHUTDOWN);
	SetValues(0, FRAME_DEPTH_BLEND, 0.0f, 7);
	// Still the flags of the call before the shutdown: the later values were dropped, though their
	// frame number, 7, was kept.
	EXPECT_EQ(glue.GetFrameValues(0)->flags, 0);
	EXPECT_EQ(glue.GetFrameNumber(), 7);
	glue.RenderEvent(13476, MODE_FRAME, nullptr);
	EXPECT_TRUE(frames.frames.empty());
	// A new initialise event brings them back.
	unity.registered(DEVICE_INITIALISE);
	// No new SetValues is needed: the values stored before the shutdown are still there to render
	// from.
	glue.RenderEvent(13476, MODE_FRAME, nullptr);
	EXPECT_EQ(frames.frames.size(), 1u);
}
