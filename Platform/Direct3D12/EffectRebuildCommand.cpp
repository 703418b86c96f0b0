/*
 * Turns the settings into the compiler's arguments twice, as a list and as one quoted line, after
 * two early exits that leave argv empty: one silent, one with a refusal.
 */
#include "Platform/Direct3D12/EffectRebuildCommand.h"

#include <algorithm>

namespace vanto::dx12
{
	EffectRebuildCommand BuildEffectRebuildCommand(const EffectRebuildSettings &s, PathStyle style)
	{
		EffectRebuildCommand c;
		if ((s.buildMode & 2) == 0 || s.sourceRoot.empty())
			return c;
		for (const std::string *text : {&s.sourceRoot, &s.shaderBinaryPath, &s.effectName})
			if (text->find_first_of("\"\r\n") != std::string::npos)
			{
				c.refusal = "the path " + *text + " holds a double quote or a line break; the effect is not rebuilt";
				return c;
			}
		const bool windows = style == PathStyle::Windows;
		const char sep = windows ? '\\' : '/';
		// sourceRoot is taken as it stands and only the parts are joined with sep, so /v with
		// Tools and bin gives /v/Tools/bin.
		auto path = [&](std::initializer_list<const char *> parts) {
			std::string p = s.sourceRoot;
			for (const char *part : parts)
				p += sep + std::string(part);
			return p;
		};
		std::string outDir = s.shaderBinaryPath;
		std::replace(outDir.begin(), outDir.end(), windows ? '/' : '\\', sep);
		// On Windows a backslash right before the closing quote of the -O option would escape that
		// quote and run the option into the next one.
		if (!outDir.empty() && outDir.back() == sep)
			outDir.pop_back();

		c.program = path({"Tools", "bin", windows ? "Ekt.exe" : "Ekt"});
		const std::string source = path({"Platform", "CrossPlatform", "EKT"}) + sep + s.effectName + ".ekt";
		const std::string includes = path({"Platform", "Direct3D12", "HLSL"}) + ";" + path({"Platform", "CrossPlatform", "SL"});
		const std::string config = path({"Platform", "Direct3D12", "HLSL", "HLSL12.json"});
		const std::string intermediate = path({"Platform", "Direct3D12", "ekt_intermediate"});
		c.argv = {c.program, source, "-I" + includes, "-P" + config, "-O" + outDir, "-M" + intermediate};
		c.commandLine = c.program + " " + source + " -I\"" + includes + "\" -P\"" + config + "\" -O\"" + outDir + "\" -M\"" + intermediate + "\"";
		if (s.buildMode & 1)
		{
			c.argv.push_back("-F");
			c.commandLine += " -F";
		}
		return c;
	}
}
