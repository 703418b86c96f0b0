#pragma once
// One compiled SPIR-V file as a shader module.
#include "Platform/CrossPlatform/Shader.h"

#include <vulkan/vulkan.h>

namespace vanto::vulkan
{
	class Shader : public crossplatform::Shader
	{
	public:
		~Shader() override;
		void Release() override;
		void load(crossplatform::RenderPlatform *renderPlatform, const char *filename, crossplatform::ShaderType type) override;

		VkShaderModule mShaderModule = VK_NULL_HANDLE;

	private:
		// The platform's base deletes its shaders, so the device is kept here.
		VkDevice device = VK_NULL_HANDLE;
	};
}
