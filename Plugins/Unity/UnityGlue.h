#pragma once
// The plug-in as Unity drives it. Unity's device events become the device
// hand-over of the plug-in's life cycle; the per-view frame values that
// UnitySetRenderFrameValues sends ahead, together with a render event
// (event id 13476 + view id) from Unity's render thread, become one
// RenderFrameStruct for the frame path or one overlay call.
//
// Devices: Unity hands a device over only on Direct3D 11 (renderer 2) and
// Direct3D 12 (renderer 18). Under Vulkan (renderer 21, as on Linux) the
// glue does not ask Unity's Vulkan interface for its instance, device and
// command buffer, so it hands over no device: the plug-in stays without one,
// frame values are not stored and render events draw nothing. It says so
// once.
#include "Plugins/Unity/UnityInterfaces.h"
#include "Plugins/UE4/PluginRenderInterface/RenderFrameStruct.h"

#include <map>

namespace vanto
{
	class PluginLifeCycle;
}

namespace vanto::unity
{
	// The two frame exports a render event ends in.
	class FrameCalls
	{
	public:
		virtual ~FrameCalls() = default;
		virtual int RenderFrame(RenderFrameStruct &frame) = 0;
		virtual void RenderOverlays(void *device, void *context, void *depthTexture, const float *viewMatrix, const float *overlayProjection,
									int viewId, void *colourTarget, const HostViewport *viewport) = 0;
	};

	// One eye's values as the render event hands them on.
	struct EyeFrameValues
	{
		int viewId = 0;
		float view[16] = {};			  // as given
		float projection[16] = {};		  // transposed
		float overlayProjection[16] = {}; // transposed
		HostViewport depthViewport = {};
		HostViewport viewport = {};
	};

	// What UnitySetRenderFrameValues keeps for a view until its render events.
	struct ViewFrameValues
	{
		void *depthTexture = nullptr;
		void *unused = nullptr;
		void *colourTexture = nullptr; // stored, not read
		int flags = 0;
		EyeFrameValues eyes[3];
		int options = 0; // bit 0: the render platform's switches
		int reserved = 0;
		int lastRenderedFrame = -1;
		bool unusedSwitches[2] = {};
		float exposure = 1.0f;
		float gamma = 1.0f;
	};

	// The modes of the render-event callbacks.
	enum RenderMode : int
	{
		MODE_FRAME = 0,
		MODE_OVERLAYS = 1,
		MODE_POST_TRANSLUCENT = 2
	};

	class UnityGlue
	{
	public:
		static constexpr int kFirstViewEventId = 13476;
		// A render event for this view breaks into an attached debugger, once.
		static constexpr int kDebugViewId = 2000;

		// deviceEventCallback is what Load registers with Unity: a function
		// that reaches this glue's OnDeviceEvent.
		UnityGlue(PluginLifeCycle &lifeCycle, FrameCalls &frames, DeviceEventCallback deviceEventCallback);

		// Keeps the registry, registers the device-event callback and runs the
		// initialise event at once; a null registry is reported and changes nothing.
		void Load(InterfaceRegistry *registry);
		void Unload();
		void OnDeviceEvent(int deviceEvent);
		// Matrices: three eyes of 16 floats each (eyes 1 and 2 only read with
		// the stereo flag 0x20); viewports: three eyes of x, y, width, height;
		// colourTexture points to Unity's native colour texture.
		void SetRenderFrameValues(int viewId, const float *viewMatrices, const float *projectionMatrices, const float *overlayProjection,
								  void *depthTexture, const int *depthViewports, const int *viewports, int flags, float exposure, float gamma,
								  int frameNumber, int options, void **colourTexture);
		// data, when given, points to Unity's colour and depth render buffers.
		void RenderEvent(int eventId, int mode, void *data);

		int GetUnityRenderer() const { return unityRenderer; }
		int GetFrameNumber() const { return frameNumber; }
		// The host's three platform switches, all set from bit 0 of a view's
		// options when a render event finds a platform. No platform operation
		// reads them, so the glue keeps them.
		bool GetPlatformSwitches() const { return platformSwitches; }
		// Null for a view without frame values.
		const ViewFrameValues *GetFrameValues(int viewId) const;

	private:
		template <typename Interface>
		Interface *Fetch(const InterfaceGuid &guid) const;
		// Fills the record's textures from Unity's render buffers.
		void ResolveRenderBuffers(void *data, const ViewFrameValues &values, RenderFrameStruct &frame) const;

		PluginLifeCycle &lifeCycle;
		FrameCalls &frames;
		DeviceEventCallback deviceEventCallback;
		InterfaceRegistry *registry = nullptr;
		int unityRenderer;
		int frameNumber = 0;
		bool eventHandled = false;
		bool platformSwitches = false;
		std::map<int, ViewFrameValues> frameValues;
	};

	// The library's glue over its life cycle and frame exports.
	UnityGlue &GetUnityGlue();
}
