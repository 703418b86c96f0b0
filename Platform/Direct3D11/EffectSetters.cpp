/*
 * Writes single values into an effect by variable name. Each setter looks the name up, casts the
 * result to the kind it needs and calls that variable's own set method. Lookup and cast answer a
 * miss with an invalid variable instead of null, so the chain runs without null tests and the set
 * method refuses the value. What is set stays in the effect until a pass is applied, which is when
 * it reaches the device context.
 */
#include "Platform/Direct3D11/EffectSetters.h"

#include "Base/Reports.h"
#include "Platform/Dxgi/FormatProperties.h"

#include <iostream>

namespace vanto::dx11
{
	namespace
	{
		// Warning A: the variable of that kind is not in the effect.
		void WarnInvalid(ID3DX11EffectVariable *var, const char *text, const char *name)
		{
			// Written out: the expression's text is part of the line.
			if (!var->IsValid())
				std::cerr << VANTO_REPORT_PREFIX("): warning B0001: ") << "VANTO_ASSERT_WARN failed : var->IsValid()!=0 " << text
						  << (name ? name : "") << std::endl;
		}
	}

	bool setTexture(ID3DX11Effect *effect, const char *name, ID3D11ShaderResourceView *value)
	{
		if (!effect)
			return false;
		ID3DX11EffectShaderResourceVariable *var = effect->GetVariableByName(name)->AsShaderResource();
		WarnInvalid(var, "Invalid shader texture ", name);
		// On a miss this is refused with E_FAIL and changes nothing. A null view is accepted and
		// clears the one held.
		var->SetResource(value);
		return var->IsValid() != 0;
	}

	bool setUnorderedAccessView(ID3DX11Effect *effect, const char *name, ID3D11UnorderedAccessView *value)
	{
		if (!effect)
			return false;
		ID3DX11EffectUnorderedAccessViewVariable *var = effect->GetVariableByName(name)->AsUnorderedAccessView();
		VANTO_ASSERT_WARN(var->IsValid() != 0, "Invalid shader variable " << (name ? name : ""));
		var->SetUnorderedAccessView(value);
		// A null view is still stored above, which clears the variable, yet it counts as false
		// here.
		return value != nullptr && var->IsValid() != 0;
	}

	void setParameter(ID3DX11Effect *effect, const char *name, ID3D11ShaderResourceView *value)
	{
		if (!effect)
			return;
		ID3DX11EffectShaderResourceVariable *var = effect->GetVariableByName(name)->AsShaderResource();
		WarnInvalid(var, "Invalid shader variable ", name);
		var->SetResource(value);
	}

	void setParameter(ID3DX11Effect *effect, const char *name, float value)
	{
		if (!effect)
			return;
		ID3DX11EffectScalarVariable *var = effect->GetVariableByName(name)->AsScalar();
		WarnInvalid(var, "Invalid shader variable ", name);
		var->SetFloat(value);
	}

	void setParameter(ID3DX11Effect *effect, const char *name, float x, float y)
	{
		if (!effect)
			return;
		ID3DX11EffectVectorVariable *var = effect->GetVariableByName(name)->AsVector();
		WarnInvalid(var, "Invalid shader variable ", name);
		// SetFloatVector may read 16 bytes, so four floats must exist. An 8-byte variable takes x
		// and y alone; a wider one has the rest zeroed.
		const float v[4] = {x, y, 0.0f, 0.0f};
		var->SetFloatVector(v);
	}

	void setParameter(ID3DX11Effect *effect, const char *name, float x, float y, float z, float w)
	{
		ID3DX11EffectVectorVariable *var = effect->GetVariableByName(name)->AsVector();
		WarnInvalid(var, "Invalid shader variable ", name);
		const float v[4] = {x, y, z, w};
		var->SetFloatVector(v);
	}

	void setParameter(ID3DX11Effect *effect, const char *name, int value)
	{
		ID3DX11EffectScalarVariable *var = effect->GetVariableByName(name)->AsScalar();
		WarnInvalid(var, "Invalid shader variable ", name);
		var->SetInt(value);
	}

	HRESULT setParameter(ID3DX11Effect *effect, const char *name, const float *vector4)
	{
		ID3DX11EffectVectorVariable *var = effect->GetVariableByName(name)->AsVector();
		WarnInvalid(var, "Invalid shader variable ", name);
		// Reads as many floats as the variable holds, up to four, so the array must be at least
		// that long.
		return var->SetFloatVector(vector4);
	}

	HRESULT setMatrix(ID3DX11Effect *effect, const char *name, const float *matrix4x4)
	{
		ID3DX11EffectMatrixVariable *var = effect->GetVariableByName(name)->AsMatrix();
		WarnInvalid(var, "Invalid shader variable ", name);
		// Reads up to 16 floats in memory order, without transposing them for row or column
		// storage.
		return var->SetMatrix(matrix4x4);
	}

	HRESULT setDepthStencilState(ID3DX11Effect *effect, const char *name, ID3D11DepthStencilState *value)
	{
		// No warning here: a miss shows only in the returned E_FAIL. The state set replaces the
		// one in passes that name this variable.
		return effect->GetVariableByName(name)->AsDepthStencil()->SetDepthStencilState(0, value);
	}

	HRESULT setSamplerState(ID3DX11Effect *effect, const char *name, ID3D11SamplerState *value)
	{
		return effect->GetVariableByName(name)->AsSampler()->SetSampler(0, value);
	}

	int BytesPerTexel(unsigned format) { return dxgi::FormatElementSize(DXGI_FORMAT(format)); }
}
