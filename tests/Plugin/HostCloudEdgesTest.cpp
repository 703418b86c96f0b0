// The cloud picture celvane-host --settle writes, after its eight frames at
// noon with the turning camera, has no speckles at the clouds' edges: no pixel where
// cloud meets clear sky stands out from its 3x3 neighbourhood by more than a
// viewer overlooks (the clouds' share of the picture, the same view without
// them taken away). Drawn at 320x180 with 256-texel cloud faces, which keeps
// 640x360's texels to a pixel (a pixel and a texel each about a third of a
// degree) at a quarter of its cost on two cores.
#include "HostRun.h"

#include "Plugins/UE4/PluginRenderInterface/InterfaceCodes.h"
#include "tools/HeadlessHost/ImageFiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iostream>
#include <vector>

using namespace vanto;
using namespace vanto::host;

namespace
{
	constexpr int kWidth = 320, kHeight = 180;
	// A tenth of the display's range: a pixel that far from its neighbours'
	// mean is a dot a viewer sees at once; the soft edge of a cloud, drawn
	// smoothly, moves a pixel from that mean by a few hundredths.
	constexpr float kBound = 0.1f;
	// The display luminance by which a cloud differs from the clear sky.
	constexpr float kCloudContrast = 0.03f;

	// Display luminance (0 to 1) of the tone-mapped sRGB picture, as a viewer sees it.
	std::vector<float> DisplayLuminance(const std::vector<float> &radiance, float exposure)
	{
		const std::vector<unsigned char> picture = vulkan::ToneMap(radiance, exposure);
		std::vector<float> l(size_t(kWidth * kHeight));
		for (size_t i = 0; i < l.size(); i++)
			l[i] = (0.2126f * picture[4 * i] + 0.7152f * picture[4 * i + 1] + 0.0722f * picture[4 * i + 2]) / 255.0f;
		return l;
	}
}

TEST(HostCloudEdges, AfterEightFramesNoEdgePixelStandsOutFromItsNeighbours)
{
	test::HostRun run(false, kWidth, kHeight);
	ASSERT_TRUE(run.Ready()) << run.GetFailure();
	PluginSession &session = *run.session;
	const PluginExports &exports = run.library.Exports();
	ASSERT_NE(exports.SetRenderInt, nullptr);
	exports.SetRenderInt("maximumcubemapresolution", 256);
	// Each frame waits for the sky tables its parameters ask for, as
	// celvane-host --settle does. Made in the background (the clouds' overcast
	// is one of those parameters), they were not always there by the second
	// frame after the clouds went: how far they had come hung on the load.
	ASSERT_TRUE(session.SetWaitForBackgroundWork(true));
	const Matrix projection = MakeHostProjection(60.0f * 3.14159265f / 180.0f, float(kWidth) / float(kHeight), 0.1f);
	session.SetTimeOfDay(12.0f);
	FrameTiming timing;
	for (int f = 0; f < 8; ++f)
		ASSERT_EQ(session.DrawFrame(MakeTurningViewMatrix(7 - f), projection, timing), RESULT_DONE) << "frame " << f;
	const std::vector<float> cloudy = run.targets->ReadColour();
	// The same view without clouds tells where they are.
	ASSERT_TRUE(session.SetCloudsEnabled(false));
	for (int f = 0; f < 2; ++f)
		ASSERT_EQ(session.DrawFrame(MakeTurningViewMatrix(0), projection, timing), RESULT_DONE);
	const std::vector<float> clear = run.targets->ReadColour();
	const float exposure = vulkan::ChooseExposure(cloudy);
	const std::vector<float> l = DisplayLuminance(cloudy, exposure), sky = DisplayLuminance(clear, exposure);
	std::string why;
	EXPECT_TRUE(vulkan::WritePngFile("host-cloud-edges.png", kWidth, kHeight, vulkan::ToneMap(cloudy, exposure), why)) << why;

	auto at = [](const std::vector<float> &v, int x, int y) { return v[size_t(y * kWidth + x)]; };
	int edges = 0, speckles = 0;
	float worst = 0.0f;
	int worstX = 0, worstY = 0;
	// The sky down to a few rows above the horizon, which the host's camera,
	// pitched 10 degrees up, sees 0.305 of the half-height below the centre:
	// the distant layer's line along it is no cloud edge.
	const int horizonRow = int(float(kHeight) / 2.0f * (1.0f + std::tan(10.0f * 3.14159265f / 180.0f) / std::tan(30.0f * 3.14159265f / 180.0f)));
	for (int y = 1; y < horizonRow - 4; y++)
		for (int x = 1; x + 1 < kWidth; x++)
		{
			// An edge pixel: its neighbourhood holds both cloud and clear sky.
			// What the clouds add to the picture is judged, so that the sky's
			// own detail (the horizon's line) counts for nothing.
			bool cloud = false, open = false;
			float sum = 0.0f, skyLow = 1.0f, skyHigh = 0.0f;
			for (int j = -1; j <= 1; j++)
				for (int i = -1; i <= 1; i++)
				{
					const float added = at(l, x + i, y + j) - at(sky, x + i, y + j);
					const bool c = std::fabs(added) > kCloudContrast;
					cloud = cloud || c;
					open = open || !c;
					sum += added;
					skyLow = std::min(skyLow, at(sky, x + i, y + j));
					skyHigh = std::max(skyHigh, at(sky, x + i, y + j));
				}
			// Where the sky itself has an edge a cloud before it has one too.
			if (!cloud || !open || skyHigh - skyLow > kCloudContrast)
				continue;
			edges++;
			const float deviation = std::fabs(at(l, x, y) - at(sky, x, y) - sum / 9.0f);
			if (deviation > kBound)
				speckles++;
			if (deviation > worst)
			{
				worst = deviation;
				worstX = x;
				worstY = y;
			}
		}
	std::cout << "cloud edges: " << edges << " pixels, " << speckles << " beyond " << kBound << " of their 3x3 mean, the worst " << worst << " at ("
			  << worstX << ", " << worstY << ")" << std::endl;
	EXPECT_GT(edges, 200) << "the view shows too little cloud edge to judge";
	EXPECT_EQ(speckles, 0);
	EXPECT_EQ(session.Stop(), RESULT_DONE);
	run.Close();
}
