#pragma once
// The low-resolution cloud targets of one view, laid out as cube faces
// around the camera, and the bookkeeping that spreads their update over
// frames: which part of each face the view sees, the pixel ranges of the
// last three frames and the range being updated now. The depth downscale
// sizes most targets and fills them; the cloud passes draw into them.
#include "Base/NonCopyable.h"
#include "Clouds/CloudTraceChange.h"
#include "Clouds/KeptCloudTrace.h"
#include "Platform/CrossPlatform/AmortizationPattern.h"
#include "Platform/CrossPlatform/PixelFormat.h"
#include "Platform/CrossPlatform/Values/ShaderValueTypes.h"

namespace vanto::crossplatform
{
	class RenderPlatform;
	class Texture;
	struct DeviceContext;
	struct ViewStruct;
}

namespace vanto::clouds
{
	using crossplatform::int4;
	using crossplatform::mat4;
	using crossplatform::vec4;

	// The amortization record of a view: the same record as the platform layer's.
	using AmortizationStruct = crossplatform::AmortizationPattern;

	class TwoResFramebuffer : public base::NonCopyable
	{
	public:
		static constexpr int kFaces = 6;
		static constexpr int kMaxSize = 4096;
		static constexpr int kFramebuffers = 4;
		static constexpr int kNearFarTextures = 3;

		explicit TwoResFramebuffer(int frameCounter);
		virtual ~TwoResFramebuffer();

		// Makes every target again (sized ones only when the size is positive).
		virtual void RestoreDeviceObjects(crossplatform::RenderPlatform *renderPlatform);
		// Deletes every target and returns to size 0.
		virtual void InvalidateDeviceObjects();
		// Framebuffers 0, 1 and 2 as colour targets, no depth.
		virtual void Activate(crossplatform::DeviceContext &deviceContext);
		virtual void Deactivate(crossplatform::DeviceContext &deviceContext);
		// Framebuffers 0 and 1 as colour targets, no depth.
		virtual void ActivateColour(crossplatform::DeviceContext &deviceContext);
		// The volume textures are never sized, so there is nothing to activate.
		virtual void ActivateVolume(crossplatform::DeviceContext &deviceContext, int index);
		virtual void DeactivateVolume(crossplatform::DeviceContext &deviceContext);

		// Called every frame: only a changed size makes the targets again.
		void SetResolution(int newSize);
		int GetSize() const { return size; }
		void SetAmortization(int factor) { amortizationStruct.SetAmortization(factor); }
		AmortizationStruct &GetAmortizationStruct() { return amortizationStruct; }
		void CompleteFrame(int frameCounter);
		int GetLastUsedFrame() const { return lastUsedFrame; }
		// The view's place in the compositor's ring of near/far textures: the
		// ring position (0 to 2) of its last downscale, -1 before the first.
		int GetStochasticFrameCounter() const { return stochasticFrameCounter; }
		// Moves the ring on by one frame (the first downscale takes position 1);
		// the new position.
		int AdvanceStochasticFrameCounter()
		{
			stochasticFrameCounter = (stochasticFrameCounter < 0 ? 1 : stochasticFrameCounter + 1) % 3;
			return stochasticFrameCounter;
		}
		// Whether the ring of near/far textures holds footprints of the depth
		// from earlier frames: a downscale without depth leaves it unwritten.
		bool HasNearFarHistory() const { return nearFarHistory; }
		void SetNearFarHistory(bool history) { nearFarHistory = history; }
		void SetViewStruct(const crossplatform::ViewStruct &) {}

		// Index 0 to 3; anything else gives null.
		crossplatform::Texture *GetFramebuffer(int index) const;
		// Negative indices mean 0; indices past the last give the last.
		crossplatform::Texture *GetNearFarTexture(int index) const;
		crossplatform::Texture *GetCombinedDepthTexture(int index) const;
		crossplatform::Texture *GetUpdateTexture(int index) const;
		crossplatform::Texture *GetLightpassTexture() const { return lightpassTexture; }
		// Index 0 or 1; anything else gives null.
		crossplatform::Texture *GetVolumeTexture(int index) const;
		void SwapCombinedDepthTextures();
		// Swaps of the combined depth textures so far.
		int GetCombinedDepthSwaps() const { return combinedDepthSwaps; }
		void SwapUpdateTextures();
		// Per update texture (index 0 or 1) and face, a range over which the
		// texture holds (1, 0, 0, 1), a downscale's mark without depth: empty
		// where none is known. Swapped with the textures, emptied when they
		// are made again.
		int4 GetPlainMarks(int index, int face) const;
		void SetPlainMarks(int index, int face, const int4 &range);
		bool IsLightpassCleared() const { return lightpassCleared; }
		void SetLightpassCleared(bool cleared) { lightpassCleared = cleared; }

