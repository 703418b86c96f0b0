// The effect compiler's command line with which a Direct3D 12 effect is
// rebuilt at load.
#include "Platform/Direct3D12/EffectRebuildCommand.h"

#include <gtest/gtest.h>

using namespace vanto::dx12;

namespace
{
	// Only the build mode, the root and the shader folder vary. The effect name is fixed to "sky",
	// which is why every expected line below names sky.ekt.
	EffectRebuildSettings SkySettings(int buildMode, const char *root, const char *shaderFolder)
	{
		EffectRebuildSettings s;
		s.buildMode = buildMode;
		s.sourceRoot = root;
		s.shaderBinaryPath = shaderFolder;
		s.effectName = "sky";
		return s;
	}
}

// Each row compares the whole command line as one string, so the order of the options and their
// quoting are fixed along with the paths.
TEST(D3D12EffectRebuildCommand, WritesTheCompilerLineForEachStyleAndMode)
{
	struct Case
	{
		const char *what;
		PathStyle style;
		// Read as bits: 2 asks for a rebuild and 1 adds the force option. So 2 gives a line
		// without -F, 3 gives one that ends in -F, and 1 alone runs nothing, as the next test
		// shows.
		int buildMode;
		// The folders differ in their endings on purpose. In Windows style "shaders/dx12/" becomes
		// "shaders\dx12", the same as the row without a trailing slash, while
		// "/b/shaderbin/dxbc//" loses one slash and keeps the other.
		const char *root, *shaderFolder;
		const char *program, *commandLine;
	} cases[] = {
		{"Windows, no force", PathStyle::Windows, 2, "C:\\src", "shaders/dx12/", "C:\\src\\Tools\\bin\\Ekt.exe",
		 "C:\\src\\Tools\\bin\\Ekt.exe C:\\src\\Platform\\CrossPlatform\\EKT\\sky.ekt"
		 " -I\"C:\\src\\Platform\\Direct3D12\\HLSL;C:\\src\\Platform\\CrossPlatform\\SL\""
		 " -P\"C:\\src\\Platform\\Direct3D12\\HLSL\\HLSL12.json\" -O\"shaders\\dx12\""
		 " -M\"C:\\src\\Platform\\Direct3D12\\ekt_intermediate\""},
		{"Windows, forced", PathStyle::Windows, 3, "C:\\src", "shaders\\dx12", "C:\\src\\Tools\\bin\\Ekt.exe",
		 "C:\\src\\Tools\\bin\\Ekt.exe C:\\src\\Platform\\CrossPlatform\\EKT\\sky.ekt"
		 " -I\"C:\\src\\Platform\\Direct3D12\\HLSL;C:\\src\\Platform\\CrossPlatform\\SL\""
		 " -P\"C:\\src\\Platform\\Direct3D12\\HLSL\\HLSL12.json\" -O\"shaders\\dx12\""
		 " -M\"C:\\src\\Platform\\Direct3D12\\ekt_intermediate\" -F"},
		{"Linux, forced, one trailing slash removed", PathStyle::Posix, 3, "/src", "/b/shaderbin/dxbc//", "/src/Tools/bin/Ekt",
		 "/src/Tools/bin/Ekt /src/Platform/CrossPlatform/EKT/sky.ekt -I\"/src/Platform/Direct3D12/HLSL;/src/Platform/CrossPlatform/SL\""
		 " -P\"/src/Platform/Direct3D12/HLSL/HLSL12.json\" -O\"/b/shaderbin/dxbc/\" -M\"/src/Platform/Direct3D12/ekt_intermediate\" -F"},
	};
	for (const Case &c : cases)
	{
		const EffectRebuildSettings s = SkySettings(c.buildMode, c.root, c.shaderFolder);
		EffectRebuildCommand command = BuildEffectRebuildCommand(s, c.style);
		EXPECT_EQ(command.program, c.program) << c.what;
		EXPECT_EQ(command.commandLine, c.commandLine) << c.what;
		// Stops the test here, because front() and back() below need at least one element in argv.
		ASSERT_FALSE(command.Empty()) << c.what;
		EXPECT_EQ(command.argv.front(), command.program) << c.what;
		// The arguments run without a shell: the same options, unquoted.
		EXPECT_EQ(command.argv.back() == "-F", (c.buildMode & 1) != 0) << c.what;
		// With no shell to strip it, a quote left in an argument would reach the compiler as part
		// of the path.
		for (const std::string &a : command.argv)
			EXPECT_EQ(a.find('"'), std::string::npos) << c.what << ": " << a;
	}
}

TEST(D3D12EffectRebuildCommand, RunsNothingWithoutTheFlagOrTheRootOrWithAQuoteInAPath)
{
	struct Case
	{
		const char *what;
		int buildMode;
		const char *root, *shaderFolder;
		// Tells the two kinds of empty command apart. A clear flag or a missing root leaves the
		// refusal text empty, while a quote or a line break in a path must give a reason. The
		// quote in the third row would otherwise close the quoted path and turn -Oelsewhere into
		// an option of its own.
		bool refused;
	} cases[] = {
		{"flag 2 clear", 1, "C:\\src", "shaders", false},
		{"no VANTO", 3, "", "shaders", false},
		{"a quote in VANTO", 2, "C:\\src\" -Oelsewhere \"", "shaders", true},
		{"a line break in the folder", 2, "C:\\src", "shaders\n", true},
	};
	for (const Case &c : cases)
	{
		const EffectRebuildSettings s = SkySettings(c.buildMode, c.root, c.shaderFolder);
		EffectRebuildCommand command = BuildEffectRebuildCommand(s, PathStyle::Windows);
		EXPECT_TRUE(command.Empty()) << c.what;
		EXPECT_TRUE(command.commandLine.empty()) << c.what;
		EXPECT_EQ(!command.refusal.empty(), c.refused) << c.what;
	}
}
