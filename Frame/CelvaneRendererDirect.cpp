// The frame owner's direct path: a whole view drawn from the camera that was
// registered for it (terrain and scene into the view's HDR framebuffer, the
// sky, clouds and weather over them, a transparent test object, the sun's
// lens flare, tone mapping into the current target) and a screenshot of
// view 0. Hosts that bring their own targets draw through the plug-in
// renderer instead.
#include "Frame/CelvaneRenderer.h"

#include "Base/Debugger.h"
#include "Base/ProfilingInterface.h"
#include "Base/Reports.h"
#include "Frame/Skylight.h"
#include "Math/Matrix4x4.h"
#include "Platform/CrossPlatform/BaseFramebuffer.h"
#include "Platform/CrossPlatform/CameraInterface.h"
#include "Platform/CrossPlatform/DeviceContext.h"
#include "Platform/CrossPlatform/Effect.h"
#include "Platform/CrossPlatform/GpuProfiler.h"
#include "Platform/CrossPlatform/HdrRenderer.h"
#include "Platform/CrossPlatform/Mesh.h"
#include "Platform/CrossPlatform/ProfileScope.h"
#include "Platform/CrossPlatform/RenderPlatform.h"
#include "Platform/CrossPlatform/Texture.h"
#include "Weather/BaseWeatherRenderer.h"

#include <memory>

namespace vanto::clouds
{
	namespace
	{
		// The sizes that forcedResolution 1 to 4 impose on a view.
		constexpr crossplatform::int2 kForcedResolutions[] = {{1920, 1080}, {2402, 1461}, {2560, 1600}, {3840, 2160}};
		// What the direct path asks of the weather renderer: the sky and clouds
		// with sun, planets, stars, background, lightning and precipitation.
		constexpr RenderFlags kDirectViewFlags = RenderFlags(0x1A78 | Precipitation);
		// A screenshot's size without one asked for, and the largest side accepted.
		constexpr int kDefaultShotWidth = 1920, kDefaultShotHeight = 1080, kMaxShotSide = 16384;

		// Opens a frame on the context's GPU profiler and the thread's CPU profiler.
		class ProfilingFrame
		{
		public:
			// Either profiler may be absent, so each is tested on its own. The GPU frame opens
			// before the CPU frame and closes after it, which nests the CPU frame inside.
			ProfilingFrame(crossplatform::DeviceContext &deviceContext, crossplatform::RenderPlatform &platform)
				: context(deviceContext), gpu(platform.GetGpuProfiler()), cpu(base::GetProfilingInterface(base::GetThreadId()))
			{
				if (gpu)
					gpu->StartFrame(context);
				if (cpu)
					cpu->StartFrame();
			}
			// Runs when the scope that holds the object ends, so the frames close however that
			// scope is left.
			~ProfilingFrame()
			{
				if (cpu)
					cpu->EndFrame();
				if (gpu)
					gpu->EndFrame(context);
			}

		private:
			// Held by reference because the destructor needs the context again; it must outlive
			// this object.
			crossplatform::DeviceContext &context;
			crossplatform::GpuProfiler *gpu;
			base::ProfilingInterface *cpu;
		};
	}

	// The map keeps the bare pointer, so the camera has to stay alive while it is registered. A
	// second call for the same view replaces the first, and registering null has the effect of no
	// camera, since FindCamera then returns null.
	void CelvaneRenderer::SetCamera(int viewId, const crossplatform::CameraOutputInterface *camera) { cameras[viewId] = camera; }

	const crossplatform::CameraOutputInterface *CelvaneRenderer::FindCamera(int viewId) const
	{
		// A find rather than the index operator, which would add an empty entry for each unknown
		// view.
		auto found = cameras.find(viewId);
		return found == cameras.end() ? nullptr : found->second;
	}

