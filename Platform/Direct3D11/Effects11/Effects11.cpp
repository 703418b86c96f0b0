/*
 * Builds a runtime effect from ".fxo" bytes and applies its passes to a Direct3D 11 context.
 * D3DX11CreateEffectFromMemory unpacks the bytes, and EffectBuilder reads the description line by
 * line, making states, techniques and passes, while reflection of each shader yields variables and
 * slots. After that the setters only store values and references in variables; Apply uploads
 * changed constants and binds what is held at that moment. Lookups that miss return the effect's
 * own invalid objects instead of null. Groups, bindings and constants point straight at techniques
 * and variables, so the containers holding those must not move their elements.
 */
#include "Platform/Direct3D11/Effects11/Effects11.h"

#include "Base/MemoryInterface.h"
#include "Base/Reports.h"
#include "Base/StringFunctions.h"
#include "Platform/CrossPlatform/EffectFileValues.h"
#include "Platform/Direct3D11/Conversions.h"
#include "Platform/Direct3D11/Effects11/FxoFile.h"
#include "Platform/Direct3D11/RenderState.h"
#include "tools/EffectCompiler/Dxbc/DxbcReflection.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <sstream>

namespace vanto::dx11
{
	using namespace crossplatform::effectfile;

	HRESULT ID3DX11EffectType::GetDesc(D3DX11_EFFECT_TYPE_DESC *d) const
	{
		if (!d)
			return E_INVALIDARG;
		*d = desc;
		return S_OK;
	}

	// Drops the references this variable took. The effect and buffer members are plain back
	// pointers and are not released.
	ID3DX11EffectVariable::~ID3DX11EffectVariable()
	{
		SafeRelease(resource);
		SafeRelease(view);
		SafeRelease(sampler);
		SafeRelease(depthState);
		SafeRelease(boundBuffer);
		SafeRelease(ownBuffer);
	}

	HRESULT ID3DX11EffectVariable::GetDesc(D3DX11_EFFECT_VARIABLE_DESC *desc) const
	{
		if (!desc || !IsValid())
			return E_FAIL;
		*desc = {};
		// Points into the variable's own string, so it is good only as long as the effect lives.
		desc->Name = name.c_str();
		desc->BufferOffset = offset;
		desc->ExplicitBindPoint = bindPoint;
		return S_OK;
	}

	// A mismatch gives the effect's shared invalid variable. Casting that one gives it back again,
	// so a chain of calls after a failed lookup stays harmless until a setter refuses it.
	ID3DX11EffectVariable *ID3DX11EffectVariable::As(EffectVariableKind k)
	{
		if (kind == k || !effect)
			return this;
		return &effect->invalidVariable;
	}

	// Constants also have to match in class: a float4 passes as a vector but not as a scalar.
	ID3DX11EffectVariable *ID3DX11EffectVariable::AsConstant(D3D_SHADER_VARIABLE_CLASS c)
	{
		if (kind == EffectVariableKind::Constant && type.desc.Class == c)
			return this;
		return effect ? &effect->invalidVariable : this;
	}

	ID3DX11EffectVariable *ID3DX11EffectVariable::AsMatrix()
	{
		if (kind == EffectVariableKind::Constant && (type.desc.Class == D3D_SVC_MATRIX_ROWS || type.desc.Class == D3D_SVC_MATRIX_COLUMNS))
			return this;
		return effect ? &effect->invalidVariable : this;
	}

	namespace
	{
		// Takes the new reference before dropping the old one. When the same object is set again
		// and the held reference is its last, the other order would destroy it first. Null just
		// clears what is held.
		template <typename T>
		HRESULT Hold(T *&held, T *object)
		{
			if (object)
				object->AddRef();
			SafeRelease(held);
			held = object;
			return S_OK;
		}
	}

	// The kind test is what makes the invalid variable refuse a value. The variable keeps its own
	// reference, so the caller may release the view after this.
	HRESULT ID3DX11EffectVariable::SetResource(ID3D11ShaderResourceView *v)
	{
		return kind == EffectVariableKind::ShaderResource ? Hold(resource, v) : E_FAIL;
	}

	HRESULT ID3DX11EffectVariable::SetUnorderedAccessView(ID3D11UnorderedAccessView *v)
	{
		return kind == EffectVariableKind::UnorderedAccessView ? Hold(view, v) : E_FAIL;
	}

	// A variable holds a single state, so any index but 0 is refused.
	HRESULT ID3DX11EffectVariable::SetSampler(UINT index, ID3D11SamplerState *s)
	{
		return kind == EffectVariableKind::Sampler && index == 0 ? Hold(sampler, s) : E_FAIL;
	}

	HRESULT ID3DX11EffectVariable::SetDepthStencilState(UINT index, ID3D11DepthStencilState *s)
	{
		return kind == EffectVariableKind::DepthStencil && index == 0 ? Hold(depthState, s) : E_FAIL;
	}

	// A buffer set here takes the place of the effect's own in BufferOf; setting null brings the
	// effect's own back.
	HRESULT ID3DX11EffectVariable::SetConstantBuffer(ID3D11Buffer *b)
	{
		return kind == EffectVariableKind::ConstantBuffer ? Hold(boundBuffer, b) : E_FAIL;
	}

	HRESULT ID3DX11EffectVariable::SetRawValue(const void *data, UINT at, UINT byteCount)
	{
		// Testing at against size first keeps size - at from wrapping below zero. With size 16 and
		// at 12, 4 bytes fit and 8 are refused. Adding at and byteCount instead could overflow and
		// let a bad range through.
		if (kind != EffectVariableKind::Constant || !buffer || !data || at > size || byteCount > size - at)
			return E_FAIL;
		std::memcpy(buffer->constants.data() + offset + at, data, byteCount);
		// Only the copy in main memory has changed so far; the flag makes BufferOf upload it at
		// the next Apply that uses the buffer.
		buffer->constantsChanged = true;
		return S_OK;
	}

