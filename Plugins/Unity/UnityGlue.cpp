/*
 * Turns Unity's device events and render events into calls on the plug-in's life cycle and frame
 * exports. Load keeps the registry and runs the initialise event, which hands over Unity's device.
 * SetRenderFrameValues then stores matrices, viewports and settings by view id, and RenderEvent
 * looks them up to build one frame record or overlay call. Both work under the life cycle's render
 * lock, because they share the stored values and the frame number. A view without stored values
 * draws nothing.
 */
#include "Plugins/Unity/UnityGlue.h"
#include "Plugins/UE4/PluginRenderInterface/InterfaceCodes.h"
#include "Plugins/UE4/PluginRenderInterface/PluginLifeCycle.h"

#include "Base/RenderLock.h"
#include "Base/Reports.h"

#include <cstring>

namespace vanto::unity
{
	namespace
	{
		// Swaps rows and columns: source[1], in row 0 and column 1, lands in target[4]. Source and
		// target must not overlap, as elements are written before all have been read.
		void CopyTransposed(const float *source, float (&target)[16])
		{
			for (int row = 0; row < 4; ++row)
				for (int column = 0; column < 4; ++column)
					target[column * 4 + row] = source[row * 4 + column];
		}

		// A null source leaves the viewport from an earlier call in place. The bytes are copied as
		// they are, so HostViewport must keep the layout of the host's four ints.
		void CopyViewport(const int *source, HostViewport &target)
		{
			if (source)
				std::memcpy(&target, source, sizeof(target));
		}

		// A texture the glue resolved from Unity: its size and format come from the texture itself.
		ExternalTexture ResolvedTexture(void *texture)
		{
			ExternalTexture t;
			t.version = 3;
			t.texture = texture;
			t.stateWord = 1;
			return t;
		}
	}

	UnityGlue::UnityGlue(PluginLifeCycle &life, FrameCalls &frameCalls, DeviceEventCallback callback)
		: lifeCycle(life), frames(frameCalls), deviceEventCallback(callback), unityRenderer(RENDERER_UNITY_NULL)
	{
	}

	// Null without a registry or when Unity does not know the GUID, so callers test the result.
	// The cast cannot check the type: Interface must be the function table that belongs to the
	// GUID.
	template <typename Interface>
	Interface *UnityGlue::Fetch(const InterfaceGuid &guid) const
	{
		return registry && registry->GetInterface ? static_cast<Interface *>(registry->GetInterface(guid)) : nullptr;
	}

	void UnityGlue::Load(InterfaceRegistry *newRegistry)
	{
		// Without a registry there is no Unity to hear from: a device handed
		// over already (by Unity or another host) stays.
		if (!newRegistry)
		{
			VANTO_WARN << "UnityPluginLoad: no interface registry given; nothing loaded" << std::endl;
			return;
		}
		// Set before the first Fetch, which reads it.
		registry = newRegistry;
		if (GraphicsInterface *graphics = Fetch<GraphicsInterface>(kGraphicsGuid))
			graphics->RegisterDeviceEventCallback(deviceEventCallback);
		// Unity's device may exist before the callback is registered, so the initialise event is
		// run by hand.
		OnDeviceEvent(DEVICE_INITIALISE);
	}

	// After the library is unloaded the callback's address is no longer valid, so Unity must stop
	// calling it first.
	void UnityGlue::Unload()
	{
		if (GraphicsInterface *graphics = Fetch<GraphicsInterface>(kGraphicsGuid))
			graphics->UnregisterDeviceEventCallback(deviceEventCallback);
	}

	// Only initialise and shutdown act; the two reset events pass through without effect.
	void UnityGlue::OnDeviceEvent(int deviceEvent)
	{
		if (deviceEvent == DEVICE_INITIALISE)
		{
			GraphicsInterface *graphics = Fetch<GraphicsInterface>(kGraphicsGuid);
			unityRenderer = graphics ? graphics->GetRenderer() : RENDERER_UNITY_NULL;
			void *device = nullptr;
			if (unityRenderer == RENDERER_D3D11)
			{
				if (GraphicsD3D11Interface *d3d11 = Fetch<GraphicsD3D11Interface>(kGraphicsD3D11Guid))
					device = d3d11->GetDevice();
			}
			else if (unityRenderer == RENDERER_D3D12)
			{
				if (GraphicsD3D12Interface *d3d12 = Fetch<GraphicsD3D12Interface>(kGraphicsD3D12Guid))
					device = d3d12->GetDevice();
			}
			if (!device)
				VANTO_WARN_ONCE << "Unity hands the plug-in no device for its renderer " << unityRenderer
								<< ": the plug-in draws nothing under Unity" << std::endl;
			// A null device is handed on too, together with the renderer code.
			lifeCycle.SetGraphicsDeviceAndContext(device, nullptr, unityRenderer, PluginLifeCycle::kDeviceInitialise);
		}
		else if (deviceEvent == DEVICE_SHUTDOWN)
		{
			lifeCycle.ShutDownInterface();
			unityRenderer = RENDERER_UNITY_NULL;
		}
	}