	// Sizes the view, fills the context's view matrices from the camera, then calls Render and
	// RenderOverlays. The caller must have its target bound already: the size comes from the
	// current viewport, and the finished picture goes to that target.
	void CelvaneRenderer::RenderView(crossplatform::DeviceContext &deviceContext)
	{
		if (!renderPlatform)
		{
			VANTO_WARN << "No renderPlatform" << std::endl;
			VANTO_BREAK_ONCE("No renderPlatform");
			return;
		}
		const int viewId = deviceContext.viewStruct.view_id;
		crossplatform::MixedResolutionView *view = viewCache.GetView(viewId);
		if (!view)
		{
			VANTO_WARN << "No view found" << std::endl;
			VANTO_BREAK_ONCE("No view found");
			return;
		}
		timer.UpdateTime();
		if (!computeRealTime)
			realTime = timer.GetTotalSeconds();
		const crossplatform::Viewport viewport = renderPlatform->GetViewport(deviceContext, 0);
		// Stops before the aspect ratio below could divide by a zero height.
		if (viewport.w <= 0 || viewport.h <= 0)
			return;
		// The viewport's size goes in first because SetViewResolution may replace it with a forced
		// one and then sizes the buffers from the result. In the other order the forced size would
		// be lost.
		view->SetResolution(viewport.w, viewport.h);
		SetViewResolution(viewId);
		const crossplatform::CameraOutputInterface *camera = FindCamera(viewId);
		if (!camera)
		{
			VANTO_WARN << "No camera for view " << viewId << std::endl;
			// A view without a camera of its own borrows that of view 0; only if that is missing
			// too is nothing drawn.
			camera = FindCamera(0);
			if (!camera)
				return;
		}
		// Opened after the last early return and alive to the end of the function, so the overlays
		// are measured too.
		ProfilingFrame frame(deviceContext, *renderPlatform);
		crossplatform::CameraViewStruct settings;
		{
			crossplatform::ProfileScope init(deviceContext, "Init");
			settings = camera->GetCameraViewStruct();
			// Taken from the view and not from the viewport, so a forced size counts: 2402 x 1461
			// gives about 1.64 whatever the target's shape.
			const float aspect = float(view->GetScreenWidth()) / float(view->GetScreenHeight());
			// The camera's projection builders keep their results in the camera.
			auto *builder = const_cast<crossplatform::CameraOutputInterface *>(camera);
			const float *projection = settings.projection == 1 ? builder->MakeDepthReversedProjectionMatrix(aspect)
															   : builder->MakeDepthForwardProjectionMatrix(aspect);
			// A reference, so the matrices land in the caller's context, where Render and the
			// overlays read them.
			crossplatform::ViewStruct &vs = deviceContext.viewStruct;
			vs.proj = math::Matrix4x4(projection);
			vs.view = math::Matrix4x4(builder->GetViewMatrix());
			vs.depthTextureStyle = 0;
			// Must follow the two matrix assignments, since it works on the struct they fill.
			crossplatform::ViewStruct::Init(vs);
			if (weatherRenderer)
				PreRenderUpdate(deviceContext);
		}
		Render(deviceContext, settings);
		// With more than one sample the depth comes from the framebuffer that Render draws the
		// terrain into, otherwise from the view's own. Overlays are still drawn when there is
		// none, with a null depth texture.
		crossplatform::BaseFramebuffer *depthSource = numAntialiasingSamples > 1 ? msaaFramebuffer : view->GetFramebuffer();
		RenderOverlays(deviceContext, depthSource ? depthSource->GetDepthTexture() : nullptr, settings.exposure, settings.gamma);
	}