	HRESULT ID3DX11EffectVariable::SetFloat(float value)
	{
		return SetRawValue(&value, 0, std::min<UINT>(size, sizeof(value)));
	}

	HRESULT ID3DX11EffectVariable::SetInt(int value)
	{
		// The bytes go in as they are, without conversion to the variable's declared type.
		return SetRawValue(&value, 0, std::min<UINT>(size, sizeof(value)));
	}

	HRESULT ID3DX11EffectVariable::SetFloatVector(const float *values)
	{
		// Copies no more than the variable holds: a float3 of size 12 takes three floats, and a
		// longer variable gets only its first 16 bytes written.
		return values ? SetRawValue(values, 0, std::min<UINT>(size, 16)) : E_INVALIDARG;
	}

	HRESULT ID3DX11EffectVariable::SetMatrix(const float *values)
	{
		// A size of 64 takes all 16 floats and a size of 48 the first 12, in the order they lie in
		// memory.
		return values ? SetRawValue(values, 0, std::min<UINT>(size, 64)) : E_INVALIDARG;
	}

	// The pass owns its shaders and states by reference. Its depthStencilVariable belongs to the
	// effect and is left alone.
	ID3DX11EffectPass::~ID3DX11EffectPass()
	{
		SafeRelease(vertexShader);
		SafeRelease(pixelShader);
		SafeRelease(computeShader);
		SafeRelease(rasterizer);
		SafeRelease(depthStencil);
		SafeRelease(blend);
	}

	HRESULT ID3DX11EffectPass::GetDesc(D3DX11_PASS_DESC *desc) const
	{
		if (!desc || !valid)
			return E_FAIL;
		desc->Name = name.c_str();
		// The whole vertex shader blob serves as the signature, which is what creating an input
		// layout accepts. A pass without a vertex shader reports null and size 0.
		desc->pIAInputSignature = vertexBytecode.empty() ? nullptr : vertexBytecode.data();
		desc->IAInputSignatureSize = vertexBytecode.size();
		return S_OK;
	}

	namespace
	{
		// The buffer a constant-buffer variable puts at its register: the one
		// set on it, else the effect's own, brought up to date first.
		ID3D11Buffer *BufferOf(ID3DX11EffectVariable &cb, ID3D11DeviceContext *context)
		{
			// The caller's buffer is used as it is. Constants set by name do not go into it; their
			// changed flag stays up until the effect's own buffer is in use again.
			if (cb.boundBuffer)
				return cb.boundBuffer;
			if (cb.ownBuffer && cb.constantsChanged)
			{
				// The whole buffer goes up at once. The call reads ByteWidth bytes, and Variable
				// sizes constants to match. Clearing the flag spares a second upload when another
				// stage or pass uses the same buffer.
				context->UpdateSubresource(cb.ownBuffer, 0, nullptr, cb.constants.data(), 0, 0);
				cb.constantsChanged = false;
			}
			return cb.ownBuffer;
		}

		// The three member pointers pick the stage, so one loop serves vertex, pixel and compute
		// shaders. A variable that holds null unbinds its slot. Read-write views fall to the
		// default case because Apply binds them by a separate call for each kind of pass.
		template <typename SetResources, typename SetSamplers, typename SetBuffers>
		void Bind(const std::vector<EffectBinding> &bindings, ID3D11DeviceContext *context, SetResources setResources, SetSamplers setSamplers,
				  SetBuffers setBuffers)
		{
			for (const EffectBinding &b : bindings)
				switch (b.kind)
				{
				case EffectVariableKind::ShaderResource:
					(context->*setResources)(b.slot, 1, &b.variable->resource);
					break;
				case EffectVariableKind::Sampler:
					(context->*setSamplers)(b.slot, 1, &b.variable->sampler);
					break;
				case EffectVariableKind::ConstantBuffer:
				{
					ID3D11Buffer *buffer = BufferOf(*b.variable, context);
					(context->*setBuffers)(b.slot, 1, &buffer);
					break;
				}
				default:
					break;
				}
		}
	}

	HRESULT ID3DX11EffectPass::Apply(UINT, ID3D11DeviceContext *context)
	{
		if (!valid || !context)
			return E_FAIL;
		// Only a pass with a compute shader alone takes this route, and it leaves the graphics
		// stages as they were. With a vertex or pixel shader present, the pass is applied as a
		// drawing pass and its compute shader is not set.
		if (computeShader && !vertexShader && !pixelShader)
		{
			context->CSSetShader(computeShader, nullptr, 0);
			Bind(computeBindings, context, &ID3D11DeviceContext::CSSetShaderResources, &ID3D11DeviceContext::CSSetSamplers,
				 &ID3D11DeviceContext::CSSetConstantBuffers);
			for (const EffectBinding &b : computeBindings)
				if (b.kind == EffectVariableKind::UnorderedAccessView)
					context->CSSetUnorderedAccessViews(b.slot, 1, &b.variable->view, nullptr);
			return S_OK;
		}
		context->VSSetShader(vertexShader, nullptr, 0);
		// Passes here have no geometry, hull or domain shader, so any left from earlier drawing
		// must be taken off or it would run with this pass.
		context->GSSetShader(nullptr, nullptr, 0);
		context->HSSetShader(nullptr, nullptr, 0);
		context->DSSetShader(nullptr, nullptr, 0);
		context->PSSetShader(pixelShader, nullptr, 0);
		context->RSSetState(rasterizer);
		// A state that is also a variable is read from the variable, so one set by name since
		// loading takes effect. If the variable holds null, the device's default state applies.
		context->OMSetDepthStencilState(depthStencilVariable ? depthStencilVariable->depthState : depthStencil, 0);
		const FLOAT factor[4] = {1, 1, 1, 1};
		context->OMSetBlendState(blend, factor, 0xffffffffu);
		Bind(vertexBindings, context, &ID3D11DeviceContext::VSSetShaderResources, &ID3D11DeviceContext::VSSetSamplers,
			 &ID3D11DeviceContext::VSSetConstantBuffers);
		Bind(pixelBindings, context, &ID3D11DeviceContext::PSSetShaderResources, &ID3D11DeviceContext::PSSetSamplers,
			 &ID3D11DeviceContext::PSSetConstantBuffers);
		// Pixel shaders share the output-merger slots with the render targets:
		// their read-write views go in one call that keeps the targets bound.
		ID3D11UnorderedAccessView *pixelViews[D3D11_PS_CS_UAV_REGISTER_COUNT] = {};
		// Starts as an empty range. Views at slots 1 and 3 give firstView 1 and endView 4, so
		// three slots are bound from slot 1 and slot 2 gets null.
		UINT firstView = D3D11_PS_CS_UAV_REGISTER_COUNT, endView = 0;
		for (const EffectBinding &b : pixelBindings)
			if (b.kind == EffectVariableKind::UnorderedAccessView && b.slot < D3D11_PS_CS_UAV_REGISTER_COUNT)
			{
				pixelViews[b.slot] = b.variable->view;
				firstView = std::min(firstView, UINT(b.slot));
				endView = std::max(endView, UINT(b.slot) + 1);
			}
		if (firstView < endView)
			context->OMSetRenderTargetsAndUnorderedAccessViews(D3D11_KEEP_RENDER_TARGETS_AND_DEPTH_STENCIL, nullptr, nullptr, firstView,
															   endView - firstView, pixelViews + firstView, nullptr);
		return S_OK;
	}

