#pragma once
// An off-screen colour and depth target pair, created and sized on demand or
// borrowed from a caller. Back ends implement binding, clearing and unbinding.
#include "Base/NonCopyable.h"
#include "Platform/CrossPlatform/PixelFormat.h"
#include "Platform/CrossPlatform/RenderTargetStack.h"
#include "Platform/CrossPlatform/Values/ShaderValueTypes.h"
#include "Platform/CrossPlatform/TargetsAndViewport.h"

#include <string>

namespace vanto::crossplatform
{
	class RenderPlatform;
	class Texture;
	struct DeviceContext;

	class BaseFramebuffer : public base::NonCopyable
	{
	public:
		explicit BaseFramebuffer(const char *name = nullptr);

		virtual ~BaseFramebuffer();
		virtual bool RestoreDeviceObjects(RenderPlatform *renderPlatform);
		// Deletes the textures this framebuffer owns; external ones are only forgotten.
		virtual void InvalidateDeviceObjects();
		virtual bool IsValid() const;
		virtual void SetExternalTextures(Texture *colour, Texture *depth);
		virtual bool CreateBuffers();
		// Viewport given as fractions of the framebuffer's size.
		virtual void ActivateViewport(DeviceContext &deviceContext, float viewportX, float viewportY, float viewportW, float viewportH) = 0;
		virtual void Activate(DeviceContext &deviceContext) = 0;
		virtual void ActivateColour(DeviceContext &deviceContext, const float viewportXYWH[4]) = 0;
		virtual void ActivateDirect(DeviceContext &deviceContext) = 0;
		virtual bool IsDepthActive() const { return depthActive; }
		virtual bool IsColourActive() const { return colourActive; }
		virtual void Deactivate(DeviceContext &deviceContext) = 0;
		virtual void DeactivateDepth(DeviceContext &deviceContext) { (void)deviceContext; }
		virtual void SetFormat(PixelFormat format);
		virtual void SetDepthFormat(PixelFormat format);
		virtual void SetGenerateMips(bool generate) { generateMips = generate; }
		virtual void Clear(DeviceContext &deviceContext, float r, float g, float b, float a, float depth, int mask = 0) = 0;
		virtual void ClearColour(DeviceContext &deviceContext, float r, float g, float b, float a) = 0;
		virtual void SetWidthAndHeight(int w, int h, int m);
		virtual void SetAsCubemap(int faceSize, int numMips = 1, PixelFormat format = PixelFormat(1));
		virtual void SetCubeFace(int face);
		virtual void SetTargetFlags(bool colour, bool depth) { (void)colour; (void)depth; }
		virtual void SetAntialiasing(int numSamples) = 0;

		void SetName(const char *n) { name = n ? n : ""; }
		Texture *GetTexture() const { return colourTexture; }
		Texture *GetDepthTexture() const { return depthTexture; }
		int GetWidth() const { return width; }
		int GetHeight() const { return height; }

		static RenderTargetStack &GetFrameBufferStack();
		static TargetsAndViewport &GetDefaultRenderTargets();
		// Fills the default targets from the host's views, viewport and (optionally) textures.
		static void setDefaultRenderTargets(void *colourTarget, void *depthTarget, int left, int top, int right, int bottom,
											Texture **textures = nullptr, int numTextures = 0, Texture *depthTexture = nullptr);
		// The top of the stack, or the default targets when it is empty.
		static TargetsAndViewport &GetCurrentTargets();
		// The format of the current first colour target, UNKNOWN when none is known.
		static PixelFormat GetCurrentTargetFormat();
		// Deletes the colour and depth textures this framebuffer made (not external ones).
		void ReleaseOwnedTextures();
		// What CreateBuffers has to do: nothing without a size or a platform
		// (it fails), nothing while either texture is valid (it succeeds), or
		// make the textures, whose stale device objects are dropped here.
		enum class BufferWork
		{
			Unsized,
			Ready,
			Make
		};
		BufferWork PrepareBuffers();
		// Stores the size and mip count; true when any of them changed.
		bool StoreSize(int w, int h, int m);

		int width = 0;
		int height = 0;
		int mips = 0; // mip count of a cubemap colour texture
		int numAntialiasingSamples = 1;
		bool depthActive = false;
		bool colourActive = false;
		RenderPlatform *renderPlatform = nullptr;
		vec4 clearColour = {0.0f, 0.0f, 0.0f, 1.0f};
		float clearDepth = 0.0f;
		int clearStencil = 0;
		TargetsAndViewport targetsAndViewport;
		Texture *colourTexture = nullptr;
		Texture *depthTexture = nullptr;
		bool generateMips = false;
		bool isCubemap = false;
		int currentFace = -1;
		PixelFormat colourFormat = PixelFormat(1);
		PixelFormat depthFormat = PixelFormat(0);
		bool externalColour = false;
		bool externalDepth = false;
		std::string name;
	};
}
