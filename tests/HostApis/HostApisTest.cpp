// celvane-host draws the same scene on Vulkan and on Direct3D 12 (vkd3d on
// the same lavapipe): the two pictures must agree. The pictures and their
// difference (amplified eight times) stay in the test's folder (host-apis)
// to be looked at.
#include <gtest/gtest.h>

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wunused-parameter"
#pragma GCC diagnostic ignored "-Wunused-but-set-variable"
#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#include <stb/stb_image.h>
#pragma GCC diagnostic pop

#include "tools/HeadlessHost/ImageFiles.h"

#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

extern char **environ;

namespace
{
	constexpr int kWidth = 256, kHeight = 144;
	const char *const kTimes[] = {"noon", "dusk"};

	// Runs celvane-host with these arguments (no shell between); its exit
	// status. Its output goes to the test's, where vkd3d's error lines fail it.
	int RunHost(std::vector<std::string> arguments)
	{
		arguments.insert(arguments.begin(), VANTO_HOST_PATH);
		std::vector<char *> argv;
		for (std::string &a : arguments)
			argv.push_back(a.data());
		argv.push_back(nullptr);
		std::fflush(stdout);
		pid_t pid = 0;
		if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0)
			return -1;
		int status = 0;
		if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status))
			return -1;
		return WEXITSTATUS(status);
	}

	struct Picture
	{
		int width = 0, height = 0;
		std::vector<unsigned char> rgba;

		explicit Picture(const std::string &path)
		{
			int channels = 0;
			if (unsigned char *texels = stbi_load(path.c_str(), &width, &height, &channels, 4))
			{
				rgba.assign(texels, texels + size_t(width) * size_t(height) * 4);
				stbi_image_free(texels);
			}
		}
		int At(int x, int y, int c) const { return rgba[(size_t(y) * size_t(width) + size_t(x)) * 4 + size_t(c)]; }
	};

	// Whether a pixel lies on an edge (a cloud's, the sun's, the horizon's):
	// a neighbour differs by more than a tenth of full scale in either picture,
	// where a sub-pixel shift of the edge moves the value a long way.
	bool OnEdge(const Picture &a, const Picture &b, int x, int y)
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

	struct Comparison
	{
		double meanValue = 0.0, meanDifference = 0.0;
		int offPixels = 0, edgePixels = 0;
		std::string firstOff;
	};

	// Off: a channel differs by more than 5 % of the larger value, beyond the
	// two codes that 8-bit rounding of two exposures can part.
	Comparison Compare(const Picture &a, const Picture &b, std::vector<unsigned char> &difference)
	{
		Comparison r;
		difference.assign(a.rgba.size(), 255);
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
					difference[(size_t(y) * size_t(a.width) + size_t(x)) * 4 + size_t(c)] = (unsigned char)std::min(255, 8 * d);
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
		ASSERT_EQ(RunHost({"--api", api, "--size", size, "--frames", "3", "--times", times, "--output", out.string()}), 0)
			<< "celvane-host --api " << api << " failed";
	}
	for (const char *time : kTimes)
	{
		const Picture vulkan((folder / "vulkan" / (std::string(time) + ".png")).string());
		const Picture d3d12((folder / "d3d12" / (std::string(time) + ".png")).string());
		ASSERT_EQ(vulkan.width, kWidth) << time;
		ASSERT_EQ(vulkan.height, kHeight) << time;
		ASSERT_EQ(d3d12.width, kWidth) << time;
		ASSERT_EQ(d3d12.height, kHeight) << time;
		std::vector<unsigned char> difference;
		const Comparison c = Compare(vulkan, d3d12, difference);
		std::string why;
		EXPECT_TRUE(vanto::vulkan::WritePngFile((folder / (std::string(time) + "-difference.png")).string(), kWidth, kHeight, difference, why))
			<< why;
		std::printf("%s: mean %.2f, mean absolute difference %.3f (%.3f %%), %d edge pixels, %d pixels off outside them\n", time,
					c.meanValue, c.meanDifference, 100.0 * c.meanDifference / std::max(c.meanValue, 1e-9), c.edgePixels, c.offPixels);
		EXPECT_GT(c.meanValue, 5.0) << time << ": the picture is black";
		EXPECT_LT(c.meanDifference, 0.01 * c.meanValue) << time;
		EXPECT_EQ(c.offPixels, 0) << time << ": first at " << c.firstOff;
	}
}
