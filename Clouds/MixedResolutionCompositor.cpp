/*
 * Reduces a view's depth buffer to low-resolution cube faces about the camera, and works out which
 * part of each face the view needs. DownscaleDepth drives it all: it sets the face regions, makes
 * the textures, fills the shader constants, then runs a stochastic compute pass into a ring of
 * three near/far textures and, with depth, an aggregate pass that merges the ring into the
 * combined depth. The framebuffer object carries the state from frame to frame: ranges, marks,
 * ring position and whether the ring has history. The swaps, pushes and counter steps on it happen
 * at fixed points of a downscale, so their order matters. RestoreDeviceObjects must come first;
 * without a render platform a downscale does nothing.
 */
#include "Clouds/MixedResolutionCompositor.h"

#include "Base/DeleteAndNull.h"
#include "Clouds/FaceSeenRegion.h"
#include "Clouds/TwoResFramebuffer.h"
#include "Clouds/UnmarkedTexels.h"
#include "Math/GroupsToCover.h"
#include "Platform/CrossPlatform/CubeFaceMatrices.h"
#include "Platform/CrossPlatform/Effect.h"
#include "Platform/CrossPlatform/EffectLookups.h"
#include "Platform/CrossPlatform/ProfileScope.h"
#include "Platform/CrossPlatform/ProjectionAnalysis.h"
#include "Platform/CrossPlatform/RenderPlatform.h"
#include "Platform/CrossPlatform/Texture.h"
#include "Platform/CrossPlatform/ViewMatrices.h"
#include "Platform/CrossPlatform/ViewStruct.h"

#include <algorithm>
#include <cmath>

namespace vanto::clouds
{
	using crossplatform::DeviceContext;
	using crossplatform::LookUpShaderResources;
	using crossplatform::LookUpTechniques;
	using crossplatform::PixelFormat;
	using crossplatform::Texture;
	using crossplatform::ViewStruct;
	using math::Matrix4x4;

	namespace
	{
		// Half the angle of a cube face's texel row, over the texel count: a
		// little above pi / 2 so that footprints never leave gaps between texels.
		constexpr float kFaceAngle = 1.5757964f;
		// Cosine of the cone around the look direction in which a cubemap view
		// updates whole faces.
		constexpr float kFacingCosine = 0.8f;
		constexpr float kPixelRangeScale = 1.0f;
		// Framebuffer 0 gets a second array layer when depth is used; the other framebuffers stay
		// at one.
		constexpr int kFramebuffer0LayersWithDepth = 2;
		const vec4 kClearDepth(0.0f, 0.0f, 0.0f, 0.0f);
		const vec4 kCompositorClearColour(0.0f, 0.0f, 0.0f, 1.0f);

		Matrix4x4 Transposed(const Matrix4x4 &m)
		{
			Matrix4x4 t;
			m.Transpose(t);
			return t;
		}

		// transpose(centred view * proj), read by the shaders as clip = viewProj * pos.
		mat4 ShaderViewProj(const ViewStruct &view, bool reverseDepth)
		{
			// A copy, so that the sign flip below leaves the caller's view alone.
			Matrix4x4 proj = view.proj;
			// The forward form flips the depth offset row, as the shaders expect.
			if (!reverseDepth)
				for (int i = 12; i < 16; i++)
					proj.m[i] = -proj.m[i];
			mat4 out;
			crossplatform::MakeCentredViewProjMatrix(out, view.view, proj);
			crossplatform::transpose(out);
			return out;
		}

		// The smallest region holding both; an empty one (the minimum above
		// the maximum) adds nothing.
		vec4 UnionOfRegions(const vec4 &a, const vec4 &b)
		{
			// Written as a negated test so that a NaN bound also counts as empty. Plain minima and
			// maxima would not do: (0.7, 0.2, 0.5, 0.9) is empty in x, yet merged that way with
			// (0.1, 0.3, 0.2, 0.4) it would stretch the result to (0.1, 0.2, 0.5, 0.9). If both
			// are empty, the result is the empty b.
			if (!(a.z >= a.x && a.w >= a.y))
				return b;
			if (!(b.z >= b.x && b.w >= b.y))
				return a;
			return vec4(std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.z, b.z), std::max(a.w, b.w));
		}

