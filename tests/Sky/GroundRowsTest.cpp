#include "Sky/GroundRows.h"

#include "Platform/CrossPlatform/ViewMatrices.h"
#include "support/Pi.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
	using vanto::sky::GroundRows;
	using vanto::sky::RowRange;

	using vanto::test::kDegrees;

	// A camera at the origin looking along azimuth and elevation, rolled
	// about its look direction, with a reverse-depth projection (row vectors).
	void MakeInvViewProj(float out[16], float azimuth, float elevation, float roll, float verticalFov, float aspect)
	{
		const float ce = std::cos(elevation), se = std::sin(elevation);
		const float f[3] = {std::sin(azimuth) * ce, std::cos(azimuth) * ce, se};
		const float r0[3] = {std::cos(azimuth), -std::sin(azimuth), 0.0f};
		const float u0[3] = {r0[1] * f[2] - r0[2] * f[1], r0[2] * f[0] - r0[0] * f[2], r0[0] * f[1] - r0[1] * f[0]};
		float r[3], u[3];
		for (int i = 0; i < 3; i++)
		{
			r[i] = std::cos(roll) * r0[i] + std::sin(roll) * u0[i];
			u[i] = -std::sin(roll) * r0[i] + std::cos(roll) * u0[i];
		}
		const float view[16] = {r[0], u[0], -f[0], 0.0f, r[1], u[1], -f[1], 0.0f, r[2], u[2], -f[2], 0.0f, 0.0f, 0.0f, 0.0f, 1.0f};
		const float t = 1.0f / std::tan(0.5f * verticalFov);
		const float proj[16] = {t / aspect, 0.0f, 0.0f, 0.0f, 0.0f, t, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, -1.0f, 0.0f, 0.0f, 0.1f, 0.0f};
		vanto::crossplatform::MakeInvViewProjMatrix(out, view, proj);
	}

	// The ground shader's test, pixel by pixel.
	bool PixelShowsGround(const float *m, int x, int y, int w, int h, float horizonSine)
	{
		const float v[4] = {2.0f * (float(x) + 0.5f) / float(w) - 1.0f, 1.0f - 2.0f * (float(y) + 0.5f) / float(h), 0.5f, 1.0f};
		float p[4];
		for (int j = 0; j < 4; j++)
			p[j] = v[0] * m[j] + v[1] * m[4 + j] + v[2] * m[8 + j] + v[3] * m[12 + j];
		const float d[3] = {p[0] / p[3], p[1] / p[3], p[2] / p[3]};
		return d[2] / std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]) < horizonSine;
	}
}

// Every pixel that shows ground lies in the rows, and the rows end within a
// row or two of the first and last such pixels: level, tilted and rolled
// views, a horizon dipped by altitude, all sky and all ground.
TEST(GroundRows, HoldEveryGroundPixelAndLittleMore)
{
	const struct
	{
		float elevationDegrees, rollDegrees, horizonSine;
		int w, h;
	} cases[] = {
		{10.0f, 0.0f, -0.008f, 160, 90}, {0.0f, 0.0f, 0.0f, 64, 36},   {-35.0f, 0.0f, -0.05f, 96, 54}, {20.0f, 25.0f, -0.008f, 128, 72},
		{5.0f, 80.0f, -0.01f, 90, 160},	 {45.0f, 0.0f, -0.008f, 80, 45}, {-80.0f, 0.0f, 0.0f, 64, 64},	  {25.0f, -40.0f, 0.0f, 100, 50},
	};
	for (const auto &c : cases)
	{
		float m[16];
		MakeInvViewProj(m, 250.0f * kDegrees, c.elevationDegrees * kDegrees, c.rollDegrees * kDegrees, 60.0f * kDegrees, float(c.w) / float(c.h));
		int first = c.h, end = 0;
		for (int y = 0; y < c.h; y++)
			for (int x = 0; x < c.w; x++)
				if (PixelShowsGround(m, x, y, c.w, c.h, c.horizonSine))
				{
					first = std::min(first, y);
					end = y + 1;
				}
		const RowRange rows = GroundRows(m, c.w, c.h, c.horizonSine);
		SCOPED_TRACE(testing::Message() << "elevation " << c.elevationDegrees << ", roll " << c.rollDegrees);
		if (end == 0)
		{
			EXPECT_TRUE(rows.Empty()) << rows.first << " " << rows.end;
			continue;
		}
		EXPECT_LE(rows.first, first);
		EXPECT_GE(rows.end, end);
		EXPECT_GE(rows.first, first - 2);
		EXPECT_LE(rows.end, end + 2);
	}
	float m[16];
	MakeInvViewProj(m, 0.0f, 50.0f * kDegrees, 0.0f, 60.0f * kDegrees, 2.0f);
	EXPECT_TRUE(GroundRows(m, 64, 32, -0.01f).Empty()) << "looking well above the horizon";
}

TEST(GroundRows, AnUnusableMatrixOrSizeKeepsEveryRow)
{
	const float zero[16] = {};
	const RowRange rows = GroundRows(zero, 64, 32, 0.0f);
	EXPECT_EQ(rows.first, 0);
	EXPECT_EQ(rows.end, 32);
	EXPECT_TRUE(GroundRows(zero, 0, 0, 0.0f).Empty());
}
