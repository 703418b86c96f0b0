// celvane-demo: the whole system without a host engine. It checks the base
// services and loads a sequence (the file named on the command line, or the
// default one); then it either steps the sequence through a day and prints
// the sun and moon, or, with --screenshots, has the frame owner draw it at
// the times asked for on a headless Vulkan device and save screenshots.
#include "app/DemoOptions.h"
#include "app/DemoScreenshots.h"
#include "Base/BoundedFileRead.h"
#include "Base/MemoryInterface.h"
#include "Base/Reports.h"
#include "Sky/ChunkInputOutput.h"
#include "Clouds/Environment.h"
#include "Platform/CrossPlatform/Values/TextFileInput.h"
#include "tools/CommandLine/CommandLine.h"

#include <cstdio>
#include <exception>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

using vanto::host::OutputWritten;
using vanto::host::StatusBeforeRunning;

namespace
{
	// A sequence file is at most this large; a device such as /dev/zero never ends.
	constexpr size_t MaxSequenceBytes = size_t(64) << 20;

	// Binary sequences start with their header byte; anything else is read as text.
	bool LoadSequence(vanto::clouds::Environment &env, const char *path)
	{
		std::string bytes, error;
		if (!vanto::base::ReadBoundedFile(path, MaxSequenceBytes, bytes, error))
		{
			std::cerr << "celvane-demo: cannot read " << path << ": " << error << std::endl;
			return false;
		}
		if (!bytes.empty() && uint8_t(bytes[0]) == 0xD3)
		{
			vanto::sky::ChunkInputOutput stream(bytes.data(), uint32_t(bytes.size()));
			return env.Load(stream);
		}
		vanto::crossplatform::TextFileInput text;
		text.Load(bytes);
		return env.LoadFromText(text);
	}

	int Run(int argc, char **argv)
	{
		using namespace vanto::base;
		MemoryInterface *memory = GetDefaultMemoryInterface();
		double *values = new (memory) double[4]{1.0, 2.0, 3.0, 4.0};
		double sum = values[0] + values[1] + values[2] + values[3];
		operator delete[](values, memory);
		VANTO_INFO << "Celvane base services ready, checksum " << sum << std::endl;
		if (sum != 10.0)
			return 1;

		vanto::demo::DemoOptions options;
		std::string error;
		const bool read = vanto::demo::ParseDemoOptions(argc, argv, options, error);
		if (std::optional<int> status = StatusBeforeRunning("celvane-demo", read, error, options.help, vanto::demo::DemoUsage()))
			return *status;

		vanto::clouds::Environment env(memory);
		env.New();
		if (!options.sequenceFile.empty() && !LoadSequence(env, options.sequenceFile.c_str()))
			return 1;
		if (!options.screenshotFolder.empty())
			return vanto::demo::SaveDemoScreenshots(env, options) && OutputWritten("celvane-demo") ? 0 : 1;
		std::printf("Sequence: %d sky, %d cloud and %d 2D cloud keyframes\n", env.skyKeyframer->GetNumKeyframes(),
					env.cloudKeyframer->GetNumKeyframes(), env.cloud2DKeyframer->GetNumKeyframes());
		std::printf("%6s %8s  %-24s %-24s %8s\n", "time", "daytime", "direction to sun", "direction to moon", "overcast");
		// Stepping the day takes seconds: find out first that the output goes somewhere.
		if (!OutputWritten("celvane-demo"))
			return 1;
		for (int step = 0; step <= 24; step += 3)
		{
			env.skyKeyframer->SetTime(float(step) / 24.0f);
			env.SetRealTime(step * 3600.0);
			env.Update();
			const auto sun = env.skyKeyframer->GetDirectionToSun();
			const auto moon = env.skyKeyframer->GetDirectionToMoon();
			std::printf("%6.3f %8.3f  (%6.3f, %6.3f, %6.3f)   (%6.3f, %6.3f, %6.3f)   %8.3f\n", env.skyKeyframer->GetTime(),
						env.skyKeyframer->GetDaytime(), sun.x, sun.y, sun.z, moon.x, moon.y, moon.z,
						env.skyKeyframer->GetOvercast().x);
		}
		return OutputWritten("celvane-demo") ? 0 : 1;
	}
}

int main(int argc, char **argv)
{
	// The engine reports its own faults; anything thrown past it still ends
	// in one clear line and a failed exit.
	try
	{
		return Run(argc, argv);
	}
	catch (const std::exception &e)
	{
		std::cerr << "celvane-demo: error: " << e.what() << std::endl;
		return 1;
	}
}
