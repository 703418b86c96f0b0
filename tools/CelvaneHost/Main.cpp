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

	// Draws the frames of one time of day with the camera turning a little
	// each frame, prints their times and writes the last one as a PNG.
	bool DrawTimeOfDay(PluginSession &session, HostTargets &targets, const HostOptions &options, size_t index, std::string &error)
	{
		const float hours = options.hours[index];
		session.SetTimeOfDay(hours);
		const Matrix projection = MakeHostProjection(60.0f * kPi / 180.0f, float(options.width) / float(options.height), 0.1f);
		for (int f = 0; f < options.frames; ++f)
		{
			// Facing the sun's side of the sky: east in the morning, west in the evening.
			const float azimuth = (hours < 12.0f ? 90.0f : 250.0f) * kPi / 180.0f + 0.02f * float(f);
			const Matrix view = MakeHostViewMatrix(200.0f, azimuth, 10.0f * kPi / 180.0f);
			double milliseconds = 0.0;
			const int result = session.DrawFrame(view, projection, milliseconds);
			std::printf("%s (%.2f h) frame %d: %.2f ms\n", options.hourNames[index].c_str(), hours, f, milliseconds);
			if (result != 0)
			{
				error = "StaticRenderFrame2 answered " + std::to_string(result);
				return false;
			}
		}
		const std::string profile = session.GetProfilingText();
		if (!profile.empty())
			std::printf("%s\n", profile.c_str());

		std::vector<float> radiance = targets.ReadColour();
		std::vector<unsigned char> picture = ToneMap(radiance, ChooseExposure(radiance));
		const std::string path = (std::filesystem::path(options.outputFolder) / (options.hourNames[index] + ".png")).string();
		std::string why;
		if (!vulkan::WritePngFile(path, options.width, options.height, picture, why))
		{
			error = "cannot write " + path + ": " + why;
			return false;
		}
		std::printf("Wrote %s (%dx%d, %zu distinct colours)\n", path.c_str(), options.width, options.height, CountColours(picture));
		return true;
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
			for (size_t i = 0; status == 0 && i < options.hours.size(); ++i)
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
