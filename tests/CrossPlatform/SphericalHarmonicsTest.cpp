// The CPU spherical-harmonic basis and the brute-force cubemap projection
// that the GPU light probes are measured against.
#include "Platform/CrossPlatform/SphericalHarmonics.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

using namespace vanto::crossplatform;

TEST(SphericalHarmonicsTest, BasisMatchesTheClosedForms)
{
	const float x = 0.48f, y = -0.6f, z = std::sqrt(1.0f - x * x - y * y);
	float b[16];
	ASSERT_EQ(EvaluateShBasis(4, vec3(x, y, z), b), 16);
	const float expected[][2] = {
		{float(ShIndex(0, 0)), 0.2820948f},
		{float(ShIndex(1, -1)), 0.4886025f * y},
		{float(ShIndex(1, 0)), 0.4886025f * z},
		{float(ShIndex(1, 1)), 0.4886025f * x},
		{float(ShIndex(2, -2)), 1.0925484f * x * y},
		{float(ShIndex(2, -1)), 1.0925484f * y * z},
		{float(ShIndex(2, 0)), 0.3153916f * (3 * z * z - 1)},
		{float(ShIndex(2, 1)), 1.0925484f * x * z},
		{float(ShIndex(2, 2)), 0.5462742f * (x * x - y * y)},
		{float(ShIndex(3, -3)), 0.5900436f * y * (3 * x * x - y * y)},
		{float(ShIndex(3, 0)), 0.3731763f * z * (5 * z * z - 3)},
		{float(ShIndex(3, 3)), 0.5900436f * x * (x * x - 3 * y * y)},
	};
	for (const auto &e : expected)
		EXPECT_NEAR(b[int(e[0])], e[1], 1e-5f) << "index " << e[0];
	float wide[kMaxReferenceShBands * kMaxReferenceShBands];
	EXPECT_EQ(EvaluateShBasis(kMaxReferenceShBands + 1, vec3(0, 0, 1), wide), kMaxReferenceShBands * kMaxReferenceShBands);
	EXPECT_NEAR(wide[ShIndex(4, 0)], 3.0f / std::sqrt(4.0f * std::numbers::pi_v<float>), 1e-5f); // sqrt(9 / 4 pi) P4(1)
	EXPECT_EQ(EvaluateShBasis(2, vec3(0, 0, 1), b), 4);
}

TEST(SphericalHarmonicsTest, TexelSolidAnglesCoverTheSphere)
{
	double total = 0.0;
	for (int y = 0; y < 16; y++)
		for (int x = 0; x < 16; x++)
			total += CubeTexelSolidAngle(x, y, 16);
	EXPECT_NEAR(6.0 * total, 4.0 * std::numbers::pi, 1e-9);
	// Face centres point along their axes in the usual order.
	const vec3 axes[6] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
	for (int f = 0; f < 6; f++)
	{
		vec3 d = CubeTexelDirection(f, 0, 0, 1);
		EXPECT_NEAR(d.x, axes[f].x, 1e-6f);
		EXPECT_NEAR(d.y, axes[f].y, 1e-6f);
		EXPECT_NEAR(d.z, axes[f].z, 1e-6f);
	}
	// Row 0 of the +X face lies towards +y.
	EXPECT_GT(CubeTexelDirection(0, 1, 0, 4).y, 0.0f);
}

