/*
 * Draws one view of one host frame and keeps the environment, host texture wrappers and profiling
 * text that go with it. RenderLockedFrame is the centre: with the renderer lock held it stores the
 * host's render state, picks the half before or after translucent geometry and restores the state
 * at the end. Both halves bracket their drawing with BeginView and EndView. The stored frameNumber
 * ties the views of a frame together: the first view with a new number runs the full update and
 * later ones refresh only the environment, so the main half has to come before the
 * post-translucent one.
 */
#include "Plugins/UE4/PluginRenderInterface/PluginCelvaneRenderer.h"
#include "Plugins/UE4/PluginRenderInterface/FrameRenderFlags.h"
#include "Plugins/UE4/PluginRenderInterface/InterfaceCodes.h"
#include "Plugins/UE4/PluginRenderInterface/PluginLifeCycle.h"

#include "Base/ProfilingInterface.h"
#include "Base/Reports.h"
#include "Clouds/BaseCloudRenderer.h"
#include "Clouds/CloudKeyframer.h"
#include "Clouds/Environment.h"
#include "Frame/Skylight.h"
#include "Platform/CrossPlatform/BaseFramebuffer.h"
#include "Platform/CrossPlatform/Effect.h"
#include "Platform/CrossPlatform/GpuProfiler.h"
#include "Platform/CrossPlatform/MixedResolutionView.h"
#include "Platform/CrossPlatform/RenderPlatform.h"
#include "Platform/CrossPlatform/Texture.h"
#include "Sky/BaseSkyRenderer.h"
#include "Sky/SkyKeyframer.h"
#include "Weather/BaseWeatherRenderer.h"

#include <cstdio>
#include <map>
#include <string>

namespace vanto
{
	using namespace crossplatform;

	namespace
	{
		// The weather renderer reads three viewports, the whole view and the
		// two eyes, or none.
		class WeatherViewports
		{
		public:
			// A non-null pointer must address three viewports, since all three are read. With
			// null, v stays unset and Get hands out null instead of it.
			explicit WeatherViewports(const Viewport *viewports) : given(viewports != nullptr)
			{
				for (int i = 0; given && i < 3; ++i)
					v[i] = int4(viewports[i].x, viewports[i].y, viewports[i].w, viewports[i].h);
			}
			const int4 *Get() const { return given ? v : nullptr; }

		private:
			bool given;
			int4 v[3];
		};

		// A label is made once per key, so the profilers, which key scopes by
		// the name's address, see one scope.
		const char *ProfilingLabel(std::map<int, std::string> &labels, int key, const std::string &text)
		{
			// The first text stored for a key stays. If a view's size changes later, the label
			// keeps the old size, because replacing the string could move the characters whose
			// address the profilers hold. Map nodes do not move when other labels are added.
			auto found = labels.find(key);
			if (found == labels.end())
				found = labels.emplace(key, text).first;
			return found->second.c_str();
		}

		std::string Format(const char *format, int viewId, bool cubemap, const Viewport &v, const char *suffix = "")
		{
			// Text that does not fit in 127 characters is cut, not overrun. A format may leave out
			// the last %s: the suffix is then passed but ignored, as the post-translucent label
			// does.
			char text[128];
			std::snprintf(text, sizeof(text), format, viewId, cubemap ? "cubemap, " : "", v.w, v.h, suffix);
			return text;
		}

		// The post-translucent keys are 10000 up. A host's view id can be any
		// int: the key wraps rather than overflows.
		int ProfilingKey(int viewId, bool cubemap, int viewType, bool postTranslucent = false)
		{
			// View 2, not a cubemap, view type 1 gives 2 + 100 = 102, and its post-translucent
			// half 10102. As a cubemap the first would be 1102.
			return int(unsigned(viewId) + (cubemap ? 1000u : 0u) + 100u * unsigned(viewType) + (postTranslucent ? 10000u : 0u));
		}

		// The plug-in renderer as the life cycle owns it.
		class PluginRendererHolder : public LifeCycleRenderer
		{
		public:
			PluginCelvaneRenderer *GetPluginRenderer() override { return &renderer; }
			void SetMemoryInterface(base::MemoryInterface *m) override { renderer.SetMemoryInterface(m); }
			void RestoreDeviceObjects(RenderPlatform *p) override { renderer.RestoreDeviceObjects(p); }
			void InvalidateDeviceObjects() override { renderer.InvalidateDeviceObjects(); }

		private:
			PluginCelvaneRenderer renderer;
		};
	}

