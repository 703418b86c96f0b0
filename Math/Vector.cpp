/*
 * Implements a resizable float vector whose storage runs past its last element: the size rounded
 * up to a multiple of four, plus four more floats. Storage comes through Allocate, which keeps the
 * owned block and the element pointer in step. Methods that change the length keep the unused
 * slots of the last group at zero, because other methods read them. Operations that reject a size
 * throw BadSize before they write, so the target is left as it was.
 */
#include "Math/Vector.h"
#include "Math/AlignedFloats.h"
#include "Base/Reports.h"
#include "Math/MathAssert.h"
#include "Math/ScaledCopy.h"
#include "Math/Vector3.h"

#include <cmath>
#include <cstring>
#include <utility>

namespace vanto::math
{
	namespace
	{
		unsigned PaddedVectorSize(unsigned n)
		{
			// Adding 3 and clearing the low two bits rounds up to a multiple of four: 5 gives 8,
			// while 8 and 0 stay as they are.
			return (n + 3u) & ~3u;
		}
	}

	void Vector::Allocate(unsigned floats)
	{
		// block is the allocation that delete[] must receive, while values is where the aligned
		// elements start, so the two are not interchangeable.
		values = ReallocateAligned(block, capacity, floats);
	}

	unsigned Vector::Storage() const
	{
		return AlignedStorage(block, capacity, values);
	}

	Vector::Vector(unsigned n)
	{
		Allocate(PaddedVectorSize(n) + 4);
		size = n;
	}

	Vector::Vector(float x, float y, float z)
	{
		Allocate(8);
		size = 3;
		values[0] = x;
		values[1] = y;
		values[2] = z;
	}

	Vector::Vector(const Vector3 &p) : Vector(p.x, p.y, p.z)
	{
	}

	Vector::Vector(const Vector &v)
	{
		Allocate(PaddedVectorSize(v.size) + 4);
		size = v.size;
		if (size)
			std::memcpy(values, v.values, size * sizeof(float));
	}

	Vector::~Vector()
	{
		delete[] block;
	}

	void Vector::Release()
	{
		delete[] block;
		block = values = nullptr;
		size = capacity = 0;
	}

	void Swap(Vector &a, Vector &b)
	{
		// All four fields move together, since values points into block and capacity describes it.
		std::swap(a.values, b.values);
		std::swap(a.size, b.size);
		std::swap(a.capacity, b.capacity);
		std::swap(a.block, b.block);
	}

	Vector &Vector::operator*=(float x)
	{
		for (unsigned i = 0; i < size; i++)
			values[i] *= x;
		return *this;
	}

	void Vector::Resize(unsigned n)
	{
		if (n == size)
			return;
		// The block is reused when it holds the padded size plus the extra group: 5 elements need
		// 8 + 4 = 12 floats. Elements gained this way are not cleared, only the padding behind
		// them.
		if (block && capacity >= PaddedVectorSize(n) + 4)
		{
			size = n;
			for (unsigned i = n; i < PaddedVectorSize(n); i++)
				values[i] = 0.f;
			return;
		}
		// The old elements are not carried over on this path, which is why Grow copies them before
		// resizing.
		Allocate(PaddedVectorSize(n) + 4);
		size = n;
	}

	Vector &Vector::operator=(const Vector &v)
	{
		if (&v == this)
			return *this;
		if (v.size != size)
			Resize(v.size);
		// Whole groups are copied, so the padding zeros travel with the elements. An empty vector
		// may have null pointers, hence the test.
		if (size)
			std::memcpy(values, v.values, PaddedVectorSize(size) * sizeof(float));
		return *this;
	}

	Vector &Vector::operator=(const Vector3 &p)
	{
		if (size != 3)
			Resize(3);
		for (unsigned i = 0; i < 3; i++)
			values[i] = p(i);
		return *this;
	}

	Vector &Vector::operator=(const float *a)
	{
		for (unsigned i = 0; i < size; i++)
			values[i] = a[i];
		return *this;
	}

	float Vector::operator[](unsigned i) const
	{
		// Padding slots may be read here, whereas operator() stops at size: with 5 elements, index
		// 7 passes here and throws there.
		VANTO_MATH_DEBUG_ASSERT(i < PaddedVectorSize(size));
		return values[i];
	}

	bool Vector::ContainsNan() const
	{
		for (unsigned i = 0; i < size; i++)
			if (std::isnan(values[i]))
				return true;
		return false;
	}

	bool Vector::NonZero() const
	{
		// An element counts only when its absolute value is above about 1e-8, so a vector of
		// smaller values is reported as zero.
		for (unsigned i = 0; i < size; i++)
			if (values[i] * values[i] > 1e-16f)
				return true;
		return false;
	}