		crossplatform::PixelFormat GetDepthFormat() const { return depthFormat; }
		void SetDepthFormat(crossplatform::PixelFormat f) { depthFormat = f; }
		crossplatform::PixelFormat GetColourFormat() const { return colourFormat; }
		void SetColourFormat(crossplatform::PixelFormat f) { colourFormat = f; }
		void SetProjection(const float *m);
		const mat4 &GetProjection() const { return projection; }

		// Face index 0 to 5: others are ignored (setters) or give zeros (getters).
		void SetFaceViewRegion(int face, const vec4 &region);
		vec4 GetFaceViewRegion(int face) const;
		// The pixels of the face's view region, widened by a pixel and a half.
		int4 GetFaceTargetRange(int face) const;
		// The part of the face's texture the view's frustum reaches
		// (GetFaceSeenRegion; a line is a region, the minimum above the
		// maximum none): the whole face unless set.
		void SetFaceSeenRegion(int face, const vec4 &region);
		// Texels a frustum's region is widened by, beyond the widening of
		// the face's edges, for the composite's filter, which reads a texel
		// and a half about a pixel's direction.
		static constexpr int kSeenMarginTexels = 2;
		// The face's target range where its seen region, widened by
		// kSeenMarginTexels, reaches: what the raytrace traces.
		int4 GetFaceTraceRange(int face) const;
		// Shifts the face's three-deep history and makes the range the newest.
		void PushTargetRange(int face, const int4 &range);
		// The union of the face's ranges one and two pushes back.
		int4 GetPreviousTargetRanges(int face) const;
		void SetUpdateRange(int face, const int4 &range);
		int4 GetUpdateRange(int face) const;
		// The face's range that the view's last raytrace traced (empty before the first).
		int4 GetTracedRange(int face) const;
		void SetTracedRange(int face, const int4 &range);
		// What the view's kept cloud texels were traced for.
		CloudTraceChange &GetTraceChange() { return traceChange; }
		// Whether the view's main trace may keep its last trace's texels;
		// forgotten when the targets are made again or cleared.
		KeptCloudTrace &GetKeptTrace() { return keptTrace; }

		// Clears the framebuffer to (0, 0, 0, 1) unless it holds that already.
		void EnsureFramebufferCleared(crossplatform::DeviceContext &deviceContext, int index);
		void SetFramebufferCleared(int index, bool cleared);
		// The framebuffer holds the cleared state: nothing drawn since.
		bool IsFramebufferCleared(int index) const;

		// Captioned tiles of the depth, stochastic and update textures.
		void RenderDebug(crossplatform::DeviceContext &deviceContext, crossplatform::Texture *reference, int x, int y, int width, int height);

	private:
		void DeleteTargets();

		int size = 0;
		vec4 faceViewRegions[kFaces];
		vec4 faceSeenRegions[kFaces] = {vec4(0.0f, 0.0f, 1.0f, 1.0f), vec4(0.0f, 0.0f, 1.0f, 1.0f), vec4(0.0f, 0.0f, 1.0f, 1.0f),
										vec4(0.0f, 0.0f, 1.0f, 1.0f), vec4(0.0f, 0.0f, 1.0f, 1.0f), vec4(0.0f, 0.0f, 1.0f, 1.0f)};
		int4 targetRanges[kFaces];
		int4 previousTargetRanges[kFaces];
		int4 olderTargetRanges[kFaces];
		int4 updateRanges[kFaces];
		int4 plainMarks[2][kFaces];
		int4 tracedRanges[kFaces];
		CloudTraceChange traceChange;
		KeptCloudTrace keptTrace;
		int combinedDepthSwaps = 0;
		mat4 projection;
		AmortizationStruct amortizationStruct;
		int activeVolumeIndex = 0;
		crossplatform::PixelFormat depthFormat = crossplatform::PixelFormat::RGBA_32_FLOAT;
		crossplatform::PixelFormat colourFormat = crossplatform::PixelFormat::RGBA_16_FLOAT;
		crossplatform::RenderPlatform *renderPlatform = nullptr;
		crossplatform::Texture *nearFarTextures[kNearFarTextures] = {};
		crossplatform::Texture *combinedDepthTextures[2] = {};
		crossplatform::Texture *updateTextures[2] = {};
		crossplatform::Texture *lightpassTexture = nullptr;
		crossplatform::Texture *volumeTextures[2] = {};
		crossplatform::Texture *framebuffers[kFramebuffers] = {};
		bool framebufferCleared[kFramebuffers] = {};
		bool lightpassCleared = false;
		int lastUsedFrame = 0;
		int stochasticFrameCounter = -1;
		bool nearFarHistory = false;
	};
}
