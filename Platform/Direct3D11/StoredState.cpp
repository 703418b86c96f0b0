/*
 * Copies a context's bound pipeline state into a stack of records and writes it back, last stored
 * first. Single objects and samplers are read and set by direct calls, while shaders, constant
 * buffers and resource views go through two tables indexed by stage. The Direct3D Get calls add a
 * reference to each object they return, which the record holds until Restore has bound the object
 * again. A Store without its Restore leaves those references held.
 */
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

		// Takes a flat pointer and a total count so that two-dimensional arrays can be checked in
		// one pass: the views are 6 x 128 = 768 pointers.
		template <typename T>
		bool AllNull(const T *objects, size_t n)
		{
			return std::all_of(objects, objects + n, [](const T object) { return object == nullptr; });
		}

		// The calls that read and write one stage's constant buffers and
		// shader resources, in the order of the record's stages.
		using Context = ID3D11DeviceContext;
		// The vertex stage's member types serve for the other stages too, because these four calls
		// have the same signature in each stage.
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

		// The shader type of a stage's GetShader or SetShader call.
		template <typename Call>
		struct ShaderOf;
		// Matches the Get form, which writes the count through a pointer; the Set form below takes
		// it by value. Either way the compiler deduces the shader interface, such as
		// ID3D11VertexShader for VSGetShader.
		template <typename Shader>
		struct ShaderOf<void (Context::*)(Shader **, ID3D11ClassInstance **, UINT *)>
		{
			using Type = Shader;
		};
		template <typename Shader>
		struct ShaderOf<void (Context::*)(Shader *, ID3D11ClassInstance *const *, UINT)>
		{
			using Type = Shader;
		};

		// A stage's shader and its class instances, read into the record's
		// slot of the stage and written back from it, as the stage's own type.
		template <auto get>
		void GetShader(Context *c, StoredState &s, int stage)
		{
			using Shader = typename ShaderOf<decltype(get)>::Type;
			(c->*get)(reinterpret_cast<Shader **>(&s.shaders[stage]), s.classInstances[stage], &s.classInstanceCounts[stage]);
		}

		template <auto set>
		void SetShader(Context *c, StoredState &s, int stage)
		{
			using Shader = typename ShaderOf<decltype(set)>::Type;
			(c->*set)(reinterpret_cast<Shader *>(s.shaders[stage]), s.classInstances[stage], s.classInstanceCounts[stage]);
			// The context took its own reference when the shader was set, so the record can drop
			// its one.
			SafeRelease(s.shaders[stage]);
		}

		// Shader calls differ in their interface type from stage to stage, so the templates above
		// wrap them in functions of one common signature.
		struct StageShaderCalls
		{
			void (*get)(Context *, StoredState &, int);
			void (*set)(Context *, StoredState &, int);
		};

		// Rows must follow the Stage enum, since the row number is also the index into the
		// record's arrays.
		const StageShaderCalls kStageShaderCalls[StoredState::kStages] = {
			{&GetShader<&Context::VSGetShader>, &SetShader<&Context::VSSetShader>},
			{&GetShader<&Context::PSGetShader>, &SetShader<&Context::PSSetShader>},
			{&GetShader<&Context::HSGetShader>, &SetShader<&Context::HSSetShader>},
			{&GetShader<&Context::DSGetShader>, &SetShader<&Context::DSSetShader>},
			{&GetShader<&Context::GSGetShader>, &SetShader<&Context::GSSetShader>},
			{&GetShader<&Context::CSGetShader>, &SetShader<&Context::CSSetShader>},
		};
	}

	bool StoredState::IsEmpty() const
	{
		// Only pointers are tested. Plain values such as strides, offsets and topology stay in a
		// restored record until the next Store overwrites them.
		return !depthStencilState && !rasterizerState && !blendState && !indexBuffer && !inputLayout &&
			   AllNull(&samplers[0][0], sizeof(samplers) / sizeof(samplers[0][0])) && AllNull(&views[0][0], sizeof(views) / sizeof(views[0][0])) &&
			   AllNull(computeUavs, kComputeUavs) && AllNull(vertexBuffers, kVertexBuffers) &&
			   AllNull(&constantBuffers[0][0], sizeof(constantBuffers) / sizeof(constantBuffers[0][0])) && AllNull(shaders, kStages) &&
			   AllNull(&classInstances[0][0], sizeof(classInstances) / sizeof(classInstances[0][0]));
	}

	void StoredStateStack::Store(ID3D11DeviceContext *c)
	{
		// Restore skips a null context in the same way, so the depth is not changed by either
		// call.
		if (!c)
			return;
		// Doubles the stack when it is full: with 4 records, the fifth nested Store finds depth 4
		// and resizes to 8. StoredState has no destructor or copy logic, so its raw pointers move
		// over with their reference counts unchanged. The record's address is taken only
		// afterwards, because resizing can move the records.
		if (size_t(depth) >= records.size())
			records.resize(std::max<size_t>(1, size_t(depth) * 2));
		StoredState &s = records[size_t(depth++)];

		c->OMGetDepthStencilState(&s.depthStencilState, &s.stencilRef);
		c->RSGetState(&s.rasterizerState);
		c->OMGetBlendState(&s.blendState, s.blendFactor, &s.sampleMask);
		// The sampler rows have their own order (pixel 0, vertex 1, compute 2, geometry 3), not
		// that of the Stage enum. Restore has to use the same numbers.
		c->PSGetSamplers(0, s.kSamplers, s.samplers[0]);
		c->VSGetSamplers(0, s.kSamplers, s.samplers[1]);
		c->GSGetSamplers(0, s.kSamplers, s.samplers[3]);
		c->CSGetSamplers(0, s.kSamplers, s.samplers[2]);

		// The count is both input and output: it goes in as the room in the array, 32, and comes
		// back as the number of instances read. Restore leaves it at 0, so it must be set again
		// for each Store.
		for (UINT &count : s.classInstanceCounts)
			count = StoredState::kClassInstances;
		using S = StoredState;
		for (int stage = 0; stage < S::kStages; ++stage)
		{
			kStageShaderCalls[stage].get(c, s, stage);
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
		// Keeps an unmatched Restore from taking the depth below zero and indexing outside the
		// records.
		if (depth <= 0)
		{
			VANTO_WARN << "RestoreRenderState without a stored state: nothing restored." << std::endl;
			return;
		}
		StoredState &s = records[size_t(--depth)];
		using S = StoredState;

		// Here and below, an object is bound before its reference is released. The record's
		// reference may be the last one, and releasing it first could destroy the object before
		// the context holds it.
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

		for (int stage = 0; stage < S::kStages; ++stage)
		{
			// The class instances go in together with the shader, so they can be released only
			// after this call.
			kStageShaderCalls[stage].set(c, s, stage);
			ReleaseAll(s.classInstances[stage]);
			s.classInstanceCounts[stage] = 0;
			const StageSlotCalls &calls = kStageSlotCalls[stage];
			(c->*calls.setConstantBuffers)(0, S::kConstantBuffers, s.constantBuffers[stage]);
			// The whole slot range was written, nulls included, so slots that were empty at Store
			// are unbound again. The same holds for the views.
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
		// Clearing the pointers matters for reuse: the next Store at this depth overwrites them
		// without releasing anything.
		ReleaseAll(s.vertexBuffers);
		c->IASetIndexBuffer(s.indexBuffer, s.indexFormat, s.indexOffset);
		SafeRelease(s.indexBuffer);
	}
}