	HRESULT ID3DX11EffectTechnique::GetDesc(D3DX11_TECHNIQUE_DESC *desc) const
	{
		if (!desc || !valid)
			return E_FAIL;
		desc->Name = name.c_str();
		desc->Passes = UINT(passes.size());
		return S_OK;
	}

	// Works on the invalid technique too, whose effect pointer is set in the effect's constructor.
	ID3DX11EffectPass *ID3DX11EffectTechnique::GetPassByIndex(UINT index)
	{
		if (index < passes.size())
			return &passes[index];
		return &effect->invalidPass;
	}

	// Returns the first pass of that name; a null name matches none.
	ID3DX11EffectPass *ID3DX11EffectTechnique::GetPassByName(LPCSTR passName)
	{
		for (ID3DX11EffectPass &p : passes)
			if (passName && p.name == passName)
				return &p;
		return &effect->invalidPass;
	}

	HRESULT ID3DX11EffectGroup::GetDesc(D3DX11_GROUP_DESC *desc) const
	{
		if (!desc || !valid)
			return E_FAIL;
		// Techniques declared outside a named group sit in a group with an empty name, which is
		// reported as null.
		desc->Name = name.empty() ? nullptr : name.c_str();
		desc->Techniques = UINT(techniques.size());
		return S_OK;
	}

	ID3DX11EffectTechnique *ID3DX11EffectGroup::GetTechniqueByIndex(UINT index)
	{
		return index < techniques.size() ? techniques[index] : &effect->invalidTechnique;
	}

	// The invalid objects need the way back to the effect so that they can hand out further
	// invalid ones, as when a pass is asked of a technique that was not found.
	ID3DX11Effect::ID3DX11Effect()
	{
		invalidVariable.effect = this;
		invalidTechnique.effect = this;
		invalidGroup.effect = this;
	}

	ID3DX11Effect::~ID3DX11Effect()
	{
		// The order matters: the bookings are found through the constant buffers, which are
		// themselves variables, and the passes' bindings point at variables too. So the bookings
		// go first, then techniques, then variables.
		ReleaseBookings();
		techniques.clear();
		variables.clear();
		SafeRelease(device);
	}

	// Moves the bookings to another memory interface: the old one is told of the release first,
	// and null only drops them. The interface is kept as a plain pointer and used again on
	// destruction, so it must outlive the effect or be replaced first.
	void ID3DX11Effect::BookMemory(base::MemoryInterface *memory)
	{
		if (memory == bookedWith)
			return;
		ReleaseBookings();
		bookedWith = memory;
		if (!memory)
			return;
		for (ID3DX11EffectVariable *cb : constantBuffers)
			if (cb->ownBuffer)
				memory->RecordVideoAllocation(cb->ownBuffer, int(cb->constants.size()), "effect constant buffer");
	}

	void ID3DX11Effect::ReleaseBookings()
	{
		if (bookedWith)
			for (ID3DX11EffectVariable *cb : constantBuffers)
				if (cb->ownBuffer)
					bookedWith->RecordVideoDeallocation(cb->ownBuffer);
		bookedWith = nullptr;
	}

	ULONG ID3DX11Effect::Release()
	{
		// Copied out because the member is gone once the object is deleted.
		const ULONG left = --references;
		if (left == 0)
			delete this;
		return left;
	}

	HRESULT ID3DX11Effect::GetDesc(D3DX11_EFFECT_DESC *desc) const
	{
		if (!desc)
			return E_INVALIDARG;
		desc->ConstantBuffers = UINT(constantBuffers.size());
		// Constant buffers and their members are in this list too, so buffers count both here and
		// above.
		desc->GlobalVariables = UINT(variables.size());
		desc->Techniques = UINT(techniques.size());
		desc->Groups = UINT(groups.size());
		return S_OK;
	}

	ID3DX11EffectVariable *ID3DX11Effect::GetVariableByIndex(UINT index)
	{
		return index < variables.size() ? &variables[index] : &invalidVariable;
	}

	ID3DX11EffectGroup *ID3DX11Effect::GetGroupByIndex(UINT index)
	{
		return index < groups.size() ? &groups[index] : &invalidGroup;
	}

	ID3DX11EffectTechnique *ID3DX11Effect::GetTechniqueByIndex(UINT index)
	{
		return index < techniques.size() ? &techniques[index] : &invalidTechnique;
	}

