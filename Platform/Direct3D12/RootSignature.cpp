/*
 * Describes the shared root signature and serialises it to bytes. The description points at the
 * parameters and these at the descriptor ranges, all of them local arrays that have to stay alive
 * until D3D12SerializeRootSignature returns. The result is copied out of the blob, which leaves
 * the caller nothing to release.
 */
#include "Platform/Direct3D12/RootSignature.h"

#include <iterator>

namespace vanto::dx12
{
	std::vector<uint8_t> SerializeRootSignature(std::string &error)
	{
		// Appended ranges follow one another in the table: constant buffers take descriptors 0 to
		// 13, shader resources 14 to 37 and unordered access 38 to 61, 62 in all. Reordering them
		// would shift the views.
		const D3D12_DESCRIPTOR_RANGE resources[] = {
			{D3D12_DESCRIPTOR_RANGE_TYPE_CBV, kRootConstantBuffers, 0, 0, D3D12_DESCRIPTOR_RANGE_OFFSET_APPEND},
			{D3D12_DESCRIPTOR_RANGE_TYPE_SRV, kRootShaderResources, 0, 0, D3D12_DESCRIPTOR_RANGE_OFFSET_APPEND},
			{D3D12_DESCRIPTOR_RANGE_TYPE_UAV, kRootUnorderedAccess, 0, 0, D3D12_DESCRIPTOR_RANGE_OFFSET_APPEND},
		};
		const D3D12_DESCRIPTOR_RANGE samplers[] = {
			{D3D12_DESCRIPTOR_RANGE_TYPE_SAMPLER, kRootSamplers, 0, 0, D3D12_DESCRIPTOR_RANGE_OFFSET_APPEND},
		};
		D3D12_ROOT_PARAMETER parameters[3] = {};
		parameters[0].ParameterType = D3D12_ROOT_PARAMETER_TYPE_DESCRIPTOR_TABLE;
		parameters[0].DescriptorTable.NumDescriptorRanges = UINT(std::size(resources));
		parameters[0].DescriptorTable.pDescriptorRanges = resources;
		parameters[0].ShaderVisibility = D3D12_SHADER_VISIBILITY_ALL;
		parameters[1].ParameterType = D3D12_ROOT_PARAMETER_TYPE_DESCRIPTOR_TABLE;
		parameters[1].DescriptorTable.NumDescriptorRanges = UINT(std::size(samplers));
		parameters[1].DescriptorTable.pDescriptorRanges = samplers;
		parameters[1].ShaderVisibility = D3D12_SHADER_VISIBILITY_ALL;
		parameters[kZeroRootParameter].ParameterType = D3D12_ROOT_PARAMETER_TYPE_32BIT_CONSTANTS;
		// Register 14 in space 0, one value; b0 to b13 belong to the first table.
		parameters[kZeroRootParameter].Constants = {UINT(kZeroRootConstantRegister), 0, 1};
		parameters[kZeroRootParameter].ShaderVisibility = D3D12_SHADER_VISIBILITY_ALL;

		D3D12_ROOT_SIGNATURE_DESC desc = {};
		desc.NumParameters = UINT(std::size(parameters));
		desc.pParameters = parameters;
		desc.Flags = D3D12_ROOT_SIGNATURE_FLAG_ALLOW_INPUT_ASSEMBLER_INPUT_LAYOUT;

		ID3DBlob *blob = nullptr;
		ID3DBlob *message = nullptr;
		const HRESULT res = D3D12SerializeRootSignature(&desc, D3D_ROOT_SIGNATURE_VERSION_1, &blob, &message);
		std::vector<uint8_t> bytes;
		if (SUCCEEDED(res) && blob)
		{
			const auto *data = static_cast<const uint8_t *>(blob->GetBufferPointer());
			bytes.assign(data, data + blob->GetBufferSize());
		}
		else
		{
			error = "D3D12SerializeRootSignature failed";
			if (message)
				error.append(": ").append(static_cast<const char *>(message->GetBufferPointer()), message->GetBufferSize());
		}
		// Each blob is checked on its own, whatever the result was.
		if (blob)
			blob->Release();
		if (message)
			message->Release();
		return bytes;
	}
}
