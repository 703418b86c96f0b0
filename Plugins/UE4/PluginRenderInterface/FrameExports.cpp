// The frame, overlay and view exports: a RenderFrameStruct becomes a device
// context, the host's depth and colour textures are wrapped per view, the
// default render targets and viewport are set, and the plug-in renderer
// draws the view.
#include "Plugins/UE4/PluginRenderInterface/FrameExports.h"
#include "Plugins/UE4/PluginRenderInterface/ExportGuard.h"
#include "Plugins/UE4/PluginRenderInterface/FrameRecordCheck.h"
#include "Plugins/UE4/PluginRenderInterface/InterfaceCodes.h"
#include "Plugins/UE4/PluginRenderInterface/PluginCelvaneRenderer.h"
#include "Plugins/UE4/PluginRenderInterface/PluginLifeCycle.h"

#include "Base/Reports.h"
#include "Platform/CrossPlatform/BackEnd.h"
#include "Platform/CrossPlatform/BaseFramebuffer.h"
#include "Platform/CrossPlatform/GpuProfiler.h"
#include "Platform/CrossPlatform/RenderPlatform.h"
#include "Platform/CrossPlatform/Texture.h"

#include <cerrno>
#include <cstring>
#include <set>
#include <string>

namespace vanto
{
	namespace
	{
		using crossplatform::Texture;
		using crossplatform::Viewport;
		using ColourRole = HostFrameState::ColourRole;

		// Reports and clears an error number that earlier code left behind.
		void CheckErrno()
		{
			if (errno == 0)
				return;
			VANTO_WARN << "WARNING: errno!=0: " << std::string(std::strerror(errno)).substr(0, 100) << std::endl;
			errno = 0;
		}

		void PointAt(Texture *wrapper, const ExternalTexture &host, bool renderTarget)
		{
			wrapper->InitFromExternalTexture2D(GetPluginLifeCycle().GetRenderPlatform(), host.texture, nullptr, renderTarget, host.width,
											   host.height, crossplatform::PixelFormat(host.pixelFormat), false);
		}

		Viewport ToViewport(const HostViewport &v)
		{
			return {v.x, v.y, v.w, v.h};
		}

		// Eye 0's target viewport as the default render targets' viewport,
		// with the host's target and the colour wrapper as the back end takes them.
		void SetDefaultTargets(const RenderFrameStruct &frame, Texture *colour)
		{
			GetPluginLifeCycle().GetBackEnd()->SetDefaultTargets(frame.colourTarget, colour, ToViewport(frame.targetViewports[0]));
		}

		bool HasDefaultViewport()
		{
			const Viewport &v = crossplatform::BaseFramebuffer::GetDefaultRenderTargets().viewport;
			return v.w > 0 && v.h > 0;
		}

		// Whether the record's targets and viewports can be right for the
		// device; a fault is reported when it differs from the last one.
		bool CheckFrameRecord(HostFrameState &state, const RenderFrameStruct &frame, const crossplatform::RenderPlatform &platform,
							  const char *exportName)
		{
			std::string fault = FindFrameRecordFault(frame, GetPluginLifeCycle().GetBackEnd()->GetMaxTextureSide(platform));
			std::string &last = state.lastRecordFault;
			if (!fault.empty() && fault != last)
				VANTO_WARN << exportName << ": " << fault << ": nothing drawn" << std::endl;
			last = std::move(fault);
			return last.empty();
		}

		// The device context of a call; false with a report when the record
		// lacks what a context needs (a host's null pointers are refused here,
		// never dereferenced).
		bool MakeDeviceContext(const RenderFrameStruct &frame, int64_t frameNumber, crossplatform::DeviceContext &c, const char *exportName)
		{
			const PluginLifeCycle &life = GetPluginLifeCycle();
			void *context = life.GetBackEnd()->GetFrameContext(life.GetDevice(), frame.context);
			if (!context)
			{
				VANTO_WARN << exportName << ": the frame record has no context (command buffer): nothing drawn" << std::endl;
				return false;
			}
			if (!frame.viewMatrices || !frame.projectionMatrices)
			{
				VANTO_WARN << exportName << ": the frame record has no view or projection matrix: nothing drawn" << std::endl;
				return false;
			}
			c.platform_context = context;
			c.renderPlatform = life.GetRenderPlatform();
			c.frameNumber = frameNumber;
			c.viewStruct.view_id = frame.viewId;
			c.viewStruct.view = math::Matrix4x4(frame.viewMatrices);
			c.viewStruct.proj = math::Matrix4x4(frame.projectionMatrices);
			crossplatform::ViewStruct::Init(c.viewStruct);
			return true;
		}