	float Vector::SquaredMagnitude() const
	{
		float s = 0.f;
		for (unsigned i = 0; i < size; i++)
			s += values[i] * values[i];
		return s;
	}

	float Vector::Magnitude() const
	{
		return std::sqrt(SquaredMagnitude());
	}

	bool Vector::MagnitudeExceeds(float x) const
	{
		// An empty vector has no storage to read; its magnitude is 0.
		if (size == 0)
			return x < 0.f;
		// One large element settles the answer without a square root, and the test also catches
		// elements so small that their squares underflow to 0. Vectors of one or two elements read
		// padding here, which must therefore hold zeros.
		if (std::fabs(values[0]) > x || std::fabs(values[1]) > x || std::fabs(values[2]) > x)
			return true;
		return x < Magnitude();
	}

	bool Vector::operator==(const Vector &v) const
	{
		if (size != v.size)
			return false;
		for (unsigned i = 0; i < size; i++)
			if ((*this)(i) != v(i))
				return false;
		return true;
	}

	float DotProduct(const Vector &a, const Vector &b)
	{
		// Only b may be longer, and its extra elements are ignored.
		if (b.size < a.size)
			throw Vector::BadSize();
		float s = 0.f;
		for (unsigned i = 0; i < a.size; i++)
			s += a.values[i] * b.values[i];
		return s;
	}

	bool Vector::DotAtLeast(const Vector &v, float x) const
	{
		if (size != 3 || v.size != 3)
			throw BadSize();
		return DotProduct(*this, v) >= x;
	}

	float Vector::DotDifference(const Vector &a, const Vector &b) const
	{
		if (size != 3 || a.size != 3 || b.size != 3)
			throw BadSize();
		float s = 0.f;
		for (unsigned i = 0; i < 3; i++)
			s += values[i] * (a.values[i] - b.values[i]);
		return s;
	}

	float Vector::DotSum(const Vector &a, const Vector &b) const
	{
		if (size != 3 || a.size != 3 || b.size != 3)
			throw BadSize();
		float s = 0.f;
		for (unsigned i = 0; i < 3; i++)
			s += values[i] * (a.values[i] + b.values[i]);
		return s;
	}

	Vector &Vector::operator/=(float x)
	{
		for (unsigned i = 0; i < size; i++)
			values[i] /= x;
		return *this;
	}

	void Vector::Zero()
	{
		for (unsigned i = 0; i < size; i++)
			values[i] = 0.f;
	}

	bool Vector::Normalise()
	{
		float m = Magnitude();
		if (m == 0.f)
			return false;
		for (unsigned i = 0; i < size; i++)
			values[i] /= m;
		return true;
	}

	Vector &Vector::operator+=(const Vector &v)
	{
		if (size < v.size || size == 0)
			throw BadSize();
		for (unsigned i = 0; i < v.size; i++)
			values[i] += v.values[i];
		return *this;
	}

	Vector &Vector::operator-=(const Vector &v)
	{
		if (size < v.size)
			throw BadSize();
		for (unsigned i = 0; i < v.size; i++)
			values[i] -= v.values[i];
		return *this;
	}

	void Vector::AddLeading(const Vector &v)
	{
		// This vector sets the length, the reverse of operator+=: v may be longer and its tail is
		// ignored.
		if (v.size < size)
			throw BadSize();
		for (unsigned i = 0; i < size; i++)
			values[i] += v.values[i];
	}

	Vector &Vector::operator+=(const float *a)
	{
		if (size < 3)
			throw BadSize();
		for (unsigned i = 0; i < 3; i++)
			values[i] += a[i];
		return *this;
	}

	Vector &Vector::operator-=(const float *a)
	{
		if (size < 3)
			throw BadSize();
		for (unsigned i = 0; i < 3; i++)
			values[i] -= a[i];
		return *this;
	}

	// The scaled forms loop over v's size and would write past a shorter
	// vector: checked.
	void Vector::AddScaled(float x, const Vector &v)
	{
		if (size < v.size)
			throw BadSize();
		for (unsigned i = 0; i < v.size; i++)
			values[i] += v.values[i] * x;
	}

	void Vector::SubtractScaled(float x, const Vector &v)
	{
		if (size < v.size)
			throw BadSize();
		for (unsigned i = 0; i < v.size; i++)
			values[i] -= v.values[i] * x;
	}

	void Vector::SetScaled(float x, const Vector &v)
	{
		if (size < v.size)
			throw BadSize();
		for (unsigned i = 0; i < v.size; i++)
			values[i] = v.values[i] * x;
	}

	void Vector::AddScaledLeading(float x, const Vector &v)
	{
		if (v.size < size)
			throw BadSize();
		for (unsigned i = 0; i < size; i++)
			values[i] += v.values[i] * x;
	}

