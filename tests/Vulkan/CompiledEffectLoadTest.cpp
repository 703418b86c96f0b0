// The compiler's output for the fixture effect, read back by the engine's
// compiled-effect reader.
#include "support/RecordingRenderPlatform.h"
#include "support/StreamCapture.h"
#include "tools/EffectCompiler/ProgramRunner.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace vanto::crossplatform;

// Runs the effect compiler as a separate program on the fixture, then loads what it wrote through
// the engine's own reader, so a disagreement between the writer and the reader about the format
// shows up here.
TEST(CompiledEffectLoad, TheReaderFindsEveryTechniquePassStateAndSlot)
{
	// The process id keeps test processes that run at the same time out of each other's output.
	// Ids are reused, so whatever an earlier run left under the same name is cleared first.
	fs::path dir = fs::temp_directory_path() / ("vanto_ekt_load_" + std::to_string(getpid()));
	fs::remove_all(dir);
	vanto::vulkan::ProgramResult built = vanto::vulkan::RunProgram(
		{VANTO_EKT_PATH, VANTO_TEST_EFFECTS_DIR "/fixture.ekt", std::string("-I") + VANTO_SOURCE_DIR "/Platform/Vulkan/GLSL", "-O" + dir.string()});
	ASSERT_EQ(built.exitCode, 0) << built.output;

	vanto::test::RecordingRenderPlatform platform;
	platform.SetShaderBinaryPath(dir.string().c_str());
	// The capture has to be in place before CreateEffect, because the reader's complaints go to
	// std::cerr while it loads.
	vanto::test::StreamCapture err(std::cerr);
	std::unique_ptr<Effect> effect(platform.CreateEffect("fixture"));
	ASSERT_NE(effect, nullptr);
	EXPECT_EQ(err.str(), "") << "the reader reported on the compiler's output";

	EffectTechnique *draw = effect->GetTechniqueByName("draw");
	ASSERT_NE(draw, nullptr);
	// The counts are asserted before the lookups below: operator[] on an absent name would insert
	// a null pass, and the checks would then dereference it.
	ASSERT_EQ(draw->passes_by_name.count("plain"), 1u);
	ASSERT_EQ(draw->passes_by_name.count("bright"), 1u);
	EffectPass *plain = draw->passes_by_name["plain"];
	EXPECT_NE(plain->shaders[SHADERTYPE_VERTEX], nullptr);
	EXPECT_NE(plain->shaders[SHADERTYPE_PIXEL], nullptr);
	EXPECT_NE(plain->blendState, nullptr);
	EXPECT_NE(plain->depthStencilState, nullptr);
	EXPECT_NE(plain->rasterizerState, nullptr);
	// The slot fields are bit masks with bit n set for slot n, so slot 3 reads as 8. Comparing the
	// whole mask also proves that the pass uses no further slot.
	EXPECT_EQ(plain->constantBufferSlots, 1u << 3);
	EXPECT_EQ(plain->textureSlots, 1u << 0);
	EXPECT_EQ(plain->samplerSlots, 1u << 2);
	EXPECT_EQ(plain->shaders[SHADERTYPE_PIXEL]->entryPoint, "main");
	EffectPass *bright = draw->passes_by_name["bright"];
	EXPECT_NE(bright->pixelShaders[3], nullptr); // float16abgr output
	EXPECT_NE(bright->pixelShaders[3], plain->shaders[SHADERTYPE_PIXEL]);

	EffectTechniqueGroup *group = effect->GetTechniqueGroupByName("compute");
	ASSERT_NE(group, nullptr);
	EffectTechnique *fill = group->GetTechniqueByName("fill");
	ASSERT_NE(fill, nullptr);
	EffectPass *compute = fill->passes_by_index[0];
	ASSERT_NE(compute, nullptr);
	EXPECT_NE(compute->shaders[SHADERTYPE_COMPUTE], nullptr);
	// Each kind of resource has its own mask: slots 4, 1, 5, 6 and 2 give 16, 2, 32, 64 and 4.
	EXPECT_EQ(compute->textureSlots, 1u << 4);
	EXPECT_EQ(compute->rwTextureSlots, 1u << 1);
	EXPECT_EQ(compute->structuredBufferSlots, 1u << 5);
	EXPECT_EQ(compute->rwStructuredBufferSlots, 1u << 6);
	EXPECT_EQ(compute->samplerSlots, 1u << 2);

	// Writable resources are reported at 1000 plus their binding: volumeOut sets bit 1 in the mask
	// above and has slot 1001 here, and Results sets bit 6 and has 1006. Points and Results count
	// as structured buffers in the masks, yet their type here is a 2D texture.
	struct Expected
	{
		const char *name;
		int slot;
		int type;
	} resources[] = {
		{"inputTexture", 0, SRT_TEXTURE_2D},
		{"cubeArrayless", 2, SRT_TEXTURE_CUBE},
		{"layers", 4, SRT_TEXTURE_2D | SRT_ARRAY},
		{"volumeOut", 1001, SRT_TEXTURE_3D | SRT_RW},
		{"Points", 5, SRT_TEXTURE_2D},
		{"Results", 1006, SRT_TEXTURE_2D | SRT_RW},
		{"wrapSampler", 2, SRT_SAMPLER},
	};
	for (const Expected &e : resources)
	{
		ShaderResource r = effect->GetShaderResource(e.name);
		EXPECT_EQ(r.slot, e.slot) << e.name;
		EXPECT_EQ(int(r.shaderResourceType), e.type) << e.name;
	}
	EXPECT_EQ(effect->GetSlot("Points"), 5);
	EXPECT_EQ(effect->GetSamplerStateSlot("wrapSampler"), 2);
	// The effect is released before the folder it was loaded from is deleted.
	effect.reset();
	fs::remove_all(dir);
}
