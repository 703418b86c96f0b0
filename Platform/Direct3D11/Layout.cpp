/*
 * Binds a Direct3D 11 input layout and checks that Apply and Unapply alternate. apply_count should
 * be 0 on entering Apply and 1 on entering Unapply; other values are reported through VANTO_BREAK.
 * Unapply changes only the count.
 */
#include "Platform/Direct3D11/Layout.h"

#include "Base/Reports.h"
#include "Platform/CrossPlatform/DeviceContext.h"

namespace vanto::dx11
{
	Layout::~Layout()
	{
		Release();
	}

	void Layout::Release()
	{
		SafeRelease(inputLayout);
	}

	void Layout::Apply(crossplatform::DeviceContext &deviceContext)
	{
		if (apply_count != 0)
			VANTO_BREAK("Layout::Apply without a corresponding Unapply!");
		++apply_count;
		if (auto *context = static_cast<ID3D11DeviceContext *>(deviceContext.platform_context))
			context->IASetInputLayout(inputLayout);
	}

	void Layout::Unapply(crossplatform::DeviceContext &)
	{
		if (apply_count <= 0)
			VANTO_BREAK("Layout::Unapply without a corresponding Apply!");
		else if (apply_count > 1)
			VANTO_BREAK("Layout::Apply has been called too many times!");
		--apply_count;
	}
}