	void CelvaneRenderer::Render(crossplatform::DeviceContext &deviceContext, const crossplatform::CameraViewStruct &settings)
	{
		// A missing platform also yields a null view, so the one test below covers both and the
		// rest may use renderPlatform freely.
		crossplatform::MixedResolutionView *view = renderPlatform ? viewCache.GetView(deviceContext.viewStruct.view_id) : nullptr;
		if (!view)
			return;
		crossplatform::ProfileScope render(deviceContext, "Render");
		crossplatform::BaseFramebuffer *hdrFramebuffer = view->GetFramebuffer();
		// Without all three the passes draw with no HDR framebuffer activated and there is no tone
		// mapping step.
		const bool hdr = useHdr && hdrRenderer && hdrFramebuffer;
		// With HDR the camera's exposure and gamma are left to the tone mapping at the end, so
		// that they are not applied twice. With a multiplier of 0.5 and a camera exposure of 2,
		// the passes get 0.5 in HDR, and 1.0 when they must deliver the final brightness
		// themselves.
		const float exposure = exposureMultiplier * (hdr ? 1.0f : settings.exposure);
		const float gamma = hdr ? 1.0f : settings.gamma;
		// Reversed depth puts the far end at 0, so the clears below use 0 for it and 1 for forward
		// depth.
		const bool reversed = deviceContext.viewStruct.frustum.reverseDepth;
		const bool msaa = numAntialiasingSamples > 1 && msaaFramebuffer;
		{
			crossplatform::ProfileScope clear(deviceContext, "HDR clear");
			if (hdr)
			{
				// Activated before the multisampled framebuffer, which is then released first: the
				// two nest, and the sky follows with the HDR framebuffer as the outer one.
				hdrFramebuffer->Activate(deviceContext);
				hdrFramebuffer->Clear(deviceContext, 0.0f, 0.0f, 0.0f, 0.0f, reversed ? 0.0f : 1.0f);
			}
			if (msaa)
			{
				crossplatform::ProfileScope msaaClear(deviceContext, "MSAA Clear");
				// This framebuffer belongs to the renderer and not to a view, so its samples,
				// formats and size are set again for the view at hand before it is activated.
				msaaFramebuffer->SetAntialiasing(numAntialiasingSamples);
				msaaFramebuffer->SetFormat(crossplatform::PixelFormat::RGBA_16_FLOAT);
				msaaFramebuffer->SetDepthFormat(crossplatform::PixelFormat::D_32_FLOAT);
				msaaFramebuffer->SetWidthAndHeight(view->GetScreenWidth(), view->GetScreenHeight(), 1);
				msaaFramebuffer->Activate(deviceContext);
				msaaFramebuffer->Clear(deviceContext, 0.0f, 0.0f, 0.0f, 0.0f, reversed ? 0.0f : 1.0f);
			}
		}
		{
			crossplatform::ProfileScope depthElements(deviceContext, "Depth elements");
			RenderTerrain(deviceContext, exposure, gamma);
			// The terrain's depth has to be released as a target before the sky pass can sample
			// it. Multisampling releases its whole framebuffer and resolves the colour into the
			// HDR texture; otherwise only the depth is detached and the HDR colour stays bound for
			// the sky.
			if (msaa)
			{
				msaaFramebuffer->Deactivate(deviceContext);
				crossplatform::ProfileScope resolve(deviceContext, "Resolve MSAA Framebuffer");
				if (hdr)
					renderPlatform->Resolve(deviceContext, hdrFramebuffer->GetTexture(), msaaFramebuffer->GetTexture());
			}
			else if (hdr)
				hdrFramebuffer->DeactivateDepth(deviceContext);
		}
		{
			crossplatform::ProfileScope sky(deviceContext, "Sky");
			// Stays null without HDR. Only colour was resolved above, so with multisampling the
			// sky reads the multisampled depth itself.
			crossplatform::Texture *depthTexture = nullptr;
			if (hdr)
				depthTexture = msaa ? msaaFramebuffer->GetDepthTexture() : hdrFramebuffer->GetDepthTexture();
			RenderMixedResolutionSky(deviceContext, depthTexture, renderPlatform->GetViewport(deviceContext, 0), exposure, gamma);
			RenderTransparentTest(deviceContext);
		}
		// In the lens, over everything the view holds, before tone mapping.
		RenderLensFlare(deviceContext, exposure);
		if (hdr)
		{
			// Released first because its texture is now the input of tone mapping, which writes to
			// the target beneath. The camera's own exposure and gamma are used here, not the local
			// values handed to the passes.
			hdrFramebuffer->Deactivate(deviceContext);
			if (infraRed)
				hdrRenderer->RenderInfraRed(deviceContext, hdrFramebuffer->GetTexture(), infraRedParameters, settings.exposure, settings.gamma);
			else
				hdrRenderer->Render(deviceContext, hdrFramebuffer->GetTexture(), settings.exposure, settings.gamma);
		}
	}

	void CelvaneRenderer::RenderMixedResolutionSky(crossplatform::DeviceContext &deviceContext, crossplatform::Texture *depthTexture,
												   const crossplatform::Viewport &depthViewport, float exposure, float gamma)
	{
		if (!weatherRenderer)
			return;
		crossplatform::ProfileScope scope(deviceContext, "RenderMixedResolutionSky");
		// Set on each call, so a glow texture from an earlier frame does not linger once the HDR
		// renderer is gone.
		weatherRenderer->SetSceneTexture(hdrRenderer ? hdrRenderer->GetGlowTexture() : nullptr);
		// Only the first entry of skylights is considered; if it is null or has no framebuffer the
		// sky is drawn without a cubemap, even if later entries have one.
		crossplatform::Texture *cubemap = nullptr;
		if (!skylights.empty() && skylights.begin()->second)
			if (crossplatform::BaseFramebuffer *fb = skylights.begin()->second->GetCubemapFramebuffer())
				cubemap = fb->GetTexture();
		// The same viewport for the depth, the low-resolution and the target.
		const int4 viewport(depthViewport.x, depthViewport.y, depthViewport.w, depthViewport.h);
		const int4 viewports[3] = {viewport, viewport, viewport};
		vec3 colour(0.0f, 0.0f, 0.0f);
		weatherRenderer->Render(deviceContext, &deviceContext.viewStruct, kDirectViewFlags, exposure, gamma, depthTexture, cubemap, viewports,
								nullptr, &colour, 0);
	}

