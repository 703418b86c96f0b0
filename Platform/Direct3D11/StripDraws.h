#pragma once
// Draws of triangle strips whose vertices the bound vertex shader makes from
// their ids, with no input layout.
#include "Platform/Direct3D11/D3D11Api.h"

namespace vanto::dx11
{
	// Four vertices from vertex 0.
	void DrawQuadStrip(ID3D11DeviceContext *context);
	// 2 x (width + 1) x (height + 1) vertices from vertex 0 for a grid of
	// width x height cells; nothing for a negative side.
	void DrawGridStrip(ID3D11DeviceContext *context, int width, int height);
}
