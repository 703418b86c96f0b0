// celvane-host: stands in for a game engine. It opens the render plug-in
// with dlopen and drives it through its exported C interface alone: a Vulkan
// device of its own (lavapipe where there is no GPU), or with --api d3d12 a
// Direct3D 12 device through vkd3d, handed over, RGBA16F colour and depth
// targets for the view, the day's frames drawn with a turning camera, and
// each time of day's last frame read back, tone-mapped and written as a PNG.
// The Windows build's celvane-host.exe does the same on Direct3D 11
// (--api d3d11), loading CelvanePluginRender.dll.
#include "tools/CelvaneHost/HostBenchmark.h"
#include "tools/CelvaneHost/HostInputs.h"
#include "tools/CelvaneHost/HostMemoryTracker.h"
#include "tools/CelvaneHost/HostOptions.h"
#include "tools/CelvaneHost/PluginLibrary.h"
#include "tools/CelvaneHost/PluginSession.h"
#include "tools/CelvaneHost/ProfileReport.h"
#include "tools/CommandLine/CommandLine.h"
#if VANTO_HOST_VULKAN
#include "tools/CelvaneHost/HostTargets.h"
#include "tools/CelvaneHost/VulkanHostGraphics.h"
#include "tools/HeadlessHost/HeadlessDevice.h"
#endif
#if VANTO_HOST_D3D12
#include "tools/CelvaneHost/D3D12HostGraphics.h"
#endif
#if VANTO_HOST_D3D11
#include "tools/CelvaneHost/D3D11HostGraphics.h"
#endif
#include "tools/HeadlessHost/ImageFiles.h"