	void CelvaneRenderer::SetViewResolution(int viewId)
	{
		crossplatform::MixedResolutionView *view = viewCache.GetView(viewId);
		if (!view)
			return;
		// The setting counts from 1 and the table from 0: a value of 2 picks 2402 x 1461. Values
		// outside 1 to 4 keep the size the view already has.
		if (weatherRenderer && forcedResolution >= 1 && forcedResolution <= 4)
		{
			const crossplatform::int2 size = kForcedResolutions[forcedResolution - 1];
			view->SetResolution(size.x, size.y);
		}
		// Halved only in this local copy: a view 2560 wide gets buffers 1280 wide but still
		// reports 2560.
		int w = view->GetScreenWidth();
		const int h = view->GetScreenHeight();
		// A view of type 1 draws one eye of a side-by-side pair.
		if (view->viewType == 1)
			w /= 2;
		if (hdrRenderer)
			hdrRenderer->SetBufferSize(w, h);
		if (crossplatform::BaseFramebuffer *fb = view->GetFramebuffer())
		{
			fb->SetWidthAndHeight(w, h, 1);
			// Always single-sampled: multisampling happens in msaaFramebuffer, and this one
			// receives the resolved colour.
			fb->SetAntialiasing(1);
		}
	}

	void CelvaneRenderer::RenderTransparentTest(crossplatform::DeviceContext &deviceContext)
	{
		crossplatform::EffectTechnique *technique = solidEffect ? solidEffect->GetTechniqueByName("transparent") : nullptr;
		if (!technique || !cubeMesh)
			return;
		crossplatform::ProfileScope scope(deviceContext, "Transparent test");
		const crossplatform::ViewStruct &vs = deviceContext.viewStruct;
		// A unit cube 1.5 km up, in front of a camera at the origin looking up.
		math::Matrix4x4 model = math::Matrix4x4::Translation(0.0f, 0.0f, 1500.0f);
		math::Matrix4x4 modelView, modelViewProj;
		// Model, then view, then projection; the first argument receives each product.
		math::Multiply4x4(modelView, model, vs.view);
		math::Multiply4x4(modelViewProj, modelView, vs.proj);
		// solidConstants is a member and keeps its values between calls. The fields set under
		// weatherRenderer below are refreshed only while there is one.
		solidConstants.worldViewProj = static_cast<const float *>(modelViewProj);
		solidConstants.world = static_cast<const float *>(model);
		solidConstants.lightIrradiance = vec3(12.0f, 12.0f, 12.0f);
		solidConstants.lightDir = vec3(0.0f, 0.0f, 1.0f);
		solidConstants.cameraPosition = vs.cam_pos;
		// Lit by the environment and seen through the view's air as the composite
		// fades surfaces. A texture the effect does not read is passed over;
		// one without content yet (the envmap is never drawn here) binds as none.
		auto bind = [&](const char *name, crossplatform::Texture *texture) {
			if (solidEffect->GetTextureDetails(name))
				solidEffect->SetTexture(deviceContext, name, texture);
		};
		bind("diffuseCubemap", envmapFramebuffer ? envmapFramebuffer->GetTexture() : nullptr);
		if (weatherRenderer)
		{
			const CompositingTextures textures = weatherRenderer->GetCompositingTextures(vs);
			bind("nearFarTexture", textures.nearFarTexture);
			bind("screenSpaceInscVolumeTexture", textures.inscatterVolumeTexture);
			bind("loss2dTexture", textures.loss2dTexture);
			// Despite its name this field is in use: it carries the cloud view parameters to the
			// effect.
			solidConstants.reserved0 = textures.cloudViewParams;
			solidConstants.depthToLinFadeDistParams = vec4(textures.depthToLinFadeDistParams.x, textures.depthToLinFadeDistParams.y,
															textures.depthToLinFadeDistParams.z, 0.0f);
		}
		solidEffect->SetConstantBuffer(deviceContext, &solidConstants);
		// The test must match the projection: with reversed depth nearer surfaces have the greater
		// value.
		renderPlatform->SetStandardRenderState(deviceContext, vs.frustum.reverseDepth ? crossplatform::STANDARD_TEST_DEPTH_GREATER_EQUAL
																					   : crossplatform::STANDARD_TEST_DEPTH_LESS_EQUAL);
		solidEffect->Apply(deviceContext, technique, 0);
		cubeMesh->BeginDraw(deviceContext);
		cubeMesh->Draw(deviceContext, 0);
		cubeMesh->EndDraw(deviceContext);
		solidEffect->Unapply(deviceContext);
		// Releases the inputs, so that none is still bound for reading when a later pass draws
		// into it.
		solidEffect->UnbindTextures(deviceContext);
	}

