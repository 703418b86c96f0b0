#pragma once
// Setters that put one value into an effect variable found by name, warning
// when the effect has no variable of that name and kind, and the size of one
// texel (or 4 x 4 block) of a DXGI format.
#include "Platform/Direct3D11/Effects11/Effects11.h"

namespace vanto::dx11
{
	// False for a null effect or when the effect has no such texture.
	bool setTexture(ID3DX11Effect *effect, const char *name, ID3D11ShaderResourceView *value);
	// True only when the view is not null and the variable exists.
	bool setUnorderedAccessView(ID3DX11Effect *effect, const char *name, ID3D11UnorderedAccessView *value);
	void setParameter(ID3DX11Effect *effect, const char *name, ID3D11ShaderResourceView *value);
	void setParameter(ID3DX11Effect *effect, const char *name, float value);
	void setParameter(ID3DX11Effect *effect, const char *name, float x, float y);
	// The forms below need an effect.
	void setParameter(ID3DX11Effect *effect, const char *name, float x, float y, float z, float w);
	void setParameter(ID3DX11Effect *effect, const char *name, int value);
	HRESULT setParameter(ID3DX11Effect *effect, const char *name, const float *vector4);
	HRESULT setMatrix(ID3DX11Effect *effect, const char *name, const float *matrix4x4);
	HRESULT setDepthStencilState(ID3DX11Effect *effect, const char *name, ID3D11DepthStencilState *value);
	HRESULT setSamplerState(ID3DX11Effect *effect, const char *name, ID3D11SamplerState *value);

	// Bytes of a texel, or of a 4 x 4 block for block-compressed formats; 0
	// for DXGI_FORMAT_UNKNOWN and numbers past the formats it knows (above 88).
	int BytesPerTexel(unsigned format);
}
