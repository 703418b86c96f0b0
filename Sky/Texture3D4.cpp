/*
 * Holds a float4 volume that can be resampled to a new size and that keeps a lazily computed
 * checksum of its cells. Lookups go through a Sampler, a snapshot of pointer, sizes and flags,
 * which Resize also uses to read the old block while it fills the new one. A checksum of 0 means
 * stale: methods that hand out writable pointers or rewrite cells set it to 0, SetValue adjusts it
 * in place, and GetChecksum recomputes it on demand.
 */
#include "Sky/Texture3D4.h"
#include "Base/Reports.h"
#include "Math/FloatHelpers.h"
#include "Sky/MemoryInterfaceArrays.h"
#include "Sky/Texture2D4.h"
#include "Sky/TextureAddressing.h"

#include <climits>
#include <cstring>

namespace vanto::sky
{
	using math::Bits;
	namespace
	{
		// The state a lookup needs, so a resize can sample the old block under
		// its old sizes while the table already holds the new flags.
		struct Sampler
		{
			const float4 *values;
			int X, Y, Z;
			bool wrap, useBorder, texelCentred;
			float4 border;

			const float4 &Cell(int i, int j, int k) const
			{
				if (!detail::InRange(i, X) || !detail::InRange(j, Y) || !detail::InRange(k, Z))
					return border;
				return values[i + X * (j + Y * k)];
			}

			float4 Trilinear(float x, float y, float z) const
			{
				if (texelCentred)
				{
					// With X = 4, a coordinate of 1 becomes 0.75 and 1/3 becomes 0.25, so the i /
					// (n - 1) of ResampleCoordinate turns into i / n.
					x = x * float(X - 1) / float(X);
					y = y * float(Y - 1) / float(Y);
					z = z * float(Z - 1) / float(Z);
				}
				detail::AxisSample a = detail::FloorIndex(x, X);
				detail::AxisSample b = detail::FloorIndex(y, Y);
				detail::AxisSample c = detail::FloorIndex(z, Z);
				int i1 = detail::Address(a.i1, X, wrap, useBorder), i2 = detail::Address(a.i2, X, wrap, useBorder);
				int j1 = detail::Address(b.i1, Y, wrap, useBorder), j2 = detail::Address(b.i2, Y, wrap, useBorder);
				int k1 = detail::Address(c.i1, Z, wrap, useBorder), k2 = detail::Address(c.i2, Z, wrap, useBorder);
				// lerp takes the weight first here. Eight cells reduce to four along x, two along
				// y and one along z.
				float4 p = lerp(a.weight, Cell(i1, j1, k1), Cell(i2, j1, k1));
				float4 q = lerp(a.weight, Cell(i1, j2, k1), Cell(i2, j2, k1));
				float4 lower = lerp(b.weight, p, q);
				p = lerp(a.weight, Cell(i1, j1, k2), Cell(i2, j1, k2));
				q = lerp(a.weight, Cell(i1, j2, k2), Cell(i2, j2, k2));
				float4 upper = lerp(b.weight, p, q);
				return lerp(c.weight, lower, upper);
			}
		};

		// Coordinate of cell i on an axis of n cells for resampling; a single
		// cell sits at 0.
		float ResampleCoordinate(int i, int n)
		{
			// With n = 5, cells 0, 2 and 4 give 0, 0.5 and 1; the test avoids dividing by zero
			// when n is 1.
			return n > 1 ? float(i) / float(n - 1) : 0.0f;
		}

		// Unsigned arithmetic wraps as the stored checksums expect.
		uint32_t CellChecksum(const float4 &v, int x, int y, int z)
		{
			// Position weighs the value bits: cell (1, 2, 3) multiplies them by 6, 8, 9 and 11 and
			// adds 34.
			uint32_t ux = uint32_t(x), uy = uint32_t(y), uz = uint32_t(z);
			return (ux + uy + uz) * Bits(v.x) + (ux + 2 * uy + uz) * Bits(v.y) + (ux + uy + 2 * uz) * Bits(v.z) +
				   (ux + 2 * uy + 2 * uz) * Bits(v.w) + 3 * ux + 5 * uy + 7 * uz;
		}
	}

	Texture3D4::Texture3D4(base::MemoryInterface *mi, bool centred) : Float4Table(mi), texelCentred(centred) {}

	Texture3D4::Texture3D4(const Texture3D4 &other) : Float4Table(other.memoryInterface), texelCentred(other.texelCentred)
	{
		*this = other;
	}

	void Texture3D4::Release()
	{
		FreeCells();
		X = Y = Z = numValues = 0;
		checksum = 0;
	}

	Texture3D4 &Texture3D4::operator=(const Texture3D4 &other)
	{
		if (this == &other)
			return *this;
		SetAddressing(other.wrap, other.useBorder, other.borderValue);
		if (X != other.X || Y != other.Y || Z != other.Z)
		{
			// Every cell is overwritten below, so no resampling is needed.
			Release();
			if (other.numValues > 0 && !AllocateCells(size_t(other.numValues)))
			{
				VANTO_WARN << "Texture3D4: could not allocate " << other.numValues << " cells; the table is left empty." << std::endl;
				return *this;
			}
			X = other.X;
			Y = other.Y;
			Z = other.Z;
			numValues = other.numValues;
		}
		if (values && numValues > 0)
			memcpy(values, other.values, sizeof(float4) * size_t(numValues));
		// The cells and sizes now equal the source's, so its checksum holds here too, and a stale
		// 0 stays stale.
		checksum = other.checksum;
		return *this;
	}

