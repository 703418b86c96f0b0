#include "Sky/GroundRows.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace vanto::sky
{
	namespace
	{
		using Vec = std::array<double, 3>;

		Vec Cross(const Vec &a, const Vec &b)
		{
			return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
		}

		double Dot(const Vec &a, const Vec &b)
		{
			return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
		}

		bool Normalize(Vec &v)
		{
			const double n = std::sqrt(Dot(v, v));
			if (!(n > 1e-12) || !std::isfinite(n))
				return false;
			for (double &c : v)
				c /= n;
			return true;
		}

		// The shader's direction through a point of the screen.
		bool Direction(const float *m, double x, double y, Vec &d)
		{
			const double v[4] = {x, y, 0.5, 1.0};
			double p[4];
			for (int j = 0; j < 4; j++)
				p[j] = v[0] * m[j] + v[1] * m[4 + j] + v[2] * m[8 + j] + v[3] * m[12 + j];
			if (!(std::abs(p[3]) > 1e-30))
				return false;
			d = {p[0] / p[3], p[1] / p[3], p[2] / p[3]};
			return Normalize(d);
		}

		// The lowest sine of elevation along the arc of directions from a to b
		// (less than half a turn): an end, or the great circle's lowest point
		// where that lies between them.
		double LowestSine(const Vec &a, const Vec &b)
		{
			double lowest = std::min(a[2], b[2]);
			Vec n = Cross(a, b);
			if (!Normalize(n))
				return lowest;
			// Straight down, projected into the arc's plane.
			Vec p = {n[2] * n[0], n[2] * n[1], n[2] * n[2] - 1.0};
			if (!Normalize(p))
				return lowest;
			if (Dot(Cross(a, p), n) >= 0.0 && Dot(Cross(p, b), n) >= 0.0)
				lowest = std::min(lowest, p[2]);
			return lowest;
		}
	}

	RowRange GroundRows(const float invViewProj[16], int width, int height, float horizonSine)
	{
		const RowRange all{0, std::max(height, 0)};
		if (width <= 0 || height <= 0)
			return all;
		// The shader's float arithmetic may put a pixel a little either side.
		constexpr double kSlack = 1e-4;
		const double left = -1.0 + 1.0 / width, right = 1.0 - 1.0 / width;
		RowRange rows{height, 0};
		for (int row = 0; row < height; row++)
		{
			const double y = 1.0 - 2.0 * (row + 0.5) / height;
			Vec a, b;
			if (!Direction(invViewProj, left, y, a) || !Direction(invViewProj, right, y, b))
				return all;
			if (LowestSine(a, b) < double(horizonSine) + kSlack)
			{
				rows.first = std::min(rows.first, row);
				rows.end = row + 1;
			}
		}
		if (rows.Empty())
			return RowRange{};
		return RowRange{std::max(rows.first - 1, 0), std::min(rows.end + 1, height)};
	}
}
