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

#include "Base/DefaultProfiler.h"
#include "Base/Reports.h"
#include "Platform/CrossPlatform/BackEnd.h"
#include "Platform/CrossPlatform/BaseFramebuffer.h"
#include "Platform/CrossPlatform/GpuProfiler.h"
#include "Platform/CrossPlatform/RenderPlatform.h"
#include "Platform/CrossPlatform/Texture.h"

#include <cerrno>
#include <cstring>
#include <map>
#include <memory>

namespace vanto
{
	namespace
	{
		using crossplatform::Texture;
		using crossplatform::Viewport;
		using TextureMap = std::map<uintptr_t, std::unique_ptr<Texture>>;

		// Wrapper keys of the colour textures beside the view id.
		constexpr int kPostTranslucentKey = 10000;
		constexpr int kOverlayKey = 50000;

		// What the frame exports keep between calls, until shut-down.
		struct FrameState
		{
			TextureMap depthTextures;		  // by view id
			TextureMap colourTextures;		  // by view id (+ 10000, + 50000)
			TextureMap overlayColourTextures; // by the host's native texture
			std::map<const void *, int> viewKeys;
			int lastFrameNumber = -1;
			std::string lastRecordFault; // reported once until another comes
		};

		// Never destroyed, as the life cycle: at process exit the host's
		// device may be gone; shut-down releases what it holds.
		FrameState &GetFrameState()
		{
			static FrameState *state = new FrameState;
			return *state;
		}

		base::DefaultProfiler &GetCpuProfiler()
		{
			static base::DefaultProfiler profiler;
			return profiler;
		}

		// Reports and clears an error number that earlier code left behind.
		void CheckErrno()
		{
			if (errno == 0)
				return;
			VANTO_WARN << "WARNING: errno!=0: " << std::string(std::strerror(errno)).substr(0, 100) << std::endl;
			errno = 0;
		}

