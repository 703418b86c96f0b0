/*
 * Builds the input element array once and lends its description to the platform between Apply and
 * Unapply.
 */
#include "Platform/Direct3D12/Layout.h"
#include "Platform/Direct3D12/Conversions.h"
#include "Platform/Direct3D12/RenderPlatform.h"

#include "Base/Reports.h"
#include "Platform/CrossPlatform/DeviceContext.h"
#include "Platform/Dxgi/D3DDescriptions.h"

namespace vanto::dx12
{
	Layout::Layout(int count, const crossplatform::LayoutDesc *desc)
	{
		if (count <= 0 || !desc)
			return;
		// Each element keeps a pointer into its name, and a growing vector would move short
		// strings and leave those pointers dangling. Hence the reserve, and a first loop that
		// finishes all names before any element is made.
		semanticNames.reserve(size_t(count));
		for (int i = 0; i < count; ++i)
			semanticNames.emplace_back(desc[i].semanticName ? desc[i].semanticName : "");
		for (int i = 0; i < count; ++i)
			elements.push_back(dxgi::ToInputElement<D3D12_INPUT_ELEMENT_DESC>(desc[i], semanticNames[size_t(i)].c_str(),
																			  D3D12_INPUT_CLASSIFICATION_PER_VERTEX_DATA,
																			  D3D12_INPUT_CLASSIFICATION_PER_INSTANCE_DATA));
		// Taken only after the last push_back, because growth would move the array this points to.
		inputLayoutDesc = {elements.data(), UINT(elements.size())};
		SetDesc(desc, count);
	}

	void Layout::Apply(crossplatform::DeviceContext &deviceContext)
	{
		++applyCount;
		crossplatform::Layout::Apply(deviceContext);
		if (auto *platform = dynamic_cast<RenderPlatform *>(deviceContext.renderPlatform))
			platform->SetCurrentInputLayout(&inputLayoutDesc);
	}

	void Layout::Unapply(crossplatform::DeviceContext &deviceContext)
	{
		if (applyCount <= 0)
		{
			VANTO_WARN << "Calling Unapply without a previous Apply" << std::endl;
			return;
		}
		--applyCount;
		crossplatform::Layout::Unapply(deviceContext);
		// Leaves the platform with no layout; one applied earlier is not brought back.
		if (auto *platform = dynamic_cast<RenderPlatform *>(deviceContext.renderPlatform))
			platform->SetCurrentInputLayout(nullptr);
	}
}
