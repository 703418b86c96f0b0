#pragma once
// The cross-platform texture: sizes, format and flags that every back end
// shares, and the operations each back end implements for its API.
#include "Base/NonCopyable.h"
#include "Platform/CrossPlatform/Forward.h"
#include "Platform/CrossPlatform/PixelFormat.h"
#include "Platform/CrossPlatform/Values/ShaderValueTypes.h"
#include "Platform/CrossPlatform/TargetsAndViewport.h"

#include <string>
#include <vector>

namespace vanto::crossplatform
{
	class Texture : public base::NonCopyable
	{
	public:
		explicit Texture(const char *name = nullptr);

		virtual ~Texture();
		virtual void SetName(const char *n);
		virtual void SetImageLayout(int layout) { (void)layout; }
		virtual void RestoreImageLayout(DeviceContext &deviceContext) { (void)deviceContext; }
		virtual bool LoadFromFile(RenderPlatform *renderPlatform, const char *filename) = 0;
		virtual bool LoadTextureArray(RenderPlatform *renderPlatform, const std::vector<std::string> &filenames) = 0;
		virtual bool IsValid() const = 0;
		virtual void InvalidateDeviceObjects() = 0;
		// Native API objects; null unless the back end owns one of that kind.
		virtual void *AsD3D11Texture() { return nullptr; }
		virtual void *AsD3D11Resource() { return nullptr; }
		virtual void *AsD3D12Resource() { return nullptr; }
		virtual void *AsD3D11ShaderResourceView(int type = 0, int index = -1, int mip = -1) { (void)type; (void)index; (void)mip; return nullptr; }
		virtual void *AsD3D12ShaderResourceView(int type = 0, int index = -1, int mip = -1) { (void)type; (void)index; (void)mip; return nullptr; }
		virtual void *AsD3D11UnorderedAccessView(int index = -1, int mip = -1) { (void)index; (void)mip; return nullptr; }
		virtual void *AsD3D12UnorderedAccessView(int index = -1, int mip = -1) { (void)index; (void)mip; return nullptr; }
		virtual void *AsD3D11DepthStencilView() { return nullptr; }
		virtual void *AsD3D12DepthStencilView() { return nullptr; }
		virtual void *AsD3D11RenderTargetView(int index = -1, int mip = -1) { (void)index; (void)mip; return nullptr; }
		virtual void *AsD3D12RenderTargetView(int index = -1, int mip = -1) { (void)index; (void)mip; return nullptr; }
		virtual bool HasRenderTargets() const { return false; }
		virtual bool IsComputable() const = 0;
		virtual void *AsVulkanImageView(int type = 0, int index = -1, int mip = -1) { (void)type; (void)index; (void)mip; return nullptr; }
		// Wraps a host texture without owning it: one layer, one mip, dimension 2.
		virtual void InitFromExternalTexture2D(RenderPlatform *renderPlatform, void *texture, void *view, bool makeRenderTarget = false,
											   int width = 0, int length = 0, PixelFormat format = {}, bool cubemap = false) = 0;
		virtual void InitFromExternalTexture3D(RenderPlatform *r, void *texture, void *view, bool makeUnorderedAccess = false)
		{
			(void)r; (void)texture; (void)view; (void)makeUnorderedAccess;
		}
		// The ensure operations (re)create the texture when it does not exist or
		// no longer matches, and return true exactly when they made a new image.
		// The clear values are those the API may use to clear a target fast.
		virtual bool ensureTexture2DSizeAndFormat(RenderPlatform *renderPlatform, int width, int length, PixelFormat format,
												  bool computable = false, bool renderTarget = false, bool depthStencil = false,
												  int numSamples = 1, int aaQuality = 0, bool wrap = false,
												  vec4 clearColour = {0.5f, 0.5f, 0.2f, 1.0f}, float clearDepth = 1.0f, unsigned clearStencil = 0) = 0;
		virtual bool ensureTextureArraySizeAndFormat(RenderPlatform *renderPlatform, int width, int length, int layers, int mips, PixelFormat format,
													 bool computable = false, bool renderTarget = false, bool cubemap = false) = 0;
		virtual bool ensureTexture3DSizeAndFormat(RenderPlatform *renderPlatform, int width, int length, int depth, PixelFormat format,
												  bool computable = false, int mips = 1, bool renderTargets = false) = 0;
		virtual void GenerateMips(DeviceContext &deviceContext) = 0;
		virtual void setTexels(DeviceContext &deviceContext, const void *src, int firstTexel, int texelCount) = 0;
		virtual void activateRenderTarget(DeviceContext &deviceContext, int arrayIndex = -1, int mip = 0);
		virtual void deactivateRenderTarget(DeviceContext &deviceContext);
		virtual int GetLength() const { return length; }
		virtual int GetWidth() const { return width; }
		virtual int GetDepth() const { return depth; }
		virtual int GetDimension() const { return dim; }
		virtual void FinishLoading(DeviceContext &deviceContext) { (void)deviceContext; }
		// 0 when the texture is not multisampled.
		virtual int GetSampleCount() const = 0;
		virtual bool IsCubemap() const { return cubemap; }
		virtual void copyToMemory(DeviceContext &deviceContext, void *target, int firstTexel, int texelCount) = 0;
		// Whether copyToMemory in this frame gives texels read back from the
		// device; back ends that read back at once always do.
		virtual bool HasReadBackData(DeviceContext &deviceContext) const
		{
			(void)deviceContext;
			return true;
		}