	PluginLifeCycle::RendererFactory PluginRendererFactory()
	{
		// Each call makes a fresh renderer with no shelf, so each integrates its own
		// multiple-scattering tables.
		return [] { return std::make_unique<PluginRendererHolder>(); };
	}

	PluginCelvaneRenderer::PluginCelvaneRenderer(std::shared_ptr<sky::MultipleScatteringShelf> skyShelf)
		: CelvaneRenderer(nullptr, nullptr, nullptr, false), multipleScatteringShelf(std::move(skyShelf))
	{
		// Registered so that a view's part of the host state goes when the view goes. The
		// destructor has to undo this, because hostFrameState is destroyed before the base class
		// that holds the cache.
		viewCache.AddStateHolder(&hostFrameState);
		Initialize();
	}

	PluginCelvaneRenderer::~PluginCelvaneRenderer()
	{
		PluginCelvaneRenderer::InvalidateDeviceObjects();
		viewCache.RemoveStateHolder(&hostFrameState);
		// cpuProfiler is a member, so its registration must end before it is destroyed, or a later
		// lookup could return a dead profiler.
		base::ForgetProfilingInterface(&cpuProfiler);
	}

	int PluginCelvaneRenderer::Initialize()
	{
		{
			// The lock covers only the exchange of the environment. It is released at the end of
			// the block, before SetInterpolationMode, which takes the lock itself.
			LockGuard guard(*this, "Initialize");
			ownedEnvironment = std::make_unique<clouds::Environment>();
			// The base class and the weather renderer use plain pointers, while ownedEnvironment
			// holds the object. A repeated call destroys the former environment, so both pointers
			// have to be set again here.
			environment = ownedEnvironment.get();
			if (multipleScatteringShelf)
				environment->skyKeyframer->ShareMultipleScattering(multipleScatteringShelf);
			if (weatherRenderer)
				weatherRenderer->SetEnvironment(environment);
		}
		environment->Update();
		SetInterpolationMode(0);
		return 0;
	}

	void PluginCelvaneRenderer::RecompileShaders()
	{
		LockGuard guard(*this, "RecompileShaders");
		CelvaneRenderer::RecompileShaders();
	}

	void PluginCelvaneRenderer::DeleteWrappers()
	{
		// These two maps hold plain owning pointers, so the wrappers are deleted before the
		// entries are dropped. The skylight map holds unique_ptr and frees its own.
		for (auto &entry : hostTextures)
			delete entry.second;
		hostTextures.clear();
		for (auto &entry : cloudPlacementTextures)
			delete entry.second;
		cloudPlacementTextures.clear();
		skylightTextures.clear();
	}

	void PluginCelvaneRenderer::RestoreDeviceObjects(RenderPlatform *platform)
	{
		CelvaneRenderer::RestoreDeviceObjects(platform);
		// The volume is made on the first frame, after this.
		clouds::BaseCloudRenderer *cloudRenderer = weatherRenderer ? weatherRenderer->GetCloudRenderer() : nullptr;
		// The base call above may have made the cloud renderer, so the size can only be passed on
		// after it. When the host set no size, the cloud renderer keeps its own.
		if (cloudRenderer && worleyTextureSize)
			cloudRenderer->worleySize = *worleyTextureSize;
	}

	void PluginCelvaneRenderer::InvalidateDeviceObjects()
	{
		CelvaneRenderer::InvalidateDeviceObjects();
		loss2DTexture = nullptr;
		inscatter2DTexture = nullptr;
		DeleteWrappers();
		hostFrameState.Clear();
	}

	// Runs for each main-half view, not just once per frame, so a change of realTime between two
	// views of one frame still reaches the environment.
	void PluginCelvaneRenderer::UpdateEnvironment()
	{
		environment->SetRealTime(double(realTime));
		environment->Update();
		if (waitForBackgroundWork && environment->skyKeyframer)
			environment->skyKeyframer->FinishTables();
	}

	void PluginCelvaneRenderer::UpdateFrame(DeviceContext &deviceContext)
	{
		// The environment moves to the new time first, so that the render update works from the
		// current keyframes.
		UpdateEnvironment();
		// The update draws into targets of its own; the host's viewport comes back after it.
		const Viewport hostViewport = renderPlatform->GetViewport(deviceContext, 0);
		PreRenderUpdate(deviceContext);
		renderPlatform->SetViewports(deviceContext, 1, &hostViewport);
	}

