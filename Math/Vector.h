#pragma once
// Run-time sized vector of floats on 16-byte aligned storage, padded with
// zeros to a multiple of four elements so operations may read whole groups.
#include <cstdint>

namespace vanto::math
{
	class Vector3;

	class Vector
	{
	public:
		// Thrown by value for every size or index error.
		class BadSize
		{
		};

		float *values = nullptr;
		uint32_t size = 0;
		uint32_t capacity = 0;
		float *block = nullptr;

		Vector() = default;
		explicit Vector(unsigned n);
		Vector(float x, float y, float z);
		explicit Vector(const Vector3 &p);
		Vector(const Vector &v);
		virtual ~Vector();
		// Multiplies every element.
		virtual Vector &operator*=(float x);
		// Keeps the storage and the elements below n when the capacity allows,
		// zeroing the new padding; otherwise reallocates with zeros.
		virtual void Resize(unsigned n);
		virtual Vector &operator=(const Vector &v);
		Vector &operator=(const Vector3 &p);
		// Reads size floats from a.
		Vector &operator=(const float *a);
		void Release();
		friend void Swap(Vector &a, Vector &b);

		float &operator()(unsigned i)
		{
			if (i >= size)
				throw BadSize();
			return values[i];
		}
		float operator()(unsigned i) const
		{
			if (i >= size)
				throw BadSize();
			return values[i];
		}
		// Unchecked: the caller keeps i within the padded storage.
		float *ElementPointer(unsigned i) { return values + i; }
		const float *ElementPointer(unsigned i) const { return values + i; }
		float operator[](unsigned i) const;

		bool ContainsNan() const;
		bool NonZero() const;
		float Magnitude() const;
		float SquaredMagnitude() const;
		// True when |element 0, 1 or 2| exceeds x, else when the magnitude does.
		bool MagnitudeExceeds(float x) const;
		bool operator==(const Vector &v) const;
		bool operator!=(const Vector &v) const { return !(*this == v); }
		// this·v >= x, for three-element vectors.
		bool DotAtLeast(const Vector &v, float x) const;
		// this·(a − b) and this·(a + b), for three-element vectors.
		float DotDifference(const Vector &a, const Vector &b) const;
		float DotSum(const Vector &a, const Vector &b) const;

		Vector &operator/=(float x);
		void Zero();
		// False, and unchanged, for a zero vector.
		bool Normalise();
		Vector &operator+=(const Vector &v);
		Vector &operator-=(const Vector &v);
		// Adds the first size elements of v.
		void AddLeading(const Vector &v);
		// Elements 0 to 2 ± a[0..2].
		Vector &operator+=(const float *a);
		Vector &operator-=(const float *a);
		void AddScaled(float x, const Vector &v);
		void SubtractScaled(float x, const Vector &v);
		void SetScaled(float x, const Vector &v);
		void AddScaledLeading(float x, const Vector &v);
		void Multiply(const Vector &a, const Vector &b);
		// Exactly the first eight elements, without a loop over the size.
		void MultiplyEight(const Vector &a, const Vector &b);
		void AddMultiplied(const Vector &a, const Vector &b);
		void SetSum(const Vector &a, const Vector &b);
		void SetDifference(const Vector &a, const Vector &b);
		void SetCross(const Vector &a, const Vector &b);
		void AddCross(const Vector &a, const Vector &b);
		void AddDoubleCross(const Vector &a, const Vector &b);
		void SubtractDoubleCross(const Vector &a, const Vector &b);
		// The change of the normalised v along w.
		void SetNormaliseDerivative(const Vector &v, const Vector &w);

		Vector operator-() const;
		Vector SubVector(unsigned start, unsigned n) const;
		void SetSubVector(const Vector &v, unsigned start);
		void GetThree(float *out, unsigned start) const;
		void SetThree(const float *a, unsigned start);
		void AddThree(const Vector3 &p, unsigned start);
		void Append(float x);
		// Inserts a 0 at position i.
		void Insert(unsigned i);
		void Remove(unsigned i);
		// Moves the last element into slot i.
		void RemoveBySwap(unsigned i);
		// Appends v's element i here and removes it from v.
		void TakeElement(Vector &v, unsigned i);

	private:
		void Allocate(unsigned floats);
		// Floats addressable from values.
		unsigned Storage() const;
		// Makes room for one more element, keeping every element.
		void Grow();
		void RequireThree() const;
		// This vector and both operands.
		void RequireThree(const Vector &a, const Vector &b) const;
	};

	// Sum over a's elements; b must be at least as long.
	float DotProduct(const Vector &a, const Vector &b);
	Vector operator+(const Vector &v1, const Vector &v2);
	// All zeros when the sizes differ.
	Vector operator-(const Vector &a, const Vector &b);
	Vector operator*(float x, const Vector &v);
	Vector operator*(const Vector &v, float x);
	Vector operator/(const Vector &v, float x);
	Vector Cross(const Vector &a, const Vector &b);
}
