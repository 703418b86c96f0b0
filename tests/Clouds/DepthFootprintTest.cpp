// The CPU twin of the depth downscale: face texel directions agree with the
// face ranges that the compositor dispatches, wide footprints are sampled
// end to end, and the near/far of each depth convention.
#include "Clouds/DepthFootprint.h"
#include "Platform/CrossPlatform/CubeFaceMatrices.h"
#include "Platform/CrossPlatform/ProjectionMatrices.h"
#include "Platform/CrossPlatform/ViewMatrices.h"
#include "Platform/CrossPlatform/ViewStruct.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace vanto;
using clouds::DepthConvention;
using clouds::DepthFootprint;
using clouds::MixedResolutionConstants;
using crossplatform::vec3;
using crossplatform::vec4;

TEST(DepthFootprint, TexelDirectionsLieInTheFaceRangeOfAViewLookingAlongThem)
{
	const int size = 32;
	for (int face = 0; face < 6; face++)
		for (int x : {2, 16, 29})
			for (int y : {3, 16, 30})
			{
				const vec3 d = clouds::CubeFaceTexelDirection(face, x, y, size);
				crossplatform::ViewStruct view;
				const float up[3] = {0.3f, 0.8f, 0.5f}, origin[3] = {0, 0, 0};
				crossplatform::MakeViewMatrixFromDirection(view.view, d, up, origin);
				view.proj = crossplatform::MakeDepthReversedProjectionMatrix(0.1f, 0.1f, 0.1f, 0.0f);
				crossplatform::ViewStruct::Init(view);
				math::Matrix4x4 m;
				view.invViewProj.Transpose(m);
				const vec4 range = crossplatform::GetCubeFaceClipRange(face, m);
				const float u = (float(x) + 0.5f) / float(size), v = (float(y) + 0.5f) / float(size);
				EXPECT_TRUE(range.x <= u && u <= range.z && range.y <= v && v <= range.w)
					<< "face " << face << " texel " << x << "," << y << " range " << range.x << "," << range.y << "," << range.z << "," << range.w;
			}
}

TEST(DepthFootprint, WideSpansAreSampledFromFirstToLastPixel)
{
	struct Case
	{
		int first, end, count, last;
	} cases[] = {{4, 8, 4, 7}, {10, 11, 1, 10}, {0, 8, 8, 7}, {0, 100, 8, 99}, {5, 5, 0, 0}};
	for (const Case &c : cases)
	{
		EXPECT_EQ(clouds::FootprintSampleCount(c.first, c.end), c.count) << c.first << ".." << c.end;
		if (c.count == 0)
			continue;
		EXPECT_EQ(clouds::FootprintSample(c.first, c.end, 0), c.first);
		EXPECT_EQ(clouds::FootprintSample(c.first, c.end, c.count - 1), c.last);
		for (int k = 1; k < c.count; k++)
			EXPECT_GT(clouds::FootprintSample(c.first, c.end, k), clouds::FootprintSample(c.first, c.end, k - 1));
	}
}

TEST(DepthFootprint, NearAndFarFollowTheDepthConvention)
{
	// Four by two pixels; the footprint covers the right three of each row.
	const std::vector<float> depth = {0.9f, 0.2f, 0.5f, 0.4f, 0.1f, 0.3f, 0.6f, 0.25f};
	MixedResolutionConstants c{};
	c.depthToLinFadeDistParams = vec4(1.0f, 1.0f, 0.0f, 0.0f); // distance fraction = 1 / depth
	c.thresholdFraction = 2.0f;
	const DepthFootprint f{1, 0, 4, 2};
	// Reverse: nearest is the largest value; 1/0.2 - 1/0.6 is above the threshold.
	EXPECT_EQ(clouds::DownscaleFootprint(depth, 4, f, DepthConvention::Reverse, c), vec4(0.6f, 0.2f, 1.0f, 1.0f));
	// Forward: nearest is the smallest value; the distance then runs the other way.
	EXPECT_EQ(clouds::DownscaleFootprint(depth, 4, f, DepthConvention::Forward, c), vec4(0.2f, 0.6f, 0.0f, 1.0f));
	const DepthFootprint empty{2, 1, 2, 2};
	EXPECT_EQ(clouds::DownscaleFootprint(depth, 4, empty, DepthConvention::Reverse, c), vec4(0.0f, 0.0f, 0.0f, 0.0f));
	EXPECT_EQ(clouds::DownscaleFootprint(depth, 4, empty, DepthConvention::Forward, c), vec4(1.0f, 1.0f, 0.0f, 0.0f));
}
