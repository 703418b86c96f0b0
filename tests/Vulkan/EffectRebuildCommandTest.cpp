// The argument vector of the run-time effect rebuild.
#include "Platform/Vulkan/EffectRebuildCommand.h"

#include <gtest/gtest.h>

using namespace vanto::vulkan;

namespace
{
	EffectRebuildSettings Settings()
	{
		EffectRebuildSettings s;
		// Mode 2 asks for a rebuild without forcing it, so the expected vector in the first test
		// ends without -F.
		s.buildMode = 2;
		s.sourceRoot = "/src/celvane";
		s.platformName = "Vulkan";
		s.configFileName = "GLSL/GLSL.json";
		s.shaderBinaryPath = "/build/shaderbin/";
		s.effectName = "sky";
		return s;
	}
}

TEST(EffectRebuildCommand, BuildsTheCompilerArgumentsFromTheRoots)
{
	// With no build root set, the compiler and the intermediate folder fall back to the source
	// root. The slash that ends shaderBinaryPath is dropped, so "/build/shaderbin/" becomes
	// "-O/build/shaderbin".
	std::vector<std::string> expected = {
		"/src/celvane/bin/Ekt",
		"/src/celvane/Platform/CrossPlatform/EKT/sky.ekt",
		"-I/src/celvane/Platform/Vulkan/GLSL;/src/celvane/Platform/CrossPlatform/SL",
		"-P/src/celvane/Platform/Vulkan/GLSL/GLSL.json",
		"-O/build/shaderbin",
		"-M/src/celvane/Platform/Vulkan/ekt_intermediate",
	};
	EXPECT_EQ(BuildEffectRebuildCommand(Settings()), expected);
}

TEST(EffectRebuildCommand, UsesTheBuildRootForTheCompilerAndIntermediatesAndForcesWithBit1)
{
	EffectRebuildSettings s = Settings();
	s.buildRoot = "/b";
	s.buildMode = 3;
	// The blank must vanish from the folder name: "Vul kan" still gives Platform/Vulkan in
	// argv[5].
	s.platformName = "Vul kan";
	s.shaderBinaryPath = "C:\\a\\b\\";
	std::vector<std::string> argv = BuildEffectRebuildCommand(s);
	// An assertion, because the indexing below would run past the end of a shorter vector.
	ASSERT_EQ(argv.size(), 7u);
	EXPECT_EQ(argv[0], "/b/bin/Ekt");
	EXPECT_EQ(argv[4], "-OC:/a/b");
	EXPECT_EQ(argv[5], "-M/b/Platform/Vulkan/ekt_intermediate");
	EXPECT_EQ(argv[6], "-F");
}

TEST(EffectRebuildCommand, RebuildsNothingWithoutBit2OrWithoutASourceRoot)
{
	EffectRebuildSettings s = Settings();
	s.buildMode = 1;
	EXPECT_TRUE(BuildEffectRebuildCommand(s).empty());
	s = Settings();
	s.sourceRoot.clear();
	// A build root alone must not start a rebuild, since the effect source is found under the
	// source root.
	s.buildRoot = "/b";
	EXPECT_TRUE(BuildEffectRebuildCommand(s).empty());
}

TEST(EffectRebuildCommand, KeepsAFileNameWithBlanksAsOneArgument)
{
	EffectRebuildSettings s = Settings();
	s.sourceRoot = "/my src";
	s.effectName = "a b";
	std::vector<std::string> argv = BuildEffectRebuildCommand(s);
	// The blanks stay unquoted, since one vector element is one argument.
	EXPECT_EQ(argv[1], "/my src/Platform/CrossPlatform/EKT/a b.ekt");
}
