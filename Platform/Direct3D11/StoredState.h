#pragma once
// The host's pipeline state on its immediate context, kept while the system
// draws a view there: Store reads every slot of every stage into the next
// record, Restore writes the latest record back and drops its references.
// Render targets, viewports, scissor rectangles, stream-output targets, the
// hull and domain samplers and the output merger's unordered-access views
// are not kept.
#include "Platform/Direct3D11/D3D11Api.h"

#include <vector>

namespace vanto::dx11
{
	struct StoredState
	{
		static constexpr int kSamplers = D3D11_COMMONSHADER_SAMPLER_SLOT_COUNT;                    // 16
		static constexpr int kViews = D3D11_COMMONSHADER_INPUT_RESOURCE_SLOT_COUNT;                // 128
		static constexpr int kComputeUavs = D3D11_PS_CS_UAV_REGISTER_COUNT;                        // 8
		static constexpr int kVertexBuffers = D3D11_IA_VERTEX_INPUT_RESOURCE_SLOT_COUNT;           // 32
		static constexpr int kConstantBuffers = D3D11_COMMONSHADER_CONSTANT_BUFFER_API_SLOT_COUNT; // 14
		static constexpr int kClassInstances = 32;
		// Stages in the order of the arrays below.
		enum Stage
		{
			VS,
			PS,
			HS,
			DS,
			GS,
			CS,
			kStages
		};

		UINT stencilRef = 0;
		UINT sampleMask = 0;
		UINT indexOffset = 0;
		DXGI_FORMAT indexFormat = DXGI_FORMAT_UNKNOWN;
		D3D11_PRIMITIVE_TOPOLOGY topology = D3D11_PRIMITIVE_TOPOLOGY_UNDEFINED;
		ID3D11DepthStencilState *depthStencilState = nullptr;
		ID3D11RasterizerState *rasterizerState = nullptr;
		ID3D11BlendState *blendState = nullptr;
		ID3D11Buffer *indexBuffer = nullptr;
		ID3D11InputLayout *inputLayout = nullptr;
		FLOAT blendFactor[4] = {};
		// Pixel, vertex, compute and geometry samplers.
		ID3D11SamplerState *samplers[4][kSamplers] = {};
		ID3D11ShaderResourceView *views[kStages][kViews] = {};
		ID3D11UnorderedAccessView *computeUavs[kComputeUavs] = {};
		ID3D11Buffer *vertexBuffers[kVertexBuffers] = {};
		UINT strides[kVertexBuffers] = {};
		UINT offsets[kVertexBuffers] = {};
		ID3D11Buffer *constantBuffers[kStages][kConstantBuffers] = {};
		ID3D11DeviceChild *shaders[kStages] = {};
		ID3D11ClassInstance *classInstances[kStages][kClassInstances] = {};
		UINT classInstanceCounts[kStages] = {};

		// Whether every reference of the record has been given back.
		bool IsEmpty() const;
	};

	class StoredStateStack
	{
	public:
		static constexpr int kInitialRecords = 4;
		StoredStateStack() : records(kInitialRecords) {}

		void Store(ID3D11DeviceContext *context);
		// Puts the latest stored state back; a restore with nothing stored is
		// reported and changes nothing.
		void Restore(ID3D11DeviceContext *context);

		int GetDepth() const { return depth; }
		size_t GetCapacity() const { return records.size(); }
		const StoredState &GetRecord(int i) const { return records[size_t(i)]; }

	private:
		std::vector<StoredState> records;
		int depth = 0;
	};
}
