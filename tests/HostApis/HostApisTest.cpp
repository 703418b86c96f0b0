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
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace
{
	constexpr int kWidth = 256, kHeight = 144;
	const char *const kTimes[] = {"noon", "dusk"};
	// A Direct3D 12 frame's wait limit for the tests, in seconds.
	const char *const kSlowFrameSeconds = "900";

	// A run of the host writing into a fresh folder of its own below
	// host-apis: its exit status, and its report, printed as well.
	struct HostRun
	{
		std::filesystem::path folder;
		int status = -1;
		std::string report;
	};

	HostRun RunHost(const char *name, std::vector<std::string> arguments)
	{
		HostRun run;
		run.folder = std::filesystem::current_path() / "host-apis" / name;
		std::filesystem::remove_all(run.folder);
		std::filesystem::create_directories(run.folder);
		const std::string reportFile = (run.folder / "report.txt").string();
		arguments.insert(arguments.end(), {"--output", run.folder.string()});
		run.status = vanto::test::RunProgram(VANTO_HOST_PATH, arguments, reportFile);
		std::ifstream in(reportFile);
		run.report.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
		std::fputs(run.report.c_str(), stdout);
		return run;
	}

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

	// The figures of one row of the benchmark's report, one per configuration.
	std::vector<double> ReportRow(const std::string &report, const std::string &label)
	{
		std::vector<double> values;
		std::istringstream lines(report);
		std::string line;
		while (std::getline(lines, line))
			if (line.compare(0, label.size(), label) == 0)
			{
				std::istringstream figures(line.substr(label.size()));
				for (double v = 0.0; figures >> v;)
					values.push_back(v);
				break;
			}
		return values;
	}

	struct PassRow
	{
		int depth = 0; // 0 for the frame's own passes
		std::string name;
		double figures[2] = {0.0, 0.0};
	};

	// The rows of the report's table of passes, indented two spaces a level.
	// A line the host's messages broke is skipped: a row missing from the
	// table can only make its parent's children add up to less.
	std::vector<PassRow> PassRows(const std::string &report)
	{
		std::vector<PassRow> rows;
		std::istringstream lines(report);
		std::string line;
		bool inTable = false;
		while (std::getline(lines, line))
		{
			if (!inTable)
			{
				inTable = line.rfind("GPU time of each pass", 0) == 0;
				continue;
			}
			if (line.empty())
				break;
			const size_t indent = line.find_first_not_of(' ');
			if (indent == std::string::npos || indent < 2 || indent % 2 != 0)
				continue;
			std::vector<std::string> words;
			std::istringstream in(line.substr(indent));
			for (std::string w; in >> w;)
				words.push_back(w);
			if (words.size() < 3)
				continue;
			PassRow row;
			row.depth = int(indent / 2) - 1;
			bool numbers = true;
			for (int k = 0; k < 2; ++k)
			{
				const std::string &w = words[words.size() - 2 + size_t(k)];
				char *end = nullptr;
				row.figures[k] = std::strtod(w.c_str(), &end);
				numbers = numbers && end == w.c_str() + w.size();
			}
			if (!numbers)
				continue;
			for (size_t k = 0; k + 2 < words.size(); ++k)
				row.name += (k ? " " : "") + words[k];
			rows.push_back(row);
		}
		return rows;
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
		// Two frames: the second draws over the first's history with the view
		// turned, where the APIs' reprojection would part; a third only cost
		// time (about a second of lavapipe's per frame and API).
		std::vector<std::string> arguments = {"--api", api, "--size", size, "--frames", "2", "--times", times, "--settle", "--output", out.string()};
		// The wait limit tells a lost device from a slow one; the first frame
		// under the sanitizers on a loaded machine passed the usual 120 s.
		if (manyThreads)
			arguments.insert(arguments.end(), {"--wait-limit", kSlowFrameSeconds});
		const int status = vanto::test::RunProgram(VANTO_HOST_PATH, arguments);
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

// The per-pass GPU times of a short Direct3D 12 benchmark are measured and
// add up to about a profiled frame's own GPU time (the timed frames, drawn
// without the profiler, cost less). They are smoothed over the last few
// frames, so they lie within the profiled frames' spread (within a factor of two),
// which on a busy machine can be far from the median frame. Read six frames
// late, a run of six frames reported none and a longer one mostly its first
// frames' cost. Each column's times start afresh, and on a busy machine the
// answers come for only some frames, so the sky alone's first frames (its own
// techniques made) fade out only over a score of frames.
TEST(HostApis, Direct3D12PassTimesAddUpToTheFrame)
{
	const HostRun run =
		RunHost("d3d12-benchmark", {"--api", "d3d12", "--benchmark", "--size", "64x36", "--frames", "24", "--wait-limit", kSlowFrameSeconds});
	ASSERT_EQ(run.status, 0);
	const std::string &report = run.report;
	const std::vector<double> shortest = ReportRow(report, "shortest GPU time of a profiled frame (ms)");
	const std::vector<double> longest = ReportRow(report, "longest GPU time of a profiled frame (ms)");
	ASSERT_EQ(ReportRow(report, "median GPU time of the frame (ms)").size(), 2u) << "the timed frames' own row";
	const std::vector<double> passes = ReportRow(report, "GPU time in the passes (ms, smoothed)");
	const std::vector<double> view = ReportRow(report, "  View 0: 64x36");
	ASSERT_EQ(shortest.size(), 2u) << "sky and clouds, sky only";
	ASSERT_EQ(longest.size(), 2u);
	ASSERT_EQ(passes.size(), 2u);
	ASSERT_EQ(view.size(), 2u);
	for (size_t c = 0; c < passes.size(); ++c)
	{
		EXPECT_GT(view[c], 0.0) << "column " << c;
		EXPECT_GT(passes[c], 0.5 * shortest[c]) << "column " << c;
		EXPECT_LT(passes[c], 2.0 * longest[c]) << "column " << c;
	}
	// The table adds up: the frame's passes to the time in the passes, to the
	// rounding of the printed figures, and each scope's children to about the
	// scope at most (its own work the rest). A child that does not run every
	// frame (an amortized update) takes zero for its parent's frames without
	// it, but the scopes' answers come in over different frames and each
	// smoothing step's weight drifts, so on a machine whose frames vary the
	// children can sum to a little more than their parent: a quarter over is
	// allowed, far less than the times of another configuration or of
	// long-gone frames would give.
	constexpr double kSmoothingSkew = 1.25;
	const std::vector<PassRow> rows = PassRows(report);
	ASSERT_GT(rows.size(), 10u);
	constexpr double kRounding = 0.0005;
	for (int c = 0; c < 2; ++c)
	{
		double frame = 0.0;
		int frameRows = 0;
		for (size_t i = 0; i < rows.size(); ++i)
		{
			if (rows[i].depth == 0)
			{
				frame += rows[i].figures[c];
				frameRows++;
			}
			double children = 0.0;
			int count = 0;
			for (size_t j = i + 1; j < rows.size() && rows[j].depth > rows[i].depth; ++j)
				if (rows[j].depth == rows[i].depth + 1)
				{
					children += rows[j].figures[c];
					count++;
				}
			EXPECT_LE(children, kSmoothingSkew * rows[i].figures[c] + kRounding * (count + 1)) << rows[i].name << ", column " << c;
		}
		EXPECT_NEAR(frame, passes[size_t(c)], kRounding * (frameRows + 1) + 0.001 * passes[size_t(c)]) << "column " << c;
	}
}

// A Direct3D 12 frame that runs past the wait limit (none here) fails the
// host, which says so and exits with 1 once the GPU has finished what it ran,
// where it crashed or hung releasing objects that the GPU still used.
TEST(HostApis, AFailedDirect3D12FrameEndsTheHostWithAReport)
{
	const HostRun run = RunHost("d3d12-failed", {"--api", "d3d12", "--wait-limit", "0", "--size", "64x36", "--frames", "1", "--times", "noon"});
	EXPECT_EQ(run.status, 1);
	EXPECT_FALSE(std::filesystem::exists(run.folder / "noon.png")) << "no picture of a failed frame";
}