	// Draws the scene once more through a temporary view and view 0's camera, into a texture of
	// the requested size. The HDR switch, the overlay count and the camera's settings are changed
	// for the shot and restored. True means that the picture was handed to SaveTexture.
	bool CelvaneRenderer::SaveScreenshot(const char *filenameUtf8, int width, int height, float exposure, float gamma)
	{
		if (!renderPlatform || !viewCache.GetView(0))
			return false;
		if (!filenameUtf8 || !*filenameUtf8)
		{
			VANTO_WARN << "SaveScreenshot: no file name" << std::endl;
			return false;
		}
		// Removing the screenshot's view takes the renderer lock: from inside a
		// locked frame that would wait on itself.
		if (IsLockedByThisThread())
		{
			VANTO_WARN << "SaveScreenshot: refused inside a locked frame (" << (GetLockHolder() ? GetLockHolder() : "") << ")" << std::endl;
			return false;
		}
		// Each side defaults on its own: 0 x 720 becomes 1920 x 720. Negative sizes are not
		// replaced and fail the range test.
		width = width == 0 ? kDefaultShotWidth : width;
		height = height == 0 ? kDefaultShotHeight : height;
		if (width < 0 || height < 0 || width > kMaxShotSide || height > kMaxShotSide)
		{
			VANTO_WARN << "SaveScreenshot: size " << width << " x " << height << " is out of range" << std::endl;
			return false;
		}
		const crossplatform::CameraOutputInterface *camera = FindCamera(0);
		if (!camera)
		{
			VANTO_WARN << "SaveScreenshot: no camera for view 0" << std::endl;
			return false;
		}
		std::unique_ptr<crossplatform::Texture> target(renderPlatform->CreateTexture(""));
		if (!target)
			return false;
		target->ensureTexture2DSizeAndFormat(renderPlatform, width, height, crossplatform::PixelFormat::RGBA_32_FLOAT, false, true);

		// A local copy, so giving it the shot's view id leaves other contexts alone.
		crossplatform::DeviceContext context = renderPlatform->GetImmediateContext();
		// The camera's settings change for the shot and are put back after it.
		auto *shotCamera = const_cast<crossplatform::CameraOutputInterface *>(camera);
		const crossplatform::CameraViewStruct savedSettings = shotCamera->GetCameraViewStruct();
		const bool savedHdr = useHdr;
		const int savedOverlays = overlayCount;
		// HDR is forced on so that the shot's exposure and gamma are applied by tone mapping, and
		// a count of zero makes RenderOverlays return at once, which keeps captions out of the
		// picture.
		useHdr = true;
		overlayCount = 0;
		crossplatform::CameraViewStruct shotSettings = savedSettings;
		shotSettings.exposure = exposure;
		// The argument is on another scale than the camera's setting: 0.44 becomes 1.0 and 0.22
		// becomes 0.5.
		shotSettings.gamma = gamma / 0.44f;
		shotCamera->SetCameraViewStruct(shotSettings);

		// The shot's own view draws through the camera of view 0.
		const int id = AddView(false);
		// Registered under the new id so that RenderView finds it directly and does not warn
		// before falling back to view 0.
		cameras[id] = camera;
		context.viewStruct.view_id = id;
		// Must come before RenderView, which takes its size from the bound target's viewport.
		target->activateRenderTarget(context);
		RenderView(context);
		target->deactivateRenderTarget(context);
		// Dropped before the view goes, so no entry is left for an id that no longer exists.
		cameras.erase(id);

		overlayCount = savedOverlays;
		useHdr = savedHdr;
		shotCamera->SetCameraViewStruct(savedSettings);
		renderPlatform->SaveTexture(target.get(), filenameUtf8);
		target.reset();
		// Without this each shot would leave another view in the cache.
		RemoveView(id);
		return true;
	}
}
