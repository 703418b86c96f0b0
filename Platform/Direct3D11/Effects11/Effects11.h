#pragma once
// Our own small effect runtime in place of the Effects11 kit, which this
// back end's effect code calls: an effect made from a compiled ".fxo"
// (D3DX11CreateEffectFromMemory), its groups, techniques and passes, and its
// variables found by name or, for constant buffers, by register. Lookups that
// find nothing hand out a shared invalid object (IsValid false) whose setters
// do nothing, so chained calls never meet a null pointer. A pass's Apply sets
// its shaders and states and, for each register its shaders read, the
// resource, sampler, view or constant buffer its variable holds.
#include "Platform/Direct3D11/D3D11Api.h"

#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace vanto::base
{
	class MemoryInterface;
}

namespace vanto::dx11
{
	struct D3DX11_EFFECT_DESC
	{
		UINT ConstantBuffers;
		UINT GlobalVariables;
		UINT Techniques;
		UINT Groups;
	};
	struct D3DX11_GROUP_DESC
	{
		LPCSTR Name; // null for the techniques outside any group
		UINT Techniques;
	};
	struct D3DX11_TECHNIQUE_DESC
	{
		LPCSTR Name;
		UINT Passes;
	};
	struct D3DX11_PASS_DESC
	{
		LPCSTR Name;
		// The vertex shader's bytes, which input layouts are made against (null without one).
		const BYTE *pIAInputSignature;
		SIZE_T IAInputSignatureSize;
	};
	struct D3DX11_EFFECT_VARIABLE_DESC
	{
		LPCSTR Name;
		LPCSTR Semantic;
		UINT Flags;
		UINT BufferOffset;		 // bytes into the constant buffer, for constants
		UINT ExplicitBindPoint; // the register, for resources and constant buffers
	};
	struct D3DX11_EFFECT_TYPE_DESC
	{
		LPCSTR TypeName;
		D3D_SHADER_VARIABLE_CLASS Class;
		D3D_SHADER_VARIABLE_TYPE Type;
		UINT Rows;
		UINT Columns;
		UINT UnpackedSize;
	};

	class ID3DX11Effect;

	enum class EffectVariableKind
	{
		Invalid,
		ShaderResource,
		UnorderedAccessView,
		Sampler,
		Constant,
		ConstantBuffer,
		DepthStencil
	};

	class ID3DX11EffectType
	{
	public:
		HRESULT GetDesc(D3DX11_EFFECT_TYPE_DESC *desc) const;
		D3DX11_EFFECT_TYPE_DESC desc = {};
	};

	// Every kind of effect variable; the As... casts give the variable itself
	// when it is of that kind and the effect's invalid variable otherwise.
	class ID3DX11EffectVariable
	{
	public:
		ID3DX11EffectVariable() = default;
		ID3DX11EffectVariable(const ID3DX11EffectVariable &) = delete;
		ID3DX11EffectVariable &operator=(const ID3DX11EffectVariable &) = delete;
		~ID3DX11EffectVariable();

		BOOL IsValid() const { return kind != EffectVariableKind::Invalid; }
		HRESULT GetDesc(D3DX11_EFFECT_VARIABLE_DESC *desc) const;
		ID3DX11EffectType *GetType() { return &type; }
		ID3DX11EffectVariable *AsShaderResource() { return As(EffectVariableKind::ShaderResource); }
		ID3DX11EffectVariable *AsUnorderedAccessView() { return As(EffectVariableKind::UnorderedAccessView); }
		ID3DX11EffectVariable *AsSampler() { return As(EffectVariableKind::Sampler); }
		ID3DX11EffectVariable *AsConstantBuffer() { return As(EffectVariableKind::ConstantBuffer); }
		ID3DX11EffectVariable *AsScalar() { return AsConstant(D3D_SVC_SCALAR); }
		ID3DX11EffectVariable *AsVector() { return AsConstant(D3D_SVC_VECTOR); }
		ID3DX11EffectVariable *AsMatrix();
		// Each depth-stencil state the effect declares is a variable of its name;
		// passes that name it use whatever state it holds when they are applied.
		ID3DX11EffectVariable *AsDepthStencil() { return As(EffectVariableKind::DepthStencil); }

