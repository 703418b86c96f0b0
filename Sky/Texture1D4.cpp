/*
 * Owns the storage side of a one-row float4 table: sizing, copying and clearing. Both copy paths
 * go through Resize, which keeps the block and numValues in step, so a count above zero means
 * there are cells to read.
 */
#include "Sky/Texture1D4.h"
#include "Base/Reports.h"
#include "Sky/TextureAddressing.h"

#include <cstring>

namespace vanto::sky
{
	Texture1D4::Texture1D4(base::MemoryInterface *mi) : Float4Table(mi) {}

	Texture1D4::Texture1D4(const Texture1D4 &other) : Float4Table(other.memoryInterface)
	{
		*this = other;
	}

	void Texture1D4::Release()
	{
		FreeCells();
		numValues = 0;
	}

	Texture1D4 &Texture1D4::operator=(const Texture1D4 &other)
	{
		if (this == &other)
			return *this;
		Resize(other.numValues, other.wrap, other.useBorder, other.borderValue);
		// After a failed allocation numValues is 0, so the size test stops the copy.
		if (values && numValues == other.numValues)
			memcpy(values, other.values, sizeof(float4) * size_t(numValues));
		return *this;
	}

	float4 *Texture1D4::Resize(int n, bool w, bool b, const float4 &border)
	{
		SetAddressing(w, b, border);
		if (n < 0)
		{
			VANTO_WARN << "Texture1D4::Resize: negative size " << n << "; the table is left empty." << std::endl;
			n = 0;
		}
		// An unchanged size keeps the cells; only the addressing changes.
		if (n == numValues)
			return values;
		Release();
		if (n == 0)
			return values;
		if (!AllocateCells(size_t(n)))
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
}
