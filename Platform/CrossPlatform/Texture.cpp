#include "Platform/CrossPlatform/Texture.h"

#include "Platform/CrossPlatform/DeviceContext.h"
#include "Platform/CrossPlatform/RenderPlatform.h"

#include <algorithm>

namespace vanto::crossplatform
{
	Texture::Texture(const char *n)
	{
		if (n)
			name = n;
	}

	Texture::~Texture() = default;

	void Texture::SetName(const char *n)
	{
		name = n ? n : "";
	}

	void Texture::activateRenderTarget(DeviceContext &deviceContext, int arrayIndex, int mip)
	{
		if (arrayIndex < 0)
			arrayIndex = 0;
		if (mip < 0)
			mip = 0;
		targetsAndViewport = TargetsAndViewport();
		targetsAndViewport.num = 1;
		targetsAndViewport.textureTargets[0] = {this, mip, arrayIndex};
		// Shifting by 31 or more is undefined; such a mip is one texel wide anyway.
		int shift = std::min(mip, 30);
		targetsAndViewport.viewport = {0, 0, std::max(1, width >> shift), std::max(1, length >> shift)};
		RenderPlatform *platform = deviceContext.renderPlatform;
		if (!platform)
		{
			VANTO_WARN << "activateRenderTarget: the device context has no render platform." << std::endl;
			return;
		}
		// Push first: setting the viewport writes into the top of the stack,
		// which must be this record, not the targets it covers.
		platform->PushRenderTargets(deviceContext, &targetsAndViewport);
		platform->SetViewports(deviceContext, 1, &targetsAndViewport.viewport);
	}

	void Texture::deactivateRenderTarget(DeviceContext &deviceContext)
	{
		if (deviceContext.renderPlatform)
			deviceContext.renderPlatform->DeactivateRenderTargets(deviceContext);
	}
}
