/*
 * Checks the two binary records a cloud grid can write: its three sizes alone, and its full
 * settings. Each is compared byte by byte and then loaded into a fresh grid. Loading the sizes
 * only limits them to their ranges, while loading the settings also rounds them as the setters do.
 * The two also differ on a short stream: the sizes are then left as they were, but the settings
 * read so far are kept.
 */
#include "Clouds/HumidityCloudNode.h"
#include "MemoryStream.h"
#include "support/StreamCapture.h"

#include <gtest/gtest.h>

using namespace vanto::clouds;
using vanto::test::MemoryStream;

TEST(CloudGridRecord, SizesAreTwelveLittleEndianBytes)
{
	HumidityCloudNode grid;
	grid.SetGridSize(128, 64, 16);
	MemoryStream stream;
	grid.Save(stream);
	// Length comes first in the record, although SetGridSize takes the width first.
	const std::vector<uint8_t> expected = {64, 0, 0, 0, 128, 0, 0, 0, 16, 0, 0, 0};
	EXPECT_EQ(stream.bytes, expected);

	// Read back as they come: no rounding, no follow-up.
	MemoryStream odd({100, 0, 0, 0, 24, 0, 0, 0, 3, 0, 0, 0});
	HumidityCloudNode loaded;
	EXPECT_TRUE(loaded.Load(odd));
	EXPECT_EQ(loaded.GetGridLength(), 100);
	EXPECT_EQ(loaded.GetGridWidth(), 24);
	EXPECT_EQ(loaded.GetGridHeight(), 3);
	EXPECT_EQ(loaded.GetNoiseResolution(), 0);
	// A later size change rounds them.
	loaded.SetGridHeight(16);
	// Setting the height alone rounds the other two up to powers of two: 100 to 128, 24 to 32.
	EXPECT_EQ(loaded.GetGridLength(), 128);
	EXPECT_EQ(loaded.GetGridWidth(), 32);
}

TEST(CloudGridRecord, BadSizesAreReportedNotTaken)
{
	HumidityCloudNode grid;
	grid.SetGridSize(32, 32, 8);
	vanto::test::StreamCapture capture(std::cerr);
	MemoryStream truncated({64, 0, 0, 0, 64, 0});
	EXPECT_FALSE(grid.Load(truncated));
	// The stream held a whole first value, 64, yet the old length stays.
	EXPECT_EQ(grid.GetGridLength(), 32);
	EXPECT_EQ(grid.GetGridWidth(), 32);
	EXPECT_NE(capture.str().find("truncated"), std::string::npos);

	capture.clear();
	MemoryStream wild({0xff, 0xff, 0xff, 0xff, 0, 0, 0, 0x40, 200, 0, 0, 0});
	// Out-of-range sizes still load: -1 becomes 0, 0x40000000 becomes 1024 and 200 becomes 64.
	EXPECT_TRUE(grid.Load(wild));
	EXPECT_EQ(grid.GetGridLength(), 0);
	EXPECT_EQ(grid.GetGridWidth(), 1024);
	EXPECT_EQ(grid.GetGridHeight(), 64);
	EXPECT_NE(capture.str().find("Cloud grid size -1 is outside [0, 1024]"), std::string::npos);
	// Density lookups on such a grid stay defined.
	EXPECT_EQ(grid.GetCellDensity(-3, 5, 5, 0.0f, 1.0f, 0.0f, 1.0f), 0.0f);
	EXPECT_TRUE(grid.ApplyPendingChanges());
}

TEST(CloudGridRecord, SettingsRecordRoundTripsThroughTheSetters)
{
	HumidityCloudNode grid;
	grid.SetGridSize(64, 128, 32);
	grid.SetRandomSeed(513);
	grid.SetWrap(false);
	grid.SetNoiseResolution(16);
	grid.SetNoiseOctaves(2);
	MemoryStream stream;
	grid.SaveSettings(stream);
	// 25 bytes: length, width, height, seed (513 = 1 + 2 * 256), one byte of wrap, noise
	// resolution, octaves.
	const std::vector<uint8_t> expected = {128, 0, 0, 0, 64, 0, 0, 0, 32, 0, 0, 0, 1, 2, 0, 0, 0, 16, 0, 0, 0, 2, 0, 0, 0};
	EXPECT_EQ(stream.bytes, expected);

	HumidityCloudNode loaded;
	stream.Seek(0);
	EXPECT_TRUE(loaded.LoadSettings(stream));
	EXPECT_EQ(loaded.GetGridLength(), 128);
	EXPECT_EQ(loaded.GetGridWidth(), 64);
	EXPECT_EQ(loaded.GetGridHeight(), 32);
	EXPECT_EQ(loaded.GetRandomSeed(), 513u);
	EXPECT_FALSE(loaded.GetWrap());
	EXPECT_EQ(loaded.GetNoiseResolution(), 16);
	EXPECT_EQ(loaded.GetNoiseOctaves(), 2);

	// Values go through the clamps; a truncated record keeps what was read.
	MemoryStream clamped({0, 0x10, 0, 0, 5, 0, 0, 0, 48, 0, 0, 0, 0, 0, 0, 0, 7});
	HumidityCloudNode partial;
	vanto::test::StreamCapture capture(std::cerr);
	// The 17 bytes end after the wrap flag. 0x1000 = 4096 is cut to 1024, 5 rounds to 8, 48 to 64,
	// and seed 0 becomes 1.
	EXPECT_FALSE(partial.LoadSettings(clamped));
	EXPECT_EQ(partial.GetGridLength(), 1024);
	EXPECT_EQ(partial.GetGridWidth(), 8);
	EXPECT_EQ(partial.GetGridHeight(), 64);
	EXPECT_EQ(partial.GetRandomSeed(), 1u);
	EXPECT_TRUE(partial.GetWrap()); // any non-zero byte
	EXPECT_EQ(partial.GetNoiseResolution(), 0);
	EXPECT_NE(capture.str().find("truncated"), std::string::npos);
}