	const char *PluginCelvaneRenderer::FrameLockHolder(int frameFlags)
	{
		return (frameFlags & FRAME_POST_TRANSLUCENT) ? "RenderPostTranslucent" : "Render";
	}

	int PluginCelvaneRenderer::RenderFrame(DeviceContext &deviceContext, Texture *depthTexture, const Viewport *depthViewports,
										   const Viewport *targetViewports, int frameFlags, float exposure, float gamma, int newFrameNumber)
	{
		if (!renderPlatform)
			return RESULT_NOT_READY;
		LockGuard guard(*this, FrameLockHolder(frameFlags));
		return RenderLockedFrame(deviceContext, depthTexture, depthViewports, targetViewports, frameFlags, exposure, gamma, newFrameNumber);
	}

	int PluginCelvaneRenderer::RenderLockedFrame(DeviceContext &deviceContext, Texture *depthTexture, const Viewport *depthViewports,
												 const Viewport *targetViewports, int frameFlags, float exposure, float gamma, int newFrameNumber)
	{
		// RenderFrame's own test was made before it had the lock and may be out of date by now,
		// and a caller that already holds the lock arrives here without one.
		if (!renderPlatform)
			return RESULT_NOT_READY;
		// Every path from here reaches RestoreRenderState below. An early return added between the
		// two would leave the host with changed state.
		renderPlatform->StoreRenderState(deviceContext);
		const bool cubemap = (frameFlags & FRAME_CUBEMAP) != 0;
		const int viewType = ViewTypeOfFrame(frameFlags);
		// The flag only switches the alternative shadow on. A later frame without it leaves
		// altShadow as it was.
		if ((frameFlags & FRAME_ALT_CLOUD_SHADOW) && weatherRenderer && weatherRenderer->GetCloudRenderer())
			weatherRenderer->GetCloudRenderer()->altShadow = true;

		// One eye of a stereo pair: the horizontal off-centre term changes sign.
		ViewStruct view = deviceContext.viewStruct;
		if (frameFlags & FRAME_STEREO)
		{
			view.proj[2][0] = -view.proj[2][0];
			// Init runs again so that what it derives from the projection agrees with the changed
			// term. view is a copy: deviceContext.viewStruct keeps the host's sign.
			ViewStruct::Init(view);
		}

		if (frameFlags & FRAME_UPDATE_ONLY)
		{
			// The frame's lock is held: the frame owner's own reload, not the locking one.
			if (recompileShadersPending)
			{
				CelvaneRenderer::RecompileShaders();
				recompileShadersPending = false;
			}
			// Updates even if the number has been seen before. Storing the number afterwards lets
			// Render, which may follow in this same call, find it equal and skip a second full
			// update.
			UpdateFrame(deviceContext);
			frameNumber = newFrameNumber;
		}

		if (frameFlags & FRAME_POST_TRANSLUCENT)
			RenderPostTranslucent(deviceContext, view, depthTexture, depthViewports, targetViewports, cubemap, exposure, gamma, newFrameNumber,
								  viewType, (frameFlags & FRAME_CLEAR) != 0);
		else
			Render(deviceContext, view, depthTexture, depthViewports, targetViewports, cubemap, exposure, gamma, newFrameNumber, viewType,
				   (frameFlags & FRAME_DEPTH_BLEND) != 0);
		renderPlatform->RestoreRenderState(deviceContext);
		return RESULT_DONE;
	}