		HRESULT SetResource(ID3D11ShaderResourceView *view);
		HRESULT SetUnorderedAccessView(ID3D11UnorderedAccessView *view);
		HRESULT SetSampler(UINT index, ID3D11SamplerState *sampler);
		HRESULT SetDepthStencilState(UINT index, ID3D11DepthStencilState *state);
		// Constant buffers: the buffer bound at the register instead of the
		// effect's own one (null goes back to the effect's own).
		HRESULT SetConstantBuffer(ID3D11Buffer *buffer);
		// Constants, written into the effect's own copy of their buffer.
		HRESULT SetFloat(float value);
		HRESULT SetInt(int value);
		HRESULT SetFloatVector(const float *values);
		HRESULT SetMatrix(const float *values);
		HRESULT SetRawValue(const void *data, UINT offset, UINT byteCount);

		ID3D11ShaderResourceView *resource = nullptr;
		ID3D11UnorderedAccessView *view = nullptr;
		ID3D11SamplerState *sampler = nullptr;
		ID3D11DepthStencilState *depthState = nullptr;
		ID3D11Buffer *boundBuffer = nullptr; // for constant buffers: set by SetConstantBuffer
		ID3D11Buffer *ownBuffer = nullptr;	 // for constant buffers: made from the constants
		std::vector<uint8_t> constants;		 // for constant buffers: the constants' bytes
		bool constantsChanged = true;

		ID3DX11Effect *effect = nullptr;
		EffectVariableKind kind = EffectVariableKind::Invalid;
		std::string name;
		UINT bindPoint = 0;
		UINT offset = 0, size = 0;				  // constants: place in their buffer
		ID3DX11EffectVariable *buffer = nullptr; // constants: their constant buffer
		ID3DX11EffectType type;

	private:
		ID3DX11EffectVariable *As(EffectVariableKind k);
		ID3DX11EffectVariable *AsConstant(D3D_SHADER_VARIABLE_CLASS c);
	};
	using ID3DX11EffectShaderResourceVariable = ID3DX11EffectVariable;
	using ID3DX11EffectUnorderedAccessViewVariable = ID3DX11EffectVariable;
	using ID3DX11EffectSamplerVariable = ID3DX11EffectVariable;
	using ID3DX11EffectScalarVariable = ID3DX11EffectVariable;
	using ID3DX11EffectVectorVariable = ID3DX11EffectVariable;
	using ID3DX11EffectMatrixVariable = ID3DX11EffectVariable;
	using ID3DX11EffectDepthStencilVariable = ID3DX11EffectVariable;
	using ID3DX11EffectConstantBuffer = ID3DX11EffectVariable;

	// One register a pass's shader reads, and the variable that feeds it.
	struct EffectBinding
	{
		EffectVariableKind kind;
		UINT slot;
		ID3DX11EffectVariable *variable;
	};

	class ID3DX11EffectPass
	{
	public:
		~ID3DX11EffectPass();
		BOOL IsValid() const { return valid; }
		HRESULT GetDesc(D3DX11_PASS_DESC *desc) const;
		// Sets the pass's shaders, states and bindings; E_FAIL for an invalid pass.
		HRESULT Apply(UINT flags, ID3D11DeviceContext *context);