		// The wrapper under key, made on first use.
		Texture *GetWrapper(TextureMap &map, uintptr_t key, const char *name)
		{
			std::unique_ptr<Texture> &wrapper = map[key];
			if (!wrapper)
				wrapper.reset(GetPluginLifeCycle().GetRenderPlatform()->CreateTexture(name));
			return wrapper.get();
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
		bool CheckFrameRecord(const RenderFrameStruct &frame, const crossplatform::RenderPlatform &platform, const char *exportName)
		{
			std::string fault = FindFrameRecordFault(frame, GetPluginLifeCycle().GetBackEnd()->GetMaxTextureSide(platform));
			std::string &last = GetFrameState().lastRecordFault;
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
			crossplatform::GpuProfilingInterface *gpu = renderer.profilingEnabled ? c.renderPlatform->GetGpuProfiler() : nullptr;
			base::ProfilingInterface *cpu = renderer.profilingEnabled ? &GetCpuProfiler() : nullptr;
			crossplatform::SetGpuProfilingInterface(&c, gpu);
			base::SetProfilingInterface(base::GetThreadId(), cpu);
			FrameState &state = GetFrameState();
			if (frameNumber == state.lastFrameNumber)
				return;
			if (gpu)
				gpu->EndFrame(c);
			if (cpu)
				cpu->EndFrame();
			renderer.UpdateProfilingText();
			if (gpu)
			{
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

		int DrawView(PluginCelvaneRenderer *renderer, const RenderFrameStruct &frame, crossplatform::DeviceContext &c)
		{
			FrameState &state = GetFrameState();
			crossplatform::RenderPlatform *platform = c.renderPlatform;
			if (frame.frameFlags & FRAME_DEPTH_FROM_FRUSTUM)
				c.viewStruct.depthTextureStyle = 1;
			const Viewport target = ToViewport(frame.targetViewports[0]);
			platform->SetViewports(c, 1, &target);
			CheckErrno();
			Texture *depth = GetWrapper(state.depthTextures, uintptr_t(frame.viewId), "external_depth");
			PointAt(depth, frame.depthTexture, false);
			const int colourKey = frame.viewId + ((frame.frameFlags & FRAME_POST_TRANSLUCENT) ? kPostTranslucentKey : 0);
			Texture *colour = GetWrapper(state.colourTextures, uintptr_t(colourKey), "external_colour");
			PointAt(colour, frame.colourTexture, true);
			SetDefaultTargets(frame, colour);
			if (frame.AppliesResourceStates())
			{
				colour->SetImageLayout(int(frame.colourTexture.GetHostState()));
				depth->SetImageLayout(int(frame.depthTexture.GetHostState()));
			}
			int result = RESULT_DONE;
			if (renderer)
			{
				Viewport depthViewports[3], targetViewports[3];
				for (int eye = 0; eye < 3; ++eye)
				{
					depthViewports[eye] = ToViewport(frame.depthViewports[eye]);
					targetViewports[eye] = ToViewport(frame.targetViewports[eye]);
				}
				result = renderer->RenderFrame(c, depth, depthViewports, targetViewports, frame.frameFlags, frame.exposure, frame.gamma,
											   frame.frameNumber);
			}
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
			if (!CheckFrameRecord(*frame, *life.GetRenderPlatform(), "StaticRenderFrame2"))
				return RESULT_FAILED;
			renderer->RestoreDeviceObjects(life.GetRenderPlatform());
			CheckErrno();
			crossplatform::DeviceContext c;
			if (!MakeDeviceContext(*frame, frame->frameNumber, c, "StaticRenderFrame2"))
				return RESULT_NOT_READY;
			BeginFrame(*renderer, c, frame->frameNumber);
			CheckErrno();
			return DrawView(renderer, *frame, c);
		}

		// The overlays' colour target: only a record that carries one.
		Texture *GetOverlayColour(const RenderFrameStruct &frame)
		{
			if (!frame.hasOverlayColour)
				return nullptr;
			const uintptr_t key = frame.nativeColourTexture	  ? reinterpret_cast<uintptr_t>(frame.nativeColourTexture)
								  : frame.colourTexture.texture ? reinterpret_cast<uintptr_t>(frame.colourTexture.texture)
																: uintptr_t(frame.viewId);
			Texture *colour = GetWrapper(GetFrameState().overlayColourTextures, key, "external_colour");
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
			if (!CheckFrameRecord(*frame, *life.GetRenderPlatform(), "StaticRenderOverlays2"))
				return;
			crossplatform::DeviceContext c;
			if (!MakeDeviceContext(*frame, GetFrameState().lastFrameNumber, c, "StaticRenderOverlays2"))
				return;
			crossplatform::RenderPlatform *platform = c.renderPlatform;
			platform->StoreRenderState(c);
			FrameState &state = GetFrameState();
			Texture *depth = GetWrapper(state.depthTextures, uintptr_t(frame->viewId), "external_depth");
			PointAt(depth, frame->depthTexture, false);
			const int colourKey = frame->viewId + kOverlayKey + ((frame->frameFlags & FRAME_POST_TRANSLUCENT) ? kPostTranslucentKey : 0);
			Texture *colour = GetWrapper(state.colourTextures, uintptr_t(colourKey), "external_colour");
			PointAt(colour, frame->colourTexture, true);
			SetDefaultTargets(*frame, colour);
			Texture *overlayColour = HasDefaultViewport() ? GetOverlayColour(*frame) : nullptr;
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
			std::map<const void *, int> &keys = GetFrameState().viewKeys;
			auto known = keys.find(key);
			if (known != keys.end())
			{
				if (renderer->GetViewCache().GetView(known->second))
					return known->second;
				keys.erase(known);
			}
			const int id = renderer->AddView(true);
			for (auto k = keys.begin(); k != keys.end(); ++k)
				if (k->second == id)
				{
					keys.erase(k);
					break;
				}
			keys[key] = id;
			return id;
		}

		void RemoveView(int id)
		{
			if (PluginCelvaneRenderer *renderer = GetPluginRenderer())
				renderer->RemoveView(id);
			std::erase_if(GetFrameState().viewKeys, [id](const auto &k) { return k.second == id; });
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

	void ReleaseFrameState()
	{
		FrameState &state = GetFrameState();
		state.depthTextures.clear();
		state.colourTextures.clear();
		state.overlayColourTextures.clear();
		state.viewKeys.clear();
		state.lastFrameNumber = -1;
		state.lastRecordFault.clear();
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
