#pragma once
// A vertex layout. Direct3D 12 has no input-layout object: the layout is part
// of the pipeline state, so applying it tells the platform which description
// the next pipeline state is built with.
#include "Platform/Direct3D12/D3D12Api.h"

#include "Platform/CrossPlatform/Layout.h"

#include <string>
#include <vector>

namespace vanto::dx12
{
	class Layout : public crossplatform::Layout
	{
	public:
		Layout(int count, const crossplatform::LayoutDesc *desc);
		void Apply(crossplatform::DeviceContext &deviceContext) override;
		void Unapply(crossplatform::DeviceContext &deviceContext) override;
		const D3D12_INPUT_LAYOUT_DESC &GetInputLayoutDesc() const { return inputLayoutDesc; }
		int GetApplyCount() const { return applyCount; }

	private:
		// The semantic names are copied: a caller's text need not outlive the layout.
		std::vector<std::string> semanticNames;
		std::vector<D3D12_INPUT_ELEMENT_DESC> elements;
		D3D12_INPUT_LAYOUT_DESC inputLayoutDesc = {};
		int applyCount = 0;
	};
}
