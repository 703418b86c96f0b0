#pragma once
// celvane-host --benchmark: the same frames timed with the whole sky and
// with the sky alone (both cloud layers off) in one run, so that the cost
// of the clouds shows beside the rest.
#include "tools/CelvaneHost/HostCamera.h"
#include "tools/CelvaneHost/ProfileReport.h"

#include <functional>
#include <string>
#include <vector>

namespace vanto::host
{
	class PluginSession;

	struct BenchmarkSetup
	{
		int width = 640, height = 360;
		int frames = 60;
		float hours = 12.0f;
		std::string hourName = "noon";
		// As a game engine keeps them: the host records a frame while the
		// device runs the one before (1: it waits for each frame).
		int framesInFlight = 2;
		// Minutes of the day the time moves on each frame (0 holds it at
		// hours); each configuration's frames start at hours.
		float minutesPerFrame = 0.0f;
	};

	// Writes the target as a picture named name; false with the reason.
	using PictureWriter = std::function<bool(const std::string &name, std::string &error)>;

	// The times of a run of frames, one entry a frame (the device's for
	// those it answered).
	struct FrameSeries
	{
		std::vector<double> frameMilliseconds, beginMilliseconds, callMilliseconds, cpuMilliseconds, gpuMilliseconds;
		// Over the last run's frames and their wait for the device.
		double wallMillisecondsPerFrame = 0.0, processCpuMillisecondsPerFrame = 0.0;
	};

	// The figures of one column of the report: one API, with or without clouds.
	struct BenchmarkColumn
	{
		std::string name;
		bool clouds = true;
		FrameSeries timed;		// the plug-in's profilers off
		FrameSeries profiled;	// after them, each GPU timestamp between barriers
		ProfileReport profile;	// of the last measurement's profiled frames
		std::string unmeasured; // the profiler's line naming scopes it could not measure
		int framesInFlight = 1;
		bool measured = false;
	};

	// For each configuration draws a few unmeasured frames (the driver
	// compiles pipelines on first use), then setup.frames timed ones with
	// the plug-in's profilers off, then a few unmeasured and up to 30
	// profiled ones, the last of the same sequence; prints the timed frames'
	// median frame time, CPU and GPU times, and the profiled frames' GPU
	// time, the update's CPU time and each pass's GPU time side by side.
	// False with the reason when a frame fails.
	bool RunBenchmark(PluginSession &session, const BenchmarkSetup &setup, const PictureWriter &writePicture, const Matrix &projection,
					  std::string &error);
	// One measurement of a column on a session: its clouds switched, the
	// unmeasured frames, then setup.frames timed ones, then the profiled
	// ones, each added to the column's.
	bool MeasureBenchmarkColumn(PluginSession &session, const BenchmarkSetup &setup, const Matrix &projection, BenchmarkColumn &column,
								std::string &error);
	void PrintBenchmarkReport(const BenchmarkSetup &setup, const std::vector<BenchmarkColumn> &columns);
}
