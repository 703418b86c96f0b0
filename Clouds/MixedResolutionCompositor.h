#pragma once
// Downscales the host's full-resolution depth into a view's two-resolution
// framebuffer before the low-resolution cloud passes: each cube-face texel
// keeps the nearest and the farthest depth of its footprint on the screen
// and whether a silhouette crosses it, so that upsampling can pick near or
// far samples instead of blurring across edges. It also decides which part
// of each cube face the view sees and must be updated this frame.
#include "Base/NonCopyable.h"
#include "Clouds/FaceDispatch.h"
#include "Clouds/MixedResolutionConstants.h"
#include "Platform/CrossPlatform/ConstantBuffer.h"
#include "Platform/CrossPlatform/Forward.h"
#include "Platform/CrossPlatform/ShaderResource.h"

namespace vanto::clouds
{
	using crossplatform::int4;

	class TwoResFramebuffer;

	class MixedResolutionCompositor : public base::NonCopyable
	{
	public:
		static constexpr int kThreadGroupEdge = 8;
		// Without depth an invocation marks a square of this many texels a side
		// (the shader's NO_DEPTH_BLOCK): a CPU rasterizer pays more to start an
		// invocation than for a texel's store, and there are half a million.
		static constexpr int kNoDepthBlockEdge = 8;
		// Footprint shifts, in footprint widths, of the three frames of the ring.
		static constexpr vec2 kStochasticOffsets[3] = {vec2(0.4f, -0.3f), vec2(-0.4f, -0.3f), vec2(0.0f, 0.5f)};

		~MixedResolutionCompositor();

		void RestoreDeviceObjects(crossplatform::RenderPlatform *renderPlatform);
		void InvalidateDeviceObjects();
		void RecompileShaders();

		// depthViewports: null, or three (x, y, width, height) viewports of the
		// depth texture: the first for a single view; with two eyes the second
		// gives the first eye and the third the x of the second eye.
		void DownscaleDepth(crossplatform::DeviceContext &deviceContext, crossplatform::Texture *depthTexture, const int4 *depthViewports,
							const crossplatform::ViewStruct *alternateEyeView, TwoResFramebuffer *framebuffer, float maxDistanceMetres,
							float thresholdDistanceMetres, float depthSamplingPixelRange, bool twoEyes, bool cubemap, bool useDepth,
							float depthTemporalAlpha);

		crossplatform::Effect *GetEffect() const { return effect; }
		crossplatform::ConstantBuffer<MixedResolutionConstants> &GetConstantBuffer() { return mixedResolutionConstants; }

		// Lower bound in metres of the threshold distance; hosts set it directly.
		float minimumThresholdDistance = 0.1f;

	private:
		void SetFaceViewRegions(const crossplatform::ViewStruct &view, const crossplatform::ViewStruct *alternateEyeView, TwoResFramebuffer *fb,
								bool twoEyes, bool cubemap);
		// Sets the ranges of every face and returns the dispatch over their
		// update ranges, an invocation for each blockEdge by blockEdge texels.
		// lastUpdate: each face's update range before this one, which the
		// last downscale marked updated whole.
		FaceDispatch SetRanges(TwoResFramebuffer *fb, int blockEdge, int4 (&lastUpdate)[6]);
		void EnsureTextures(crossplatform::DeviceContext &deviceContext, TwoResFramebuffer *fb, bool useDepth);

		crossplatform::RenderPlatform *renderPlatform = nullptr;
		crossplatform::Effect *effect = nullptr;
		crossplatform::EffectTechnique *minmaxTechnique = nullptr;
		crossplatform::EffectTechnique *stochasticTechnique = nullptr;
		crossplatform::EffectTechnique *stochasticMsaaTechnique = nullptr;
		crossplatform::EffectTechnique *stochasticTwoEyesTechnique = nullptr;
		crossplatform::EffectTechnique *stochasticTwoEyesMsaaTechnique = nullptr;
		crossplatform::ConstantBuffer<MixedResolutionConstants> mixedResolutionConstants;
		crossplatform::ShaderResource sourceTexture1, sourceTexture2, sourceTexture3, previousCombinedTexture;
		crossplatform::ShaderResource targetTexture, targetTexture2, targetTexture3, nextUpdateTexture, updateTexture;
		crossplatform::ShaderResource sourceDepthTexture, sourceMSDepthTexture;
		bool cubeMatricesSet = false;
	};
}
