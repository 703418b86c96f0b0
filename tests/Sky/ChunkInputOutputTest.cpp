// The in-memory stream behaves like a file for the sequence writer (which
// seeks back to patch chunk sizes) and for the reader that follows it.
#include "Sky/ChunkInputOutput.h"

#include <gtest/gtest.h>

#include <cstring>

using vanto::sky::ChunkInputOutput;

TEST(ChunkInputOutput, ASeekBackOverwritesInPlaceAndTheBytesReadBackAsWritten)
{
	ChunkInputOutput stream;
	vanto::sky::Output &out = stream;
	out.Write("abcdefgh", 8);
	out.Seek(2);
	out.Write("XY", 2);
	EXPECT_EQ(out.Tell(), 4);
	out.Seek(8);
	out.Write("ij", 2);
	ASSERT_EQ(stream.GetSize(), 10u);

	vanto::sky::Input &in = stream;
	in.Seek(0);
	EXPECT_TRUE(in.Good());
	char text[16] = {};
	EXPECT_EQ(in.Read(text, 6), 6u);
	EXPECT_EQ(in.Tell(), 6);
	EXPECT_EQ(in.Read(text + 6, 16), 4u) << "a read past the end is short";
	EXPECT_STREQ(text, "abXYefghij");
	EXPECT_FALSE(in.Good());
	in.Seek(-5);
	EXPECT_EQ(in.Tell(), 0) << "a negative position is taken as the start";
	in.Seek(40);
	EXPECT_EQ(in.Read(text, 1), 0u);
}

TEST(ChunkInputOutput, AWritePastTheLargestPositionIsDropped)
{
	ChunkInputOutput stream;
	stream.Seek(INT32_MAX - 1);
	stream.Write("abc", 3);
	EXPECT_EQ(stream.GetSize(), 0u);
}
