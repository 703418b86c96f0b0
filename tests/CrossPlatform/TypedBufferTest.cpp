/*
 * Tests the typed buffers that pair a value in CPU memory with a buffer object of the platform,
 * here a recording one whose links, flags and bytes can be inspected. RestoreDeviceObjects has to
 * come first: it creates the platform object that linking, binding and reading back work on, and
 * several calls made without it are reported on std::cerr, which the tests capture. Linking to an
 * effect must be done again after a restore or when the effect loses its list of links. The last
 * test checks a lookup table of buffer records, mostly at compile time.
 */
#include "Platform/CrossPlatform/ConstantBuffer.h"
#include "Platform/CrossPlatform/DebugConstants.h"
#include "Platform/CrossPlatform/StructuredBuffer.h"
#include "support/RecordingRenderPlatform.h"
#include "support/StreamCapture.h"

#include <gtest/gtest.h>

using namespace vanto::crossplatform;
using namespace vanto::test;

namespace
{
	struct TypedBufferTest : ::testing::Test
	{
		TypedBufferTest() { ctx.renderPlatform = &platform; }
		RecordingRenderPlatform platform;
		RecordingEffect effect;
		DeviceContext ctx;
	};

	// Holds for buffers restored on the fixture's platform; before a restore the result is null.
	RecordingPlatformConstantBuffer *PlatformOf(ConstantBufferBase &b)
	{
		return static_cast<RecordingPlatformConstantBuffer *>(b.GetPlatformConstantBuffer());
	}
}

TEST_F(TypedBufferTest, NewConstantBufferIsZeroAndSized)
{
	ConstantBuffer<DebugConstants> debug;
	const auto *bytes = static_cast<const uint8_t *>(debug.GetAddr());
	for (int i = 0; i < debug.GetSize(); i++)
		ASSERT_EQ(bytes[i], 0) << i;
	EXPECT_EQ(debug.GetSize(), 240);
	EXPECT_EQ(debug.GetIndex(), 7);
	// The constants struct is a base of the buffer and GetAddr points at it, so setting a field
	// such as gamma changes the bytes that are read from there.
	EXPECT_EQ(static_cast<const void *>(static_cast<DebugConstants *>(&debug)), debug.GetAddr());
	EXPECT_EQ(debug.GetPlatformConstantBuffer(), nullptr);
}

TEST_F(TypedBufferTest, LinkingOncePerEffectAndAfterEveryRestore)
{
	FakeDebugger debugger;
	StreamCapture err(std::cerr);
	ConstantBuffer<SolidConstants> solid;

	solid.LinkToEffect(&effect, "SolidConstants");
	// Linking too early reports and leaves the buffer unlinked, yet the name is already kept.
	EXPECT_EQ(CountOf(err.str(), "VANTO_ASSERT failed on: platformConstantBuffer!=nullptr"), 1);
	EXPECT_EQ(solid.defaultName, "SolidConstants");
	EXPECT_FALSE(solid.IsLinkedToEffect(&effect));

	solid.RestoreDeviceObjects(&platform);
	solid.LinkToEffect(&effect, "SolidConstants");
	EXPECT_TRUE(solid.IsLinkedToEffect(&effect));
	ASSERT_EQ(PlatformOf(solid)->links.size(), 1u);
	EXPECT_EQ(PlatformOf(solid)->links[0].bindingIndex, 13);
	// An effect already linked is skipped, whatever the name, so neither the count nor the name
	// changes.
	solid.LinkToEffect(&effect, "OtherName");
	EXPECT_EQ(PlatformOf(solid)->links.size(), 1u);
	EXPECT_EQ(solid.defaultName, "SolidConstants");
	EXPECT_FALSE(solid.IsLinkedToEffect(nullptr));

	solid.RestoreDeviceObjects(&platform);
	EXPECT_FALSE(solid.IsLinkedToEffect(&effect));
	solid.LinkToEffect(&effect, "SolidConstants");
	EXPECT_TRUE(solid.IsLinkedToEffect(&effect));

	// A new effect object, even at a reused address, must be linked again.
	effect.linkedConstantBuffers.clear();
	EXPECT_FALSE(solid.IsLinkedToEffect(&effect));
	solid.LinkToEffect(&effect, "SolidConstants");
	// The restore started a new record: one link after it and one after the list was cleared make
	// 2. With the link from before the restore it would be 3.
	EXPECT_EQ(PlatformOf(solid)->links.size(), 2u);

	solid.RestoreDeviceObjects(nullptr);
	EXPECT_EQ(solid.GetPlatformConstantBuffer(), nullptr);
	solid.Unbind(ctx); // nothing to unbind
}

