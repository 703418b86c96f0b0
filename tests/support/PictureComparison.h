#pragma once
// Two 8-bit RGBA pictures of the same scene from two back ends held
// together: the mean absolute difference of the colour channels beside their
// mean, and the pixels off by more than 5 % outside edges, where a sub-pixel
// shift of a cloud's, the sun's or the horizon's edge moves a value a long way.
#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

namespace vanto::test
{
	struct Picture
	{
		int width = 0, height = 0;
		std::vector<unsigned char> rgba;

		int At(int x, int y, int c) const { return rgba[(size_t(y) * size_t(width) + size_t(x)) * 4 + size_t(c)]; }
	};

	struct PictureComparison
	{
		double meanValue = 0.0, meanDifference = 0.0;
		int offPixels = 0, edgePixels = 0;
		// The largest difference of a channel outside edges, in 8-bit codes.
		int worstOutsideEdges = 0;
		std::string firstOff;
		// The difference of each channel, amplified eight times; opaque.
		std::vector<unsigned char> difference;
	};

	// On an edge: a neighbour differs by more than a tenth of full scale in either picture.
	inline bool OnEdge(const Picture &a, const Picture &b, int x, int y)
	{
		for (const Picture *p : {&a, &b})
			for (int dy = -1; dy <= 1; ++dy)
				for (int dx = -1; dx <= 1; ++dx)
				{
					const int nx = std::clamp(x + dx, 0, p->width - 1), ny = std::clamp(y + dy, 0, p->height - 1);
					for (int c = 0; c < 3; ++c)
						if (std::abs(p->At(nx, ny, c) - p->At(x, y, c)) > 25)
							return true;
				}
		return false;
	}

	// Off: a channel differs by more than 5 % of the larger value, beyond the
	// two codes that 8-bit rounding of two exposures can part. The pictures
	// have the same size.
	inline PictureComparison ComparePictures(const Picture &a, const Picture &b)
	{
		PictureComparison r;
		r.difference.assign(a.rgba.size(), 255);
		for (int y = 0; y < a.height; ++y)
			for (int x = 0; x < a.width; ++x)
			{
				const bool edge = OnEdge(a, b, x, y);
				r.edgePixels += edge;
				for (int c = 0; c < 3; ++c)
				{
					const int va = a.At(x, y, c), vb = b.At(x, y, c), d = std::abs(va - vb);
					r.meanValue += va;
					r.meanDifference += d;
					r.difference[(size_t(y) * size_t(a.width) + size_t(x)) * 4 + size_t(c)] = (unsigned char)std::min(255, 8 * d);
					if (!edge)
						r.worstOutsideEdges = std::max(r.worstOutsideEdges, d);
					if (!edge && d > 2 + 0.05 * std::max(va, vb))
					{
						if (r.offPixels == 0)
							r.firstOff = "(" + std::to_string(x) + ", " + std::to_string(y) + ") channel " + std::to_string(c) + ": " +
										 std::to_string(va) + " against " + std::to_string(vb);
						++r.offPixels;
						break;
					}
				}
			}
		const double n = double(a.width) * a.height * 3;
		r.meanValue /= n;
		r.meanDifference /= n;
		return r;
	}
}
