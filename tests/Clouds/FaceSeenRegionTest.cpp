// The part of each cube face a view's frustum reaches: it holds every texel
// whose direction the view sees, and little more; of a face the frustum only
// comes near (above the horizon, the upward face) it is a corner, where the
// face's view region is a wide band.
#include "Clouds/DepthFootprint.h"
#include "Clouds/FaceSeenRegion.h"
#include "Platform/CrossPlatform/CubeFaceMatrices.h"
#include "Platform/CrossPlatform/ProjectionMatrices.h"
#include "Platform/CrossPlatform/ViewMatrices.h"
#include "Platform/CrossPlatform/ViewStruct.h"
#include "support/Pi.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

using namespace vanto;
using crossplatform::mat4;
using crossplatform::vec3;
using crossplatform::vec4;

namespace
{
	struct View
	{
		const char *name;
		vec3 direction;
		float horizontalFov, verticalFov;
	};

	crossplatform::ViewStruct MakeView(const View &v)
	{
		crossplatform::ViewStruct view;
		const float up[3] = {0.0f, 0.0f, 1.0f}, origin[3] = {0.0f, 0.0f, 0.0f};
		const float d[3] = {v.direction.x, v.direction.y, v.direction.z};
		const float side[3] = {0.0f, 1.0f, 0.0f};
		const bool vertical = std::fabs(v.direction.z) > 0.99f * std::sqrt(dot(v.direction, v.direction));
		crossplatform::MakeViewMatrixFromDirection(view.view, d, vertical ? side : up, origin);
		view.proj = crossplatform::MakeDepthReversedProjectionMatrix(v.horizontalFov, v.verticalFov, 0.1f, 0.0f);
		crossplatform::ViewStruct::Init(view);
		return view;
	}

	bool Sees(const mat4 &viewProj, const vec3 &d)
	{
		const vec4 clip = viewProj * vec4(d.x, d.y, d.z, 1.0f);
		return clip.w > 0.0f && std::fabs(clip.x) <= clip.w && std::fabs(clip.y) <= clip.w;
	}
}

TEST(FaceSeenRegion, HoldsEveryTexelTheFrustumSeesAndLittleMore)
{
	using vanto::test::kDegrees;
	const float benchmarkVertical = 60.0f * kDegrees;
	const float benchmarkHorizontal = 2.0f * std::atan(std::tan(0.5f * benchmarkVertical) * 16.0f / 9.0f);
	const View views[] = {
		// The host benchmark's: 10 degrees up, 60 degrees high, 16:9.
		{"benchmark", vec3(std::sin(250.0f * kDegrees) * std::cos(10.0f * kDegrees), std::cos(250.0f * kDegrees) * std::cos(10.0f * kDegrees), std::sin(10.0f * kDegrees)),
		 benchmarkHorizontal, benchmarkVertical},
		{"along +x, 90 degrees", vec3(1.0f, 0.0f, 0.0f), 90.0f * kDegrees, 90.0f * kDegrees},
		{"a cube corner, narrow", vec3(1.0f, -1.0f, 1.0f), 20.0f * kDegrees, 15.0f * kDegrees},
		{"down, wide", vec3(0.2f, 0.1f, -1.0f), 120.0f * kDegrees, 100.0f * kDegrees},
	};
	const int size = 64;
	for (const View &v : views)
	{
		SCOPED_TRACE(v.name);
		const crossplatform::ViewStruct view = MakeView(v);
		math::Matrix4x4 m;
		view.invViewProj.Transpose(m);
		// Stored transposed: clip = viewProj * direction, as the shaders take it.
		mat4 viewProj;
		crossplatform::MakeCentredViewProjMatrix(viewProj, view.view, view.proj);
		for (int face = 0; face < 6; face++)
		{
			const vec4 region = clouds::GetFaceSeenRegion(face, m, 0.0f);
			int x0 = size, y0 = size, x1 = -1, y1 = -1;
			for (int y = 0; y < size; y++)
				for (int x = 0; x < size; x++)
				{
					if (!Sees(viewProj, clouds::CubeFaceTexelDirection(face, x, y, size)))
						continue;
					const float u = (float(x) + 0.5f) / float(size), t = (float(y) + 0.5f) / float(size);
					EXPECT_TRUE(region.x <= u && u <= region.z && region.y <= t && t <= region.w)
						<< "face " << face << " texel " << x << "," << y << " region " << region.x << "," << region.y << "," << region.z << "," << region.w;
					x0 = std::min(x0, x);
					y0 = std::min(y0, y);
					x1 = std::max(x1, x);
					y1 = std::max(y1, y);
				}
			if (x1 < 0)
			{
				// No texel centre seen: none of the face, or a sliver of it.
				EXPECT_TRUE(region.z < region.x || (region.z - region.x) * (region.w - region.y) <= 2.0f / float(size)) << "face " << face;
				continue;
			}
			// Within two texels of the seen texels' bounds (the thin tip of a
			// corner can hold no texel's centre).
			const float margin = 2.0f / float(size);
			EXPECT_GE(region.x, float(x0) / float(size) - margin) << "face " << face;
			EXPECT_GE(region.y, float(y0) / float(size) - margin) << "face " << face;
			EXPECT_LE(region.z, float(x1 + 1) / float(size) + margin) << "face " << face;
			EXPECT_LE(region.w, float(y1 + 1) / float(size) + margin) << "face " << face;
		}
		if (v.name == views[0].name)
		{
			// The upward face: the view region bounds the edges' points above
			// the horizon, projected far beyond the face, where the frustum
			// reaches a corner of it.
			const vec4 band = crossplatform::GetCubeFaceClipRange(4, m), seen = clouds::GetFaceSeenRegion(4, m, 0.0f);
			EXPECT_LT((seen.z - seen.x) * (seen.w - seen.y), 0.1f * (band.z - band.x) * (band.w - band.y));
			// Widened, a face takes in what lies that far beyond its edges:
			// of the downward face, which the view misses, the edge toward it.
			EXPECT_EQ(clouds::GetFaceSeenRegion(5, m, 0.0f), vec4(1.0f, 1.0f, 0.0f, 0.0f));
			const vec4 widened = clouds::GetFaceSeenRegion(5, m, 1.0f);
			EXPECT_TRUE(widened.z >= widened.x && widened.w >= widened.y);
			EXPECT_TRUE(widened.x == 0.0f || widened.y == 0.0f || widened.z == 1.0f || widened.w == 1.0f);
		}
	}
}

TEST(FaceSeenRegion, AMatrixWithoutFiniteCornersGivesTheWholeFace)
{
	mat4 zero{};
	EXPECT_EQ(clouds::GetFaceSeenRegion(0, zero, 0.0f), vec4(0.0f, 0.0f, 1.0f, 1.0f));
	mat4 nan{};
	for (float &x : nan.m)
		x = std::numeric_limits<float>::quiet_NaN();
	EXPECT_EQ(clouds::GetFaceSeenRegion(3, nan, 0.0f), vec4(0.0f, 0.0f, 1.0f, 1.0f));
}