	void UnityGlue::SetRenderFrameValues(int viewId, const float *viewMatrices, const float *projectionMatrices, const float *overlayProjection,
										 void *depthTexture, const int *depthViewports, const int *viewports, int flags, float exposure,
										 float gamma, int newFrameNumber, int options, void **colourTexture)
	{
		// The frame number too is written under the lock: the render thread's events read it.
		base::RenderLockGuard lock(lifeCycle.GetRenderLock(), "UnitySetRenderFrameValues");
		// Kept even when the check below drops the view's other values.
		frameNumber = newFrameNumber;
		if (!lifeCycle.GetDevice() || !colourTexture || !lifeCycle.GetRenderLock())
			return;
		// The first call for a view creates its record; later ones reuse it, so matrices and
		// viewports passed as null keep their earlier values.
		ViewFrameValues &values = frameValues[viewId];
		values.options = options;
		values.depthTexture = depthTexture;
		if (!lifeCycle.GetRenderer())
			lifeCycle.InitInterface();
		// Without projections no eye is touched, though flags, exposure and gamma are still
		// updated. In stereo, eye 2 reads floats 32 to 47 of the matrices and ints 8 to 11 of the
		// viewports.
		const int eyes = !projectionMatrices ? 0 : (flags & FRAME_STEREO) ? 3 : 1;
		for (int e = 0; e < eyes; ++e)
		{
			EyeFrameValues &eye = values.eyes[e];
			CopyTransposed(projectionMatrices + 16 * e, eye.projection);
			// One overlay projection serves every eye, so it takes no offset.
			if (overlayProjection)
				CopyTransposed(overlayProjection, eye.overlayProjection);
			if (viewMatrices)
				std::memcpy(eye.view, viewMatrices + 16 * e, sizeof(eye.view));
			eye.viewId = viewId;
			CopyViewport(depthViewports ? depthViewports + 4 * e : nullptr, eye.depthViewport);
			CopyViewport(viewports ? viewports + 4 * e : nullptr, eye.viewport);
		}
		values.flags = flags;
		values.exposure = exposure;
		values.gamma = gamma;
		values.colourTexture = *colourTexture;
	}

	// Looks up without creating a record, so asking about an unknown view does not make
	// RenderEvent draw it.
	const ViewFrameValues *UnityGlue::GetFrameValues(int viewId) const
	{
		auto found = frameValues.find(viewId);
		return found == frameValues.end() ? nullptr : &found->second;
	}

	// Expects data to point to two pointers, colour then depth, either of which may be null. What
	// cannot be resolved keeps the value RenderEvent put into the record.
	void UnityGlue::ResolveRenderBuffers(void *data, const ViewFrameValues &values, RenderFrameStruct &frame) const
	{
		void *const *buffers = static_cast<void *const *>(data);
		void *colour = buffers[0], *depth = buffers[1];
		if (unityRenderer == RENDERER_D3D11)
		{
			GraphicsD3D11Interface *d3d11 = Fetch<GraphicsD3D11Interface>(kGraphicsD3D11Guid);
			if (!d3d11)
				return;
			if (colour)
			{
				frame.nativeColourTexture = d3d11->TextureFromRenderBuffer(colour);
				frame.colourTexture = ResolvedTexture(frame.nativeColourTexture);
				// RenderEvent passes this target on to the overlay call as well.
				frame.colourTarget = d3d11->RTVFromRenderBuffer(colour);
				frame.hasOverlayColour = true;
			}
			if (depth)
			{
				frame.nativeDepthTexture = d3d11->TextureFromRenderBuffer(depth);
				frame.depthTexture = ResolvedTexture(frame.nativeDepthTexture);
			}
			else
				frame.depthTexture = ResolvedTexture(values.depthTexture);
		}
		else if (unityRenderer == RENDERER_D3D12)
		{
			// The buffer itself is handed over, as on Direct3D 11.
			GraphicsD3D12v5Interface *d3d12 = Fetch<GraphicsD3D12v5Interface>(kGraphicsD3D12v5Guid);
			if (!d3d12)
				return;
			if (colour)
			{
				frame.nativeColourTexture = d3d12->TextureFromRenderBuffer(colour);
				frame.hasOverlayColour = true;
			}
			if (depth)
				frame.nativeDepthTexture = d3d12->TextureFromRenderBuffer(depth);
		}
	}

