/*
 * Compiles a DXBC blob to SPIR-V with vkd3d-shader, then has SPIRV-Tools validate and disassemble
 * the words. Both libraries' messages gather in one string. A failed compile returns early with
 * compiled and valid still false, while a module the validator refuses is disassembled all the
 * same.
 */
#include "Vkd3dCheck.h"

#include <spirv-tools/libspirv.hpp>
#include <vkd3d_shader.h>

#include <vector>

namespace vanto::dxbc::test
{
	Vkd3dResult CompileWithVkd3d(const Bytes &blob)
	{
		Vkd3dResult result;
		vkd3d_shader_compile_info info = {};
		info.type = VKD3D_SHADER_STRUCTURE_TYPE_COMPILE_INFO;
		info.source.code = blob.data();
		info.source.size = blob.size();
		info.source_type = VKD3D_SHADER_SOURCE_DXBC_TPF;
		info.target_type = VKD3D_SHADER_TARGET_SPIRV_BINARY;
		info.log_level = VKD3D_SHADER_LOG_WARNING;
		vkd3d_shader_code spirv = {};
		char *messages = nullptr;
		int rc = vkd3d_shader_compile(&info, &spirv, &messages);
		// Taken before the return code is looked at, since a successful compile can leave warnings
		// too.
		if (messages)
		{
			result.messages = messages;
			vkd3d_shader_free_messages(messages);
		}
		if (rc < 0)
		{
			result.messages += "vkd3d-shader failed with " + std::to_string(rc);
			return result;
		}
		result.compiled = true;
		// The size is in bytes, so 20 bytes make 5 words; the copy outlives the free below.
		std::vector<uint32_t> words(spirv.size / 4);
		std::copy_n(static_cast<const uint8_t *>(spirv.code), words.size() * 4, reinterpret_cast<uint8_t *>(words.data()));
		vkd3d_shader_free_shader_code(&spirv);
		spvtools::SpirvTools tools(SPV_ENV_VULKAN_1_0);
		tools.SetMessageConsumer([&](spv_message_level_t, const char *, const spv_position_t &, const char *m) {
			result.messages += std::string(m) + "\n";
		});
		result.valid = tools.Validate(words);
		tools.Disassemble(words, &result.disassembly);
		return result;
	}
}
