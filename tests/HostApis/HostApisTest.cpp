// celvane-host draws the same scene on Vulkan and on Direct3D 12 (vkd3d on
// the same lavapipe): the two pictures must agree. The pictures and their
// difference (amplified eight times) stay in the test's folder (host-apis)
// to be looked at.
#include <gtest/gtest.h>

#include "support/PictureComparison.h"
#include "support/RunProgram.h"
#include "support/StbImage.h"
#include "tools/HeadlessHost/ImageFiles.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace
{
	constexpr int kWidth = 256, kHeight = 144;
	const char *const kTimes[] = {"noon", "dusk"};

	vanto::test::Picture LoadPicture(const std::string &path)
	{
		vanto::test::Picture p;
		int channels = 0;
		if (unsigned char *texels = stbi_load(path.c_str(), &p.width, &p.height, &channels, 4))
		{
			p.rgba.assign(texels, texels + size_t(p.width) * size_t(p.height) * 4);
			stbi_image_free(texels);
		}
		return p;
	}
}

TEST(HostApis, TheSameSceneOnVulkanAndOnDirect3D12GivesTheSamePictures)
{
	const std::filesystem::path folder = std::filesystem::current_path() / "host-apis";
	std::string times;
	for (const char *t : kTimes)
		times += (times.empty() ? "" : ",") + std::string(t);
	const std::string size = std::to_string(kWidth) + "x" + std::to_string(kHeight);
	for (const char *api : {"vulkan", "d3d12"})
	{
		const std::filesystem::path out = folder / api;
		std::filesystem::remove_all(out);
		// Direct3D 12 on many lavapipe threads: what the plug-in left recorded
		// at its shut-down, run after it had released the objects, crashed
		// there; few threads rarely showed it.
		const bool manyThreads = std::string(api) == "d3d12";
		const char *threads = std::getenv("LP_NUM_THREADS");
		const std::string kept = threads ? threads : "";
		if (manyThreads)
			setenv("LP_NUM_THREADS", "8", 1);
		const int status =
			vanto::test::RunProgram(VANTO_HOST_PATH, {"--api", api, "--size", size, "--frames", "3", "--times", times, "--output", out.string()});
		if (manyThreads && threads)
			setenv("LP_NUM_THREADS", kept.c_str(), 1);
		else if (manyThreads)
			unsetenv("LP_NUM_THREADS");
		ASSERT_EQ(status, 0) << "celvane-host --api " << api << " failed";
	}
	for (const char *time : kTimes)
	{
		const vanto::test::Picture vulkan = LoadPicture((folder / "vulkan" / (std::string(time) + ".png")).string());
		const vanto::test::Picture d3d12 = LoadPicture((folder / "d3d12" / (std::string(time) + ".png")).string());
		ASSERT_EQ(vulkan.width, kWidth) << time;
		ASSERT_EQ(vulkan.height, kHeight) << time;
		ASSERT_EQ(d3d12.width, kWidth) << time;
		ASSERT_EQ(d3d12.height, kHeight) << time;
		const vanto::test::PictureComparison c = vanto::test::ComparePictures(vulkan, d3d12);
		std::string why;
		EXPECT_TRUE(vanto::vulkan::WritePngFile((folder / (std::string(time) + "-difference.png")).string(), kWidth, kHeight, c.difference, why))
			<< why;
		std::printf("%s: mean %.2f, mean absolute difference %.4f (%.4f %%), %d edge pixels, %d pixels off outside them (worst by %d)\n",
					time, c.meanValue, c.meanDifference, 100.0 * c.meanDifference / std::max(c.meanValue, 1e-9), c.edgePixels, c.offPixels,
					c.worstOutsideEdges);
		EXPECT_GT(c.meanValue, 5.0) << time << ": the picture is black";
		EXPECT_LT(c.meanDifference, 0.01 * c.meanValue) << time;
		EXPECT_EQ(c.offPixels, 0) << time << ": first at " << c.firstOff;
	}
}
