#include "tools/CelvaneHost/HostBenchmark.h"
#include "tools/CelvaneHost/PluginSession.h"
#include "tools/CelvaneHost/ProfileReport.h"
#include "tools/CelvaneHost/ResidentMemory.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

namespace vanto::host
{
	namespace
	{
		constexpr int kWarmUpFrames = 5;
		constexpr int kMemoryReportFrames = 100;
		// Scopes down to this depth are listed, so that the passes inside each
		// renderer's scope, and the dispatches inside those, show where the
		// frame's time goes (the cloud trace's lie five deep).
		constexpr int kReportedDepth = 6;
		// The smoothed scopes weigh the last few frames.
		constexpr int kProfiledFrames = 30;

		double Median(std::vector<double> values)
		{
			if (values.empty())
				return 0.0;
			const size_t middle = values.size() / 2;
			std::nth_element(values.begin(), values.begin() + ptrdiff_t(middle), values.end());
			return values[middle];
		}

		// Every thread's: the host's, the plug-in's workers' and, on
		// lavapipe, the device's.
		double ProcessCpuMilliseconds()
		{
			timespec t{};
			clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
			return double(t.tv_sec) * 1e3 + double(t.tv_nsec) * 1e-6;
		}

		double WallMilliseconds()
		{
			return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count();
		}

		// A statistic of the frames' GPU times, none where no frame was timed.
		template <typename Statistic>
		std::optional<double> OfGpuFrames(const FrameSeries &s, Statistic statistic)
		{
			return s.gpuMilliseconds.empty() ? std::nullopt : std::optional<double>(statistic(s.gpuMilliseconds));
		}

		double Shortest(const std::vector<double> &v)
		{
			return *std::min_element(v.begin(), v.end());
		}

		double Longest(const std::vector<double> &v)
		{
			return *std::max_element(v.begin(), v.end());
		}

		// Draws the last `count` frames of the column's sequence after
		// kWarmUpFrames unmeasured ones before them (the camera turning to
		// the same last view, the time moving to the same last time) and
		// adds their times to the series; the timed run reports the memory.
		bool DrawFrames(PluginSession &session, const BenchmarkSetup &setup, const Matrix &projection, const std::string &name, int count,
						bool timed, FrameSeries &series, std::string &error)
		{
			const int sequenceLength = kWarmUpFrames + setup.frames;
			const int first = sequenceLength - count - kWarmUpFrames;
			session.TakeFinishedGpuMilliseconds();
			double processStart = 0.0, wallStart = 0.0;
			for (int f = first; f < sequenceLength; ++f)
			{
				if (f == first + kWarmUpFrames)
				{
					// The profilers' times are of these frames alone: smoothed on
					// from the unmeasured ones or the last column's, the sky
					// alone's scopes held the clouds' times, and a scope run only
					// where the sequence starts again (the camera turned back)
					// kept its time.
					session.ResetProfiling();
					processStart = ProcessCpuMilliseconds();
					wallStart = WallMilliseconds();
				}
				// Past midnight the day goes on, rather than the sky jumping back to its start.
				if (setup.minutesPerFrame != 0.0f)
					session.SetTimeOfDay(setup.hours + float(f) * setup.minutesPerFrame / 60.0f);
				FrameTiming timing;
				const int result = session.DrawFrame(MakeTurningViewMatrix(sequenceLength - 1 - f), projection, timing);
				if (result != 0)
				{
					error = name + ": StaticRenderFrame2 answered " + std::to_string(result);
					return false;
				}
				// Every hundred frames the process's memory, to tell a leak from a steady state.
				if (timed && (f + 1) % kMemoryReportFrames == 0)
					std::printf("%s: frame %d: resident %.1f MB, anonymous %.1f MB\n", name.c_str(), f + 1, double(ReadResidentBytes()) / 1048576.0,
								double(ReadAnonymousBytes()) / 1048576.0);
				if (f < first + kWarmUpFrames)
					continue;
				series.frameMilliseconds.push_back(timing.milliseconds);
				series.beginMilliseconds.push_back(timing.beginMilliseconds);
				series.callMilliseconds.push_back(timing.callMilliseconds);
				series.cpuMilliseconds.push_back(timing.cpuMilliseconds);
				if (timing.gpuMilliseconds >= 0.0)
					series.gpuMilliseconds.push_back(timing.gpuMilliseconds);
			}
			// With frames in flight the device's times come as the frames finish.
			if (!session.FinishFrames())
			{
				error = name + ": the device failed";
				return false;
			}
			series.wallMillisecondsPerFrame = (WallMilliseconds() - wallStart) / double(count);
			series.processCpuMillisecondsPerFrame = (ProcessCpuMilliseconds() - processStart) / double(count);
			const std::vector<double> finished = session.TakeFinishedGpuMilliseconds();
			for (size_t f = size_t(kWarmUpFrames); f < finished.size(); ++f)
				if (finished[f] >= 0.0)
					series.gpuMilliseconds.push_back(finished[f]);
			return true;
		}
	}