	ID3DX11EffectTechnique *ID3DX11Effect::GetTechniqueByName(LPCSTR techniqueName)
	{
		for (ID3DX11EffectTechnique &t : techniques)
			if (techniqueName && t.name == techniqueName)
				return &t;
		return &invalidTechnique;
	}

	// All kinds share one set of names, and the first match wins. The builder relies on this
	// lookup to see whether a name already exists before adding a variable.
	ID3DX11EffectVariable *ID3DX11Effect::GetVariableByName(LPCSTR variableName)
	{
		for (ID3DX11EffectVariable &v : variables)
			if (variableName && v.name == variableName)
				return &v;
		return &invalidVariable;
	}

	ID3DX11EffectConstantBuffer *ID3DX11Effect::GetConstantBufferByIndex(UINT index)
	{
		return index < constantBuffers.size() ? constantBuffers[index] : &invalidVariable;
	}

	ID3DX11EffectConstantBuffer *ID3DX11Effect::GetConstantBufferByName(LPCSTR bufferName)
	{
		for (ID3DX11EffectVariable *cb : constantBuffers)
			if (bufferName && cb->name == bufferName)
				return cb;
		return &invalidVariable;
	}

	namespace
	{
		// The dimension counts only for typed resources; one not listed is reported as a 2D
		// texture. For constant buffers the answer is replaced in Variable.
		D3D_SHADER_VARIABLE_TYPE ResourceType(const dxbc::BoundResource &r)
		{
			using dxbc::InputType;
			using dxbc::ResourceDimension;
			switch (r.type)
			{
			case InputType::Sampler:
				return D3D_SVT_SAMPLER;
			case InputType::Structured:
				return D3D_SVT_STRUCTURED_BUFFER;
			case InputType::ReadWriteStructured:
			case InputType::ReadWriteStructuredWithCounter:
				return D3D_SVT_RWSTRUCTURED_BUFFER;
			case InputType::ByteAddress:
				return D3D_SVT_BYTEADDRESS_BUFFER;
			case InputType::ReadWriteByteAddress:
				return D3D_SVT_RWBYTEADDRESS_BUFFER;
			case InputType::ReadWriteTyped:
				switch (r.dimension)
				{
				case ResourceDimension::Texture1D:
					return D3D_SVT_RWTEXTURE1D;
				case ResourceDimension::Texture2DArray:
					return D3D_SVT_RWTEXTURE2DARRAY;
				case ResourceDimension::Texture3D:
					return D3D_SVT_RWTEXTURE3D;
				case ResourceDimension::Buffer:
					return D3D_SVT_RWBUFFER;
				default:
					return D3D_SVT_RWTEXTURE2D;
				}
			default:
				switch (r.dimension)
				{
				case ResourceDimension::Texture1D:
					return D3D_SVT_TEXTURE1D;
				case ResourceDimension::Texture2DArray:
					return D3D_SVT_TEXTURE2DARRAY;
				case ResourceDimension::Texture2DMS:
					return D3D_SVT_TEXTURE2DMS;
				case ResourceDimension::Texture3D:
					return D3D_SVT_TEXTURE3D;
				case ResourceDimension::TextureCube:
					return D3D_SVT_TEXTURECUBE;
				case ResourceDimension::TextureCubeArray:
					return D3D_SVT_TEXTURECUBEARRAY;
				case ResourceDimension::Buffer:
					return D3D_SVT_BUFFER;
				default:
					return D3D_SVT_TEXTURE2D;
				}
			}
		}

		// The kind decides which setter a variable accepts and how a pass binds it. Whatever is
		// not listed is treated as a shader resource.
		EffectVariableKind KindOf(dxbc::InputType t)
		{
			switch (t)
			{
			case dxbc::InputType::ConstantBuffer:
				return EffectVariableKind::ConstantBuffer;
			case dxbc::InputType::Sampler:
				return EffectVariableKind::Sampler;
			case dxbc::InputType::ReadWriteTyped:
			case dxbc::InputType::ReadWriteStructured:
			case dxbc::InputType::ReadWriteByteAddress:
			case dxbc::InputType::ReadWriteStructuredWithCounter:
			case dxbc::InputType::AppendStructured:
			case dxbc::InputType::ConsumeStructured:
				return EffectVariableKind::UnorderedAccessView;
			default:
				return EffectVariableKind::ShaderResource;
			}
		}

		// Used for the type description alone; setters do not consult it. Types other than these
		// three are reported as float.
		D3D_SHADER_VARIABLE_TYPE ConstantType(dxbc::VariableType t)
		{
			switch (t)
			{
			case dxbc::VariableType::Bool:
				return D3D_SVT_BOOL;
			case dxbc::VariableType::Int:
				return D3D_SVT_INT;
			case dxbc::VariableType::Uint:
				return D3D_SVT_UINT;
			default:
				return D3D_SVT_FLOAT;
			}
		}