	float4 *Texture3D4::Resize(int x, int y, int z, bool w, bool b, const float4 &border)
	{
		SetAddressing(w, b, border);
		// The tests run left to right, so x * y is formed only once it is known to fit. 2000 x
		// 2000 x 2000 is refused, as 4000000 exceeds INT_MAX / 2000.
		if (x < 0 || y < 0 || z < 0 || (y > 0 && x > INT_MAX / y) || (z > 0 && x * y > INT_MAX / z))
		{
			VANTO_WARN << "Texture3D4::Resize: bad size " << x << " x " << y << " x " << z << "; the table is left empty." << std::endl;
			Release();
			return values;
		}
		if (x == X && y == Y && z == Z)
			return values;
		checksum = 0;
		int n = x * y * z;
		float4 *newValues = nullptr;
		if (n > 0)
		{
			newValues = static_cast<float4 *>(MemoryInterfaceAllocate(sizeof(float4) * size_t(n), memoryInterface));
			if (!newValues)
			{
				VANTO_WARN << "Texture3D4::Resize: could not allocate " << x << " x " << y << " x " << z << " cells; the table is left empty." << std::endl;
				Release();
				return values;
			}
			if (numValues > 0)
			{
				Sampler old{values, X, Y, Z, wrap, useBorder, texelCentred, borderValue};
				for (int k = 0; k < z; k++)
					for (int j = 0; j < y; j++)
						for (int i = 0; i < x; i++)
							newValues[i + x * j + x * y * k] = old.Trilinear(ResampleCoordinate(i, x), ResampleCoordinate(j, y), ResampleCoordinate(k, z));
			}
		}
		// The old block can go only now, since the sampler read from it; with n = 0 the table ends
		// up with no block.
		MemoryInterfaceFree(values, memoryInterface);
		values = newValues;
		X = x;
		Y = y;
		Z = z;
		numValues = n;
		return values;
	}

	float4 *Texture3D4::GetDataPointer()
	{
		// The caller may write through the pointer. Writes made after a later GetChecksum go
		// unnoticed unless the pointer is fetched again.
		checksum = 0;
		return values;
	}

	float4 *Texture3D4::GetSlicePointer(int z)
	{
		checksum = 0;
		return const_cast<float4 *>(static_cast<const Texture3D4 *>(this)->GetSlicePointer(z));
	}

	const float4 *Texture3D4::GetSlicePointer(int z) const
	{
		if (!values || z < 0 || z >= Z)
		{
			VANTO_WARN << "Texture3D4::GetSlicePointer: layer " << z << " is outside the table's " << Z << " layers." << std::endl;
			return nullptr;
		}
		return values + size_t(z) * size_t(X) * size_t(Y);
	}

	// Zero and FillSlice write cells, so a checksum kept from before would
	// hide the change: mark it stale.
	void Texture3D4::Zero()
	{
		checksum = 0;
		if (values)
			memset(values, 0, sizeof(float4) * size_t(numValues));
	}

	float4 Texture3D4::Trilinear(float x, float y, float z) const
	{
		if (X <= 0 || Y <= 0 || Z <= 0 || !values)
			return ReportEmpty("Texture3D4::Trilinear");
		Sampler s{values, X, Y, Z, wrap, useBorder, texelCentred, borderValue};
		return s.Trilinear(x, y, z);
	}

	void Texture3D4::SetValue(int x, int y, int z, const float4 &v)
	{
		if (!(x >= 0 && y >= 0 && z >= 0 && x < X && y < Y && z < Z))
		{
			VANTO_ASSERT(x>=0&&y>=0&&z>=0&&x<X&&y<Y&&z<Z);
			return;
		}
		float4 &cell = values[x + X * (y + Y * z)];
		// Taking out the old term and adding the new one saves a full pass. A sum that happens to
		// reach 0 counts as stale and is recomputed later.
		if (checksum != 0)
			checksum -= CellChecksum(cell, x, y, z);
		cell = v;
		if (checksum != 0)
			checksum += CellChecksum(cell, x, y, z);
	}

	uint32_t Texture3D4::CalcChecksum() const
	{
		// The sizes enter the sum, so a 2 x 3 x 4 table starts at 22 + 39 + 68 = 129.
		uint32_t sum = uint32_t(X) * 11u + uint32_t(Y) * 13u + uint32_t(Z) * 17u;
		for (int k = 0; k < Z; k++)
			for (int j = 0; j < Y; j++)
				for (int i = 0; i < X; i++)
					sum += CellChecksum(values[i + X * (j + Y * k)], i, j, k);
		return sum;
	}

	uint32_t Texture3D4::GetChecksum() const
	{
		if (checksum == 0)
			checksum = CalcChecksum();
		return checksum;
	}

	void Texture3D4::FillSlice(int z, const Texture2D4 &t)
	{
		if (z < 0 || z >= Z)
			return;
		checksum = 0;
		// Coordinates run from 0 to 1 over the layer, so a t of another size is stretched to fit
		// it.
		for (int j = 0; j < Y; j++)
			for (int i = 0; i < X; i++)
				values[i + X * (j + Y * z)] = t.Bilinear(ResampleCoordinate(i, X), ResampleCoordinate(j, Y));
	}
}
