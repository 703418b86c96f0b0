// Loading an effect on Vulkan runs the effect compiler first (argument
// vector, no shell): a newer source is rebuilt and the new techniques load;
// a failing compiler is reported and the compiled effect is read as it stands.
#include "Platform/Vulkan/Effect.h"
#include "Platform/Vulkan/RenderPlatform.h"
#include "support/StreamCapture.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>

using namespace vanto;
using vanto::test::StreamCapture;
namespace fs = std::filesystem;

namespace
{
	// A source root holding one effect source of our own, the shared GLSL and
	// SL folders linked in, and a build root whose bin/Ekt is the built compiler.
	class VulkanEffectRebuild : public ::testing::Test
	{
	protected:
		void SetUp() override
		{
			root = fs::temp_directory_path() / ("vanto_rebuild_" + std::to_string(::getpid()));
			fs::remove_all(root);
			fs::create_directories(root / "src/Platform/CrossPlatform/EKT");
			fs::create_directories(root / "src/Platform/Vulkan");
			fs::create_directories(root / "build/bin");
			fs::create_directories(root / "out");
			fs::create_directory_symlink(fs::path(VANTO_SOURCE_DIR) / "Platform/Vulkan/GLSL", root / "src/Platform/Vulkan/GLSL");
			fs::create_directory_symlink(fs::path(VANTO_SOURCE_DIR) / "Platform/CrossPlatform/SL", root / "src/Platform/CrossPlatform/SL");
			fs::create_symlink(VANTO_EKT_PATH, root / "build/bin/Ekt");
			setenv("VANTO", (root / "src").c_str(), 1);
			setenv("VANTO_BUILD", (root / "build").c_str(), 1);
			platform.SetShaderBinaryPath((root / "out").c_str());
		}

		void TearDown() override
		{
			unsetenv("VANTO");
			unsetenv("VANTO_BUILD");
			fs::remove_all(root);
		}

		void WriteSource(const char *technique)
		{
			fs::path p = root / "src/Platform/CrossPlatform/EKT/rebuilt.ekt";
			std::ofstream(p) << "BlendState NoBlend false,(false),0,0,1,0,1,0,(15)\n"
							 << "DepthStencilState DisableDepth false,0,0\n"
							 << "RasterizerState RenderNoCull (false,CULL_NONE,0,0,false,FILL_SOLID,false,false,false)\n"
							 << "technique " << technique << "\n{\n\tpass p0\n\t{\n\t\trasterizer: RenderNoCull\n\t\tdepthstencil: DisableDepth\n"
							 << "\t\tblend: NoBlend\n\t\tvertex: test_pattern.glsl(VS_Pattern)\n\t\tpixel: test_pattern.glsl(PS_Pattern)\n\t}\n}\n";
			// Newer than anything built before, whatever the clock's resolution.
			fs::last_write_time(p, fs::file_time_type::clock::now() + std::chrono::seconds(++generation));
		}

		// Loads the effect, rebuilding it first unless told not to.
		std::unique_ptr<crossplatform::Effect> Load(bool rebuild = true)
		{
			if (!rebuild)
				platform.SetShaderBuildMode(0);
			std::unique_ptr<crossplatform::Effect> effect(platform.CreateEffect());
			effect->Load(&platform, "rebuilt");
			platform.SetShaderBuildMode(2);
			return effect;
		}

		fs::path root;
		int generation = 0;
		vulkan::RenderPlatform platform;
	};
}

TEST_F(VulkanEffectRebuild, RebuildsANewerSourceOnLoadAndReadsTheNewTechniques)
{
	WriteSource("first");
	auto effect = Load();
	EXPECT_TRUE(fs::exists(root / "out/rebuilt.ekto"));
	EXPECT_NE(effect->GetTechniqueByName("first"), nullptr);

	WriteSource("second");
	effect = Load();
	EXPECT_NE(effect->GetTechniqueByName("second"), nullptr);
	EXPECT_EQ(effect->GetTechniqueByName("first"), nullptr);
}

