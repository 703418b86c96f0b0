#pragma once
// Per-view state of the renderer's HDR image: the view's size, an HDR
// framebuffer, the texture that receives the resolved image when the
// framebuffer is multisampled, and the frame in which the view was last used.
#include "Base/NonCopyable.h"

#include <cstdint>

namespace vanto::crossplatform
{
	class BaseFramebuffer;
	class RenderPlatform;
	class Texture;

	class MixedResolutionView : public base::NonCopyable
	{
	public:
		~MixedResolutionView();

		// Recreates the framebuffer and the resolved texture; with a null
		// platform they stay absent.
		void RestoreDeviceObjects(RenderPlatform *renderPlatform);
		void InvalidateDeviceObjects();

		int GetScreenWidth() const { return screenWidth; }
		int GetScreenHeight() const { return screenHeight; }
		void SetResolution(int width, int height);
		// The framebuffer's textures come from outside: it gets no device objects or formats here.
		void SetUseExternalFramebuffer(bool external);
		bool GetUseExternalFramebuffer() const { return useExternalFramebuffer; }
		// The framebuffer's colour texture, or the resolved one when it is multisampled.
		Texture *GetResolvedHDRBuffer();
		BaseFramebuffer *GetFramebuffer() { return hdrFramebuffer; }
		Texture *GetResolvedTexture() { return resolvedTexture; }

		int viewType = 0; // set and read by the renderer
		// The frame in which the renderer last used the view; -1 before the first.
		int64_t lastUsedFrame = -1;

	private:
		void DeleteObjects();

		BaseFramebuffer *hdrFramebuffer = nullptr;
		Texture *resolvedTexture = nullptr;
		RenderPlatform *renderPlatform = nullptr;
		int screenWidth = 0;
		int screenHeight = 0;
		bool useExternalFramebuffer = false;
	};
}
