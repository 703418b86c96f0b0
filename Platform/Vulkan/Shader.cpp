/*
 * Reads one SPIR-V file from the platform's shader folder and makes a shader module of it. load
 * drops the previous module first, then reads the bytes, has them validated and hands them to the
 * device last. The device is remembered beside the module, so Release can destroy the module
 * without asking the platform.
 */
#include "Platform/Vulkan/Shader.h"
#include "Platform/Vulkan/DestroyAndNull.h"
#include "Platform/Vulkan/RenderPlatform.h"
#include "Platform/Vulkan/SpirvValidation.h"

#include "Base/FileLoader.h"
#include "Base/Reports.h"

#include <cstdint>
#include <string>

namespace vanto::vulkan
{
	Shader::~Shader()
	{
		Release();
	}

	void Shader::Release()
	{
		// The module is destroyed through device, so that handle is cleared afterwards.
		DestroyAndNull(device, mShaderModule, vkDestroyShaderModule);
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
		// A module needs whole 32-bit words of valid SPIR-V: drivers trust
		// what they are given.
		std::string fault = "not whole 32-bit words";
		// size counts bytes and the validator counts words: 4096 bytes are 1024 words. A size such
		// as 4098 stops at the first test, and fault keeps its initial text.
		if (size % 4 != 0 || !ValidateSpirv(static_cast<const uint32_t *>(data), size / 4, fault))
			VANTO_WARN << "Not a SPIR-V file: " << (file ? file : "") << ": " << fault << std::endl;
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