	// depthViewports is a reference to the caller's pointer and may be redirected to fallback,
	// which is the caller's array so that it outlives this call. The profiling scopes open before
	// the view lookup, so EndView must follow even when the result is null.
	MixedResolutionView *PluginCelvaneRenderer::BeginView(DeviceContext &deviceContext, int viewId, const Viewport *&depthViewports,
														  Viewport (&fallback)[3], int key, bool cubemap, int viewType)
	{
		// Without the host's viewports the view covers the bound viewport;
		// the eyes are then empty.
		if (!depthViewports)
		{
			fallback[0] = renderPlatform->GetViewport(deviceContext, 0);
			depthViewports = fallback;
		}
		if (profilingEnabled)
		{
			// Each half keeps its own labels: the post-translucent keys are 10000 up.
			const Viewport &v = depthViewports[0];
			// A 1920 by 1080 view 2 of type 1 reads "View 2: 1920x1080 VR 1 ". The temporary
			// string behind c_str lives until the whole expression has been evaluated, which is
			// long enough for Format to copy it.
			std::string text = key >= 10000 ? Format("Post-translucent %d: %s%dx%d", viewId, cubemap, v)
											: Format("View %d: %s%dx%d %s", viewId, cubemap, v,
													 viewType > 0 ? ("VR " + std::to_string(viewType) + " ").c_str() : "");
			const char *label = ProfilingLabel(profilingLabels, key, text);
			if (GpuProfilingInterface *gpu = GetGpuProfilingInterface(&deviceContext))
				gpu->Begin(deviceContext, label);
			if (base::ProfilingInterface *cpu = base::GetProfilingInterface(base::GetThreadId()))
				cpu->Begin(label);
		}
		MixedResolutionView *mixedView = viewCache.GetView(viewId);
		if (!mixedView)
			return nullptr;
		ERRNO_BREAK;
		if (weatherRenderer && weatherRenderer->GetCloudRenderer() && environment->cloudKeyframer)
			weatherRenderer->GetCloudRenderer()->SetNumSlices(viewId, environment->cloudKeyframer->GetDefaultNumSlices());
		// The first viewport is the whole view, so its size, not an eye's, sets the resolution.
		mixedView->SetResolution(depthViewports[0].w, depthViewports[0].h);
		return mixedView;
	}

	// Accepts the null view that BeginView may return, and still closes the scopes.
	// profilingEnabled must not change between the two calls, or begins and ends no longer pair
	// up.
	void PluginCelvaneRenderer::EndView(DeviceContext &deviceContext, MixedResolutionView *mixedView, int newFrameNumber)
	{
		if (mixedView)
			mixedView->lastUsedFrame = newFrameNumber;
		if (profilingEnabled)
		{
			if (base::ProfilingInterface *cpu = base::GetProfilingInterface(base::GetThreadId()))
				cpu->End();
			if (GpuProfilingInterface *gpu = GetGpuProfilingInterface(&deviceContext))
				gpu->End(deviceContext);
		}
		// Stored even when the view was unknown, so the next view of this frame does not repeat
		// the full update.
		frameNumber = newFrameNumber;
	}

	Texture *PluginCelvaneRenderer::GetRainCubemap()
	{
		if (cubemapTexture)
			return cubemapTexture;
		if (skylights.empty())
			return nullptr;
		// Only the first skylight is tried. If it has no framebuffer the rain gets no cubemap,
		// even when a later skylight has one.
		BaseFramebuffer *framebuffer = skylights.begin()->second ? skylights.begin()->second->GetCubemapFramebuffer() : nullptr;
		if (!framebuffer)
		{
			VANTO_WARN_ONCE << "No skylight for rain" << std::endl;
			return nullptr;
		}
		return framebuffer->GetTexture();
	}

	// Draws each source over the whole target with a copy technique of the
	// debug effect ("replace" for the first, then "add"), leaving the target's
	// contents the sum.
	void PluginCelvaneRenderer::CopyWithDebugEffect(DeviceContext &deviceContext, Texture *target, const char *technique,
													std::initializer_list<std::pair<Texture *, const char *>> sources)
	{
		// The caller must pass a usable target, which is not tested here. Without the effect or
		// the technique the target keeps its old contents.
		Effect *debug = renderPlatform->GetDebugEffect();
		EffectTechnique *copy = debug ? debug->GetTechniqueByName(technique) : nullptr;
		if (!copy)
			return;
		target->activateRenderTarget(deviceContext, -1, 0);
		for (const auto &[source, pass] : sources)
		{
			// The source is bound anew before each quad. With values 0.2 and 0.1, "replace" leaves
			// 0.2 whatever was there before, and "add" then makes 0.3, so no clear is needed.
			debug->SetTexture(deviceContext, "imageTexture", source);
			renderPlatform->DrawQuad(deviceContext, 0, 0, target->GetWidth(), target->GetLength(), debug, copy, pass);
		}
		target->deactivateRenderTarget(deviceContext);
		// Unbinding keeps the last source from staying bound as an input when it is next drawn
		// into.
		debug->UnbindTextures(deviceContext);
	}