		// Registers the profilers while profiling is on, none while it is
		// off, and runs the frame boundary once per distinct frame number.
		void BeginFrame(PluginCelvaneRenderer &renderer, crossplatform::DeviceContext &c, int frameNumber)
		{
			crossplatform::GpuProfiler *gpu = renderer.profilingEnabled ? c.renderPlatform->GetGpuProfiler() : nullptr;
			base::ProfilingInterface *cpu = renderer.profilingEnabled ? &renderer.GetCpuProfiler() : nullptr;
			crossplatform::SetGpuProfilingInterface(&c, gpu);
			base::SetProfilingInterface(base::GetThreadId(), cpu);
			HostFrameState &state = renderer.GetHostFrameState();
			if (frameNumber == state.lastFrameNumber)
				return;
			if (gpu)
				gpu->EndFrame(c);
			if (cpu)
				cpu->EndFrame();
			renderer.UpdateProfilingText();
			if (gpu)
			{
				gpu->SetTimestampsWait(renderer.profilingBarriers);
				gpu->SetMaxLevel(renderer.maxGpuProfileLevel);
				gpu->StartFrame(c);
			}
			if (cpu)
			{
				// The CPU profiler records nothing below its maximum level, which
				// would otherwise stay 0 until a host sets it.
				cpu->SetMaxLevel(renderer.maxCpuProfileLevel);
				cpu->StartFrame();
			}
			state.lastFrameNumber = frameNumber;
		}

		// A frame of a view the renderer does not have (never made by
		// StaticGetOrAddView, or gone) draws nothing and answers 0, as a frame
		// does; the host hears of each such id once until it has a view again.
		void ReportUnknownView(PluginCelvaneRenderer &renderer, int viewId, const char *exportName)
		{
			std::set<int> &reported = renderer.GetHostFrameState().reportedUnknownViews;
			if (renderer.GetViewCache().GetView(viewId))
			{
				reported.erase(viewId);
				return;
			}
			if (!reported.insert(viewId).second)
				return;
			VANTO_WARN << exportName << ": the renderer has no view " << viewId << " (StaticGetOrAddView makes one): nothing drawn"
					   << std::endl;
		}

		int DrawView(PluginCelvaneRenderer &renderer, const RenderFrameStruct &frame, crossplatform::DeviceContext &c)
		{
			HostFrameState &state = renderer.GetHostFrameState();
			crossplatform::RenderPlatform *platform = c.renderPlatform;
			if (frame.frameFlags & FRAME_DEPTH_FROM_FRUSTUM)
				c.viewStruct.depthTextureStyle = 1;
			const Viewport target = ToViewport(frame.targetViewports[0]);
			platform->SetViewports(c, 1, &target);
			CheckErrno();
			Texture *depth = state.GetDepth(platform, frame.viewId);
			PointAt(depth, frame.depthTexture, false);
			const ColourRole role = (frame.frameFlags & FRAME_POST_TRANSLUCENT) ? ColourRole::PostTranslucent : ColourRole::Frame;
			Texture *colour = state.GetColour(platform, frame.viewId, role);
			PointAt(colour, frame.colourTexture, true);
			SetDefaultTargets(frame, colour);
			if (frame.AppliesResourceStates())
			{
				colour->SetImageLayout(int(frame.colourTexture.GetHostState()));
				depth->SetImageLayout(int(frame.depthTexture.GetHostState()));
			}
			Viewport depthViewports[3], targetViewports[3];
			for (int eye = 0; eye < 3; ++eye)
			{
				depthViewports[eye] = ToViewport(frame.depthViewports[eye]);
				targetViewports[eye] = ToViewport(frame.targetViewports[eye]);
			}
			const int result = renderer.RenderLockedFrame(c, depth, depthViewports, targetViewports, frame.frameFlags, frame.exposure, frame.gamma,
														  frame.frameNumber);
			depth->RestoreImageLayout(c);
			colour->RestoreImageLayout(c);
			return result;
		}

