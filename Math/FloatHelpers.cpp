#include "Math/FloatHelpers.h"

namespace vanto::math
{
	namespace
	{
		const float kLn10 = std::log(10.f);
	}

	void SafeLog10(float x, float &out)
	{
		if (Abs(x) < 1e-8f)
			x = 1.f;
		out = Log(x) / kLn10;
	}

	void SplitDecimalExponent(float x, float &mantissa, int &exponent)
	{
		if (Abs(x) < 1e-8f)
			x = 1.f;
		// The exponent comes from |x| so a negative value keeps its sign in the
		// mantissa instead of turning a NaN logarithm into an integer.
		float e = Log(Abs(x)) / kLn10;
		if (!std::isfinite(e))
		{
			exponent = 0;
			mantissa = x;
			return;
		}
		exponent = e >= 0.f ? int(e + 0.5f) : int(e - 0.5f);
		mantissa = x / Pow(10.f, float(exponent));
	}

	bool InsidePlanes4(const float *p, const float *nx, const float *ny, const float *nz, const float *d, int count)
	{
		for (int base = 0; base < count; base += 4)
			for (int k = 0; k < 4; k++)
			{
				int i = base + k;
				float s = nx[i] * p[0] + (ny[i] * p[1] + nz[i] * p[2]);
				if (s > d[i])
					return false;
			}
		return true;
	}
}
