// Passes that a cut-short effect file or a damaged shader leaves without
// their shaders: a draw or dispatch of one is reported and skipped, so the
// device never sees a pipeline-less command (lavapipe, validation on).
#include "DeviceTestFixture.h"

#include "Platform/Vulkan/Texture.h"
#include "support/FileBytes.h"
#include "support/StreamCapture.h"

#include "Platform/CrossPlatform/Effect.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <unistd.h>

using namespace vanto;
using ::testing::HasSubstr;

namespace
{
	namespace fs = std::filesystem;

	using VulkanIncompletePass = test::DeviceTest;
}

TEST_P(VulkanIncompletePass, DrawsAndDispatchesOfPassesWithoutTheirShadersAreReportedAndSkipped)
{
	fs::path dir = fs::temp_directory_path() / ("vanto_incomplete_pass_" + std::to_string(getpid()));
	fs::create_directories(dir);
	const fs::path built = VANTO_SHADER_BINARY_DIR;
	// The pattern effect cut off right after its vertex shader line.
	std::string pattern = test::ReadFile(built / "test_pattern.ekto");
	size_t vertex = pattern.find("vertex: ");
	ASSERT_NE(vertex, std::string::npos);
	std::ofstream(dir / "cut.ekto", std::ios::binary) << pattern.substr(0, pattern.find('\n', vertex) + 1);
	fs::copy_file(built / "test_pattern_test_pattern_VS_Pattern_vert.spv", dir / "test_pattern_test_pattern_VS_Pattern_vert.spv");
	// A compute pass whose shader has a valid header and a garbage body.
	std::string garbage = test::ReadFile(built / "copy_copy_CS_Copy_comp.spv").substr(0, 20) + std::string(64, char(0x5a));
	std::ofstream(dir / "garbage_comp.spv", std::ios::binary) << garbage;
	std::ofstream(dir / "broken.ekto", std::ios::binary) << "{\r\n\ttechnique fill\r\n\t{\r\n\t\tpass p0\r\n\t\t{\r\n"
														 << "\t\t\tcompute: garbage_comp.spv(main)\r\n\t\t}\r\n\t}\r\n}\r\n";
	platform.SetShaderBinaryPath(dir.string().c_str());

	test::StreamCapture err(std::cerr);
	std::unique_ptr<crossplatform::Effect> cut(platform.CreateEffect("cut"));
	std::unique_ptr<crossplatform::Effect> broken(platform.CreateEffect("broken"));
	ASSERT_NE(cut, nullptr);
	ASSERT_NE(broken, nullptr);
	std::unique_ptr<vulkan::Texture> target(static_cast<vulkan::Texture *>(platform.CreateTexture("target")));
	target->ensureTexture2DSizeAndFormat(&platform, 64, 64, crossplatform::PixelFormat::RGBA_8_UNORM, false, true);

	device.Begin();
	target->activateRenderTarget(context);
	for (int frame = 0; frame < 2; ++frame)
	{
		cut->Apply(context, "pattern", 0);
		platform.DrawQuad(context);
		platform.Draw(context, 3, 0);
		cut->Unapply(context);
	}
	target->deactivateRenderTarget(context);
	broken->Apply(context, "fill", 0);
	platform.DispatchCompute(context, 1, 1, 1);
	broken->Unapply(context);
	EXPECT_TRUE(device.SubmitAndWait());

	EXPECT_THAT(err.str(), HasSubstr("Not a SPIR-V file: garbage_comp.spv"));
	EXPECT_THAT(err.str(), HasSubstr("Pass p0 lacks a loaded vertex or pixel shader; it draws nothing."));
	EXPECT_THAT(err.str(), HasSubstr("Pass p0 has no usable compute shader; it dispatches nothing."));
	target.reset();
	cut.reset();
	broken.reset();
	fs::remove_all(dir);
}

VANTO_DEVICE_SUITE(VulkanIncompletePass, test::kDrawing | test::Needs::VulkanObjects);
