// Structured buffers on lavapipe with validation: the per-frame rings, their
// growth, and compute results read back three frames later.
#include "DeviceTestFixture.h"
#include "VulkanTestHost.h"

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
		// The Vulkan back end's own objects: the suite runs on the Vulkan row alone.
		vulkan::RenderPlatform &vulkanPlatform = test::AsVulkan(device).GetVulkanPlatform();

		void TearDown() override
		{
			effect.reset();
			test::DeviceTest::TearDown();
			if (!effectDir.empty())
				fs::remove_all(effectDir);
		}

		static vulkan::PlatformStructuredBuffer *Of(crossplatform::StructuredBuffer<math_vec4> &b)
		{
			return static_cast<vulkan::PlatformStructuredBuffer *>(b.platformStructuredBuffer);
		}

		// Builds the test effect "buffers" into a folder of its own and loads it.
		void LoadBuffersEffect()
		{
			effectDir = fs::temp_directory_path() / ("vanto_buffers_" + std::to_string(getpid()));
			fs::remove_all(effectDir);
			vulkan::ProgramResult built = vulkan::RunProgram(
				{VANTO_EKT_PATH, VANTO_TEST_EFFECTS_DIR "/buffers.ekt",
				 std::string("-I") + VANTO_SOURCE_DIR "/Platform/Vulkan/GLSL;" VANTO_TEST_EFFECTS_DIR,
				 std::string("-P") + VANTO_SOURCE_DIR "/Platform/Vulkan/GLSL/GLSL.json", "-O" + effectDir.string()});
			ASSERT_EQ(built.exitCode, 0) << built.output;
			platform.SetShaderBinaryPath(effectDir.string().c_str());
			effect.reset(platform.CreateEffect("buffers"));
			ASSERT_NE(effect, nullptr);
		}

		// One dispatch of "double_values": to = from * 2 + 1.
		void Double(crossplatform::StructuredBuffer<math_vec4> &from, crossplatform::StructuredBuffer<math_vec4> &to, int count)
		{
			from.Apply(context, effect.get(), "InputValues");
			to.ApplyAsUnorderedAccessView(context, effect.get(), "OutputValues");
			effect->Apply(context, "double_values", 0);
			platform.DispatchCompute(context, (count + 15) / 16, 1, 1);
			effect->Unapply(context);
		}

		fs::path effectDir;
		std::unique_ptr<crossplatform::Effect> effect;
	};
}

TEST_P(VulkanBuffers, UploadsGrowTheRingAndReadWriteAppliesShareTheirRegion)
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

TEST_P(VulkanBuffers, ComputeResultsAreReadBackThreeFramesLater)
{
	ASSERT_NO_FATAL_FAILURE(LoadBuffersEffect());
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
		Double(input, output, kCount);
		output.CopyToReadBuffer(context);
		ASSERT_TRUE(device.SubmitAndWait());
	}
	input.InvalidateDeviceObjects();
	output.InvalidateDeviceObjects();
}

TEST_P(VulkanBuffers, ADispatchWaitsOnlyForEarlierDispatchesWhoseStorageItUses)
{
	ASSERT_NO_FATAL_FAILURE(LoadBuffersEffect());
	constexpr int kCount = 40;
	crossplatform::StructuredBuffer<math_vec4> input, once, twice, aside;
	input.RestoreDeviceObjects(&platform, kCount);
	for (auto *b : {&once, &twice, &aside})
		b->RestoreDeviceObjects(&platform, kCount, true);
	// The read-back of a buffer written three frames earlier.
	for (int frame = 0; frame < 4; ++frame)
	{
		context.frameNumber = frame;
		device.Begin();
		math_vec4 *values = input.GetBuffer(context);
		for (int i = 0; i < kCount; ++i)
			values[i] = {float(i), 0.0f, 0.0f, 1.0f};
		const int64_t barriers = vulkanPlatform.GetHazardBarriers();
		Double(input, once, kCount);
		Double(input, aside, kCount);
		EXPECT_EQ(vulkanPlatform.GetHazardBarriers(), barriers) << "both only read what the host wrote";
		Double(once, twice, kCount);
		EXPECT_EQ(vulkanPlatform.GetHazardBarriers(), barriers + 1) << "reads what the first dispatch wrote";
		twice.CopyToReadBuffer(context);
		ASSERT_TRUE(device.SubmitAndWait());
	}
	const math_vec4 *read = twice.OpenReadBuffer(context);
	ASSERT_NE(read, nullptr);
	for (int i : {0, 17, kCount - 1})
		EXPECT_EQ(read[i].x, (float(i) * 2.0f + 1.0f) * 2.0f + 1.0f) << "element " << i;
	twice.CloseReadBuffer(context);
	for (auto *b : {&input, &once, &twice, &aside})
		b->InvalidateDeviceObjects();
}

VANTO_DEVICE_SUITE(VulkanBuffers, test::kDrawing | test::Needs::VulkanObjects);
