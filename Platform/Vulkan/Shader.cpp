#include "Platform/Vulkan/Shader.h"
#include "Platform/Vulkan/RenderPlatform.h"

#include "Base/FileLoader.h"
#include "Base/Reports.h"

#include <cstdint>
#include <cstring>

namespace vanto::vulkan
{
	Shader::~Shader()
	{
		Release();
	}

	void Shader::Release()
	{
		if (device && mShaderModule)
			vkDestroyShaderModule(device, mShaderModule, nullptr);
		mShaderModule = VK_NULL_HANDLE;
		device = VK_NULL_HANDLE;
		renderPlatform = nullptr;
	}

	void Shader::load(crossplatform::RenderPlatform *r, const char *file, crossplatform::ShaderType t)
	{
		Release();
		renderPlatform = r;
		type = t;
		auto *platform = static_cast<RenderPlatform *>(r);
		std::string path = std::string(r ? r->GetShaderBinaryPath() : "") + "/" + (file ? file : "");
		base::FileLoader *loader = base::GetFileLoader();
		void *data = nullptr;
		unsigned int size = 0;
		if (loader)
			loader->ReadFileContents(&data, &size, path.c_str(), false);
		if (!data)
		{
			VANTO_WARN << "Failed to load the shader:" << (file ? file : "") << std::endl;
			return;
		}
		// A module needs whole 32-bit words starting with the SPIR-V magic number.
		uint32_t magic = 0;
		if (size >= 4)
			std::memcpy(&magic, data, 4);
		if (size < 20 || size % 4 != 0 || magic != 0x07230203)
			VANTO_WARN << "Not a SPIR-V file: " << (file ? file : "") << std::endl;
		else if (platform && platform->GetDevice())
		{
			VkShaderModuleCreateInfo info{};
			info.sType = VK_STRUCTURE_TYPE_SHADER_MODULE_CREATE_INFO;
			info.codeSize = size;
			info.pCode = static_cast<const uint32_t *>(data);
			device = platform->GetDevice();
			if (vkCreateShaderModule(device, &info, nullptr, &mShaderModule) != VK_SUCCESS)
			{
				mShaderModule = VK_NULL_HANDLE;
				VANTO_BREAK_ONCE("failed to create shader module!");
			}
		}
		filename = file ? file : "";
		loader->FreeFileContents(data);
	}
}
