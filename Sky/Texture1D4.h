#pragma once
// A row of float4 cells with wrap, clamp-to-edge or border addressing and a
// linear lookup at coordinates in [0, 1].
#include "Sky/Float4Table.h"
#include "Sky/TextureAddressing.h"

namespace vanto::sky
{
	class Texture1D4 : public Float4Table
	{
	public:
		explicit Texture1D4(base::MemoryInterface *memoryInterface = nullptr);
		Texture1D4(const Texture1D4 &other);
		Texture1D4 &operator=(const Texture1D4 &other);

		// Old content is discarded when the size changes. A negative size or a
		// failed allocation is reported and leaves the table empty.
		float4 *Resize(int n, bool wrap, bool useBorder, const float4 &borderValue);
		int GetNumValues() const { return numValues; }
		void Zero();
		// An empty table is reported (once per table) and reads as zero.
		float4 Linear(float x) const
		{
			if (numValues <= 0)
				return ReportEmpty("Texture1D4::Linear");
			const detail::AxisSample a = detail::FloorIndex(x, numValues);
			const int i1 = detail::Address(a.i1, numValues, wrap, useBorder);
			const int i2 = detail::Address(a.i2, numValues, wrap, useBorder);
			const float4 &v1 = detail::InRange(i1, numValues) ? values[i1] : borderValue;
			const float4 &v2 = detail::InRange(i2, numValues) ? values[i2] : borderValue;
			return v2 * a.weight + v1 * (1.0f - a.weight);
		}

	private:
		void Release();

		int numValues = 0;
	};
}
