// celvane-host: stands in for a game engine. It opens the render plug-in
// with dlopen and drives it through its exported C interface alone: a Vulkan
// device of its own (lavapipe where there is no GPU) handed over, RGBA16F
// colour and depth images as the view's targets, the day's frames drawn
// with a turning camera, and each time of day's last frame read back,
// tone-mapped and written as a PNG.
#include "tools/CelvaneHost/HostInputs.h"
#include "tools/CelvaneHost/HostMemoryTracker.h"
#include "tools/CelvaneHost/HostOptions.h"
#include "tools/CelvaneHost/HostTargets.h"
#include "tools/CelvaneHost/PluginLibrary.h"
#include "tools/CelvaneHost/PluginSession.h"
#include "tools/CelvaneHost/ProfileReport.h"
#include "tools/CelvaneHost/HostBenchmark.h"
#include "tools/HeadlessHost/HeadlessDevice.h"
#include "tools/HeadlessHost/ImageFiles.h"

#include <cstdio>
#include <exception>
#include <filesystem>
#include <iostream>

using namespace vanto;
using namespace vanto::host;

namespace
{
	constexpr float kPi = 3.14159265f;

	int Fail(const std::string &message)
	{
		std::cerr << "celvane-host: " << message << std::endl;
		return 1;
	}

	Matrix MakeFrameProjection(const HostOptions &options)
	{
		return MakeHostProjection(60.0f * kPi / 180.0f, float(options.width) / float(options.height), 0.1f);
	}

	// Reads the colour back, tone-maps it and writes it as name.png.
	bool WritePicture(HostTargets &targets, const HostOptions &options, const std::string &name, std::string &error)
	{
		std::vector<float> radiance = targets.ReadColour();
		std::vector<unsigned char> picture = vulkan::ToneMap(radiance, vulkan::ChooseExposure(radiance));
		const std::string path = (std::filesystem::path(options.outputFolder) / (name + ".png")).string();
		std::string why;
		if (!vulkan::WritePngFile(path, options.width, options.height, picture, why))
		{
			error = "cannot write " + path + ": " + why;
			return false;
		}
		std::printf("Wrote %s (%dx%d, %zu distinct colours)\n", path.c_str(), options.width, options.height, vulkan::CountColours(picture));
		return true;
	}

	// The GPU passes of the profiling text, two levels below the frame.
	void PrintGpuPasses(const std::string &profilingText)
	{
		const ProfileReport report = ParseProfileReport(profilingText);
		if (report.gpu.empty())
			return;
		std::printf("GPU time of each pass (ms, smoothed over the last frames):\n");
		for (const ScopeTime &scope : report.gpu)
			if (scope.depth >= 1 && scope.depth <= 2)
				std::printf("  %*s%-40s %8.3f\n", 2 * (scope.depth - 1), "", scope.name.c_str(), double(scope.milliseconds));
	}

	// Draws the frames of one time of day, prints their times and the GPU
	// time of each pass, and writes the last frame as a PNG.
	bool DrawTimeOfDay(PluginSession &session, HostTargets &targets, const HostOptions &options, size_t index, std::string &error)
	{
		const float hours = options.hours[index];
		session.SetTimeOfDay(hours);
		const Matrix projection = MakeFrameProjection(options);
		for (int f = 0; f < options.frames; ++f)
		{
			FrameTiming timing;
			const int result = session.DrawFrame(MakeTurningViewMatrix(options.frames - 1 - f), projection, timing);
			std::printf("%s (%.2f h) frame %d: %.2f ms (frame call %.2f ms CPU)\n", options.hourNames[index].c_str(), hours, f,
						timing.milliseconds, timing.cpuMilliseconds);
			if (result != 0)
			{
				error = "StaticRenderFrame2 answered " + std::to_string(result);
				return false;
			}
		}
		PrintGpuPasses(session.GetProfilingText());
		return WritePicture(targets, options, options.hourNames[index], error);
	}

	int Run(int argc, char **argv)
	{
		HostOptions options;
		std::string error;
		if (!ParseHostOptions(argc, argv, options, error))
		{
			std::cerr << "celvane-host: " << error << "\n" << HostUsage();
			return 2;
		}
		if (options.help)
		{
			std::cout << HostUsage();
			return 0;
		}
		if (options.library.empty())
			options.library = VANTO_PLUGIN_LIBRARY;

		if (!PrepareOutputFolder(options.outputFolder, error))
			return Fail("cannot write pictures to " + options.outputFolder + ": " + error);
		std::string sequence;
		if (!options.sequenceFile.empty() && !ReadSequenceText(options.sequenceFile, sequence, error))
			return Fail("cannot load the sequence " + options.sequenceFile + ": " + error);

		PluginLibrary library;
		if (!library.Open(options.library, error))
			return Fail("cannot use the render plug-in " + options.library + ": " + error);

		vulkan::HeadlessDevice device(options.validation);
		if (!device.IsValid())
			return Fail("no Vulkan device: " + device.GetFailure());
		std::printf("Device: %s%s\n", device.GetDeviceName().c_str(), options.validation ? " (validation on)" : "");

		int status = 0;
		HostMemoryTracker memory;
		{
			HostTargets targets(device, options.width, options.height);
			if (!targets.IsValid())
				return Fail("cannot make the " + std::to_string(options.width) + "x" + std::to_string(options.height) +
							" targets: " + targets.GetFailure());
			PluginSession session(library.Exports(), device, targets, memory);
			if (!session.Start(VANTO_SHADER_BINARY_DIR, VANTO_TEXTURE_DIR, error))
				status = Fail(error);
			else if (!sequence.empty() && !session.LoadSequence(sequence, error))
				status = Fail("cannot load the sequence " + options.sequenceFile + ": " + error);
			else if (!session.SetTimeOfDay(options.hours.front()))
				std::printf("The plug-in takes no time of day (no StaticSetRenderFloat): every frame shows the sequence's own time\n");
			// Reading the profiling text switches profiling on.
			if (status == 0)
				session.GetProfilingText();
			if (status == 0 && options.benchmark)
			{
				BenchmarkSetup setup{options.width, options.height, options.frames, options.hours.front(), options.hourNames.front()};
				if (!RunBenchmark(session, setup, [&](const std::string &name, std::string &why) { return WritePicture(targets, options, name, why); },
								  MakeFrameProjection(options), error))
					status = Fail(error);
			}
			for (size_t i = 0; status == 0 && !options.benchmark && i < options.hours.size(); ++i)
				if (!DrawTimeOfDay(session, targets, options, i, error))
					status = Fail(error);
			session.Stop();
		}
		library.Close();
		if (memory.GetCurrentVideoBytes() != 0 || memory.GetLiveResourceCount() != 0)
			status = Fail("the plug-in left " + std::to_string(memory.GetCurrentVideoBytes()) + " bytes of GPU memory in " +
						  std::to_string(memory.GetLiveResourceCount()) + " resources behind at shut-down");
		for (const std::string &m : device.GetValidationMessages())
			std::cerr << "celvane-host: validation: " << m << std::endl;
		if (!device.GetValidationMessages().empty() && status == 0)
			status = 1;
		return status;
	}
}

int main(int argc, char **argv)
{
	try
	{
		return Run(argc, argv);
	}
	catch (const std::exception &e)
	{
		return Fail(std::string("error: ") + e.what());
	}
}