TEST_F(TypedBufferTest, SettingOnAnEffectRecordsTheBufferAtItsSlot)
{
	ConstantBuffer<DebugConstants> debug;
	debug.RestoreDeviceObjects(&platform);
	// Reset so that the flag seen below can come from SetConstantBuffer alone.
	PlatformOf(debug)->changed = false;
	debug.gamma = 2.2f;
	effect.SetConstantBuffer(ctx, &debug);
	EXPECT_EQ(ctx.contextState.applyBuffers.at(7).Get(), &debug);
	EXPECT_FALSE(ctx.contextState.buffersValid);
	EXPECT_TRUE(PlatformOf(debug)->changed);
	debug.Unbind(ctx);
	EXPECT_EQ(PlatformOf(debug)->unbindCount, 1);
}

TEST(ConstantBufferBaseTest, NameKeepsWhatFollowsTheFirstSevenCharacters)
{
	struct Named : ConstantBufferBase
	{
		using ConstantBufferBase::ConstantBufferBase;
		int GetIndex() const override { return 0; }
		int GetSize() const override { return 0; }
		const void *GetAddr() const override { return nullptr; }
	};
	EXPECT_EQ(Named("cbufferLight").defaultName, "Light");
	EXPECT_EQ(Named("cbuffer").defaultName, "");
	EXPECT_EQ(Named(nullptr).defaultName, "");
}

TEST_F(TypedBufferTest, StructuredBufferFillsBindsAndReadsBack)
{
	StructuredBuffer<vec4> buffer;
	vec4 initial[2] = {vec4(1, 2, 3, 4), vec4(5, 6, 7, 8)};
	buffer.RestoreDeviceObjects(&platform, 2, true, true, initial);
	EXPECT_EQ(buffer.GetCount(), 2);
	auto *p = static_cast<RecordingPlatformStructuredBuffer *>(buffer.platformStructuredBuffer);
	EXPECT_EQ(p->unitSize, 16);
	EXPECT_TRUE(p->cpu_read);
	vec4 *cpu = buffer.GetBuffer(ctx);
	ASSERT_NE(cpu, nullptr);
	EXPECT_EQ(cpu[1], vec4(5, 6, 7, 8));
	EXPECT_EQ(buffer.OpenReadBuffer(ctx), nullptr); // nothing copied yet
	buffer.CopyToReadBuffer(ctx);
	const vec4 *read = buffer.OpenReadBuffer(ctx);
	ASSERT_NE(read, nullptr);
	EXPECT_EQ(read[0], vec4(1, 2, 3, 4));
	buffer.CloseReadBuffer(ctx);

	// A null platform leaves the count at 2 and ignores the 9; InvalidateDeviceObjects is what
	// sets it to 0.
	buffer.RestoreDeviceObjects(nullptr, 9);
	EXPECT_EQ(buffer.GetCount(), 2);
	buffer.InvalidateDeviceObjects();
	EXPECT_EQ(buffer.GetCount(), 0);
}

TEST_F(TypedBufferTest, StructuredBufferWithoutPlatformBufferReportsEveryCall)
{
	FakeDebugger debugger;
	StreamCapture err(std::cerr);
	StructuredBuffer<vec4> buffer;
	EXPECT_EQ(buffer.GetBuffer(ctx), nullptr);
	EXPECT_EQ(buffer.GetBuffer(ctx), nullptr);
	EXPECT_EQ(buffer.OpenReadBuffer(ctx), nullptr);
	buffer.Apply(ctx, &effect, "x");
	buffer.CloseReadBuffer(ctx);
	// Two GetBuffer calls, one OpenReadBuffer, one Apply and one CloseReadBuffer make five: the
	// message is repeated, not given once per buffer.
	EXPECT_EQ(CountOf(err.str(), "Null Platform structured buffer pointer."), 5);
	EXPECT_EQ(ctx.contextState.applyStructuredBuffers.GetCount(), 0);
}

TEST(BufferRecordTableTest, LookupsByName)
{
	static_assert(FindBufferRecordSpec("MixedResolutionConstants").bytes == 1240);
	static_assert(FindBufferRecordSpec("HdrConstants").slot == 12);
	static_assert(FindBufferRecordSpec("LightingQueryResult").bytes == 80);
	// An unknown name yields a record of 0 bytes, not a failed compilation.
	static_assert(FindBufferRecordSpec("NoSuchRecord").bytes == 0);
	EXPECT_EQ(std::size(kConstantBufferRecords), 29u);
}
