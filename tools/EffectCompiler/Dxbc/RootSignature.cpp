/*
 * Describes a fixed layout of two descriptor tables and one constant in vkd3d structures, has the
 * library serialize it and copies the result out. The structures point at each other's local
 * arrays, so all of them must live until the serialize call. The counts come from the header and
 * must match the descriptors the back end puts in its tables.
 */
#include "tools/EffectCompiler/Dxbc/RootSignature.h"

#include <vkd3d_shader.h>

namespace vanto::dxbc
{
	bool SerializeRootSignature(Bytes &out, std::string &error)
	{
		vkd3d_shader_descriptor_range views[3] = {};
		const vkd3d_shader_descriptor_type kinds[3] = {VKD3D_SHADER_DESCRIPTOR_TYPE_CBV, VKD3D_SHADER_DESCRIPTOR_TYPE_SRV,
													   VKD3D_SHADER_DESCRIPTOR_TYPE_UAV};
		const unsigned counts[3] = {kRootConstantBuffers, kRootShaderResources, kRootUnorderedAccess};
		// Running position in the shared table: constant buffers start at 0, shader resources at
		// 14, unordered access at 38, and the table ends at 62. Registers and spaces stay 0 from
		// the initializer.
		unsigned offset = 0;
		for (int i = 0; i < 3; ++i)
		{
			views[i].range_type = kinds[i];
			views[i].descriptor_count = counts[i];
			views[i].descriptor_table_offset = offset;
			offset += counts[i];
		}
		// Direct3D 12 does not let samplers share a table with the other views, hence a range and
		// table of their own.
		vkd3d_shader_descriptor_range samplers = {};
		samplers.range_type = VKD3D_SHADER_DESCRIPTOR_TYPE_SAMPLER;
		samplers.descriptor_count = kRootSamplers;

		vkd3d_shader_root_parameter parameters[3] = {};
		parameters[0].parameter_type = VKD3D_SHADER_ROOT_PARAMETER_TYPE_DESCRIPTOR_TABLE;
		parameters[0].u.descriptor_table = {3, views};
		parameters[0].shader_visibility = VKD3D_SHADER_VISIBILITY_ALL;
		parameters[1].parameter_type = VKD3D_SHADER_ROOT_PARAMETER_TYPE_DESCRIPTOR_TABLE;
		parameters[1].u.descriptor_table = {1, &samplers};
		parameters[1].shader_visibility = VKD3D_SHADER_VISIBILITY_ALL;
		parameters[kZeroRootParameter].parameter_type = VKD3D_SHADER_ROOT_PARAMETER_TYPE_32BIT_CONSTANTS;
		// Register b14, space 0, one value; it lies just past b0-b13, so it does not overlap the
		// table's range.
		parameters[kZeroRootParameter].u.constants = {kZeroRootConstantRegister, 0, 1};
		parameters[kZeroRootParameter].shader_visibility = VKD3D_SHADER_VISIBILITY_ALL;

		vkd3d_shader_versioned_root_signature_desc desc = {};
		desc.version = VKD3D_SHADER_ROOT_SIGNATURE_VERSION_1_0;
		desc.u.v_1_0.parameter_count = 3;
		desc.u.v_1_0.parameters = parameters;
		// Needed for pipelines that read vertices through an input layout.
		desc.u.v_1_0.flags = VKD3D_SHADER_ROOT_SIGNATURE_FLAG_ALLOW_INPUT_ASSEMBLER_INPUT_LAYOUT;

		vkd3d_shader_code code = {};
		char *messages = nullptr;
		int result = vkd3d_shader_serialize_root_signature(&desc, &code, &messages);
		// Messages can accompany success, so a filled error does not by itself mean failure; the
		// return value decides.
		if (messages)
		{
			error = messages;
			vkd3d_shader_free_messages(messages);
		}
		if (result < 0)
		{
			if (error.empty())
				error = "the root signature could not be serialized (" + std::to_string(result) + ")";
			return false;
		}
		// The library owns this memory, so the bytes are copied before it is freed.
		const uint8_t *bytes = static_cast<const uint8_t *>(code.code);
		out.assign(bytes, bytes + code.size);
		vkd3d_shader_free_shader_code(&code);
		return true;
	}
}
