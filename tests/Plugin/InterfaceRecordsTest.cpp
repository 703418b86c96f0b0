/*
 * Checks the plain records and helper functions that a host and the plug-in must agree on, with no
 * device or renderer. Sizes are asked for by name, and the records are filled directly and read
 * back through their accessors.
 */
#include "Plugins/UE4/PluginRenderInterface/CopySkylightStruct.h"
#include "Plugins/UE4/PluginRenderInterface/InterfaceCodes.h"
#include "Plugins/UE4/PluginRenderInterface/RenderFrameStruct.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

using namespace vanto;

TEST(InterfaceRecords, SizeofQueriesMatchThePrefixAsWrittenAndTheRecordInAnyCase)
{
	// The prefix must match exactly, the record name in any case. A well-formed query for a name
	// without a known size is still answered, with 0.
	const struct
	{
		const char *name;
		bool answered;
		int size;
	} cases[] = {{"sizeof:RenderFrameStruct", true, 304},  {"sizeof:renderframestruct", true, 304}, {"sizeof:ExternalTexture", true, 40},
	             {"sizeof:COPYSKYLIGHTSTRUCT", true, 160}, {"sizeof:LightingQueryResult", true, 0}, {"sizeof:", true, 0},
	             {"SIZEOF:RenderFrameStruct", false, -1},  {"RenderFrameStruct", false, -1},        {nullptr, false, -1}};
	for (const auto &c : cases)
	{
		// Starting from -1 shows that a refused query leaves the caller's value alone, which a
		// real answer of 0 could not be mistaken for.
		int answer = -1;
		EXPECT_EQ(AnswerSizeofQuery(c.name, answer), c.answered) << (c.name ? c.name : "null");
		EXPECT_EQ(answer, c.size) << (c.name ? c.name : "null");
	}
}

TEST(InterfaceRecords, TheSkylightBlendIsClampedAndNonFiniteValuesGiveAHalf)
{
	// Infinity gives 0.5 rather than the upper limit of 0.99, so the finite test has to come
	// before the clamp.
	const float cases[][2] = {{1.5f, 0.99f}, {-1.0f, 0.0f}, {NAN, 0.5f}, {INFINITY, 0.5f}, {-INFINITY, 0.5f}, {0.3f, 0.3f}};
	for (const auto &c : cases)
		EXPECT_EQ(SkylightCopyBlend(c[0]), c[1]) << c[0];
}

TEST(InterfaceRecords, TexturesStartEmptyAndTheirStateWordCarriesTheHostsState)
{
	RenderFrameStruct frame;
	for (const ExternalTexture *t : {&frame.colourTexture, &frame.depthTexture})
	{
		EXPECT_EQ(t->version, 0);
		EXPECT_EQ(t->texture, nullptr);
		EXPECT_EQ(t->width, 0);
		EXPECT_EQ(t->height, 0);
		EXPECT_EQ(t->pixelFormat, 0);
	}
	EXPECT_EQ(CopySkylightStruct().groundColour[1], 0.0f);

	// The high half of the state word is the host's state; 0xFFFF is unknown.
	frame.depthTexture.stateWord = 0x0AC30001u;
	// 0x0AC30001 shifted down by 16 bits is 0x0AC3; the low half, 0x0001, plays no part.
	EXPECT_EQ(frame.depthTexture.GetHostState(), 0x0AC3u);
	EXPECT_TRUE(frame.depthTexture.HasKnownState());
	frame.depthTexture.stateWord = 0xFFFF0001u;
	EXPECT_FALSE(frame.depthTexture.HasKnownState());
	// Resource states are applied from record version 5 on.
	frame.version = 4;
	EXPECT_FALSE(frame.AppliesResourceStates());
	frame.version = 5;
	EXPECT_TRUE(frame.AppliesResourceStates());
}

TEST(InterfaceRecords, AHostsFlagIsTrueForAnyByteButZero)
{
	for (const unsigned char byte : {0x00, 0x01, 0x02, 0x7f, 0xff})
	{
		RenderFrameStruct frame;
		CopySkylightStruct copy;
		// The byte is written raw because assigning true would only try 1, while a host may store
		// another non-zero value.
		std::memset(&frame.hasOverlayColour, byte, 1);
		std::memset(&copy.allFaces, byte, 1);
		std::memset(&copy.allMips, byte, 1);
		EXPECT_EQ(frame.HasOverlayColour(), byte != 0) << int(byte);
		EXPECT_EQ(copy.UpdatesAllFaces(), byte != 0) << int(byte);
		EXPECT_EQ(copy.UpdatesAllMips(), byte != 0) << int(byte);
	}
}
