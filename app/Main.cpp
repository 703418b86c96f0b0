// A small program that exercises what the engine has so far; it will become
// the frame-rendering demo once the render path exists. It checks the base
// services, then loads a sequence (the file named on the command line, or
// the default one), steps it through a day and prints the sun and moon.
#include "Base/MemoryInterface.h"
#include "Base/Reports.h"
#include "Clouds/ChunkInputOutput.h"
#include "Clouds/Environment.h"
#include "Platform/CrossPlatform/TextFileInput.h"

#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

namespace
{
	// Binary sequences start with their header byte; anything else is read as text.
	bool LoadSequence(vanto::clouds::Environment &env, const char *path)
	{
		std::ifstream file(path, std::ios::binary);
		if (!file)
		{
			VANTO_WARN << "Cannot open " << path << std::endl;
			return false;
		}
		const std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
		if (!bytes.empty() && uint8_t(bytes[0]) == 0xD3)
		{
			vanto::clouds::ChunkInputOutput stream(bytes.data(), uint32_t(bytes.size()));
			return env.Load(stream);
		}
		vanto::crossplatform::TextFileInput text;
		text.Load(bytes);
		env.LoadFromText(text);
		return true;
	}
}

int main(int argc, char **argv)
{
	using namespace vanto::base;
	MemoryInterface *memory = GetDefaultMemoryInterface();
	double *values = new (memory) double[4]{1.0, 2.0, 3.0, 4.0};
	double sum = values[0] + values[1] + values[2] + values[3];
	operator delete[](values, memory);
	VANTO_INFO << "Celvane base services ready, checksum " << sum << std::endl;
	if (sum != 10.0)
		return 1;

	vanto::clouds::Environment env(memory);
	env.New();
	if (argc > 1 && !LoadSequence(env, argv[1]))
		return 1;
	std::printf("Sequence: %d sky, %d cloud and %d 2D cloud keyframes\n", env.skyKeyframer->GetNumKeyframes(),
				env.cloudKeyframer->GetNumKeyframes(), env.cloud2DKeyframer->GetNumKeyframes());
	std::printf("%6s %8s  %-24s %-24s %8s\n", "time", "daytime", "direction to sun", "direction to moon", "overcast");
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
	return 0;
}
