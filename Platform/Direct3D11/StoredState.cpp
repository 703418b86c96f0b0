#include "Platform/Direct3D11/StoredState.h"

#include "Base/Reports.h"

#include <algorithm>

namespace vanto::dx11
{
	namespace
	{
		template <typename T, size_t N>
		void ReleaseAll(T *(&objects)[N])
		{
			for (T *&object : objects)
				SafeRelease(object);
		}

		template <typename T>
		bool AllNull(const T *objects, size_t n)
		{
			return std::all_of(objects, objects + n, [](const T object) { return object == nullptr; });
		}

		// The calls that read and write one stage's constant buffers and
		// shader resources, in the order of the record's stages.
		using Context = ID3D11DeviceContext;
		struct StageSlotCalls
		{
			decltype(&Context::VSGetConstantBuffers) getConstantBuffers;
			decltype(&Context::VSSetConstantBuffers) setConstantBuffers;
			decltype(&Context::VSGetShaderResources) getViews;
			decltype(&Context::VSSetShaderResources) setViews;
		};

		const StageSlotCalls kStageSlotCalls[StoredState::kStages] = {
			{&Context::VSGetConstantBuffers, &Context::VSSetConstantBuffers, &Context::VSGetShaderResources, &Context::VSSetShaderResources},
			{&Context::PSGetConstantBuffers, &Context::PSSetConstantBuffers, &Context::PSGetShaderResources, &Context::PSSetShaderResources},
			{&Context::HSGetConstantBuffers, &Context::HSSetConstantBuffers, &Context::HSGetShaderResources, &Context::HSSetShaderResources},
			{&Context::DSGetConstantBuffers, &Context::DSSetConstantBuffers, &Context::DSGetShaderResources, &Context::DSSetShaderResources},
			{&Context::GSGetConstantBuffers, &Context::GSSetConstantBuffers, &Context::GSGetShaderResources, &Context::GSSetShaderResources},
			{&Context::CSGetConstantBuffers, &Context::CSSetConstantBuffers, &Context::CSGetShaderResources, &Context::CSSetShaderResources},
		};
	}

	bool StoredState::IsEmpty() const
	{
		return !depthStencilState && !rasterizerState && !blendState && !indexBuffer && !inputLayout &&
			   AllNull(&samplers[0][0], sizeof(samplers) / sizeof(samplers[0][0])) && AllNull(&views[0][0], sizeof(views) / sizeof(views[0][0])) &&
			   AllNull(computeUavs, kComputeUavs) && AllNull(vertexBuffers, kVertexBuffers) &&
			   AllNull(&constantBuffers[0][0], sizeof(constantBuffers) / sizeof(constantBuffers[0][0])) && AllNull(shaders, kStages) &&
			   AllNull(&classInstances[0][0], sizeof(classInstances) / sizeof(classInstances[0][0]));
	}

	void StoredStateStack::Store(ID3D11DeviceContext *c)
	{
		if (!c)
			return;
		if (size_t(depth) >= records.size())
			records.resize(std::max<size_t>(1, size_t(depth) * 2));
		StoredState &s = records[size_t(depth++)];

		c->OMGetDepthStencilState(&s.depthStencilState, &s.stencilRef);
		c->RSGetState(&s.rasterizerState);
		c->OMGetBlendState(&s.blendState, s.blendFactor, &s.sampleMask);
		c->PSGetSamplers(0, s.kSamplers, s.samplers[0]);
		c->VSGetSamplers(0, s.kSamplers, s.samplers[1]);
		c->GSGetSamplers(0, s.kSamplers, s.samplers[3]);
		c->CSGetSamplers(0, s.kSamplers, s.samplers[2]);

		for (UINT &count : s.classInstanceCounts)
			count = StoredState::kClassInstances;
		using S = StoredState;
		c->VSGetShader(reinterpret_cast<ID3D11VertexShader **>(&s.shaders[S::VS]), s.classInstances[S::VS], &s.classInstanceCounts[S::VS]);
		c->PSGetShader(reinterpret_cast<ID3D11PixelShader **>(&s.shaders[S::PS]), s.classInstances[S::PS], &s.classInstanceCounts[S::PS]);
		c->HSGetShader(reinterpret_cast<ID3D11HullShader **>(&s.shaders[S::HS]), s.classInstances[S::HS], &s.classInstanceCounts[S::HS]);
		c->DSGetShader(reinterpret_cast<ID3D11DomainShader **>(&s.shaders[S::DS]), s.classInstances[S::DS], &s.classInstanceCounts[S::DS]);
		c->GSGetShader(reinterpret_cast<ID3D11GeometryShader **>(&s.shaders[S::GS]), s.classInstances[S::GS], &s.classInstanceCounts[S::GS]);
		c->CSGetShader(reinterpret_cast<ID3D11ComputeShader **>(&s.shaders[S::CS]), s.classInstances[S::CS], &s.classInstanceCounts[S::CS]);

		for (int stage = 0; stage < S::kStages; ++stage)
		{
			const StageSlotCalls &calls = kStageSlotCalls[stage];
			(c->*calls.getConstantBuffers)(0, S::kConstantBuffers, s.constantBuffers[stage]);
			(c->*calls.getViews)(0, S::kViews, s.views[stage]);
		}

		c->CSGetUnorderedAccessViews(0, S::kComputeUavs, s.computeUavs);
		c->IAGetInputLayout(&s.inputLayout);
		c->IAGetPrimitiveTopology(&s.topology);
		c->IAGetVertexBuffers(0, S::kVertexBuffers, s.vertexBuffers, s.strides, s.offsets);
		c->IAGetIndexBuffer(&s.indexBuffer, &s.indexFormat, &s.indexOffset);
	}

