/*
 * Builds the effect compiler's command line, program first, taking sources and configuration from
 * the source root, and the program and intermediate folder from the build root.
 */
#include "Platform/Vulkan/EffectRebuildCommand.h"

#include <algorithm>

namespace vanto::vulkan
{
	std::vector<std::string> BuildEffectRebuildCommand(const EffectRebuildSettings &s)
	{
		// Bit 1 alone does nothing: mode 1 returns here, while mode 3 rebuilds with -F.
		if ((s.buildMode & 2) == 0 || s.sourceRoot.empty())
			return {};
		std::string buildRoot = s.buildRoot.empty() ? s.sourceRoot : s.buildRoot;
		std::string platform = s.platformName;
		platform.erase(std::remove(platform.begin(), platform.end(), ' '), platform.end());
		std::string sourcePlatformPath = s.sourceRoot + "/Platform/" + platform;
		std::string buildPlatformPath = buildRoot + "/Platform/" + platform;
		std::string outDir = s.shaderBinaryPath;
		std::replace(outDir.begin(), outDir.end(), '\\', '/');
		// The size check keeps a lone root folder: "out/" becomes "out", but "/" stays.
		if (outDir.size() > 1 && outDir.back() == '/')
			outDir.pop_back();

		std::vector<std::string> argv = {
			buildRoot + "/bin/Ekt",
			s.sourceFile.empty() ? s.sourceRoot + "/Platform/CrossPlatform/EKT/" + s.effectName + ".ekt" : s.sourceFile,
			"-I" + sourcePlatformPath + "/GLSL;" + s.sourceRoot + "/Platform/CrossPlatform/SL",
			"-P" + sourcePlatformPath + "/" + s.configFileName,
			"-O" + outDir,
			"-M" + buildPlatformPath + "/ekt_intermediate",
		};
		if (s.buildMode & 1)
			argv.push_back("-F");
		return argv;
	}
}