		int RenderFrame2(RenderFrameStruct *frame)
		{
			if (!frame || !frame->device)
				return RESULT_NOT_READY;
			PluginLifeCycle &life = GetPluginLifeCycle();
			// The first call after a hand-over makes the device objects, the
			// next the renderer; neither draws. Without a platform for the
			// host's renderer type (no hand-over yet, or a type without a back
			// end) nothing can ever be drawn, and the host is told so.
			if (!life.AreDeviceObjectsReady())
				return life.EnsureDeviceObjects(frame->device, frame->context) ? RESULT_DONE : RESULT_NOT_READY;
			if (!life.GetDevice() || !life.GetRenderPlatform())
				return RESULT_NOT_READY;
			PluginCelvaneRenderer *renderer = GetPluginRenderer();
			if (!renderer)
			{
				life.InitInterface();
				return RESULT_DONE;
			}
			// What the frame reads of the view's state and the renderer's,
			// a locked export (a view's removal, a setter) changes under the
			// lock: the frame holds it from here on.
			PluginCelvaneRenderer::LockGuard guard(*renderer, PluginCelvaneRenderer::FrameLockHolder(frame->frameFlags));
			if (!CheckFrameRecord(renderer->GetHostFrameState(), *frame, *life.GetRenderPlatform(), "StaticRenderFrame2"))
				return RESULT_FAILED;
			renderer->RestoreDeviceObjects(life.GetRenderPlatform());
			CheckErrno();
			crossplatform::DeviceContext c;
			if (!MakeDeviceContext(*frame, frame->frameNumber, c, "StaticRenderFrame2"))
				return RESULT_NOT_READY;
			BeginFrame(*renderer, c, frame->frameNumber);
			CheckErrno();
			ReportUnknownView(*renderer, frame->viewId, "StaticRenderFrame2");
			return DrawView(*renderer, *frame, c);
		}

		// The overlays' colour target: only a record that carries one.
		Texture *GetOverlayColour(HostFrameState &state, crossplatform::RenderPlatform *platform, const RenderFrameStruct &frame)
		{
			if (!frame.HasOverlayColour())
				return nullptr;
			const uintptr_t key = frame.nativeColourTexture	  ? reinterpret_cast<uintptr_t>(frame.nativeColourTexture)
								  : frame.colourTexture.texture ? reinterpret_cast<uintptr_t>(frame.colourTexture.texture)
																: uintptr_t(frame.viewId);
			Texture *colour = state.GetOverlayColour(platform, key);
			if (frame.version < RenderFrameStruct::kColourTextureVersion)
			{
				ExternalTexture native;
				native.texture = frame.nativeColourTexture;
				native.width = frame.depthViewports[0].w;
				native.height = frame.depthViewports[0].h;
				native.pixelFormat = frame.nativeColourFormat;
				PointAt(colour, native, true);
			}
			else
				PointAt(colour, frame.colourTexture, true);
			SetDefaultTargets(frame, nullptr);
			SetDefaultTargets(frame, colour);
			return colour;
		}

		void RenderOverlays2(RenderFrameStruct *frame)
		{
			PluginCelvaneRenderer *renderer = GetPluginRenderer();
			if (!renderer || !frame || !frame->device)
				return;
			PluginLifeCycle &life = GetPluginLifeCycle();
			life.EnsureDeviceObjects(frame->device, frame->context);
			if (!life.GetDevice() || !life.GetRenderPlatform() || !HasDefaultViewport())
				return;
			HostFrameState &state = renderer->GetHostFrameState();
			if (!CheckFrameRecord(state, *frame, *life.GetRenderPlatform(), "StaticRenderOverlays2"))
				return;
			crossplatform::DeviceContext c;
			if (!MakeDeviceContext(*frame, state.lastFrameNumber, c, "StaticRenderOverlays2"))
				return;
			crossplatform::RenderPlatform *platform = c.renderPlatform;
			platform->StoreRenderState(c);
			Texture *depth = state.GetDepth(platform, frame->viewId);
			PointAt(depth, frame->depthTexture, false);
			const ColourRole role =
				(frame->frameFlags & FRAME_POST_TRANSLUCENT) ? ColourRole::PostTranslucentOverlays : ColourRole::Overlays;
			Texture *colour = state.GetColour(platform, frame->viewId, role);
			PointAt(colour, frame->colourTexture, true);
			SetDefaultTargets(*frame, colour);
			Texture *overlayColour = HasDefaultViewport() ? GetOverlayColour(state, platform, *frame) : nullptr;
			if (overlayColour)
			{
				overlayColour->SetImageLayout(GetPluginLifeCycle().GetBackEnd()->GetOverlayColourState());
				depth->SetImageLayout(int(frame->depthTexture.GetHostState()));
				renderer->RenderOverlays(c, depth);
				depth->RestoreImageLayout(c);
				overlayColour->RestoreImageLayout(c);
			}
			platform->RestoreRenderState(c);
		}

