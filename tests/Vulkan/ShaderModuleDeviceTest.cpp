// Shader modules on lavapipe with validation on: only whole SPIR-V files
// become modules; anything else is reported and makes none.
#include "DeviceTestFixture.h"

#include "Platform/Vulkan/Shader.h"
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

TEST_F(VulkanShaderModules, OnlyWholeSpirvFilesBecomeModules)
{
	namespace fs = std::filesystem;
	fs::path dir = fs::temp_directory_path() / ("vanto_spirv_" + std::to_string(getpid()));
	fs::create_directories(dir);
	std::ifstream in(fs::path(VANTO_SHADER_BINARY_DIR) / "copy_copy_CS_Copy_comp.spv", std::ios::binary);
	std::string good((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
	ASSERT_GT(good.size(), 20u);
	std::string wrongMagic = good;
	wrongMagic[0] = 0;
	auto write = [&](const char *name, const std::string &bytes) { std::ofstream(dir / name, std::ios::binary) << bytes; };
	write("good.spv", good);
	write("partial.spv", good.substr(0, good.size() - 2));
	write("magic.spv", wrongMagic);
	write("short.spv", good.substr(0, 16));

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