		int GetMipCount() const { return mips; }
		PixelFormat GetFormat() const { return pixelFormat; }
		int NumFaces() const { return cubemap ? arraySize * 6 : arraySize; }
		const std::string &GetName() const { return name; }
		int GetArraySize() const { return arraySize; }

		bool cubemap = false;
		bool computable = false;
		bool renderTarget = false;
		bool external_texture = false;
		bool depthStencil = false;
		std::string name;
		TargetsAndViewport targetsAndViewport;
		// The size fields together, as a texture's set-up gives them.
		void SetShape(int w, int l, int d, int layers, int mipCount, int dimensions, PixelFormat format)
		{
			width = w;
			length = l;
			depth = d;
			arraySize = layers;
			mips = mipCount;
			dim = dimensions;
			pixelFormat = format;
		}
		// What every back end's InitFromExternalTexture2D records of a wrapped host
		// texture: one layer, one mip, dimension 2; a host cubemap is one cube.
		void SetExternal2DShape(RenderPlatform *platform, int w, int l, PixelFormat format, bool isCubemap)
		{
			renderPlatform = platform;
			external_texture = true;
			SetShape(w, l, 1, 1, 1, 2, format);
			cubemap = isCubemap;
		}
		int width = 0;
		int length = 0;
		int depth = 0;
		int arraySize = 0;
		int dim = 0;
		int mips = 1;
		PixelFormat pixelFormat = {};
		RenderPlatform *renderPlatform = nullptr;
		bool textureLoadComplete = true;
	};
}

// The sizing overrides every back end's texture declares, kept as one list
// (with the interface's default arguments).
#define VANTO_TEXTURE_ENSURE_OVERRIDES \
	bool ensureTexture2DSizeAndFormat(crossplatform::RenderPlatform *renderPlatform, int width, int length, crossplatform::PixelFormat format, \
									  bool computable = false, bool renderTarget = false, bool depthStencil = false, int numSamples = 1, \
									  int aaQuality = 0, bool wrap = false, crossplatform::vec4 clearColour = {0.5f, 0.5f, 0.2f, 1.0f}, \
									  float clearDepth = 1.0f, unsigned clearStencil = 0) override; \
	bool ensureTextureArraySizeAndFormat(crossplatform::RenderPlatform *renderPlatform, int width, int length, int layers, int mips, \
										 crossplatform::PixelFormat format, bool computable = false, bool renderTarget = false, \
										 bool cubemap = false) override; \
	bool ensureTexture3DSizeAndFormat(crossplatform::RenderPlatform *renderPlatform, int width, int length, int depth, \
									  crossplatform::PixelFormat format, bool computable = false, int mips = 1, bool renderTargets = false) override;