	void Vector::Multiply(const Vector &a, const Vector &b)
	{
		if (b.size < a.size || a.size == 0 || b.size == 0 || size < a.size)
			throw BadSize();
		for (unsigned i = 0; i < a.size; i++)
			values[i] = a.values[i] * b.values[i];
	}

	void Vector::MultiplyEight(const Vector &a, const Vector &b)
	{
		if (b.size < a.size || a.size == 0 || b.size == 0)
			throw BadSize();
		// Eight floats from each values pointer must exist.
		if (Storage() < 8 || a.Storage() < 8 || b.Storage() < 8)
			throw BadSize();
		// The target's size is neither compared nor changed, only its storage. Three-element
		// vectors qualify, because they are allocated 4 + 4 = 8 floats.
		for (unsigned i = 0; i < 8; i++)
			values[i] = a.values[i] * b.values[i];
	}

	void Vector::AddMultiplied(const Vector &a, const Vector &b)
	{
		if (b.size < a.size || a.size == 0 || b.size == 0 || size < a.size)
			throw BadSize();
		for (unsigned i = 0; i < a.size; i++)
			values[i] += a.values[i] * b.values[i];
	}

	void Vector::SetSum(const Vector &a, const Vector &b)
	{
		// The target's size decides how many elements are computed, so it must be sized
		// beforehand.
		if (a.size < size || b.size < size || size == 0)
			throw BadSize();
		for (unsigned i = 0; i < size; i++)
			values[i] = a.values[i] + b.values[i];
	}

	void Vector::SetDifference(const Vector &a, const Vector &b)
	{
		if (a.size < size || b.size < size || size == 0)
			throw BadSize();
		for (unsigned i = 0; i < size; i++)
			values[i] = a.values[i] - b.values[i];
	}

	void Vector::RequireThree() const
	{
		if (size < 3)
			throw BadSize();
	}

	void Vector::RequireThree(const Vector &a, const Vector &b) const
	{
		RequireThree();
		a.RequireThree();
		b.RequireThree();
	}

	namespace
	{
		void Cross3(float *out, const float *a, const float *b)
		{
			// All three results are computed before out is written, so out may be the same array
			// as a or b.
			float x = a[1] * b[2] - b[1] * a[2];
			float y = a[2] * b[0] - b[2] * a[0];
			float z = a[0] * b[1] - b[0] * a[1];
			out[0] = x;
			out[1] = y;
			out[2] = z;
		}

		// out += sign * (a x (a x b))
		void AddDoubleCross3(float *out, const float *a, const float *b, float sign)
		{
			// c holds a × b and d holds a × (a × b), both kept apart from out so that it may alias
			// an operand. With a = (0,0,1) and b = (1,0,0), c is (0,1,0) and d is (−1,0,0).
			float c[3], d[3];
			Cross3(c, a, b);
			Cross3(d, a, c);
			for (unsigned i = 0; i < 3; i++)
				out[i] += sign * d[i];
		}
	}

	// The three-element forms would touch missing storage for shorter
	// vectors, so they check the sizes.
	void Vector::SetCross(const Vector &a, const Vector &b)
	{
		RequireThree(a, b);
		Cross3(values, a.values, b.values);
	}

	void Vector::AddCross(const Vector &a, const Vector &b)
	{
		RequireThree(a, b);
		float c[3];
		Cross3(c, a.values, b.values);
		for (unsigned i = 0; i < 3; i++)
			values[i] += c[i];
	}

	void Vector::AddDoubleCross(const Vector &a, const Vector &b)
	{
		RequireThree(a, b);
		AddDoubleCross3(values, a.values, b.values, 1.0f);
	}

	void Vector::SubtractDoubleCross(const Vector &a, const Vector &b)
	{
		RequireThree(a, b);
		AddDoubleCross3(values, a.values, b.values, -1.0f);
	}

	Vector Cross(const Vector &a, const Vector &b)
	{
		if (a.size < 3 || b.size < 3)
			throw Vector::BadSize();
		Vector r(0.f, 0.f, 0.f);
		Cross3(r.values, a.values, b.values);
		return r;
	}

	void Vector::SetNormaliseDerivative(const Vector &v, const Vector &w)
	{
		// The derivative of v/|v| along w is w/m − v·(v·w)/m³, which drops the part of w that lies
		// along v. For v = (2,0,0) and w = (1,1,0), m and vw are both 2, giving (0.5,0.5,0) −
		// (0.5,0,0) = (0,0.5,0). v must not be zero, since m is a divisor.
		float m = v.Magnitude();
		float vw = DotProduct(v, w);
		*this = w / m - v * (vw / (m * m * m));
	}