TEST_F(VulkanEffectRebuild, ReportsAFailingCompilerAndKeepsTheCompiledEffect)
{
	WriteSource("kept");
	Load();
	// A source the compiler refuses: the old compiled effect stays and loads.
	fs::path p = root / "src/Platform/CrossPlatform/EKT/rebuilt.ekt";
	std::ofstream(p) << "technique broken\n{\n\tpass p0\n\t{\n\t\tvertex: missing.glsl(Nothing)\n\t}\n}\n";
	fs::last_write_time(p, fs::file_time_type::clock::now() + std::chrono::seconds(30));
	StreamCapture err(std::cerr);
	auto effect = Load();
	EXPECT_THAT(err.str(), ::testing::HasSubstr("the effect compiler failed"));
	EXPECT_NE(effect->GetTechniqueByName("kept"), nullptr);
}

TEST_F(VulkanEffectRebuild, EnsureEffectIsBuiltCompilesANewerSourceWithoutLoadingIt)
{
	WriteSource("first");
	platform.EnsureEffectIsBuilt("rebuilt", {crossplatform::CreateDefineOptions("A", "1")});
	ASSERT_TRUE(fs::exists(root / "out/rebuilt.ekto"));
	EXPECT_NE(Load()->GetTechniqueByName("first"), nullptr);

	WriteSource("second");
	platform.EnsureEffectIsBuilt("rebuilt", {crossplatform::EffectDefineOptions{"A", {}}});
	EXPECT_NE(Load(false)->GetTechniqueByName("first"), nullptr) << "an option without values builds nothing";
	platform.EnsureEffectIsBuilt("rebuilt");
	auto effect = Load(false);
	EXPECT_NE(effect->GetTechniqueByName("second"), nullptr);
	EXPECT_EQ(effect->GetTechniqueByName("first"), nullptr);
}

TEST_F(VulkanEffectRebuild, WithoutTheRebuildBitOrTheSourceRootNothingRuns)
{
	WriteSource("first");
	platform.SetShaderBuildMode(0);
	StreamCapture err(std::cerr);
	EXPECT_TRUE(vulkan::Effect::RebuildEffect(&platform, "rebuilt"));
	EXPECT_FALSE(fs::exists(root / "out/rebuilt.ekto"));
	platform.SetShaderBuildMode(2);
	unsetenv("VANTO");
	EXPECT_TRUE(vulkan::Effect::RebuildEffect(&platform, "rebuilt"));
	EXPECT_FALSE(fs::exists(root / "out/rebuilt.ekto"));
	EXPECT_EQ(err.str(), "");
}

TEST_F(VulkanEffectRebuild, CompileFindsTheSourceOnTheShaderPathsOrReportsIt)
{
	WriteSource("compiled");
	fs::create_directories(root / "src/Platform/CrossPlatform/EKT/folder.old");
	fs::copy_file(root / "src/Platform/CrossPlatform/EKT/rebuilt.ekt", root / "src/Platform/CrossPlatform/EKT/folder.old/rebuilt.ekt");
	platform.PushShaderPath((root / "src/Platform/CrossPlatform/EKT").c_str());
	struct Case
	{
		const char *name;
		bool compiles; // else the report names the source
	} cases[] = {
		{"rebuilt", true},			   // ".ekt" added to a name without a dot
		{"rebuilt.ekt", true},
		{"folder.old/rebuilt", false}, // a dot in the name: looked for as it stands
		{"nowhere", false},
	};
	for (const Case &c : cases)
	{
		SCOPED_TRACE(c.name);
		fs::remove(root / "out/rebuilt.ekto");
		vulkan::Effect effect;
		effect.renderPlatform = &platform;
		StreamCapture err(std::cerr);
		effect.Compile(c.name);
		EXPECT_EQ(fs::exists(root / "out/rebuilt.ekto"), c.compiles);
		if (c.compiles)
			EXPECT_EQ(effect.filenameInUse, (root / "src/Platform/CrossPlatform/EKT/rebuilt.ekt").string());
		else
			EXPECT_THAT(err.str(), ::testing::HasSubstr(std::string("Failed to find shader source file ") + c.name + "\n"));
	}
}
