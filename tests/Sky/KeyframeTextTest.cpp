#include "Platform/CrossPlatform/Values/TextFileInput.h"
#include "Platform/CrossPlatform/Values/TextFileOutput.h"
#include "Sky/UniqueIds.h"
#include "TestKeyframer.h"
#include "support/StreamCapture.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>

using vanto::crossplatform::TextFileInput;
using vanto::crossplatform::TextFileOutput;
using vanto::test::TestKeyframe;
using vanto::test::TestKeyframer;
namespace sky = vanto::sky;

namespace
{
	// A keyframe's text object at time 0.25, with a uid when one is given.
	std::string KeyframeText(const int *uid)
	{
		TextFileOutput out;
		out.Set("time", 0.25f);
		if (uid)
			out.Set("uid", *uid);
		return out.getText();
	}

	void Load(TestKeyframe &k, const std::string &text)
	{
		TextFileInput in;
		in.Load(text);
		k.LoadFromText(in);
	}
}

TEST(KeyframeText, KeyframeRoundTrip)
{
	TestKeyframe k;
	k.time = 0.375f;
	TextFileOutput out;
	k.SaveToText(out);
	TestKeyframe copy;
	Load(copy, out.getText());
	EXPECT_EQ(0.375f, copy.time);
	EXPECT_EQ(k.uniqueId, copy.uniqueId);
}

TEST(KeyframeText, StoredIdsAndTheCounter)
{
	TestKeyframe k;
	// An id equal to the counter's value takes it and moves the counter on.
	int next = sky::PeekUniqueId();
	Load(k, KeyframeText(&next));
	EXPECT_EQ(next, k.uniqueId);
	EXPECT_EQ(0.25f, k.time);
	EXPECT_EQ(next + 1, sky::PeekUniqueId());

	// No uid: the counter's value as a fresh id.
	next = sky::PeekUniqueId();
	Load(k, KeyframeText(nullptr));
	EXPECT_EQ(next, k.uniqueId);
	EXPECT_EQ(next + 1, sky::PeekUniqueId());

	// Damaged ids are reported and replaced; the counter neither wraps nor jumps.
	for (int bad : {-1, INT_MIN, INT_MAX, sky::MaxStoredUniqueId + 1})
	{
		vanto::test::StreamCapture err(std::cerr);
		next = sky::PeekUniqueId();
		Load(k, KeyframeText(&bad));
		EXPECT_EQ(next, k.uniqueId) << bad;
		EXPECT_EQ(next + 1, sky::PeekUniqueId()) << bad;
		EXPECT_NE(std::string::npos, err.str().find("Keyframe uid " + std::to_string(bad) + " is out of range")) << bad;
	}
}

TEST(KeyframeText, KeyframerRoundTrip)
{
	TestKeyframer k;
	for (float t : {0.7f, 0.1f, 0.45f})
		k.CreateKeyframe(t);
	k.SortKeyframes();
	k.DayLoop = false;
	k.LoopRange = 2.5f;
	k.LoopStart = 0.125f;
	TextFileOutput out;
	k.SaveToText(out, true);

	TestKeyframer loaded;
	loaded.CreateKeyframe(0.9f); // replaced by the load
	TextFileInput in;
	in.Load(out.getText());
	loaded.LoadFromText(in);
	ASSERT_EQ(3, loaded.GetNumKeyframes());
	EXPECT_TRUE(loaded.AreKeyframesSorted());
	for (int i = 0; i < 3; i++)
	{
		EXPECT_EQ(k.GetKeyframe(i)->time, loaded.GetKeyframe(i)->time);
		EXPECT_EQ(k.GetKeyframe(i)->uniqueId, loaded.GetKeyframe(i)->uniqueId);
	}
	EXPECT_FALSE(loaded.DayLoop);
	EXPECT_EQ(2.5f, loaded.LoopRange);
	EXPECT_EQ(0.125f, loaded.LoopStart);

	// Saved again, the loaded keyframer writes the same text.
	TextFileOutput again;
	loaded.SaveToText(again, true);
	EXPECT_EQ(out.getText(), again.getText());
}

TEST(KeyframeText, LoopKeysOnlyAndMissingKeys)
{
	TestKeyframer k;
	k.CreateKeyframe(0.5f);
	TextFileOutput out;
	k.SaveToText(out, false);
	const std::string text = out.getText();
	EXPECT_EQ(std::string::npos, text.find("keyframes"));
	EXPECT_NE(std::string::npos, text.find("DayLoop"));
	EXPECT_NE(std::string::npos, text.find("LoopRange"));
	EXPECT_NE(std::string::npos, text.find("LoopStart"));

	// Keys that are absent keep their current values; a keyframe without a
	// time is at 0.
	TestKeyframer loaded;
	loaded.LoopRange = 3.0f;
	TextFileOutput source;
	std::vector<vanto::crossplatform::TextOutput *> &array = source.GetArray("keyframes", 2);
	array[0]->Set("uid", 1);
	array[1]->Set("uid", 2);
	TextFileInput in;
	in.Load(source.getText());
	ASSERT_TRUE(in.HasArray("keyframes"));
	loaded.LoadFromText(in);
	ASSERT_EQ(2, loaded.GetNumKeyframes());
	EXPECT_EQ(3.0f, loaded.LoopRange);
	EXPECT_TRUE(loaded.DayLoop);
	EXPECT_EQ(1, loaded.GetKeyframe(0)->uniqueId);
	EXPECT_EQ(0.0f, loaded.GetKeyframe(1)->time);
}

TEST(KeyframeText, InputThatIsNotGoodChangesNothing)
{
	TestKeyframer k;
	k.CreateKeyframe(0.5f);
	vanto::test::StreamCapture err(std::cerr);
	TextFileInput in;
	in.Load(std::string("/nonexistent/settings.txt").c_str());
	ASSERT_FALSE(in.Good());
	k.LoopRange = 4.0f;
	k.LoadFromText(in);
	EXPECT_EQ(1, k.GetNumKeyframes());
	EXPECT_EQ(4.0f, k.LoopRange);
}