	// Needs a non-null weatherRenderer, which Render has tested. Each host target is optional and
	// is skipped when null or invalid.
	void PluginCelvaneRenderer::CopyToHostTargets(DeviceContext &deviceContext, int viewId)
	{
		auto usable = [](Texture *t) { return t && t->IsValid(); };
		if (usable(cloudVisibilityTexture))
			weatherRenderer->RenderCubemapToScreenspaceVisibility(deviceContext, cloudVisibilityTexture);
		clouds::BaseCloudRenderer *cloudRenderer = weatherRenderer->GetCloudRenderer();
		if (usable(cloudShadowTexture) && cloudRenderer)
		{
			const clouds::CloudShadowStruct shadow = cloudRenderer->GetCloudShadowStruct();
			if (environment->cloudKeyframer)
				environment->cloudKeyframer->SetShadowTextureSize(cloudShadowTexture->GetWidth());
			if (shadow.cloudShadowTexture)
				CopyWithDebugEffect(deviceContext, cloudShadowTexture, "copy_2d", {{shadow.cloudShadowTexture, "replace"}});
			// Origin and scale are stored even when there was no shadow texture to copy, so they
			// follow the cloud renderer, not the copy.
			cloudShadowOriginKm = shadow.origin;
			cloudShadowScaleKm = shadow.scale;
		}
		sky::BaseSkyRenderer *skyRenderer = weatherRenderer->GetSkyRenderer();
		// Fade textures belong to a view, so with several views the host's copies hold those of
		// the view drawn last.
		sky::LocalFadeTextures *fade = skyRenderer ? skyRenderer->GetFadeTextures(viewId) : nullptr;
		if (!fade)
			return;
		// A host reads its copies as a sampler reads any texture, a texel's
		// value at its centre: the copies hold the fades read at their texels'
		// centres, between the fades' own texels.
		if (usable(loss2DTexture) && fade->lossTexture)
			CopyWithDebugEffect(deviceContext, loss2DTexture, "copy_fade_2d", {{fade->lossTexture, "replace"}});
		// The host's inscatter is the sum of the inscatter and the skylight.
		if (usable(inscatter2DTexture) && fade->inscatterTexture && fade->skylightTexture)
			CopyWithDebugEffect(deviceContext, inscatter2DTexture, "copy_fade_2d",
								{{fade->inscatterTexture, "replace"}, {fade->skylightTexture, "add"}});
	}

	void PluginCelvaneRenderer::Render(DeviceContext &deviceContext, const ViewStruct &view, Texture *depthTexture, const Viewport *depthViewports,
									   const Viewport *targetViewports, bool cubemap, float exposure, float gamma, int newFrameNumber, int viewType,
									   bool depthBlend)
	{
		if (recompileShadersPending)
		{
			CelvaneRenderer::RecompileShaders();
			recompileShadersPending = false;
			// Makes the comparison below fail for an ordinary frame number, so the full update
			// runs again with the new shaders even in the middle of a frame.
			frameNumber = -1;
		}
		// With 6 stored, the left eye of frame 7 runs the full update and EndView stores 7; the
		// right eye then finds 7 and refreshes only the environment. Any difference counts, a
		// lower number too.
		if (newFrameNumber != frameNumber)
			UpdateFrame(deviceContext);
		else
			UpdateEnvironment();
		// Declared here because depthViewports may point into it until the weather renderer has
		// finished.
		Viewport fallback[3];
		MixedResolutionView *mixedView =
			BeginView(deviceContext, view.view_id, depthViewports, fallback, ProfilingKey(view.view_id, cubemap, viewType), cubemap, viewType);
		if (mixedView)
		{
			if (renderSky && weatherRenderer)
			{
				vec3 colour(0.0f, 0.0f, 0.0f);
				// Named objects, because Get returns a pointer into them that must stay valid
				// through the Render call.
				const WeatherViewports depth(depthViewports), target(targetViewports);
				weatherRenderer->Render(deviceContext, &view, MainPassRenderFlags(cubemap, viewType, depthBlend), exposure, gamma, depthTexture,
										GetRainCubemap(), depth.Get(), target.Get(), &colour, 0);
				// Cubemap faces and view types from 3 up leave the host's copies as the last
				// qualifying view made them.
				if (!cubemap && viewType < 3)
					CopyToHostTargets(deviceContext, view.view_id);
			}
			if (Effect *debug = renderPlatform->GetDebugEffect())
			{
				debug->Apply(deviceContext, debug->GetTechniqueByIndex(0), 0);
				debug->Unapply(deviceContext);
			}
		}
		EndView(deviceContext, mixedView, newFrameNumber);
	}

