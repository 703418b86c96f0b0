// celvane-demo on lavapipe: the default sequence with its terrain drawn by the
// frame owner at noon and at sunset, the screenshots written where they were
// asked for, and what the sky must look like in them. The pictures stay in
// the test's folder (demo-screenshots) to be looked at.
#include <gtest/gtest.h>

#include "support/Pi.h"
#include "support/RunProgram.h"
#include "support/StbImage.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

namespace
{
	constexpr int kWidth = 128, kHeight = 64;
	using vanto::test::kDegrees;
	// The demo's camera: facing the sun's azimuth, pitched up 40 degrees,
	// with a vertical field of 100 degrees.
	constexpr float kPitch = 40.0f * kDegrees, kHalfField = 50.0f * kDegrees;

	struct Picture
	{
		int width = 0, height = 0;
		std::vector<float> rgb;

		explicit Picture(const std::string &path)
		{
			int channels = 0;
			if (float *texels = stbi_loadf(path.c_str(), &width, &height, &channels, 3))
			{
				rgb.assign(texels, texels + size_t(width) * size_t(height) * 3);
				stbi_image_free(texels);
			}
		}

		// The mean colour of the rows that see the sky at these elevations
		// (degrees) in the centre column, over columns from x0 to x1.
		std::array<float, 3> Mean(float lowDegrees, float highDegrees, int x0, int x1) const
		{
			std::array<float, 3> sum{};
			int count = 0;
			for (int y = 0; y < height; ++y)
			{
				const float ndc = 1.0f - 2.0f * (float(y) + 0.5f) / float(height);
				const float elevation = (kPitch + std::atan(ndc * std::tan(kHalfField))) / kDegrees;
				if (elevation < lowDegrees || elevation > highDegrees)
					continue;
				for (int x = x0; x <= x1; ++x, ++count)
					for (int c = 0; c < 3; ++c)
						sum[size_t(c)] += rgb[(size_t(y) * size_t(width) + size_t(x)) * 3 + size_t(c)];
			}
			for (float &s : sum)
				s /= float(std::max(count, 1));
			return sum;
		}
	};
}

TEST(DemoScreenshots, NoonHasABlueZenithAndTheSettingSunReddensTheHorizonBelowIt)
{
	const std::filesystem::path folder = std::filesystem::absolute("demo-screenshots");
	std::filesystem::remove_all(folder);
	ASSERT_EQ(vanto::test::RunProgram(VANTO_DEMO_PATH, {"--screenshots", folder.string(), "--times", "noon,sunset", "--size",
														std::to_string(kWidth) + "x" + std::to_string(kHeight), "--validation"}),
			  0);
	std::vector<std::string> written;
	for (const auto &entry : std::filesystem::directory_iterator(folder))
		written.push_back(entry.path().filename().string());
	std::sort(written.begin(), written.end());
	EXPECT_EQ(written, (std::vector<std::string>{"noon.hdr", "noon.png", "sunset.hdr", "sunset.png"})) << "nothing else is written";

	const Picture noon((folder / "noon.hdr").string()), sunset((folder / "sunset.hdr").string());
	ASSERT_EQ(noon.width, kWidth);
	ASSERT_EQ(noon.height, kHeight);
	ASSERT_EQ(sunset.width, kWidth);
	ASSERT_EQ(sunset.height, kHeight);

	// The sky overhead at noon scatters blue most and red least.
	const auto zenith = noon.Mean(80.0f, 90.0f, 0, kWidth - 1);
	EXPECT_GT(zenith[2], zenith[1]);
	EXPECT_GT(zenith[1], zenith[0]);
	EXPECT_GT(zenith[0], 0.0f);

	// Low over the horizon beside the sun: at sunset the light crosses so
	// much air that red outweighs blue far more than at noon.
	auto redOverBlue = [](const std::array<float, 3> &c) { return c[0] / std::max(c[2], 1e-9f); };
	const int side0 = kWidth / 2 + 8, side1 = kWidth / 2 + 24;
	const float noonRatio = redOverBlue(noon.Mean(3.0f, 10.0f, side0, side1));
	const float sunsetRatio = redOverBlue(sunset.Mean(3.0f, 10.0f, side0, side1));
	EXPECT_GT(noonRatio, 0.0f);
	EXPECT_GT(sunsetRatio, 2.0f * noonRatio) << "noon " << noonRatio << ", sunset " << sunsetRatio;
}