		std::string Lower(std::string s)
		{
			// The character is taken as unsigned because tolower is undefined for negative values
			// other than EOF, which bytes above 127 could become.
			std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::tolower(c)); });
			return s;
		}

		std::string Trim(std::string s)
		{
			base::TrimWhitespace(s);
			return s;
		}

		// Builds an effect from its description and blobs, one line at a time.
		class EffectBuilder
		{
		public:
			EffectBuilder(ID3DX11Effect &e, const FxoContents &c) : effect(e), contents(c) {}

			// The brace depth gives a line its meaning: 0 holds declarations and group names, 1
			// techniques, 2 passes, 3 the lines of a pass. So "group g", "{", "technique t", "{",
			// "pass p", "{" leads to pass lines at level 3. States must be declared before the
			// passes that name them, as names are resolved while reading. On false the effect is
			// left half built for the caller to release.
			bool Build(std::string &error)
			{
				std::istringstream lines(contents.description);
				int level = 0;
				std::string groupName;
				ID3DX11EffectTechnique *technique = nullptr;
				ID3DX11EffectPass *pass = nullptr;
				for (std::string raw; std::getline(lines, raw);)
				{
					const std::string line = Trim(raw);
					if (line.empty())
						continue;
					if (line == "{")
					{
						level++;
						continue;
					}
					if (line == "}")
					{
						// Closing the outermost brace ends the group, so later techniques do not
						// join it. Surplus closing braces are held at level 0.
						if (--level <= 0)
						{
							level = 0;
							groupName.clear();
						}
						continue;
					}
					const std::string first = line.substr(0, line.find(' '));
					const std::string rest = line.find(' ') == std::string::npos ? std::string() : Trim(line.substr(line.find(' ') + 1));
					if (level == 0)
					{
						if (first == "group")
							groupName = rest;
						else
							Declare(first, rest);
					}
					else if (level == 1 && first == "technique")
					{
						technique = &AddTechnique(groupName, rest);
						// Keeps lines of the new technique from landing in the last pass of the
						// one before.
						pass = nullptr;
					}
					else if (level == 2 && first == "pass" && technique)
					{
						// The pointer is used only until the next pass is added, so growth of the
						// list cannot leave it stale.
						pass = &technique->passes.emplace_back();
						pass->valid = true;
						pass->name = rest;
					}
					else if (level == 3 && pass && !PassLine(*pass, line, error))
						return false;
				}
				// These run last so that variables found in the shaders, with their true types and
				// slots, come first; a declaration then only fills in names still missing.
				DeclareUnboundResources();
				DeclareUnreadConstantBuffers();
				return true;
			}

		private:
			// A group is made when its first technique appears and is found again by name
			// afterwards. It stores a pointer to the technique, which the effect's own list owns.
			ID3DX11EffectTechnique &AddTechnique(const std::string &group, const std::string &name)
			{
				ID3DX11EffectGroup *g = nullptr;
				for (ID3DX11EffectGroup &candidate : effect.groups)
					if (candidate.name == group)
						g = &candidate;
				if (!g)
				{
					g = &effect.groups.emplace_back();
					g->valid = true;
					g->name = group;
					g->effect = &effect;
				}
				ID3DX11EffectTechnique &t = effect.techniques.emplace_back();
				t.valid = true;
				t.name = name;
				t.effect = &effect;
				g->techniques.push_back(&t);
				return t;
			}

			// States are created at once, while textures and constant buffers are only noted for
			// the end of Build. Unknown words are ignored, and a state with too few entries is
			// skipped, so a pass naming it goes without.
			void Declare(const std::string &word, const std::string &rest)
			{
				const std::string name = rest.substr(0, rest.find(' '));
				const std::string props = rest.find(' ') == std::string::npos ? std::string() : Trim(rest.substr(rest.find(' ') + 1));
				if (word == "SamplerState")
				{
					std::vector<std::string> p = base::SplitString(props, ',');
					// Entry 0 is not read: entry 1 gives the filter and entries 2 to 4 the three
					// address modes.
					if (p.size() < 5)
						return;
					D3D11_SAMPLER_DESC d = {};
					d.Filter = ToD3D11Filter(crossplatform::Filtering(ToFiltering(p[1])));
					d.AddressU = ToD3D11AddressMode(crossplatform::AddressMode(ToAddressMode(p[2])));
					d.AddressV = ToD3D11AddressMode(crossplatform::AddressMode(ToAddressMode(p[3])));
					d.AddressW = ToD3D11AddressMode(crossplatform::AddressMode(ToAddressMode(p[4])));
					// Fields left at zero would not do here: a MaxLOD of 0 would pin sampling to
					// the most detailed mip level, and 0 is no valid comparison function.
					d.MaxAnisotropy = 16;
					d.ComparisonFunc = D3D11_COMPARISON_NEVER;
					d.MaxLOD = D3D11_FLOAT32_MAX;
					ID3D11SamplerState *s = nullptr;
					if (SUCCEEDED(effect.device->CreateSamplerState(&d, &s)))
						samplers[name] = s;
				}
				else if (word == "RasterizerState")
				{
					std::string list = props;
					// Dropping the brackets flattens nested lists, so the entries can be counted
					// by commas alone.
					list.erase(std::remove(list.begin(), list.end(), '('), list.end());
					list.erase(std::remove(list.begin(), list.end(), ')'), list.end());
					std::vector<std::string> p = base::SplitString(list, ',');
					if (p.size() < 9)
						return;
					D3D11_RASTERIZER_DESC d = {};
					static const D3D11_CULL_MODE kCull[] = {D3D11_CULL_NONE, D3D11_CULL_FRONT, D3D11_CULL_BACK, D3D11_CULL_NONE};
					// Clamping keeps the index inside the table: -1 becomes 0 and 7 becomes 3,
					// which both mean no culling.
					d.CullMode = kCull[std::clamp(ToCullMode(p[1]), 0, 3)];
					d.FillMode = ToPolygonMode(p[5]) == 1 ? D3D11_FILL_WIREFRAME : D3D11_FILL_SOLID;
					// Read as the Vulkan back end reads it (entry 6 false: clockwise front faces); the
					// translated shaders draw its picture, so both keep the same faces.
					d.FrontCounterClockwise = ToBool(p[6]) ? TRUE : FALSE;
					// The zeroed description would turn depth clipping off, unlike Direct3D's
					// default.
					d.DepthClipEnable = TRUE;
					ID3D11RasterizerState *s = nullptr;
					if (SUCCEEDED(effect.device->CreateRasterizerState(&d, &s)))
						rasterizers[name] = s;
				}
				else if (word == "DepthStencilState")
				{
					std::vector<std::string> p = base::SplitString(props, ',');
					if (p.size() < 3)
						return;
					crossplatform::DepthStencilDesc desc = {ToBool(p[0]), ToInt(p[1]) != 0, crossplatform::DepthComparison(ToInt(p[2]))};
					const D3D11_DEPTH_STENCIL_DESC d = ToD3D11DepthStencilDesc(desc);
					ID3D11DepthStencilState *s = nullptr;
					if (SUCCEEDED(effect.device->CreateDepthStencilState(&d, &s)))
					{
						depthStates[name] = s;
						// Of the states declared here, only depth states also become variables, so
						// that a renderer can replace them by name. The variable takes a reference
						// of its own beside the one in the map.
						if (!effect.GetVariableByName(name.c_str())->IsValid())
						{
							ID3DX11EffectVariable &v = effect.variables.emplace_back();
							v.effect = &effect;
							v.kind = EffectVariableKind::DepthStencil;
							v.name = name;
							// Points into the variable's own name, so the name must be set first
							// and left unchanged, and the variable must not move.
							v.type.desc.TypeName = v.name.c_str();
							v.type.desc.Class = D3D_SVC_OBJECT;
							v.type.desc.Type = D3D_SVT_DEPTHSTENCIL;
							v.SetDepthStencilState(0, s);
						}
					}
				}
				else if (word == "BlendState")
					DeclareBlend(name, props);
				else if (word == "texture")
					declaredResources.push_back(base::SplitString(rest, ' '));
				else if (word == "ConstantBuffer")
					declaredConstantBuffers.push_back(base::SplitString(rest, ' '));
			}

			// A resource the effect declares is a variable even when no shader
			// reads it (the DXBC binds only what its code uses): renderers set
			// such a resource by name on every back end, and a pass that binds
			// nothing of it is unchanged. Declaration: name, shape, access, slot
			// and "array" when it is one; read-write slots count from 1000.
			void DeclareUnboundResources()
			{
				for (const std::vector<std::string> &words : declaredResources)
				{
					if (words.size() < 4 || effect.GetVariableByName(words[0].c_str())->IsValid())
						continue;
					const std::string shape = Lower(words[1]);
					const bool readWrite = Lower(words[2]) == "read_write" || shape == "rwstructuredbuffer";
					const bool array = words.size() > 4 && Lower(words[4]) == "array";
					const int slot = ToInt(words[3]);
					ID3DX11EffectVariable &v = effect.variables.emplace_back();
					v.effect = &effect;
					v.kind = readWrite ? EffectVariableKind::UnorderedAccessView : EffectVariableKind::ShaderResource;
					v.name = words[0];
					// A read-write slot of 1002 becomes 2, while the same number on a read-only
					// texture stays 1002. Negative slots become 0.
					v.bindPoint = UINT(std::max(0, readWrite && slot >= 1000 ? slot - 1000 : slot));
					v.type.desc.TypeName = v.name.c_str();
					v.type.desc.Class = D3D_SVC_OBJECT;
					v.type.desc.Type = DeclaredType(shape, readWrite, array);
				}
			}

			// A constant buffer no shader reads (name and slot) holds the buffer
			// set on it and binds it nowhere, as on the other back ends.
			void DeclareUnreadConstantBuffers()
			{
				for (const std::vector<std::string> &words : declaredConstantBuffers)
				{
					if (words.size() < 2 || effect.GetVariableByName(words[0].c_str())->IsValid())
						continue;
					ID3DX11EffectVariable &v = effect.variables.emplace_back();
					v.effect = &effect;
					v.kind = EffectVariableKind::ConstantBuffer;
					v.name = words[0];
					v.bindPoint = UINT(std::max(0, ToInt(words[1])));
					v.type.desc.TypeName = v.name.c_str();
					v.type.desc.Class = D3D_SVC_OBJECT;
					v.type.desc.Type = D3D_SVT_CBUFFER;
					// Listed here as well so that lookups of buffers by name or index find it.
					effect.constantBuffers.push_back(&v);
				}
			}

			// Expects the shape in lower case. Structured buffers are settled first because access
			// and array do not alter them; 3D shapes ignore the array flag, and an unknown shape
			// counts as 2D.
			static D3D_SHADER_VARIABLE_TYPE DeclaredType(const std::string &shape, bool readWrite, bool array)
			{
				if (shape == "structuredbuffer")
					return D3D_SVT_STRUCTURED_BUFFER;
				if (shape == "rwstructuredbuffer")
					return D3D_SVT_RWSTRUCTURED_BUFFER;
				if (readWrite)
					return shape == "3d" ? D3D_SVT_RWTEXTURE3D : array ? D3D_SVT_RWTEXTURE2DARRAY : D3D_SVT_RWTEXTURE2D;
				if (shape == "3d")
					return D3D_SVT_TEXTURE3D;
				if (shape == "cubemap")
					return array ? D3D_SVT_TEXTURECUBEARRAY : D3D_SVT_TEXTURECUBE;
				if (shape == "2dms")
					return D3D_SVT_TEXTURE2DMS;
				return array ? D3D_SVT_TEXTURE2DARRAY : D3D_SVT_TEXTURE2D;
			}

			void DeclareBlend(const std::string &name, const std::string &props)
			{
				// alpha to coverage,(enables),six values,(write masks)
				const size_t open = props.find('('), close = props.find(')');
				// With "false,(true,false),1,1,2,3,1,0,(15,15)" the first brackets hold two
				// enables, the text between the pairs holds six values, and the second pair holds
				// the masks.
				const size_t open2 = props.find('(', close == std::string::npos ? 0 : close + 1);
				if (open == std::string::npos || close == std::string::npos || open2 == std::string::npos)
					return;
				std::vector<std::string> enables = base::SplitString(props.substr(open + 1, close - open - 1), ',');
				std::vector<std::string> values = base::SplitString(props.substr(close + 1, open2 - close - 1), ',');
				// The text between the brackets starts and ends with a comma, so empty pieces can
				// arise; they would shift the six values.
				values.erase(std::remove_if(values.begin(), values.end(), [](const std::string &v) { return Trim(v).empty(); }), values.end());
				std::vector<std::string> masks = base::SplitString(props.substr(open2 + 1, props.find(')', open2) - open2 - 1), ',');
				// Direct3D 11 has eight render targets, so a longer list is refused before it is
				// used as an index.
				if (values.size() < 6 || enables.size() > 8)
					return;
				crossplatform::BlendDesc b = {};
				b.AlphaToCoverageEnable = ToBool(props);
				b.numRTs = int(enables.size());
				// With a single entry this stays false, and Direct3D then applies the first
				// target's settings to all of them.
				b.IndependentBlendEnable = b.numRTs > 1;
				for (int i = 0; i < b.numRTs; ++i)
				{
					crossplatform::RTBlendDesc &rt = b.RenderTarget[i];
					// A disabled target gets operation 0 for colour and alpha, while enabled ones
					// all share the same six values.
					const bool on = ToBool(enables[size_t(i)]);
					rt.blendOperation = crossplatform::BlendOperation(on ? ToInt(values[0]) : 0);
					rt.blendOperationAlpha = crossplatform::BlendOperation(on ? ToInt(values[1]) : 0);
					// Colour and alpha are judged apart: where the operation is NONE, the factors
					// become 1 and 0 whatever the list says.
					const bool colourOn = rt.blendOperation != crossplatform::BlendOperation::NONE;
					const bool alphaOn = rt.blendOperationAlpha != crossplatform::BlendOperation::NONE;
					rt.SrcBlend = crossplatform::BlendOption(colourOn ? ToInt(values[2]) : 1);
					rt.DestBlend = crossplatform::BlendOption(colourOn ? ToInt(values[3]) : 0);
					rt.SrcBlendAlpha = crossplatform::BlendOption(alphaOn ? ToInt(values[4]) : 1);
					rt.DestBlendAlpha = crossplatform::BlendOption(alphaOn ? ToInt(values[5]) : 0);
					// A target without a mask of its own gets 15, all four channel bits set.
					rt.RenderTargetWriteMask = uint8_t(size_t(i) < masks.size() ? ToInt(masks[size_t(i)]) : 15);
				}
				const D3D11_BLEND_DESC d = ToD3D11BlendDesc(b);
				ID3D11BlendState *s = nullptr;
				if (SUCCEEDED(effect.device->CreateBlendState(&d, &s)))
					blendStates[name] = s;
			}

			// The pass needs its own reference, since the map's is released with the builder. An
			// unknown name leaves the pass's pointer as it was.
			template <typename T>
			static void Take(std::map<std::string, T *> &states, const std::string &name, T *&into)
			{
				auto it = states.find(name);
				if (it != states.end())
				{
					it->second->AddRef();
					into = it->second;
				}
			}

			// Lines without a colon and unknown keys are passed over; only a shader that is
			// missing, unreadable or refused by the device stops the build.
			bool PassLine(ID3DX11EffectPass &pass, const std::string &line, std::string &error)
			{
				const size_t colon = line.find(':');
				if (colon == std::string::npos)
					return true;
				const std::string key = Trim(line.substr(0, colon));
				const std::string value = Trim(line.substr(colon + 1));
				// The name ends at the first space or comma, so "blend: Add,(0,0,0,0)" looks up
				// "Add".
				const std::string stateName = value.substr(0, value.find_first_of(" ,"));
				if (key == "rasterizer")
					Take(rasterizers, stateName, pass.rasterizer);
				else if (key == "depthstencil")
				{
					Take(depthStates, stateName, pass.depthStencil);
					// The pass keeps the state itself and, if there is one, the variable of that
					// name, which Apply prefers. A name held by a variable of another kind gives
					// null here, and the pass's own state is used.
					ID3DX11EffectVariable *v = effect.GetVariableByName(stateName.c_str())->AsDepthStencil();
					pass.depthStencilVariable = v->IsValid() ? v : nullptr;
				}
				else if (key == "blend")
					Take(blendStates, stateName, pass.blend);
				else if (key == "vertex" || key == "pixel" || key == "compute")
				{
					// What follows the bracket is not part of the key, so "a.so(x)" looks up
					// "a.so".
					const std::string file = value.substr(0, value.find('('));
					auto blob = contents.shaders.find(file);
					if (blob == contents.shaders.end())
					{
						error = "the compiled effect lacks the shader " + file;
						return false;
					}
					return Shader(pass, key, file, blob->second, error);
				}
				return true;
			}

			// Reflects the blob before creating the shader, since the bindings come from what its
			// code uses. Each stage has its own shader pointer and binding list in the pass.
			bool Shader(ID3DX11EffectPass &pass, const std::string &stage, const std::string &file, const std::vector<uint8_t> &blob,
						std::string &error)
			{
				dxbc::ShaderReflection reflection;
				if (!dxbc::ReflectShader(blob.data(), blob.size(), reflection, error))
				{
					error = file + ": " + error;
					return false;
				}
				HRESULT hr = E_FAIL;
				std::vector<EffectBinding> *bindings = nullptr;
				if (stage == "vertex")
				{
					// A second line for the same stage replaces the first shader, whose reference
					// would be lost when the pointer is overwritten.
					SafeRelease(pass.vertexShader);
					hr = effect.device->CreateVertexShader(blob.data(), blob.size(), nullptr, &pass.vertexShader);
					// Kept after creation because GetDesc offers it for making input layouts.
					pass.vertexBytecode.assign(blob.begin(), blob.end());
					bindings = &pass.vertexBindings;
				}
				else if (stage == "pixel")
				{
					SafeRelease(pass.pixelShader);
					hr = effect.device->CreatePixelShader(blob.data(), blob.size(), nullptr, &pass.pixelShader);
					bindings = &pass.pixelBindings;
				}
				else
				{
					SafeRelease(pass.computeShader);
					hr = effect.device->CreateComputeShader(blob.data(), blob.size(), nullptr, &pass.computeShader);
					bindings = &pass.computeBindings;
				}
				if (FAILED(hr))
				{
					error = "the device refuses the shader " + file;
					return false;
				}
				bindings->clear();
				for (const dxbc::BoundResource &r : reflection.resources.boundResources)
				{
					// The slot stored is this shader's own. One texture may sit at slot 2 in the
					// vertex shader and slot 5 in the pixel shader, and both bindings lead to the
					// same variable.
					ID3DX11EffectVariable *v = Variable(r, reflection.resources);
					if (v)
						bindings->push_back({v->kind, r.bindPoint, v});
				}
				return true;
			}

			// The effect's variable of a bound resource, made on first sight.
			ID3DX11EffectVariable *Variable(const dxbc::BoundResource &r, const dxbc::ResourceDefinitions &defs)
			{
				const EffectVariableKind kind = KindOf(r.type);
				ID3DX11EffectVariable *existing = effect.GetVariableByName(r.name.c_str());
				// A name already taken by another kind gives null, and Shader then adds no binding
				// for it.
				if (existing->IsValid())
					return existing->kind == kind ? existing : nullptr;
				ID3DX11EffectVariable &v = effect.variables.emplace_back();
				v.effect = &effect;
				v.kind = kind;
				v.name = r.name;
				v.bindPoint = r.bindPoint;
				v.type.desc.TypeName = v.name.c_str();
				v.type.desc.Class = D3D_SVC_OBJECT;
				v.type.desc.Type = ResourceType(r);
				if (kind == EffectVariableKind::Sampler)
				{
					// The declared state of the same name becomes the sampler's starting value;
					// the variable takes its own reference, so it survives the builder.
					auto s = samplers.find(r.name);
					if (s != samplers.end())
						v.SetSampler(0, s->second);
				}
				if (kind != EffectVariableKind::ConstantBuffer)
					return &v;
				v.type.desc.Type = D3D_SVT_CBUFFER;
				effect.constantBuffers.push_back(&v);
				for (const dxbc::ConstantBuffer &cb : defs.constantBuffers)
				{
					if (cb.name != r.name)
						continue;
					v.size = cb.size;
					v.constants.assign(cb.size, 0);
					D3D11_BUFFER_DESC d = {};
					// Direct3D wants constant buffer sizes in multiples of 16. A size of 20 gives
					// 35 / 16 = 2, so 32 bytes; a size of 0 is raised to 16.
					d.ByteWidth = std::max<UINT>(16, (cb.size + 15) / 16 * 16);
					d.Usage = D3D11_USAGE_DEFAULT;
					d.BindFlags = D3D11_BIND_CONSTANT_BUFFER;
					// The copy grows to the padded size, zero-filled, because an upload reads
					// ByteWidth bytes from it.
					v.constants.resize(d.ByteWidth, 0);
					effect.device->CreateBuffer(&d, nullptr, &v.ownBuffer);
					for (const dxbc::ConstantVariable &m : cb.variables)
					{
						// A constant whose name is already known keeps its first variable, and no
						// second one is made for this buffer.
						if (effect.GetVariableByName(m.name.c_str())->IsValid())
							continue;
						ID3DX11EffectVariable &c = effect.variables.emplace_back();
						c.effect = &effect;
						c.kind = EffectVariableKind::Constant;
						c.name = m.name;
						c.offset = m.offset;
						c.size = m.size;
						// Setting the constant writes into this buffer's bytes at the offset
						// above, so the buffer's variable must stay at its address while more are
						// added.
						c.buffer = &v;
						c.type.desc.TypeName = c.name.c_str();
						// The cast relies on the reflection data numbering its classes as Direct3D
						// does.
						c.type.desc.Class = D3D_SHADER_VARIABLE_CLASS(m.varClass);
						c.type.desc.Type = ConstantType(m.varType);
						c.type.desc.Rows = m.rows;
						c.type.desc.Columns = m.columns;
						c.type.desc.UnpackedSize = m.size;
					}
				}
				return &v;
			}

		public:
			// Releases the references gained at creation. States that passes or variables took
			// live on through their own references; unused ones end here.
			~EffectBuilder()
			{
				for (auto &[n, s] : samplers)
					s->Release();
				for (auto &[n, s] : rasterizers)
					s->Release();
				for (auto &[n, s] : depthStates)
					s->Release();
				for (auto &[n, s] : blendStates)
					s->Release();
			}

		private:
			ID3DX11Effect &effect;
			const FxoContents &contents;
			// These four maps go by declared name and hold one reference to each state.
			std::map<std::string, ID3D11SamplerState *> samplers;
			std::map<std::string, ID3D11RasterizerState *> rasterizers;
			std::map<std::string, ID3D11DepthStencilState *> depthStates;
			std::map<std::string, ID3D11BlendState *> blendStates;
			// Split declarations wait here until every pass has been read.
			std::vector<std::vector<std::string>> declaredResources, declaredConstantBuffers;
		};
	}

	// Success hands the caller the new effect to release. Unreadable or unbuildable data is logged
	// with the source name and leaves the output null.
	HRESULT D3DX11CreateEffectFromMemory(const void *data, SIZE_T size, UINT, ID3D11Device *device, ID3DX11Effect **out, const char *sourceName)
	{
		if (!out || !device)
			return E_INVALIDARG;
		*out = nullptr;
		FxoContents contents;
		std::string error;
		if (!ReadFxo(static_cast<const uint8_t *>(data), size, contents, error))
		{
			VANTO_WARN << "D3DX11CreateEffectFromMemory: " << (sourceName ? sourceName : "") << " " << error << std::endl;
			return E_FAIL;
		}
		auto *effect = new ID3DX11Effect;
		// Balanced by the release in the effect's destructor.
		device->AddRef();
		effect->device = device;
		bool built = false;
		{
			// The inner scope ends the builder, which refers to the effect, before a failed effect
			// is released below.
			EffectBuilder builder(*effect, contents);
			built = builder.Build(error);
		}
		if (!built)
		{
			VANTO_WARN << "D3DX11CreateEffectFromMemory: " << (sourceName ? sourceName : "") << " " << error << std::endl;
			// The destructor then drops whatever was made before the failure, along with the
			// device reference.
			effect->Release();
			return E_FAIL;
		}
		*out = effect;
		return S_OK;
	}
}
