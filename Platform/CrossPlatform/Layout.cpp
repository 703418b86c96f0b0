/*
 * Makes a vertex layout the context's current one and rebuilds its element list and vertex size
 * from a description.
 */
#include "Platform/CrossPlatform/Layout.h"

#include "Base/Reports.h"
#include "Platform/CrossPlatform/DeviceContext.h"

namespace vanto::crossplatform
{
	Layout::~Layout()
	{
		VANTO_ASSERT(apply_count==0);
	}

	void Layout::Apply(DeviceContext &deviceContext)
	{
		deviceContext.contextState.currentLayout = this;
	}

	void Layout::Unapply(DeviceContext &deviceContext)
	{
		deviceContext.contextState.currentLayout = nullptr;
	}

	void Layout::SetDesc(const LayoutDesc *desc, int count)
	{
		parts.clear();
		struct_size = 0;
		if (!desc)
			return;
		for (int i = 0; i < count; i++)
		{
			const LayoutDesc *d = desc + i;
			parts.push_back(*d);
			// Each offset must equal the bytes already counted, such as 12 after one RGB_32_FLOAT
			// element.
			VANTO_ASSERT(d->alignedByteOffset==struct_size);
			struct_size += GetBytesPerPixel(d->format);
		}
	}
}
