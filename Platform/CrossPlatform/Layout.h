#pragma once
// Vertex input layouts.
#include "Base/NonCopyable.h"
#include "Platform/CrossPlatform/PixelFormat.h"

#include <vector>

namespace vanto::crossplatform
{
	struct DeviceContext;

	// One vertex input element, in the order of the Direct3D 11 input element.
	struct LayoutDesc
	{
		const char *semanticName = nullptr;
		int semanticIndex = 0;
		PixelFormat format = {};
		int inputSlot = 0;
		int alignedByteOffset = 0;
		bool perInstance = false;
		int instanceDataStepRate = 0;
	};

	class Layout : public base::NonCopyable
	{
	public:
		virtual ~Layout();
		virtual void Hook() {}
		virtual void *AsApiLayout() { return nullptr; }
		// Records the layout as the context's current one.
		virtual void Apply(DeviceContext &deviceContext);
		virtual void Unapply(DeviceContext &deviceContext);

		// Copies the elements, which must be packed in order with no gaps.
		void SetDesc(const LayoutDesc *desc, int count);
		int GetStructSize() const { return struct_size; }
		const std::vector<LayoutDesc> &GetDesc() const { return parts; }

		int apply_count = 0;
		int struct_size = 0;
		std::vector<LayoutDesc> parts;
	};
}