		// Whether two projections give every point the same depth: their clip
		// depth and w terms (a jittered view's off-centre terms lie elsewhere).
		bool SameDepthMapping(const float *a, const float *b)
		{
			// These are the third and fourth terms of each group of four in the flat array. The
			// comparison is exact, so even a tiny change of near or far plane counts as another
			// mapping.
			for (int i : {2, 3, 6, 7, 10, 11, 14, 15})
				if (a[i] != b[i])
					return false;
			return true;
		}

		// Whether it made the texture (and cleared it).
		bool EnsureCubeArray(DeviceContext &deviceContext, crossplatform::RenderPlatform *r, Texture *t, int size, int layers, PixelFormat format,
							 const vec4 &clear)
		{
			// A texture that already fits is neither cleared nor reported, so its contents carry
			// over to the next frame. A null texture is skipped.
			if (!t || !t->ensureTextureArraySizeAndFormat(r, size, size, layers, 1, format, true, false, true))
				return false;
			r->ClearTexture(deviceContext, t, clear);
			return true;
		}
	}

	MixedResolutionCompositor::~MixedResolutionCompositor()
	{
		InvalidateDeviceObjects();
	}

	void MixedResolutionCompositor::RestoreDeviceObjects(crossplatform::RenderPlatform *r)
	{
		// Set before RecompileShaders, which creates no effect without a platform.
		renderPlatform = r;
		mixedResolutionConstants.RestoreDeviceObjects(r);
		RecompileShaders();
		// Makes the next full downscale write the cube face matrices into the constants again.
		cubeMatricesSet = false;
	}

	void MixedResolutionCompositor::InvalidateDeviceObjects()
	{
		renderPlatform = nullptr;
		mixedResolutionConstants.InvalidateDeviceObjects();
		base::DeleteAndNull(effect);
		// The techniques are looked up from the effect just deleted, so their pointers must go
		// with it.
		minmaxTechnique = stochasticTechnique = stochasticMsaaTechnique = nullptr;
		stochasticTwoEyesTechnique = stochasticTwoEyesMsaaTechnique = nullptr;
	}

	// Drops the old effect first, so a failed creation leaves no effect at all rather than a stale
	// one. DownscaleDepth checks for that case before it dispatches anything.
	void MixedResolutionCompositor::RecompileShaders()
	{
		base::DeleteAndNull(effect);
		minmaxTechnique = stochasticTechnique = stochasticMsaaTechnique = nullptr;
		stochasticTwoEyesTechnique = stochasticTwoEyesMsaaTechnique = nullptr;
		if (!renderPlatform)
			return;
		effect = renderPlatform->CreateEffect("mixed_resolution", crossplatform::EffectDefines());
		if (!effect)
			return;
		mixedResolutionConstants.LinkToEffect(effect, "MixedResolutionConstants");
		LookUpTechniques(*effect, {{&minmaxTechnique, "minmax"},
								   {&stochasticTechnique, "downscale_stochastic_compute"},
								   {&stochasticMsaaTechnique, "downscale_stochastic_compute_msaa"},
								   {&stochasticTwoEyesTechnique, "downscale_stochastic_two_eyes"},
								   {&stochasticTwoEyesMsaaTechnique, "downscale_stochastic_two_eyes_msaa"}});
		LookUpShaderResources(*effect, {{&sourceTexture1, "sourceTexture1"},
										{&sourceTexture2, "sourceTexture2"},
										{&sourceTexture3, "sourceTexture3"},
										{&previousCombinedTexture, "previousCombinedTexture"},
										{&targetTexture, "targetTexture"},
										{&targetTexture2, "targetTexture2"},
										{&targetTexture3, "targetTexture3"},
										{&nextUpdateTexture, "nextUpdateTexture"},
										{&updateTexture, "updateTexture"},
										{&sourceDepthTexture, "sourceDepthTexture"},
										{&sourceMSDepthTexture, "sourceMSDepthTexture"}});
	}

	// Stores two regions per face: the view region, from which the target ranges follow, and the
	// seen region, which is met with a margin beyond the face. A cubemap view takes whole faces or
	// nothing; other views take what their frustum covers, joined over both eyes when both are
	// drawn together.
	void MixedResolutionCompositor::SetFaceViewRegions(const ViewStruct &view, const ViewStruct *alternateEyeView, TwoResFramebuffer *fb, bool twoEyes,
													   bool cubemap)
	{
		const Matrix4x4 invViewProj = Transposed(view.invViewProj);
		Matrix4x4 invViewProjAlternateEye;
		if (alternateEyeView)
			invViewProjAlternateEye = Transposed(alternateEyeView->invViewProj);
		// Texels just beyond a face's edge are read with those on its
		// neighbour's edge: the frustum is met a margin beyond each face.
		const float widening = float(TwoResFramebuffer::kSeenMarginTexels) / float(std::max(fb->GetSize(), 1));
		// The margin above is a fraction of the face: its texel count over the face size. The size
		// is held to at least 1 because this runs before DownscaleDepth has turned away a
		// framebuffer of size 0.
		for (int f = 0; f < TwoResFramebuffer::kFaces; f++)
		{
			vec4 range;
			if (cubemap)
			{
				// A cubemap view marks every face as wholly seen, even one that gets an empty view
				// region below.
				fb->SetFaceSeenRegion(f, vec4(0.0f, 0.0f, 1.0f, 1.0f));
				Matrix4x4 faceView;
				crossplatform::GetCubeMatrix(faceView, f, true, false);
				mat4 m;
				m = static_cast<const float *>(faceView);
				vec4 t = m * vec4(0.0f, 0.0f, 1.0f, 1.0f);
				// A centre that cannot be projected leaves the face's view region as it was, since
				// the store at the end of the loop is skipped.
				if (t.w <= 0.0f)
					continue;
				t /= t.w;
				const Matrix4x4 &v = view.view;
				// Cosine between the face's centre and the look direction, which is the negated
				// third column of the view matrix. The limit of 0.8 is a cone of about 37 degrees;
				// a face outside it gets the empty region of zeros.
				const float c = -(t.x * v(0, 2) + t.y * v(1, 2) + t.z * v(2, 2));
				range = c > kFacingCosine ? vec4(0.0f, 0.0f, 1.0f, 1.0f) : vec4(0.0f, 0.0f, 0.0f, 0.0f);
			}
			else
			{
				range = crossplatform::GetCubeFaceClipRange(f, invViewProj);
				vec4 seen = GetFaceSeenRegion(f, invViewProj, widening);
				if (twoEyes && alternateEyeView)
				{
					// The eyes see different parts of a face, and one downscale serves both, so
					// the range has to hold the two together.
					const vec4 other = crossplatform::GetCubeFaceClipRange(f, invViewProjAlternateEye);
					range = vec4(std::min(range.x, other.x), std::min(range.y, other.y), std::max(range.z, other.z), std::max(range.w, other.w));
					seen = UnionOfRegions(seen, GetFaceSeenRegion(f, invViewProjAlternateEye, widening));
				}
				fb->SetFaceSeenRegion(f, seen);
			}
			fb->SetFaceViewRegion(f, range);
		}
	}

	// Makes whatever is missing or of the wrong size, then swaps the update textures. Because of
	// the swap it must run exactly once per downscale.
	void MixedResolutionCompositor::EnsureTextures(DeviceContext &deviceContext, TwoResFramebuffer *fb, bool useDepth)
	{
		const int s = fb->GetSize();
		for (int i = 0; i < 2; i++)
			EnsureCubeArray(deviceContext, renderPlatform, fb->GetCombinedDepthTexture(i), s, 1, fb->GetDepthFormat(), kClearDepth);
		for (int i = 0; i < TwoResFramebuffer::kNearFarTextures; i++)
			EnsureCubeArray(deviceContext, renderPlatform, fb->GetNearFarTexture(i), s, 1, fb->GetDepthFormat(), kClearDepth);
		for (int i = 0; i < TwoResFramebuffer::kFramebuffers; i++)
			EnsureCubeArray(deviceContext, renderPlatform, fb->GetFramebuffer(i), s, i == 0 && useDepth ? kFramebuffer0LayersWithDepth : 1,
							fb->GetColourFormat(), kCompositorClearColour);
		// A texture made anew was cleared and holds no marks, so the record of marks from frames
		// without depth is emptied for it. Otherwise the next such frame would skip texels that
		// were never marked.
		for (int i = 0; i < 2; i++)
			if (EnsureCubeArray(deviceContext, renderPlatform, fb->GetUpdateTexture(i), s, 1, PixelFormat::RGBA_8_UNORM, kClearDepth))
				for (int f = 0; f < TwoResFramebuffer::kFaces; f++)
					fb->SetPlainMarks(i, f, int4(0, 0, 0, 0));
		// From here on index 1 is the texture marked by the last downscale, which is read, and
		// index 0 is the one this downscale writes.
		fb->SwapUpdateTextures();
	}

	// Moves the framebuffer's range history on by one frame and writes the ranges to the
	// constants. Hands back the previous update ranges through lastUpdate, and returns the layout
	// of one dispatch that covers all non-empty faces. A second call in a frame would push the
	// history twice.
	FaceDispatch MixedResolutionCompositor::SetRanges(TwoResFramebuffer *fb, int blockEdge, int4 (&lastUpdate)[6])
	{
		MixedResolutionConstants &c = mixedResolutionConstants;
		FaceDispatch dispatch;
		for (int f = 0; f < TwoResFramebuffer::kFaces; f++)
		{
			const int4 target = fb->GetFaceTargetRange(f);
			c.faceTargetRanges[f] = uint4(uint32_t(target.x), uint32_t(target.y), uint32_t(target.z), uint32_t(target.w));
			// Taken before the push: the ranges of two and three frames back.
			const int4 older = fb->GetPreviousTargetRanges(f);
			fb->PushTargetRange(f, target);
			// The box around the current target and the older ranges, so texels that have just
			// left the view are still updated. A target of (10, 10, 50, 40) with an older range of
			// (6, 12, 44, 48) gives (6, 10, 50, 48).
			const int4 update(std::min(target.x, older.x), std::min(target.y, older.y), std::max(target.z, older.z), std::max(target.w, older.w));
			// Read before it is overwritten: the caller compares the old range with the new one to
			// find texels without history.
			lastUpdate[f] = fb->GetUpdateRange(f);
			fb->SetUpdateRange(f, update);
			const uint4 u(uint32_t(update.x), uint32_t(update.y), uint32_t(update.z), uint32_t(update.w));
			c.faceUpdateRanges[f] = u;
			// Faces with an empty range take no groups. With a block edge of 1 the extents passed
			// on are in texels; with a larger edge they count blocks.
			if (update.z > update.x && update.w > update.y)
				dispatch.AddFace(uint32_t(f), math::GroupsToCover(u.z - u.x, unsigned(blockEdge)), math::GroupsToCover(u.w - u.y, unsigned(blockEdge)),
								 kThreadGroupEdge);
		}
		// All six entries are copied, used or not, so none keeps a value from the frame before.
		for (int k = 0; k < 6; k++)
			c.activeFaces[k] = dispatch.entries[k];
		// The caller has filled the matrices by now. They do not depend on the view, so they stay
		// valid until RestoreDeviceObjects resets the flag.
		cubeMatricesSet = true;
		return dispatch;
	}

	// The face regions are set whenever there is a framebuffer and a platform, even if no depth is
	// downscaled afterwards. When depthViewports is given it must hold three entries: 0 is used
	// for a single view, 1 for two eyes, and the x of entry 2 is read in either case.
	void MixedResolutionCompositor::DownscaleDepth(DeviceContext &deviceContext, Texture *depthTexture, const int4 *depthViewports,
												   const ViewStruct *alternateEyeView, TwoResFramebuffer *fb, float maxDistanceMetres,
												   float thresholdDistanceMetres, float depthSamplingPixelRange, bool twoEyes, bool cubemap, bool useDepth,
												   float depthTemporalAlpha)
	{
		if (!fb || !renderPlatform)
			return;
		const ViewStruct &view = deviceContext.viewStruct;
		MixedResolutionConstants &c = mixedResolutionConstants;
		SetFaceViewRegions(view, alternateEyeView, fb, twoEyes, cubemap);

		int4 viewport;
		if (depthViewports)
			viewport = depthViewports[twoEyes ? 1 : 0];
		else if (depthTexture)
			viewport = int4(0, 0, depthTexture->GetWidth(), depthTexture->GetLength());
		const int s = fb->GetSize();
		// A cubemap view or an empty viewport runs no depth pass; only framebuffers 0 and 3 are
		// made ready, with one layer each.
		if (cubemap || viewport.z == 0 || viewport.w == 0)
		{
			EnsureCubeArray(deviceContext, renderPlatform, fb->GetFramebuffer(0), s, 1, fb->GetColourFormat(), kCompositorClearColour);
			EnsureCubeArray(deviceContext, renderPlatform, fb->GetFramebuffer(3), s, 1, fb->GetColourFormat(), kCompositorClearColour);
			return;
		}
		if (!depthTexture || !depthTexture->IsValid())
			return;
		// The ring and the combined texture hold the host's depths: under
		// another convention or mapping of distance to depth they mean other
		// distances, so the downscale starts again without them.
		if (!SameDepthMapping(fb->GetProjection(), view.proj))
			fb->SetNearFarHistory(false);
		// Stored only after the comparison above, which needs the projection of the previous
		// downscale.
		fb->SetProjection(view.proj);
		if (s == 0)
			return;

		crossplatform::ProfileScope downscaleScope(deviceContext, "DownscaleDepth");
		bool msaa = false;
		{
			crossplatform::ProfileScope initialScope(deviceContext, "Initial");
			msaa = depthTexture->GetSampleCount() > 0;
			EnsureTextures(deviceContext, fb, useDepth);
			const float W = float(depthTexture->GetWidth()), L = float(depthTexture->GetLength());
			// The second eye differs from the first only in x; its y, width and height are taken
			// from the first eye's viewport.
			const int secondEyeX = depthViewports ? depthViewports[2].x : 0;
			// Offset and scale from viewport to texture coordinates; the half texel puts the
			// offset on the centre of the first texel. In a texture 3840 wide, a second eye at x
			// 1920 and 1920 wide gets an offset of 1920.5 / 3840, about 0.5001, and a scale of
			// 0.5.
			c.depthViewportTexCoords[0] = vec4((float(viewport.x) + 0.5f) / W, (float(viewport.y) + 0.5f) / L, float(viewport.z) / W, float(viewport.w) / L);
			c.depthViewportTexCoords[1] = vec4((float(secondEyeX) + 0.5f) / W, (float(viewport.y) + 0.5f) / L, float(viewport.z) / W, float(viewport.w) / L);
			c.fullResDims = int2(depthTexture->GetWidth(), depthTexture->GetLength());
			c.depthViewportDims = int2(viewport.z, viewport.w);
			c.depthToLinFadeDistParams = crossplatform::GetDepthToDistanceParameters(view, maxDistanceMetres);
			// The larger half field of view, and a cube texel's size across it.
			const float a = std::max(std::atan(1.0f / view.proj.m[0]), std::atan(1.0f / view.proj.m[5]));
			// For a 90 degree view a is 0.785, so with 256 texels a face g is about 0.0078. That
			// is close to 2 / 256, the share of the clip range from -1 to 1 that one cube texel
			// spans.
			const float g = kFaceAngle / float(s) / a;
			c.sampleRange = vec2(depthSamplingPixelRange * g, depthSamplingPixelRange * g);
			// The accepted range reaches one sampling footprint beyond the clip square: with the g
			// above and a pixel range of 1, to about 1.0078 on each side.
			const float h = kPixelRangeScale * g * depthSamplingPixelRange + 1.0f;
			c.depthSamplingRange = vec4(-h, -h, h, h);
			const crossplatform::Frustum &fr = view.frustum;
			c.tanHalfFovAndOffset = vec4(fr.tanHalfHorizontalFov, fr.tanHalfVerticalFov, fr.horizontalOffset, fr.verticalOffset);
			c.depthTemporalAlpha = depthTemporalAlpha;
			// Has to be read after the projection check, which may drop the history, and before
			// the end of the stochastic pass, which sets it for the next frame.
			c.nearFarHistory = fb->HasNearFarHistory() ? 1.0f : 0.0f;
			c.unitDims = int2(1, 1);
			c.thresholdDepth = crossplatform::GetDepthFromDistance(thresholdDistanceMetres, view.proj);
			// The threshold as a fraction of the maximum distance, never below the fraction for
			// minimumThresholdDistance. maxDistanceMetres must not be zero.
			c.thresholdFraction = std::max(thresholdDistanceMetres, minimumThresholdDistance) / maxDistanceMetres;
		}
		// The update textures were swapped and none was marked: the next
		// frame cannot tell which texels this one would have updated.
		if (!effect)
		{
			fb->SetNearFarHistory(false);
			return;
		}

		const char *passName = useDepth ? (view.frustum.reverseDepth ? "reverse_depth" : "forward_depth") : "no_depth";
		crossplatform::EffectTechnique *technique = nullptr;
		int ring = 0;
		{
			crossplatform::ProfileScope effectScope(deviceContext, "Effect");
			// Exactly one of the two depth slots is filled; the other is set to null so that it
			// keeps no texture from an earlier call.
			effect->SetTexture(deviceContext, sourceMSDepthTexture, msaa ? depthTexture : nullptr);
			effect->SetTexture(deviceContext, sourceDepthTexture, msaa ? nullptr : depthTexture);
			// Advanced only once an effect is known to exist, so a frame that cannot dispatch does
			// not use up a place in the ring. The value indexes the offsets and the near/far
			// textures directly.
			ring = fb->AdvanceStochasticFrameCounter();
			c.stochasticOffset = kStochasticOffsets[ring];
			if (Texture *t = fb->GetNearFarTexture(ring))
				c.lowResDims = int2(t->GetWidth(), t->GetLength());
			if (twoEyes)
				technique = msaa ? stochasticTwoEyesMsaaTechnique : stochasticTwoEyesTechnique;
			else
				technique = msaa ? stochasticMsaaTechnique : stochasticTechnique;
			const bool reverse = view.frustum.reverseDepth;
			c.viewProj = ShaderViewProj(view, reverse);
			// Each eye's matrix comes from its own view, in either depth convention.
			if (alternateEyeView)
				c.viewProjAlternateEye = ShaderViewProj(*alternateEyeView, reverse);
		}

		// The current ring texture comes first, then the other two in ring order: ring 1 gives
		// textures 1, 2, 0. The stochastic pass writes them and the aggregate reads them in this
		// same order.
		Texture *ringTextures[3] = {fb->GetNearFarTexture(ring), fb->GetNearFarTexture((ring + 1) % 3), fb->GetNearFarTexture((ring + 2) % 3)};
		FaceDispatch dispatch;
		{
			crossplatform::ProfileScope stochasticScope(deviceContext, "Stochastic");
			if (!cubeMatricesSet)
				for (int f = 0; f < TwoResFramebuffer::kFaces; f++)
				{
					Matrix4x4 m;
					crossplatform::GetCubeInvViewProjMatrix(m, f, true, false);
					c.faceInvViewProj[f] = static_cast<const float *>(m);
				}
			int4 lastUpdate[6], update[6];
			dispatch = SetRanges(fb, useDepth ? 1 : kNoDepthBlockEdge, lastUpdate);
			int64_t updateTexels = 0;
			for (int f = 0; f < TwoResFramebuffer::kFaces; f++)
			{
				update[f] = fb->GetUpdateRange(f);
				// An inverted range counts as zero texels instead of taking away from the sum.
				updateTexels += int64_t(std::max(update[f].z - update[f].x, 0)) * int64_t(std::max(update[f].w - update[f].y, 0));
			}
			// Only texels outside the last frame's update ranges can lack
			// history: with the ring's history, a pass without the centred
			// footprints, and where some texels lie outside, a second over
			// them; a CPU rasterizer would run the branch between them for
			// every texel, taken or not. Where they are most of the update,
			// one pass with the branch.
			const UnmarkedTexels unmarked(update, lastUpdate, kThreadGroupEdge);
			// Without depth, the marks only where the texture does not hold
			// them from an earlier frame without depth: it keeps what it holds.
			int4 plainMarks[6];
			for (int f = 0; f < TwoResFramebuffer::kFaces; f++)
				plainMarks[f] = fb->GetPlainMarks(0, f);
			// Without depth one thread group covers a block per thread, so the parts are laid out
			// in steps of the two edges multiplied.
			const UnmarkedTexels unmarkedPlain(update, plainMarks, unsigned(kThreadGroupEdge * kNoDepthBlockEdge));
			// Two passes pay off only while fewer than half the texels lack history. Of 60000
			// updated texels, 20000 unmarked ones give 40000 < 60000 and the split is used; 35000
			// give 70000 and one pass does it all. The test for no parts is needed for an empty
			// update, where 0 < 0 would fail.
			const bool history = useDepth && fb->HasNearFarHistory() && (unmarked.parts == 0 || 2 * unmarked.texels < updateTexels);
			const char *stochasticPass = passName;
			if (history)
				stochasticPass = view.frustum.reverseDepth ? "reverse_depth_history" : "forward_depth_history";
			effect->SetConstantBuffer(deviceContext, &mixedResolutionConstants);
			// The combined textures are not swapped yet, so index 0 still holds the result of the
			// last downscale.
			effect->SetTexture(deviceContext, sourceTexture1, fb->GetCombinedDepthTexture(0));
			effect->SetUnorderedAccessView(deviceContext, targetTexture, ringTextures[0]);
			effect->SetUnorderedAccessView(deviceContext, targetTexture2, ringTextures[1]);
			effect->SetUnorderedAccessView(deviceContext, targetTexture3, ringTextures[2]);
			effect->SetUnorderedAccessView(deviceContext, nextUpdateTexture, fb->GetUpdateTexture(0));
			effect->SetTexture(deviceContext, updateTexture, fb->GetUpdateTexture(1));
			// A pass over parts reads its entries and their ranges where the
			// others read their faces' ones; the aggregate takes those back.
			const auto dispatchParts = [&](const UnmarkedTexels &parts, const char *pass)
			{
				// The part entries and ranges overwrite the per-face ones in the shared constants,
				// so the whole block is saved here and put back once the dispatch is issued.
				MixedResolutionConstants kept = c;
				for (int k = 0; k < UnmarkedTexels::kMaxParts; k++)
				{
					c.activeFaces[k] = parts.entries[k];
					const int4 &r = parts.ranges[k];
					c.faceUpdateRanges[k] = uint4(uint32_t(r.x), uint32_t(r.y), uint32_t(r.z), uint32_t(r.w));
				}
				// Set again because the constants have changed since the buffer was last set.
				effect->SetConstantBuffer(deviceContext, &mixedResolutionConstants);
				// Applied even when there are no groups to dispatch, so that the Unapply after the
				// branches has a pass to end.
				effect->Apply(deviceContext, technique, pass);
				if (parts.totalGroups > 0)
					renderPlatform->DispatchCompute(deviceContext, int(parts.GroupsX()), int(parts.GroupsY()), 1);
				c = kept;
			};
			if (useDepth)
			{
				// With history this pass covers the full update without the centred footprints,
				// and the one below adds them for the unmarked parts only. Without it, a single
				// pass does both.
				effect->Apply(deviceContext, technique, stochasticPass);
				renderPlatform->DispatchCompute(deviceContext, int(dispatch.GroupsX()), int(dispatch.GroupsY()), 1);
				if (history && unmarked.parts > 0)
				{
					effect->Unapply(deviceContext);
					dispatchParts(unmarked, view.frustum.reverseDepth ? "reverse_depth_centred" : "forward_depth_centred");
				}
			}
			else
				dispatchParts(unmarkedPlain, stochasticPass);
			// Index 0 was just written. After a pass with depth its marks are no plain ones, so
			// the record is emptied; without depth it now holds them over the whole update range,
			// and the next frame without depth that writes this texture can skip them.
			for (int f = 0; f < TwoResFramebuffer::kFaces; f++)
				fb->SetPlainMarks(0, f, useDepth ? int4(0, 0, 0, 0) : update[f]);
			// The aggregate reads the ring and the new marks as inputs, and a texture cannot be
			// bound for writing and reading at once.
			for (const crossplatform::ShaderResource *rw : {&targetTexture, &targetTexture2, &targetTexture3, &nextUpdateTexture})
				effect->SetUnorderedAccessView(deviceContext, *rw, nullptr);
			effect->UnbindTextures(deviceContext);
			effect->Unapply(deviceContext);
			// Only a frame with depth leaves history in the ring; one frame without it makes the
			// next start afresh.
			fb->SetNearFarHistory(useDepth);
		}

		crossplatform::ProfileScope aggregateScope(deviceContext, "Aggregate");
		if (useDepth)
		{
			// Swapped after the stochastic pass, which read index 0 as the last result. Now index
			// 1 is that result and index 0 the target of the merge.
			fb->SwapCombinedDepthTextures();
			effect->SetTexture(deviceContext, sourceTexture1, ringTextures[0]);
			effect->SetTexture(deviceContext, sourceTexture2, ringTextures[1]);
			effect->SetTexture(deviceContext, sourceTexture3, ringTextures[2]);
			effect->SetTexture(deviceContext, previousCombinedTexture, fb->GetCombinedDepthTexture(1));
			effect->SetTexture(deviceContext, updateTexture, fb->GetUpdateTexture(0));
			effect->SetUnorderedAccessView(deviceContext, targetTexture, fb->GetCombinedDepthTexture(0));
			// Needed again when the pass over parts ran, as the buffer was last set with the part
			// ranges; the aggregate is dispatched over the faces' own entries.
			effect->SetConstantBuffer(deviceContext, &mixedResolutionConstants);
			effect->Apply(deviceContext, minmaxTechnique, passName);
			renderPlatform->DispatchCompute(deviceContext, int(dispatch.GroupsX()), int(dispatch.GroupsY()), 1);
			effect->Unapply(deviceContext);
		}
		// Leaves no binding of either pass behind for the passes that follow.
		effect->Apply(deviceContext, technique, passName);
		effect->UnbindTextures(deviceContext);
		effect->Unapply(deviceContext);
	}
}