		int GetOrAddView(const void *key)
		{
			PluginCelvaneRenderer *renderer = GetPluginRenderer();
			if (!renderer)
				return -1;
			HostFrameState &state = renderer->GetHostFrameState();
			// The cache lets a view go in more ways than this export (clean-up
			// by age, a device change) and releases its keys each time; a key
			// whose view is gone is dropped here all the same.
			const int known = state.FindViewKey(key);
			if (known >= 0)
			{
				if (renderer->GetViewCache().GetView(known))
					return known;
				state.ForgetViewKey(key);
			}
			const int id = renderer->AddView(true);
			if (id >= 0)
				state.SetViewKey(key, id);
			return id;
		}

		// The renderer's view cache releases the view's keys and wrappers with the rest of it.
		void RemoveView(int id)
		{
			if (PluginCelvaneRenderer *renderer = GetPluginRenderer())
				renderer->RemoveView(id);
		}
	}

	// The record of a call with separate arguments, for that call only:
	// version 0, zero wherever the call gives nothing.
	RenderFrameStruct MakeCallRecord(void *device, void *context, int viewId, const float *view, const float *projection,
									 void *nativeDepthTexture, void *colourTarget)
	{
		RenderFrameStruct frame;
		std::memset(static_cast<void *>(&frame), 0, sizeof(frame));
		frame.device = device;
		frame.context = context;
		frame.viewId = viewId;
		frame.viewMatrices = view;
		frame.projectionMatrices = projection;
		frame.nativeDepthTexture = nativeDepthTexture;
		frame.colourTarget = colourTarget;
		return frame;
	}

}

using vanto::GuardExport;

VANTO_PLUGIN_EXPORT int StaticRenderFrame2(vanto::RenderFrameStruct *frame)
{
	return GuardExport("StaticRenderFrame2", int(vanto::RESULT_NOT_READY), [&] { return vanto::RenderFrame2(frame); });
}

VANTO_PLUGIN_EXPORT int StaticRenderFrame(void *device, void *context, int viewId, const float *viewMatrix, const float *projection,
										  void *nativeDepthTexture, void *colourTarget, const vanto::HostViewport *depthViewports,
										  const vanto::HostViewport *targetViewports, int frameFlags, float exposure, float gamma,
										  int frameNumber, uint64_t lastArgument)
{
	vanto::RenderFrameStruct frame = vanto::MakeCallRecord(device, context, viewId, viewMatrix, projection, nativeDepthTexture, colourTarget);
	for (int eye = 0; eye < 3; ++eye)
	{
		frame.depthViewports[eye] = depthViewports ? depthViewports[eye] : vanto::HostViewport{};
		frame.targetViewports[eye] = targetViewports ? targetViewports[eye] : vanto::HostViewport{};
	}
	frame.frameFlags = frameFlags;
	frame.exposure = exposure;
	frame.gamma = gamma;
	frame.frameNumber = frameNumber;
	frame.lastArgument = lastArgument;
	return StaticRenderFrame2(&frame);
}

VANTO_PLUGIN_EXPORT void StaticRenderOverlays2(vanto::RenderFrameStruct *frame)
{
	GuardExport("StaticRenderOverlays2", [&] { vanto::RenderOverlays2(frame); });
}

VANTO_PLUGIN_EXPORT void StaticRenderOverlays(void *device, void *context, void *nativeDepthTexture, const float *viewMatrix,
											  const float *projection, int viewId, void *colourTarget, const vanto::HostViewport *viewports)
{
	vanto::RenderFrameStruct frame = vanto::MakeCallRecord(device, context, viewId, viewMatrix, projection, nativeDepthTexture, colourTarget);
	for (int eye = 0; eye < 3 && viewports; ++eye)
		frame.depthViewports[eye] = frame.targetViewports[eye] = viewports[eye];
	StaticRenderOverlays2(&frame);
}

VANTO_PLUGIN_EXPORT int StaticGetOrAddView(const void *viewKey)
{
	return GuardExport("StaticGetOrAddView", -1, [&] { return vanto::GetOrAddView(viewKey); });
}

VANTO_PLUGIN_EXPORT void StaticRemoveView(int viewId)
{
	GuardExport("StaticRemoveView", [&] { vanto::RemoveView(viewId); });
}

VANTO_PLUGIN_EXPORT int StaticTick(float)
{
	return vanto::RESULT_DONE;
}