	bool MeasureBenchmarkColumn(PluginSession &session, const BenchmarkSetup &setup, const Matrix &projection, BenchmarkColumn &c, std::string &error)
	{
		// The sequence's clouds are on unless switched off.
		if (!session.SetCloudsEnabled(c.clouds) && !c.clouds)
		{
			std::printf("%s: not measured, the plug-in cannot switch its clouds off (no StaticSetRenderBool or StaticSetRenderInt)\n",
						c.name.c_str());
			return true;
		}
		const int inFlight = session.SetFramesInFlight(setup.framesInFlight);
		// The frames' cost as a game would see it: on some drivers each
		// profiler scope's timestamps cost as much as a small pass (lavapipe
		// hands the draws binned before each to its raster threads), so the
		// timed frames are drawn without.
		session.SetProfiling(false, false);
		if (!DrawFrames(session, setup, projection, c.name, setup.frames, true, c.timed, error))
			return false;
		// Then the table's frames, each timestamp waiting for the work
		// before it so that a scope's time is its own.
		session.SetProfiling(true, true);
		if (!DrawFrames(session, setup, projection, c.name, std::min(setup.frames, kProfiledFrames), false, c.profiled, error))
			return false;
		c.framesInFlight = inFlight;
		const std::string text = session.GetProfilingText();
		c.profile = ParseProfileReport(text);
		if (const size_t at = text.find("Not measured"); at != std::string::npos)
			c.unmeasured = text.substr(at, text.find('\n', at) - at);
		c.measured = true;
		return true;
	}

	namespace
	{
		std::optional<double> Milliseconds(const ScopeTime *scope)
		{
			return scope ? std::optional<double>(scope->milliseconds) : std::nullopt;
		}

		// One column of a row: the figure, or a dash where there is none.
		void PrintCell(std::optional<double> value)
		{
			if (value)
				std::printf(" %16.3f", *value);
			else
				std::printf(" %16s", "-");
		}

	}