		bool valid = false;
		std::string name;
		ID3D11VertexShader *vertexShader = nullptr;
		std::vector<BYTE> vertexBytecode;
		ID3D11PixelShader *pixelShader = nullptr;
		ID3D11ComputeShader *computeShader = nullptr;
		ID3D11RasterizerState *rasterizer = nullptr;
		ID3D11DepthStencilState *depthStencil = nullptr;
		ID3DX11EffectVariable *depthStencilVariable = nullptr; // the effect's, when the state has one
		ID3D11BlendState *blend = nullptr;
		std::vector<EffectBinding> vertexBindings, pixelBindings, computeBindings;
	};

	class ID3DX11EffectTechnique
	{
	public:
		BOOL IsValid() const { return valid; }
		HRESULT GetDesc(D3DX11_TECHNIQUE_DESC *desc) const;
		ID3DX11EffectPass *GetPassByIndex(UINT index);
		ID3DX11EffectPass *GetPassByName(LPCSTR name);

		bool valid = false;
		std::string name;
		std::deque<ID3DX11EffectPass> passes;
		ID3DX11Effect *effect = nullptr;
	};

	class ID3DX11EffectGroup
	{
	public:
		BOOL IsValid() const { return valid; }
		HRESULT GetDesc(D3DX11_GROUP_DESC *desc) const;
		ID3DX11EffectTechnique *GetTechniqueByIndex(UINT index);

		bool valid = false;
		std::string name; // empty: the techniques outside any group
		std::vector<ID3DX11EffectTechnique *> techniques;
		ID3DX11Effect *effect = nullptr;
	};

	class ID3DX11Effect
	{
	public:
		ID3DX11Effect();
		ID3DX11Effect(const ID3DX11Effect &) = delete;
		ID3DX11Effect &operator=(const ID3DX11Effect &) = delete;
		ULONG AddRef() { return ++references; }
		ULONG Release();

		BOOL IsValid() const { return device != nullptr; }
		HRESULT GetDesc(D3DX11_EFFECT_DESC *desc) const;
		ID3DX11EffectGroup *GetGroupByIndex(UINT index);
		ID3DX11EffectTechnique *GetTechniqueByIndex(UINT index);
		ID3DX11EffectTechnique *GetTechniqueByName(LPCSTR name);
		ID3DX11EffectVariable *GetVariableByName(LPCSTR name);
		// Below the description's GlobalVariables; the invalid variable beyond.
		ID3DX11EffectVariable *GetVariableByIndex(UINT index);
		ID3DX11EffectConstantBuffer *GetConstantBufferByIndex(UINT index);
		ID3DX11EffectConstantBuffer *GetConstantBufferByName(LPCSTR name);
		// Books the buffers the effect made for its constants with the host's
		// memory interface (null books nothing); they are booked back there
		// when the effect goes or is booked elsewhere.
		void BookMemory(base::MemoryInterface *memory);

		// The shared invalid objects.
		ID3DX11EffectVariable invalidVariable;
		ID3DX11EffectPass invalidPass;
		ID3DX11EffectTechnique invalidTechnique;
		ID3DX11EffectGroup invalidGroup;

		ID3D11Device *device = nullptr; // one reference while the effect lives
		std::deque<ID3DX11EffectVariable> variables;
		std::vector<ID3DX11EffectVariable *> constantBuffers;
		std::deque<ID3DX11EffectTechnique> techniques;
		std::deque<ID3DX11EffectGroup> groups;

	private:
		~ID3DX11Effect();
		void ReleaseBookings();
		ULONG references = 1;
		base::MemoryInterface *bookedWith = nullptr;
	};

	// Makes an effect from ".fxo" bytes (FxoFile.h): its shaders on the device,
	// its samplers and states from the description, a variable for every name
	// the shaders' resource definitions hold and for every resource the
	// description declares. E_INVALIDARG for a null device
	// or output, E_FAIL for bytes that are not a usable compiled effect (with
	// a warning naming the fault); the flags are not read.
	HRESULT D3DX11CreateEffectFromMemory(const void *data, SIZE_T size, UINT flags, ID3D11Device *device, ID3DX11Effect **effect,
										 const char *sourceName = nullptr);
}
