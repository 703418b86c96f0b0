// Shader modules on lavapipe with validation on: only whole, valid SPIR-V
// files become modules; anything else is reported and makes none.
#include "DeviceTestFixture.h"

#include "Platform/Vulkan/Shader.h"
#include "support/FileBytes.h"
#include "support/StreamCapture.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <unistd.h>

using namespace vanto;
using ::testing::HasSubstr;

namespace
{
	using VulkanShaderModules = test::DeviceTest;
}

TEST_P(VulkanShaderModules, OnlyWholeValidSpirvFilesBecomeModules)
{
	namespace fs = std::filesystem;
	fs::path dir = fs::temp_directory_path() / ("vanto_spirv_" + std::to_string(getpid()));
	fs::create_directories(dir);
	std::string good = test::ReadFile(fs::path(VANTO_SHADER_BINARY_DIR) / "copy_copy_CS_Copy_comp.spv");
	ASSERT_GT(good.size(), 20u);
	std::string wrongMagic = good;
	wrongMagic[0] = 0;
	// Valid header, body of one-word instructions with an opcode SPIR-V lacks.
	std::string garbage = good.substr(0, 20);
	for (int i = 0; i < 64; ++i)
		garbage += std::string("\xff\xff\x01\x00", 4);
	// Valid header, first instruction claiming more words than the file holds.
	std::string overlong = good;
	overlong[22] = overlong[23] = char(0x7f);
	std::string hugeBound = good;
	hugeBound.replace(12, 4, std::string(4, char(0xff)));
	auto write = [&](const char *name, const std::string &bytes) { std::ofstream(dir / name, std::ios::binary) << bytes; };
	write("garbage.spv", garbage);
	write("overlong.spv", overlong);
	write("bound.spv", hugeBound);
	write("good.spv", good);
	write("partial.spv", good.substr(0, good.size() - 2));
	write("magic.spv", wrongMagic);
	write("short.spv", good.substr(0, 16));
	// The last word of the last instruction (OpFunctionEnd, one word) becomes an
	// opcode SPIR-V lacks: the structure holds, the validator refuses it.
	std::string tail = good;
	tail.replace(tail.size() - 4, 4, std::string("\xff\xff\x01\x00", 4));
	write("tail.spv", tail);

	platform.SetShaderBinaryPath(dir.string().c_str());
	struct Case
	{
		const char *file, *report;
	} cases[] = {
		{"good.spv", nullptr},
		{"partial.spv", "Not a SPIR-V file: partial.spv"},
		{"magic.spv", "Not a SPIR-V file: magic.spv"},
		{"short.spv", "Not a SPIR-V file: short.spv"},
		{"missing.spv", "Failed to load the shader:missing.spv"},
		{"garbage.spv", "Not a SPIR-V file: garbage.spv: "},
		{"overlong.spv", "Not a SPIR-V file: overlong.spv: the instruction at word 5 runs past the end"},
		{"bound.spv", "Not a SPIR-V file: bound.spv: id bound 4294967295"},
		// Loaded again: an accepted module is accepted again, a rejected one is
		// rejected and reported again, and one that differs from an accepted
		// module only in its last word is validated for itself.
		{"good.spv", nullptr},
		{"garbage.spv", "Not a SPIR-V file: garbage.spv: "},
		{"tail.spv", "Not a SPIR-V file: tail.spv: "},
	};
	for (const Case &c : cases)
	{
		vulkan::Shader shader;
		test::StreamCapture err(std::cerr);
		shader.load(&platform, c.file, crossplatform::SHADERTYPE_COMPUTE);
		EXPECT_EQ(shader.mShaderModule != VK_NULL_HANDLE, c.report == nullptr) << c.file;
		if (c.report)
		{
			EXPECT_THAT(err.str(), HasSubstr(c.report));
		}
		shader.Release();
	}
	fs::remove_all(dir);
}

VANTO_DEVICE_SUITE(VulkanShaderModules, test::kDrawing | test::Needs::VulkanObjects);
