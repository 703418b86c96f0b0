#pragma once
// Reading a texture back as the platform's users do: copyToMemory records a
// copy in one frame and gives it three frames later, once the host has run
// the list.
#include "D3D12DeviceFixture.h"

#include "Platform/Direct3D12/Texture.h"

namespace vanto::test
{
	inline std::vector<uint8_t> ReadTexels(D3D12Device &device, crossplatform::DeviceContext &context, crossplatform::Texture &texture,
										   int texels, int bytesPerTexel)
	{
		std::vector<uint8_t> out(size_t(texels) * size_t(bytesPerTexel), 0xCD);
		texture.copyToMemory(context, out.data(), 0, texels);
		EXPECT_TRUE(device.Execute());
		context.frameNumber += dx12::RenderPlatform::kFrameCount;
		EXPECT_TRUE(texture.HasReadBackData(context));
		texture.copyToMemory(context, out.data(), 0, texels);
		return out;
	}
}