	// Makes no update of its own and draws with what the main half left. EndView still stores the
	// number, so if this half came first with a new one, Render would take the frame as updated.
	// The target viewports are not used: the weather renderer gets null for them.
	void PluginCelvaneRenderer::RenderPostTranslucent(DeviceContext &deviceContext, const ViewStruct &view, Texture *depthTexture,
													  const Viewport *depthViewports, const Viewport *, bool cubemap, float exposure, float gamma,
													  int newFrameNumber, int viewType, bool clear)
	{
		// A cubemap face has nothing after translucent geometry.
		if (cubemap)
			return;
		Viewport fallback[3];
		MixedResolutionView *mixedView =
			BeginView(deviceContext, view.view_id, depthViewports, fallback, ProfilingKey(view.view_id, cubemap, viewType, true), cubemap,
					  viewType);
		if (mixedView)
		{
			if (clear)
				renderPlatform->Clear(deviceContext, vec4(0.0f, 0.0f, 0.0f, 1.0f));
			if (renderSky && weatherRenderer)
			{
				vec3 colour(0.0f, 0.0f, 0.0f);
				const WeatherViewports depth(depthViewports);
				weatherRenderer->Render(deviceContext, &view, PostTranslucentRenderFlags(viewType, clear), exposure, gamma, depthTexture,
										GetRainCubemap(), depth.Get(), nullptr, &colour, 0);
			}
			if (Effect *debug = renderPlatform->GetDebugEffect())
			{
				debug->Apply(deviceContext, debug->GetTechniqueByIndex(0), 0);
				debug->UnbindTextures(deviceContext);
				debug->Unapply(deviceContext);
			}
		}
		EndView(deviceContext, mixedView, newFrameNumber);
	}

	void PluginCelvaneRenderer::RenderOverlays(DeviceContext &deviceContext, Texture *depthTexture)
	{
		if (!renderPlatform)
			return;
		sky::BaseSkyRenderer *skyRenderer = weatherRenderer ? weatherRenderer->GetSkyRenderer() : nullptr;
		// Drawn before the viewport is narrowed, so it has the full width. A non-null skyRenderer
		// implies a non-null weatherRenderer.
		if (skyRenderer && weatherRenderer->GetShowCelestialDisplay())
			skyRenderer->RenderCelestialDisplay(deviceContext, 0.0f);
		const Viewport current = renderPlatform->GetViewport(deviceContext, 0);
		Viewport overlays = current;
		// A viewport 1920 wide at x 0 becomes 1536 wide at x 384. Height and y stay the same, and
		// the full viewport is set again at the end.
		overlays.x = current.x + int(0.2f * float(current.w));
		overlays.w = int(0.8f * float(current.w));
		renderPlatform->SetViewports(deviceContext, 1, &overlays);
		CelvaneRenderer::RenderOverlays(deviceContext, depthTexture, 1.0f, 1.0f);
		if (onscreenProfiling && renderPlatform->GetGpuProfiler())
		{
			const float text[] = {1.0f, 1.0f, 0.0f, 1.0f}, background[] = {0.0f, 0.0f, 0.0f, 0.75f};
			renderPlatform->Print(deviceContext, 100, 100, profilingText.c_str(), text, background);
		}
		renderPlatform->SetViewports(deviceContext, 1, &current);
	}

	void PluginCelvaneRenderer::UpdateProfilingText()
	{
		if (!renderPlatform || !profilingEnabled)
			return;
		const auto now = std::chrono::steady_clock::now();
		// Skips only while both limits are unmet. At 20 frames a second the half second comes
		// first, after 10 frames; at 1000 the 100 frames do, after a tenth of a second. If the
		// frame number jumps back the difference is negative, and the time limit alone brings the
		// next rebuild.
		if (frameNumber - lastProfilingTextFrame < 100 && now - lastProfilingTextTime < std::chrono::milliseconds(500))
			return;
		lastProfilingTextFrame = frameNumber;
		lastProfilingTextTime = now;
		profilingText = BuildProfilingText();
		// A requested dump waits for the next rebuild and is written once.
		if (dumpProfilingText)
		{
			base::InfoStream() << profilingText << std::endl;
			dumpProfilingText = false;
		}
	}

	std::string PluginCelvaneRenderer::BuildProfilingText() const
	{
		std::string text;
		if (GpuProfilingInterface *gpu = renderPlatform ? renderPlatform->GetGpuProfiler() : nullptr)
			text += gpu->GetDebugText(0);
		text += "\nCPU\n";
		// The CPU report is that of the calling thread, so a call from a thread with no registered
		// profiler gives the heading alone.
		if (base::ProfilingInterface *cpu = base::GetProfilingInterface(base::GetThreadId()))
			text += cpu->GetProfileReport(0);
		return text;
	}
}
