#include "Clouds/FaceSeenRegion.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace vanto::clouds
{
	using crossplatform::vec3;

	namespace
	{
		// A direction in the face's terms (a, b, c): the face's texel
		// coordinates are s = a / c, t = b / c (CubeFaceTexelDirection's
		// inverse), and c > 0 in front of the face.
		vec3 FaceTerms(int face, const vec3 &d)
		{
			switch (face)
			{
			case 0: return vec3(-d.z, -d.y, d.x);
			case 1: return vec3(d.z, -d.y, -d.x);
			case 2: return vec3(d.x, d.z, d.y);
			case 3: return vec3(d.x, -d.z, -d.y);
			case 4: return vec3(d.x, -d.y, d.z);
			default: return vec3(-d.x, -d.y, -d.z);
			}
		}

		// At most 4 corners and one more for each of the 4 planes.
		constexpr int kMaxVertices = 8;

		struct Polygon
		{
			std::array<vec3, kMaxVertices> v;
			int n = 0;
		};

		// The part of the polygon where k c + sa a + sb b >= 0: a plane
		// through the camera, so the cone the polygon spans is cut by it.
		Polygon Clip(const Polygon &p, float k, float sa, float sb)
		{
			Polygon out;
			auto side = [&](const vec3 &v) { return k * v.z + sa * v.x + sb * v.y; };
			for (int i = 0; i < p.n; i++)
			{
				const vec3 &a = p.v[size_t(i)], &b = p.v[size_t((i + 1) % p.n)];
				const float da = side(a), db = side(b);
				if (da >= 0.0f && out.n < kMaxVertices)
					out.v[size_t(out.n++)] = a;
				if ((da >= 0.0f) != (db >= 0.0f) && out.n < kMaxVertices)
				{
					const float f = da / (da - db);
					out.v[size_t(out.n++)] = a + (b - a) * f;
				}
			}
			return out;
		}
	}

	vec4 GetFaceSeenRegion(int face, const float *m, float widening)
	{
		crossplatform::mat4 clipToView;
		clipToView = m;
		const vec4 whole(0.0f, 0.0f, 1.0f, 1.0f);
		// The screen's corners, in order around it, at a depth inside the
		// frustum in either depth convention; the four points lie in one
		// plane, so the polygon spans the frustum's cone.
		const float corners[4][2] = {{-1.0f, -1.0f}, {1.0f, -1.0f}, {1.0f, 1.0f}, {-1.0f, 1.0f}};
		Polygon p;
		for (const auto &c : corners)
		{
			const vec4 q = clipToView * vec4(c[0], c[1], 0.5f, 1.0f);
			if (!(std::fabs(q.w) > 0.0f))
				return whole;
			const vec3 d(q.x / q.w, q.y / q.w, q.z / q.w);
			if (!std::isfinite(d.x) || !std::isfinite(d.y) || !std::isfinite(d.z))
				return whole;
			p.v[size_t(p.n++)] = FaceTerms(face, d);
		}
		const float k = 1.0f + 2.0f * std::max(widening, 0.0f);
		p = Clip(p, k, -1.0f, 0.0f);
		p = Clip(p, k, 1.0f, 0.0f);
		p = Clip(p, k, 0.0f, -1.0f);
		p = Clip(p, k, 0.0f, 1.0f);
		float s0 = 1.0f, t0 = 1.0f, s1 = -1.0f, t1 = -1.0f;
		bool any = false;
		for (int i = 0; i < p.n; i++)
		{
			const vec3 &v = p.v[size_t(i)];
			if (!(v.z > 0.0f))
				continue;
			const float s = std::clamp(v.x / v.z, -1.0f, 1.0f), t = std::clamp(v.y / v.z, -1.0f, 1.0f);
			s0 = std::min(s0, s);
			t0 = std::min(t0, t);
			s1 = std::max(s1, s);
			t1 = std::max(t1, t);
			any = true;
		}
		if (!any)
			return vec4(1.0f, 1.0f, 0.0f, 0.0f);
		return vec4(0.5f * (s0 + 1.0f), 0.5f * (t0 + 1.0f), 0.5f * (s1 + 1.0f), 0.5f * (t1 + 1.0f));
	}
}