#include <algorithm>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>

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
	bool WritePicture(HostGraphics &graphics, const HostOptions &options, const std::string &name, std::string &error)
	{
		std::vector<float> radiance = graphics.ReadColour();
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
	bool DrawTimeOfDay(PluginSession &session, HostGraphics &graphics, const HostOptions &options, size_t index, std::string &error)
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
		return WritePicture(graphics, options, options.hourNames[index], error);
	}

	// The host's device and targets on one API (Vulkan's are two objects of
	// their own) and the compiled-shader folder of its back end.
	struct HostDevice
	{
#if VANTO_HOST_VULKAN
		std::unique_ptr<vulkan::HeadlessDevice> vulkanDevice;
		std::unique_ptr<HostTargets> vulkanTargets;
#endif
		std::unique_ptr<HostGraphics> graphics;
		std::string shaderFolder = VANTO_SHADER_BINARY_DIR;
		std::string apiName = "Vulkan";
	};

	bool MakeHostDevice(const std::string &api, const HostOptions &options, HostDevice &d, std::string &error)
	{
		if (api == "d3d12")
		{
#if VANTO_HOST_D3D12
			d.graphics = std::make_unique<D3D12HostGraphics>(options.width, options.height, std::chrono::seconds(options.waitSeconds));
			d.shaderFolder = VANTO_DXBC_SHADER_DIR;
			d.apiName = "D3D12";
#else
			error = "this celvane-host is built without Direct3D 12 (no libvkd3d)";
			return false;
#endif
		}
		else if (api == "d3d11")
		{
#if VANTO_HOST_D3D11
			d.graphics = std::make_unique<D3D11HostGraphics>(options.width, options.height, options.saveState, options.validation);
			d.shaderFolder = VANTO_DXBC_SHADER_DIR;
			d.apiName = options.saveState ? "D3D11" : "D3D11 (1002)";
#else
			error = "Direct3D 11 is in the Windows build's celvane-host.exe only";
			return false;
#endif
		}
		else
		{
#if VANTO_HOST_VULKAN
			d.vulkanDevice = std::make_unique<vulkan::HeadlessDevice>(options.validation);
			if (!d.vulkanDevice->IsValid())
			{
				error = "no Vulkan device: " + d.vulkanDevice->GetFailure();
				return false;
			}
			d.vulkanTargets = std::make_unique<HostTargets>(*d.vulkanDevice, options.width, options.height);
			d.graphics = std::make_unique<VulkanHostGraphics>(*d.vulkanDevice, *d.vulkanTargets);
#else
			error = "this celvane-host is built without Vulkan: use --api d3d11";
			return false;
#endif
		}
		if (!d.graphics->IsValid())
		{
			error =
				"cannot make the " + std::to_string(options.width) + "x" + std::to_string(options.height) + " targets: " + d.graphics->GetFailure();
			return false;
		}
		std::string checks = options.validation ? " (validation on)" : "";
		if (api == "d3d12")
			checks = " (vkd3d's errors checked)";
#if VANTO_HOST_D3D11
		if (api == "d3d11" && options.validation && !static_cast<D3D11HostGraphics &>(*d.graphics).HasDebugLayer())
			checks = " (no debug layer on this system)";
#endif
		std::printf("Device: %s%s\n", d.graphics->GetDeviceName().c_str(), checks.c_str());
		return true;
	}

	// Reports what the API's checking layer said; false when it said anything.
	bool ReportValidation(HostGraphics &graphics)
	{
		const std::vector<std::string> messages = graphics.GetValidationMessages();
		for (const std::string &m : messages)
			std::cerr << "celvane-host: validation: " << m << std::endl;
		return messages.empty();
	}

	// Starts a session: its sequence, its time of day, profiling on.
	bool StartSession(PluginSession &session, const HostDevice &d, const HostOptions &options, const std::string &sequence, std::string &error)
	{
		if (!session.Start(d.shaderFolder, VANTO_TEXTURE_DIR, error))
			return false;
		if (!sequence.empty() && !session.LoadSequence(sequence, error))
		{
			error = "cannot load the sequence " + options.sequenceFile + ": " + error;
			return false;
		}
		session.SetAmortization(options.amortization);
		if (options.settle && !session.SetWaitForBackgroundWork(true))
		{
			error = "--settle: the plug-in cannot be asked to wait for its background work (no StaticSetRenderBool)";
			return false;
		}
		if (!session.SetTimeOfDay(options.hours.front()))
			std::printf("The plug-in takes no time of day (no StaticSetRenderFloat): every frame shows the sequence's own time\n");
		// Reading the profiling text switches profiling on.
		session.GetProfilingText();
		return true;
	}

	int RunOnOneApi(PluginLibrary &library, const HostOptions &options, const std::string &sequence, HostMemoryTracker &memory)
	{
		std::string error;
		HostDevice d;
		if (!MakeHostDevice(options.api, options, d, error))
			return Fail(error);
		int status = 0;
		{
			PluginSession session(library.Exports(), *d.graphics, memory);
			if (!StartSession(session, d, options, sequence, error))
				status = Fail(error);
			if (status == 0 && options.benchmark)
			{
				BenchmarkSetup setup{options.width, options.height, options.frames, options.hours.front(), options.hourNames.front(),
									 options.framesInFlight, options.minutesPerFrame};
				if (!RunBenchmark(
						session, setup, [&](const std::string &name, std::string &why) { return WritePicture(*d.graphics, options, name, why); },
						MakeFrameProjection(options), error))
					status = Fail(error);
			}
			for (size_t i = 0; status == 0 && !options.benchmark && i < options.hours.size(); ++i)
				if (!DrawTimeOfDay(session, *d.graphics, options, i, error))
					status = Fail(error);
			session.Stop();
		}
		if (!ReportValidation(*d.graphics) && status == 0)
			status = 1;
		return status;
	}

	// The benchmark on each API of the list, alternately in rounds (a fresh
	// device and session each time), so that the machine's load falls on
	// every column alike; the columns side by side.
	int RunApiBenchmark(PluginLibrary &library, const HostOptions &options, const std::string &sequence, HostMemoryTracker &memory)
	{
		constexpr int kRounds = 2;
		std::vector<std::string> apis;
		for (size_t at = 0; at <= options.api.size();)
		{
			const size_t comma = std::min(options.api.find(',', at), options.api.size());
			apis.push_back(options.api.substr(at, comma - at));
			at = comma + 1;
		}
		BenchmarkSetup setup{options.width, options.height, std::max(1, options.frames / kRounds), options.hours.front(), options.hourNames.front(),
							 options.framesInFlight, options.minutesPerFrame};
		std::vector<BenchmarkColumn> columns(apis.size() * 2);
		std::string error;
		for (int round = 0; round < kRounds; ++round)
			for (size_t a = 0; a < apis.size(); ++a)
			{
				HostDevice d;
				if (!MakeHostDevice(apis[a], options, d, error))
					return Fail(error);
				int status = 0;
				{
					PluginSession session(library.Exports(), *d.graphics, memory);
					if (!StartSession(session, d, options, sequence, error))
						status = Fail(error);
					session.SetTimeOfDay(setup.hours);
					for (int c = 0; status == 0 && c < 2; ++c)
					{
						BenchmarkColumn &column = columns[a * 2 + size_t(c)];
						column.name = d.apiName + (c == 0 ? " clouds" : " sky only");
						column.clouds = c == 0;
						if (!MeasureBenchmarkColumn(session, setup, MakeFrameProjection(options), column, error))
							status = Fail(error);
						else if (round == kRounds - 1 &&
								 !WritePicture(*d.graphics, options, "benchmark-" + apis[a] + (c == 0 ? "-clouds" : "-sky"), error))
							status = Fail(error);
					}
					session.Stop();
				}
				if (!ReportValidation(*d.graphics) && status == 0)
					status = 1;
				if (status != 0)
					return status;
			}
		setup.frames *= kRounds;
		PrintBenchmarkReport(setup, columns);
		return 0;
	}

	int Run(int argc, char **argv)
	{
		HostOptions options;
		std::string error;
		const bool read = ParseHostOptions(argc, argv, options, error);
		if (std::optional<int> status = StatusBeforeRunning("celvane-host", read, error, options.help, HostUsage()))
			return *status;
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

#ifdef _WIN32
		// The DLL sends its reports to the debugger: a copy goes beside the pictures.
		if (library.Exports().EnableLogging)
		{
			const std::string log = (std::filesystem::path(options.outputFolder) / "celvane-plugin.log").string();
			library.Exports().EnableLogging(log.c_str());
			std::printf("The plug-in's reports go to %s\n", log.c_str());
		}
#endif
		HostMemoryTracker memory;
		int status = options.benchmark && options.api.find(',') != std::string::npos ? RunApiBenchmark(library, options, sequence, memory)
																					 : RunOnOneApi(library, options, sequence, memory);
		library.Close();
		if (memory.GetCurrentVideoBytes() != 0 || memory.GetLiveResourceCount() != 0)
			status = Fail("the plug-in left " + std::to_string(memory.GetCurrentVideoBytes()) + " bytes of GPU memory in " +
						  std::to_string(memory.GetLiveResourceCount()) + " resources behind at shut-down");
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