	// The event id carries the view: 13479 is view 3, as 13479 - 13476 = 3. The mode then chooses
	// between the frame path and the overlay call, both fed from the view's stored values.
	void UnityGlue::RenderEvent(int eventId, int mode, void *data)
	{
		// Compared before subtracting: an id far below the first would overflow.
		if (eventId < kFirstViewEventId)
			return;
		const int viewId = eventId - kFirstViewEventId;
		if (viewId == kDebugViewId)
		{
			// Static, so the break comes once per process; later events for this view go on to be
			// drawn like others.
			static bool broken = false;
			if (!broken)
				base::detail::BreakIfDebugging();
			broken = true;
		}
		if (lifeCycle.GetRendererType() == RENDERER_NONE || !lifeCycle.GetRenderLock())
			return;
		base::RenderLockGuard lock(lifeCycle.GetRenderLock(), "UnityRenderEvent");
		auto found = frameValues.find(viewId);
		if (found == frameValues.end())
			return;
		ViewFrameValues &values = found->second;
		// Cubemap views wait until a view of another kind has been drawn.
		if ((values.flags & FRAME_CUBEMAP) && !eventHandled)
			return;
		// Never cleared again, so cubemap views wait only at the start.
		eventHandled = true;
		if (lifeCycle.GetRenderPlatform())
			platformSwitches = (values.options & 1) != 0;

		RenderFrameStruct frame;
		frame.version = 0;
		frame.device = lifeCycle.GetDevice();
		frame.context = nullptr;
		frame.viewId = viewId;
		frame.viewMatrices = nullptr;
		frame.projectionMatrices = nullptr;
		frame.nativeDepthTexture = values.depthTexture;
		frame.unused = nullptr;
		frame.colourTarget = nullptr;
		frame.nativeColourFormat = 0;
		frame.nativeColourTexture = nullptr;
		frame.hasOverlayColour = false;
		frame.colourTexture.stateWord = frame.depthTexture.stateWord = 0;
		std::memset(frame.depthViewports, 0, sizeof(frame.depthViewports));
		std::memset(frame.targetViewports, 0, sizeof(frame.targetViewports));
		frame.lastArgument = 0;
		frame.padding = 0;
		// Runs after the defaults above, which would otherwise wipe the resolved textures.
		if (data)
			ResolveRenderBuffers(data, values, frame);
		// The extra flag goes into this record only; the stored flags stay as they are for the
		// view's next ordinary frame.
		frame.frameFlags = values.flags | (mode == MODE_POST_TRANSLUCENT ? FRAME_POST_TRANSLUCENT : 0);
		frame.exposure = values.exposure;
		frame.gamma = values.gamma;
		frame.frameNumber = frameNumber;

		const EyeFrameValues &eye0 = values.eyes[0];
		if (mode == MODE_FRAME || mode == MODE_POST_TRANSLUCENT)
		{
			// A stereo view is drawn only if it also carries FRAME_VIEW_TYPE_2.
			if (!(values.flags & FRAME_STEREO) || (values.flags & FRAME_VIEW_TYPE_2))
			{
				// These point into the stored record, not at copies; the lock held here keeps
				// SetRenderFrameValues from changing them during the call. Matrices come from eye
				// 0 alone, viewports from all three eyes.
				frame.viewMatrices = eye0.view;
				frame.projectionMatrices = eye0.projection;
				for (int e = 0; e < 3; ++e)
				{
					frame.depthViewports[e] = values.eyes[e].depthViewport;
					frame.targetViewports[e] = values.eyes[e].viewport;
				}
				frames.RenderFrame(frame);
			}
			else
				VANTO_BREAK("Deprecated render path");
		}
		else if (mode == MODE_OVERLAYS)
			frames.RenderOverlays(frame.device, nullptr, values.depthTexture, eye0.view, eye0.overlayProjection, viewId, frame.colourTarget,
								  &eye0.viewport);
		values.lastRenderedFrame = frameNumber;
	}
}