	void StoredStateStack::Restore(ID3D11DeviceContext *c)
	{
		if (!c)
			return;
		if (depth <= 0)
		{
			VANTO_WARN << "RestoreRenderState without a stored state: nothing restored." << std::endl;
			return;
		}
		StoredState &s = records[size_t(--depth)];
		using S = StoredState;

		c->OMSetDepthStencilState(s.depthStencilState, s.stencilRef);
		SafeRelease(s.depthStencilState);
		c->RSSetState(s.rasterizerState);
		SafeRelease(s.rasterizerState);
		c->OMSetBlendState(s.blendState, s.blendFactor, s.sampleMask);
		SafeRelease(s.blendState);

		c->PSSetSamplers(0, S::kSamplers, s.samplers[0]);
		c->VSSetSamplers(0, S::kSamplers, s.samplers[1]);
		c->GSSetSamplers(0, S::kSamplers, s.samplers[3]);
		c->CSSetSamplers(0, S::kSamplers, s.samplers[2]);
		for (auto &stage : s.samplers)
			ReleaseAll(stage);

		c->VSSetShader(reinterpret_cast<ID3D11VertexShader *>(s.shaders[S::VS]), s.classInstances[S::VS], s.classInstanceCounts[S::VS]);
		SafeRelease(s.shaders[S::VS]);
		c->PSSetShader(reinterpret_cast<ID3D11PixelShader *>(s.shaders[S::PS]), s.classInstances[S::PS], s.classInstanceCounts[S::PS]);
		SafeRelease(s.shaders[S::PS]);
		c->HSSetShader(reinterpret_cast<ID3D11HullShader *>(s.shaders[S::HS]), s.classInstances[S::HS], s.classInstanceCounts[S::HS]);
		SafeRelease(s.shaders[S::HS]);
		c->DSSetShader(reinterpret_cast<ID3D11DomainShader *>(s.shaders[S::DS]), s.classInstances[S::DS], s.classInstanceCounts[S::DS]);
		SafeRelease(s.shaders[S::DS]);
		c->GSSetShader(reinterpret_cast<ID3D11GeometryShader *>(s.shaders[S::GS]), s.classInstances[S::GS], s.classInstanceCounts[S::GS]);
		SafeRelease(s.shaders[S::GS]);
		c->CSSetShader(reinterpret_cast<ID3D11ComputeShader *>(s.shaders[S::CS]), s.classInstances[S::CS], s.classInstanceCounts[S::CS]);
		SafeRelease(s.shaders[S::CS]);
		for (int stage = 0; stage < S::kStages; ++stage)
		{
			ReleaseAll(s.classInstances[stage]);
			s.classInstanceCounts[stage] = 0;
		}

		for (int stage = 0; stage < S::kStages; ++stage)
		{
			const StageSlotCalls &calls = kStageSlotCalls[stage];
			(c->*calls.setConstantBuffers)(0, S::kConstantBuffers, s.constantBuffers[stage]);
			ReleaseAll(s.constantBuffers[stage]);
			(c->*calls.setViews)(0, S::kViews, s.views[stage]);
			ReleaseAll(s.views[stage]);
		}

		c->CSSetUnorderedAccessViews(0, S::kComputeUavs, s.computeUavs, nullptr);
		ReleaseAll(s.computeUavs);

		c->IASetPrimitiveTopology(s.topology);
		c->IASetInputLayout(s.inputLayout);
		SafeRelease(s.inputLayout);
		c->IASetVertexBuffers(0, S::kVertexBuffers, s.vertexBuffers, s.strides, s.offsets);
		ReleaseAll(s.vertexBuffers);
		c->IASetIndexBuffer(s.indexBuffer, s.indexFormat, s.indexOffset);
		SafeRelease(s.indexBuffer);
	}
}
