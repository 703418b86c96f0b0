#include "Sky/Texture1D4.h"
#include "Base/Reports.h"
#include "Base/RuntimeError.h"
#include "Sky/MemoryInterfaceArrays.h"
#include "Sky/TextureAddressing.h"

#include <cstring>

namespace vanto::sky
{
	Texture1D4::Texture1D4(base::MemoryInterface *mi) : memoryInterface(mi) {}

	Texture1D4::Texture1D4(const Texture1D4 &other) : memoryInterface(other.memoryInterface)
	{
		*this = other;
	}

	Texture1D4::~Texture1D4()
	{
		Release();
	}

	void Texture1D4::Release()
	{
		MemoryInterfaceFree(values, memoryInterface);
		values = nullptr;
		numValues = 0;
	}

	Texture1D4 &Texture1D4::operator=(const Texture1D4 &other)
	{
		if (this == &other)
			return *this;
		Resize(other.numValues, other.wrap, other.useBorder, other.borderValue);
		if (values && numValues == other.numValues)
			memcpy(values, other.values, sizeof(float4) * size_t(numValues));
		return *this;
	}

	void Texture1D4::SetMemoryInterface(base::MemoryInterface *mi)
	{
		if (values && mi != memoryInterface)
			throw base::RuntimeError("Can't set memoryInterface when memory is allocated.");
		memoryInterface = mi;
	}

	float4 *Texture1D4::Resize(int n, bool w, bool b, const float4 &border)
	{
		borderValue = border;
		wrap = w;
		useBorder = b;
		if (n < 0)
		{
			VANTO_WARN << "Texture1D4::Resize: negative size " << n << "; the table is left empty." << std::endl;
			n = 0;
		}
		if (n == numValues)
			return values;
		Release();
		if (n == 0)
			return values;
		values = static_cast<float4 *>(MemoryInterfaceAllocate(sizeof(float4) * size_t(n), memoryInterface));
		if (!values)
		{
			VANTO_WARN << "Texture1D4::Resize: could not allocate " << n << " cells; the table is left empty." << std::endl;
			return values;
		}
		numValues = n;
		return values;
	}

	void Texture1D4::Zero()
	{
		if (values)
			memset(values, 0, sizeof(float4) * size_t(numValues));
	}

	float4 Texture1D4::ReportEmpty() const
	{
		if (!reportedEmpty)
			VANTO_WARN << "Texture1D4::Linear on an empty table." << std::endl;
		reportedEmpty = true;
		return {0.0f, 0.0f, 0.0f, 0.0f};
	}
}