	void PrintBenchmarkReport(const BenchmarkSetup &setup, const std::vector<BenchmarkColumn> &configurations)
	{
		std::printf("\nBenchmark: %dx%d, %d frames after %d unmeasured, %s (%.2f h)", setup.width, setup.height, setup.frames, kWarmUpFrames,
					setup.hourName.c_str(), double(setup.hours));
		if (setup.minutesPerFrame != 0.0f)
			std::printf(", the time moving %g min a frame", double(setup.minutesPerFrame));
		std::printf("\n");
		std::printf("%-44s", "");
		for (const BenchmarkColumn &c : configurations)
			std::printf(" %16s", c.name.c_str());
		auto row = [&](const char *label, auto value)
		{
			std::printf("\n%-44s", label);
			for (const BenchmarkColumn &c : configurations)
				PrintCell(c.measured ? value(c) : std::nullopt);
		};
		// With more than one, a frame's time is from its start to its
		// submission, which waits for the frame whose place it takes: the
		// time between frames a game engine would see.
		row("frames in flight", [](const BenchmarkColumn &c) { return std::optional<double>(c.framesInFlight); });
		// The timed frames, the plug-in's profilers off.
		row("median frame time (ms)", [](const BenchmarkColumn &c) { return std::optional<double>(Median(c.timed.frameMilliseconds)); });
		// Where a frame's wall time goes: the host's clears and, with frames
		// in flight, its wait for the device; the frame call; the rest is
		// the submission and, with one frame in flight, the wait for it.
		row("median time before the frame call (ms)", [](const BenchmarkColumn &c) { return std::optional<double>(Median(c.timed.beginMilliseconds)); });
		row("median wall time of the frame call (ms)", [](const BenchmarkColumn &c) { return std::optional<double>(Median(c.timed.callMilliseconds)); });
		row("median CPU time of the frame call (ms)", [](const BenchmarkColumn &c) { return std::optional<double>(Median(c.timed.cpuMilliseconds)); });
		// Against the wall time and the cores the process may use, what the
		// cores spent idle: what recording beside the device could win.
		row("mean wall time of a frame (ms)", [](const BenchmarkColumn &c) { return std::optional<double>(c.timed.wallMillisecondsPerFrame); });
		row("CPU time of every thread per frame (ms)",
			[](const BenchmarkColumn &c) { return std::optional<double>(c.timed.processCpuMillisecondsPerFrame); });
		// The device's time for the frame, from the host's own timestamps around the export.
		row("median GPU time of the frame (ms)", [](const BenchmarkColumn &c) { return OfGpuFrames(c.timed, Median); });
		row("shortest GPU time of a frame (ms)", [](const BenchmarkColumn &c) { return OfGpuFrames(c.timed, Shortest); });
		row("longest GPU time of a frame (ms)", [](const BenchmarkColumn &c) { return OfGpuFrames(c.timed, Longest); });
		// The profiled frames drawn after them, their timestamps between
		// barriers: the table's shares are of these frames, measured alike.
		row("profiled frames", [](const BenchmarkColumn &c) { return std::optional<double>(c.profiled.frameMilliseconds.size()); });
		row("median frame time, profiled (ms)", [](const BenchmarkColumn &c) { return std::optional<double>(Median(c.profiled.frameMilliseconds)); });
		row("median GPU time of a profiled frame (ms)", [](const BenchmarkColumn &c) { return OfGpuFrames(c.profiled, Median); });
		// The spread: the smoothed passes weigh the last few frames, which on a
		// busy machine can lie far from the median.
		row("shortest GPU time of a profiled frame (ms)", [](const BenchmarkColumn &c) { return OfGpuFrames(c.profiled, Shortest); });
		row("longest GPU time of a profiled frame (ms)", [](const BenchmarkColumn &c) { return OfGpuFrames(c.profiled, Longest); });
		row("GPU time in the passes (ms, smoothed)", [](const BenchmarkColumn &c) { return Milliseconds(FindScope(c.profile.gpu, "TOTAL")); });
		row("CPU time of the update per frame (ms)",
			[](const BenchmarkColumn &c) { return Milliseconds(FindScope(c.profile.cpu, "PreRenderUpdate")); });
		std::printf("\nGPU time of each pass (ms, smoothed, of the profiled frames):\n");
		// The passes of either configuration, in the order of the first that has them.
		std::vector<ScopeTime> rows;
		for (const BenchmarkColumn &c : configurations)
			for (const ScopeTime &scope : c.profile.gpu)
				if (scope.depth >= 1 && scope.depth <= kReportedDepth && !FindScopeAt(rows, scope.path))
					rows.push_back(scope);
		for (const ScopeTime &pass : rows)
		{
			std::printf("  %*s%-*s", 2 * (pass.depth - 1), "", 42 - 2 * (pass.depth - 1), pass.name.c_str());
			for (const BenchmarkColumn &c : configurations)
				PrintCell(c.measured ? Milliseconds(FindScopeAt(c.profile.gpu, pass.path)) : std::nullopt);
			std::printf("\n");
		}
		for (const BenchmarkColumn &c : configurations)
			if (!c.unmeasured.empty())
				std::printf("%s: %s\n", c.name.c_str(), c.unmeasured.c_str());
	}

	bool RunBenchmark(PluginSession &session, const BenchmarkSetup &setup, const PictureWriter &writePicture, const Matrix &projection,
					  std::string &error)
	{
		session.SetTimeOfDay(setup.hours);
		std::vector<BenchmarkColumn> configurations(2);
		configurations[0].name = "sky and clouds";
		configurations[1].name = "sky only";
		configurations[1].clouds = false;
		for (BenchmarkColumn &c : configurations)
		{
			if (!MeasureBenchmarkColumn(session, setup, projection, c, error))
				return false;
			if (c.measured && !writePicture(std::string("benchmark-") + (c.clouds ? "clouds" : "sky"), error))
				return false;
		}
		PrintBenchmarkReport(setup, configurations);
		return true;
	}
}