TEST(SphericalHarmonicsTest, ProjectionRecoversBasisFunctionsAndConstants)
{
	// A constant cubemap projects onto the first coefficient alone.
	std::vector<vec4> c = ProjectCubemapOntoSh(4, 32, [](int, int, int) { return vec4(1, 2, 3, 0); });
	ASSERT_EQ(c.size(), 16u);
	const float s = std::sqrt(4.0f * std::numbers::pi_v<float>);
	EXPECT_NEAR(c[0].x, s, 1e-3f);
	EXPECT_NEAR(c[0].z, 3 * s, 3e-3f);
	for (int i = 1; i < 16; i++)
		EXPECT_NEAR(c[i].x, 0.0f, 1e-3f) << i;
	// A cubemap holding one basis function projects onto that coefficient only.
	for (int k : {ShIndex(1, 0), ShIndex(2, -2), ShIndex(3, 1)})
	{
		auto texel = [k](int face, int x, int y) {
			float b[16];
			EvaluateShBasis(4, CubeTexelDirection(face, x, y, 32), b);
			return vec4(b[k], 0, 0, 0);
		};
		c = ProjectCubemapOntoSh(4, 32, texel);
		for (int i = 0; i < 16; i++)
			EXPECT_NEAR(c[i].x, i == k ? 1.0f : 0.0f, 5e-3f) << "basis " << k << " coefficient " << i;
		vec3 d = CubeTexelDirection(2, 5, 9, 32);
		EXPECT_NEAR(EvaluateSh(c, d).x, texel(2, 5, 9).x, 5e-3f);
	}
	EXPECT_TRUE(ProjectCubemapOntoSh(4, 0, [](int, int, int) { return vec4(1, 1, 1, 1); })[0] == vec4());
	EXPECT_EQ(ProjectCubemapOntoSh(2, 4, {}).size(), 4u);
}

// Irradiance from the coefficients against the cosine-weighted sum over the
// texels. A radiance of degree 4 lies in the first five bands, so five bands
// give its irradiance exactly (up to the cube's texels) while three, which
// is what the GPU's four bands give as the clamped cosine has no band 3,
// leave band 4 out.
TEST(SphericalHarmonicsTest, IrradianceIsExactOnceTheBandsHoldTheRadiance)
{
	constexpr int kSize = 32;
	const vec3 axis(0.36f, -0.48f, 0.8f);
	auto radiance = [&](const vec3 &d) {
		const float c = d.x * axis.x + d.y * axis.y + d.z * axis.z;
		return c * c * c * c; // 1/5 P0 + 4/7 P2 + 8/35 P4 about the axis
	};
	auto bruteForce = [&](const vec3 &n) {
		double e = 0.0;
		for (int f = 0; f < 6; f++)
			for (int y = 0; y < kSize; y++)
				for (int x = 0; x < kSize; x++)
				{
					const vec3 d = CubeTexelDirection(f, x, y, kSize);
					const double c = d.x * n.x + d.y * n.y + d.z * n.z;
					if (c > 0.0)
						e += radiance(d) * c * CubeTexelSolidAngle(x, y, kSize);
				}
		return e;
	};
	auto project = [&](int bands) {
		return ProjectCubemapOntoSh(bands, kSize, [&](int f, int x, int y) {
			const float r = radiance(CubeTexelDirection(f, x, y, kSize));
			return vec4(r, r, r, 0.0f);
		});
	};
	const std::vector<vec4> three = project(3), four = project(4), five = project(5);
	// Along the axis, against it and across it band 4 holds 2.9 % of the irradiance.
	for (const vec3 &n : {axis, vec3(-0.36f, 0.48f, -0.8f), vec3(0.8f, 0.6f, 0.0f)})
	{
		SCOPED_TRACE(testing::Message() << n.x << " " << n.y << " " << n.z);
		const double exact = bruteForce(n);
		EXPECT_NEAR(ShIrradiance(five, n).x, exact, 2e-3 * exact);
		EXPECT_FLOAT_EQ(ShIrradiance(four, n).x, ShIrradiance(three, n).x);
		EXPECT_NEAR(std::abs(ShIrradiance(three, n).x - exact), 0.029 * exact, 0.002 * exact);
	}
	// The zonal factors themselves: pi, 2 pi / 3, pi / 4, 0, -pi / 24, 0, pi / 64.
	const double pi = std::numbers::pi;
	const double expected[] = {pi, 2 * pi / 3, pi / 4, 0, -pi / 24, 0, pi / 64};
	for (int l = 0; l < 7; l++)
		EXPECT_NEAR(ClampedCosineBand(l), expected[l], 1e-12) << "band " << l;
}
