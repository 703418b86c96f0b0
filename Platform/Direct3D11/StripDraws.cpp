/*
 * Issues non-indexed strip draws on the given context, leaving shader binding to the caller.
 */
#include "Platform/Direct3D11/StripDraws.h"

namespace vanto::dx11
{
	void DrawQuadStrip(ID3D11DeviceContext *context)
	{
		context->IASetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY_TRIANGLESTRIP);
		context->IASetInputLayout(nullptr);
		context->Draw(4, 0);
	}

	void DrawGridStrip(ID3D11DeviceContext *context, int width, int height)
	{
		if (width < 0 || height < 0)
			return;
		context->IASetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY_TRIANGLESTRIP);
		// A 2 x 1 grid gives 2 x 3 x 2 = 12 vertices.
		context->Draw(2 * UINT(width + 1) * UINT(height + 1), 0);
	}
}
