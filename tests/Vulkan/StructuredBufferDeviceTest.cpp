// Structured buffers on lavapipe with validation: the per-frame rings, their
// growth, and compute results read back three frames later.
#include "DeviceTestFixture.h"

#include "Platform/Vulkan/PlatformStructuredBuffer.h"
#include "tools/EffectCompiler/ProgramRunner.h"

#include "Platform/CrossPlatform/Effect.h"
#include "Platform/CrossPlatform/Values/ShaderValueTypes.h"
#include "Platform/CrossPlatform/StructuredBuffer.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace vanto;
using math_vec4 = crossplatform::vec4;

namespace
{
	class VulkanBuffers : public test::DeviceTest
	{
	protected:
		static vulkan::PlatformStructuredBuffer *Of(crossplatform::StructuredBuffer<math_vec4> &b)
		{
			return static_cast<vulkan::PlatformStructuredBuffer *>(b.platformStructuredBuffer);
		}
	};
}

TEST_F(VulkanBuffers, UploadsGrowTheRingAndReadWriteAppliesShareTheirRegion)
{
	crossplatform::StructuredBuffer<math_vec4> buffer;
	buffer.RestoreDeviceObjects(&platform, 20); // 320 bytes: two 256-byte units
	vulkan::PlatformStructuredBuffer *sb = Of(buffer);
	ASSERT_NE(sb, nullptr);
	EXPECT_EQ(sb->GetPerFrameBufferCount(), 3u);
	EXPECT_EQ(sb->GetCurrentBufferIndex(), -1);

	// Without a CPU copy nothing is uploaded: read-write and read-only applies bind one region.
	context.frameNumber = 5;
	sb->ActualApply(context, nullptr, 0, true);
	sb->ActualApply(context, nullptr, 0, false);
	EXPECT_EQ(sb->GetOffset(), 0u);
	EXPECT_EQ(sb->GetCurrentBufferIndex(), 0);

	// GetBuffer hands out one CPU copy; SetData(null) changes nothing.
	math_vec4 *cpu = buffer.GetBuffer(context);
	ASSERT_NE(cpu, nullptr);
	EXPECT_EQ(buffer.GetBuffer(context), cpu);
	cpu[0].x = 7.0f;
	sb->SetData(context, nullptr);
	EXPECT_EQ(cpu[0].x, 7.0f);

	// Three uploads in one frame: the third outgrows capacity 2 and continues in
	// the second of three new buffers of capacity 4, at offset 0.
	sb->ActualApply(context, nullptr, 0, false);
	EXPECT_EQ(sb->GetOffset(), 0u);
	sb->ActualApply(context, nullptr, 0, false);
	EXPECT_EQ(sb->GetOffset(), 512u);
	sb->ActualApply(context, nullptr, 0, false);
	EXPECT_EQ(sb->GetCapacity(), 4);
	EXPECT_EQ(sb->GetPerFrameBufferCount(), 6u);
	EXPECT_EQ(sb->GetCurrentBufferIndex(), 4);
	EXPECT_EQ(sb->GetOffset(), 0u);

	// The newest three buffers take turns frame by frame.
	for (int frame : {6, 7, 8})
	{
		context.frameNumber = frame;
		sb->ActualApply(context, nullptr, 0, false);
		EXPECT_EQ(sb->GetCurrentBufferIndex(), 3 + (frame - 6 + 2) % 3) << "frame " << frame;
		EXPECT_EQ(sb->GetOffset(), 0u);
	}
	buffer.InvalidateDeviceObjects();
}

TEST_F(VulkanBuffers, ComputeResultsAreReadBackThreeFramesLater)
{
	fs::path dir = fs::temp_directory_path() / ("vanto_buffers_" + std::to_string(getpid()));
	fs::remove_all(dir);
	vulkan::ProgramResult built = vulkan::RunProgram(
		{VANTO_EKT_PATH, VANTO_TEST_EFFECTS_DIR "/buffers.ekt",
		 std::string("-I") + VANTO_SOURCE_DIR "/Platform/Vulkan/GLSL;" VANTO_TEST_EFFECTS_DIR,
		 std::string("-P") + VANTO_SOURCE_DIR "/Platform/Vulkan/GLSL/GLSL.json", "-O" + dir.string()});
	ASSERT_EQ(built.exitCode, 0) << built.output;
	platform.SetShaderBinaryPath(dir.string().c_str());
	std::unique_ptr<crossplatform::Effect> effect(platform.CreateEffect("buffers"));
	ASSERT_NE(effect, nullptr);

	constexpr int kCount = 40;
	crossplatform::StructuredBuffer<math_vec4> input, output;
	input.RestoreDeviceObjects(&platform, kCount);
	output.RestoreDeviceObjects(&platform, kCount, true);
	for (int frame = 0; frame < 8; ++frame)
	{
		context.frameNumber = frame;
		device.Begin();
		const math_vec4 *read = output.OpenReadBuffer(context);
		if (frame < 3)
			EXPECT_EQ(read, nullptr) << "frame " << frame;
		else
		{
			ASSERT_NE(read, nullptr) << "frame " << frame;
			for (int i : {0, 17, kCount - 1})
				EXPECT_EQ(read[i].y, 2.0f * float((frame - 3) * 100 + i) + 1.0f) << "frame " << frame << " element " << i;
		}
		output.CloseReadBuffer(context);

		math_vec4 *values = input.GetBuffer(context);
		for (int i = 0; i < kCount; ++i)
			values[i] = {float(i), float(frame * 100 + i), 0.0f, 1.0f};
		input.Apply(context, effect.get(), "InputValues");
		output.ApplyAsUnorderedAccessView(context, effect.get(), "OutputValues");
		effect->Apply(context, "double_values", 0);
		platform.DispatchCompute(context, (kCount + 15) / 16, 1, 1);
		effect->Unapply(context);
		output.CopyToReadBuffer(context);
		ASSERT_TRUE(device.SubmitAndWait());
	}
	input.InvalidateDeviceObjects();
	output.InvalidateDeviceObjects();
	effect.reset();
	fs::remove_all(dir);
}
