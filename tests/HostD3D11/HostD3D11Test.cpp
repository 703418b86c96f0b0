// celvane-host.exe draws on Direct3D 11 (under Wine: its Direct3D over
// Vulkan, on lavapipe) the scene the Linux celvane-host draws on Vulkan; the
// pictures must agree, and renderer type 1002 (no state saving) must draw
// what type 2 draws. The Vulkan pictures are the reference the fixture test
// host_d3d11_vulkan wrote beforehand; the Direct3D 11 pictures and the
// differences (amplified eight times) stay beside them in host-d3d11.
#include "support/PictureComparison.h"

#include "Base/RunCommandLine.h"
#include "Platform/Wic/WicCodec.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace
{
	using vanto::test::Picture;
	using vanto::test::PictureComparison;

	constexpr int kWidth = 256, kHeight = 144;
	const char *const kTimes[] = {"noon", "dusk"};
	// Silence longer than this ends the host: its first frame makes the sky's tables.
	constexpr int kSilenceLimitMilliseconds = 240000;

	const std::filesystem::path &Folder()
	{
		static const std::filesystem::path folder = VANTO_HOST_PICTURES;
		return folder;
	}

	bool RunHost(const std::vector<std::string> &options)
	{
		// Two frames, as the Vulkan reference draws: the second draws over the
		// first's history with the view turned, where the APIs' reprojection
		// would part; a third only cost time.
		std::vector<std::string> arguments = {VANTO_HOST_PATH, "--api", "d3d11", "--size", std::to_string(kWidth) + "x" + std::to_string(kHeight),
											  "--frames", "2", "--times", "noon,dusk", "--settle"};
		arguments.insert(arguments.end(), options.begin(), options.end());
		std::fflush(stdout);
		return vanto::base::RunCommandLine(arguments, nullptr, kSilenceLimitMilliseconds);
	}

	Picture LoadPicture(const std::filesystem::path &path)
	{
		Picture p;
		std::ifstream file(path, std::ios::binary);
		const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
		vanto::wic::DecodedImage image;
		std::string problem;
		if (bytes.empty() || !vanto::wic::DecodeImage(bytes.data(), bytes.size(), 16384, image, problem))
		{
			ADD_FAILURE() << "cannot read " << path.string() << (problem.empty() ? "" : ": ") << problem;
			return p;
		}
		p.width = int(image.width);
		p.height = int(image.height);
		p.rgba = std::move(image.rgba);
		return p;
	}

	void WriteDifference(const std::filesystem::path &path, const std::vector<unsigned char> &rgba)
	{
		std::vector<uint8_t> bgr(size_t(kWidth) * kHeight * 3);
		for (size_t i = 0; i < bgr.size() / 3; ++i)
			for (size_t c = 0; c < 3; ++c)
				bgr[i * 3 + c] = rgba[i * 4 + 2 - c];
		std::vector<uint8_t> png;
		std::string problem;
		ASSERT_TRUE(vanto::wic::EncodePngBgr24(bgr.data(), kWidth, kHeight, size_t(kWidth) * 3, png, problem)) << problem;
		std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char *>(png.data()), std::streamsize(png.size()));
	}

	// The warning and error lines of the plug-in's log of a run, the lines
	// naming each object for debuggers aside.
	std::vector<std::string> WarningsOfTheRun(const std::string &run)
	{
		std::ifstream log(Folder() / run / "celvane-plugin.log");
		EXPECT_TRUE(log.good()) << "no plug-in log of " << run;
		std::vector<std::string> found;
		for (std::string line; std::getline(log, line);)
			if ((line.find("warning") != std::string::npos || line.find("error") != std::string::npos || line.find("Failed") != std::string::npos) &&
				line.find("): warning B0001: SetDebugObjectName ") == std::string::npos)
				found.push_back(line);
		return found;
	}

	// The two pictures of each time of day held together; the figures printed.
	void ExpectAlike(const std::string &reference, const std::string &drawn)
	{
		for (const char *time : kTimes)
		{
			const Picture a = LoadPicture(Folder() / reference / (std::string(time) + ".png"));
			const Picture b = LoadPicture(Folder() / drawn / (std::string(time) + ".png"));
			ASSERT_EQ(a.width, kWidth) << reference << " " << time;
			ASSERT_EQ(a.height, kHeight) << reference << " " << time;
			ASSERT_EQ(b.width, kWidth) << drawn << " " << time;
			ASSERT_EQ(b.height, kHeight) << drawn << " " << time;
			const PictureComparison c = vanto::test::ComparePictures(a, b);
			WriteDifference(Folder() / (drawn + "-" + time + "-difference.png"), c.difference);
			std::printf("%s against %s, %s: mean %.2f, mean absolute difference %.4f (%.4f %%), %d edge pixels, %d pixels off outside them"
						" (worst by %d)\n",
						drawn.c_str(), reference.c_str(), time, c.meanValue, c.meanDifference, 100.0 * c.meanDifference / std::max(c.meanValue, 1e-9),
						c.edgePixels, c.offPixels, c.worstOutsideEdges);
			EXPECT_GT(c.meanValue, 5.0) << reference << " " << time << ": the picture is black";
			EXPECT_LT(c.meanDifference, 0.01 * c.meanValue) << drawn << " " << time;
			EXPECT_EQ(c.offPixels, 0) << drawn << " " << time << ": first at " << c.firstOff;
		}
	}
}

TEST(HostD3D11, TheSameSceneOnDirect3D11AsOnVulkan)
{
	for (const char *time : kTimes)
		ASSERT_TRUE(std::filesystem::exists(Folder() / "vulkan" / (std::string(time) + ".png")))
			<< "no Vulkan reference picture: the test host_d3d11_vulkan draws them first";
	std::filesystem::remove_all(Folder() / "d3d11");
	std::filesystem::remove_all(Folder() / "d3d11-1002");
	ASSERT_TRUE(RunHost({"--output", (Folder() / "d3d11").string()})) << "celvane-host.exe --api d3d11 failed";
	ExpectAlike("vulkan", "d3d11");
	EXPECT_EQ(WarningsOfTheRun("d3d11"), std::vector<std::string>{});
	ASSERT_TRUE(RunHost({"--no-state-save", "--output", (Folder() / "d3d11-1002").string()}))
		<< "celvane-host.exe --api d3d11 --no-state-save failed";
	ExpectAlike("d3d11", "d3d11-1002");
	EXPECT_EQ(WarningsOfTheRun("d3d11-1002"), std::vector<std::string>{});
}
