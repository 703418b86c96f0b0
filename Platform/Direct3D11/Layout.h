#pragma once
// A vertex input layout on Direct3D 11, made against the input-signature
// shader of its elements; Apply and Unapply bind it and count their pairing.
#include "Platform/CrossPlatform/Layout.h"
#include "Platform/Direct3D11/D3D11Api.h"

namespace vanto::dx11
{
	class Layout final : public crossplatform::Layout
	{
	public:
		~Layout() override;
		void Release();
		void *AsApiLayout() override { return inputLayout; }
		ID3D11InputLayout *AsD3D11InputLayout() const { return inputLayout; }
		void Apply(crossplatform::DeviceContext &deviceContext) override;
		// The input layout stays bound.
		void Unapply(crossplatform::DeviceContext &deviceContext) override;

		ID3D11InputLayout *inputLayout = nullptr;
	};
}