	Vector operator+(const Vector &v1, const Vector &v2)
	{
		VANTO_ASSERT(v1.size==v2.size);
		// Unequal sizes have no meaningful sum; never read past the shorter one.
		if (v1.size != v2.size)
			throw Vector::BadSize();
		Vector r(v1.size);
		for (unsigned i = 0; i < v1.size; i++)
			r.values[i] = v1.values[i] + v2.values[i];
		return r;
	}

	Vector operator-(const Vector &a, const Vector &b)
	{
		Vector r(a.size);
		if (a.size == b.size)
			for (unsigned i = 0; i < a.size; i++)
				r.values[i] = a.values[i] - b.values[i];
		return r;
	}

	Vector operator*(float x, const Vector &v)
	{
		return ScaledCopy(v, x);
	}

	Vector operator*(const Vector &v, float x)
	{
		return x * v;
	}

	Vector operator/(const Vector &v, float x)
	{
		return DividedCopy(v, x);
	}

	Vector Vector::operator-() const
	{
		Vector r(*this);
		for (unsigned i = 0; i < size; i++)
			r.values[i] = -r.values[i];
		return r;
	}

	Vector Vector::SubVector(unsigned start, unsigned n) const
	{
		// The sum is taken in 64 bits, because in 32 bits a huge start would wrap past the test:
		// 4294967295 + 2 would become 1.
		if (n == 0 || uint64_t(start) + n > size)
			throw BadSize();
		Vector r(n);
		std::memcpy(r.values, values + start, n * sizeof(float));
		return r;
	}

	void Vector::SetSubVector(const Vector &v, unsigned start)
	{
		if (uint64_t(start) + v.size > size)
			throw BadSize();
		for (unsigned i = 0; i < v.size; i++)
			values[start + i] = v.values[i];
	}

	void Vector::GetThree(float *out, unsigned start) const
	{
		if (uint64_t(start) + 3 > size)
			throw BadSize();
		for (unsigned i = 0; i < 3; i++)
			out[i] = values[start + i];
	}

	void Vector::SetThree(const float *a, unsigned start)
	{
		if (uint64_t(start) + 3 > size)
			throw BadSize();
		for (unsigned i = 0; i < 3; i++)
			values[start + i] = a[i];
	}

	void Vector::AddThree(const Vector3 &p, unsigned start)
	{
		if (uint64_t(start) + 3 > size)
			throw BadSize();
		values[start] += p.x;
		values[start + 1] += p.y;
		values[start + 2] += p.z;
	}

	void Vector::Grow()
	{
		// A size that is not a multiple of four still has a free padding slot. At 4 or 8 the last
		// group is full and another is needed. The size stays unchanged; the caller raises it.
		if (size % 4 != 0)
			return;
		// Resize may replace the block and lose the elements, so they wait in a copy. Assigning
		// the copy back restores the old size but keeps the larger block.
		Vector scratch(*this);
		Resize(size + 4);
		*this = scratch;
		// A kept block may hold stale values beyond the old size; the new
		// element's group must read as zeros.
		for (unsigned i = size; i < size + 4; i++)
			values[i] = 0.f;
	}

	void Vector::Append(float x)
	{
		if (size == 0)
		{
			Resize(1);
			values[0] = x;
			return;
		}
		Grow();
		values[size++] = x;
	}

	void Vector::Insert(unsigned i)
	{
		if (i > size)
			throw BadSize();
		if (size == 0)
		{
			Resize(1);
			values[0] = 0.f;
			return;
		}
		Grow();
		// Shifting runs from the top down so that no element is overwritten before it has moved:
		// inserting at 1 in (5, 7) passes through (5, 7, 7) and ends as (5, 0, 7). With i equal to
		// size nothing shifts and the zero is appended.
		for (unsigned k = size; k > i; k--)
			values[k] = values[k - 1];
		values[i] = 0.f;
		size++;
	}

	void Vector::Remove(unsigned i)
	{
		if (i >= size)
			throw BadSize();
		for (unsigned k = i; k + 1 < size; k++)
			values[k] = values[k + 1];
		// The vacated slot becomes padding and must read as zero.
		values[--size] = 0.f;
	}

	void Vector::RemoveBySwap(unsigned i)
	{
		if (i >= size)
			throw BadSize();
		// Takes constant time but loses the order: removing element 0 of (1, 2, 3) leaves (3, 2).
		values[i] = values[size - 1];
		values[--size] = 0.f;
	}

	void Vector::TakeElement(Vector &v, unsigned i)
	{
		if (i >= v.size)
			throw BadSize();
		// The value is read before Append, which may move the storage if v is this same vector; in
		// that case the element ends up last.
		float x = v.values[i];
		Append(x);
		v.Remove(i);
	}
}
