#pragma once
// Scaled copies of the dynamic vector and matrix, made through their own
// in-place operators so that a copy keeps the size and padding rules.
namespace vanto::math
{
	template <class T>
	T ScaledCopy(const T &a, float x)
	{
		T r(a);
		r *= x;
		return r;
	}

	template <class T>
	T DividedCopy(const T &a, float x)
	{
		T r(a);
		r /= x;
		return r;
	}
}
