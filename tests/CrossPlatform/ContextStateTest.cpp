/*
 * Pins down what a fresh device context holds, what copying one does and what invalidating its
 * state clears. A write through operator[] of an assignment map marks that slot as used, and the
 * copy and invalidation tests rely on this to see whether a table survived. The copy test creates
 * its FakeDebugger before the first copy, so that a warning from either kind of copy is collected.
 */
#include "Platform/CrossPlatform/DeviceContext.h"
#include "support/StreamCapture.h"

#include <gtest/gtest.h>

using namespace vanto::crossplatform;
using vanto::test::FakeDebugger;

TEST(ContextStateTest, DefaultContextAndState)
{
	DeviceContext ctx;
	EXPECT_EQ(ctx.platform_context, nullptr);
	EXPECT_EQ(ctx.renderPlatform, nullptr);
	EXPECT_EQ(ctx.frameNumber, 0);
	EXPECT_FALSE(ctx.viewStruct.initialized);
	EXPECT_EQ(ctx.viewStruct.depthTextureStyle, 0);
	const ContextState &s = ctx.contextState;
	// Unlike the other validity flags, this one starts out true, and InvalidateState puts it back
	// to true.
	EXPECT_TRUE(s.samplerStateOverridesValid);
	EXPECT_FALSE(s.effectPassValid || s.buffersValid || s.textureAssignmentMapValid || s.rwTextureAssignmentMapValid);
	EXPECT_EQ(s.viewports[7].w, 0);
	EXPECT_EQ(s.currentEffectPass, nullptr);
}

TEST(ContextStateTest, ContextCopiesShareNothingAndCopyQuietly)
{
	FakeDebugger debugger;
	DeviceContext a;
	a.frameNumber = 12;
	a.viewStruct.view_id = 3;
	a.contextState.textureAssignmentMap[4].mip = 2;
	DeviceContext b(a);
	EXPECT_EQ(b.frameNumber, 12);
	EXPECT_EQ(b.viewStruct.view_id, 3);
	EXPECT_TRUE(b.contextState.textureAssignmentMap.usesSlot(4));
	b.contextState.textureAssignmentMap[4].mip = 5;
	// Still 2 although slot 4 of b now holds 5, so the two maps have separate storage.
	EXPECT_EQ(a.contextState.textureAssignmentMap.entries[4].mip, 2);
	EXPECT_EQ(debugger.output(), "");

	// Assigning a state on its own is the slow path, and says so.
	ContextState s;
	s = a.contextState;
	EXPECT_EQ(debugger.output(), "Warning: copying contextState is slow.\n");
	EXPECT_TRUE(s.textureAssignmentMap.usesSlot(4));
}

TEST(ContextStateTest, InvalidateStateResetsFlagsNotTables)
{
	ContextState s;
	s.effectPassValid = s.buffersValid = s.textureAssignmentMapValid = s.rwTextureAssignmentMapValid = true;
	s.samplerStateOverridesValid = false;
	s.textureSlotsBound = s.rwTextureSlotsBound = s.constantBufferSlotsBound = 0xff;
	// Any non-null address will do: the test compares the pointer with null and does not follow
	// it.
	s.currentLayout = reinterpret_cast<Layout *>(&s);
	s.topology = Topology::TRIANGLELIST;
	s.textureAssignmentMap[2].mip = 1;
	s.InvalidateState();
	EXPECT_FALSE(s.effectPassValid || s.buffersValid || s.textureAssignmentMapValid || s.rwTextureAssignmentMapValid);
	EXPECT_TRUE(s.samplerStateOverridesValid);
	EXPECT_EQ(s.currentLayout, nullptr);
	EXPECT_EQ(s.topology, Topology::UNDEFINED) << "a newly applied pass draws with its own topology";
	EXPECT_EQ(s.textureSlotsBound | s.rwTextureSlotsBound | s.constantBufferSlotsBound, 0u);
	EXPECT_TRUE(s.textureAssignmentMap.usesSlot(2));
}
