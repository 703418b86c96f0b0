/*
 * Exercises how an environment's three keyframers are created, updated and stored, mostly by round
 * trips: one environment is filled with known contents and saved, a second loads the result, and
 * saving that one again must give identical output. Tests of damaged or variant input edit the
 * saved bytes between the save and the load. Those edits find a chunk by its magic number and rely
 * on the chunk's size field counting its own four bytes. A refused load is judged by comparing the
 * target's saved form before and after.
 */
#include "Sky/ChunkInputOutput.h"
#include "Clouds/DefaultHumidityCallback.h"
#include "Clouds/Environment.h"
#include "Platform/CrossPlatform/Values/TextFileInput.h"
#include "Platform/CrossPlatform/Values/TextFileOutput.h"
#include "Sky/SequenceChunks.h"
#include "SequenceFixture.h"
#include "support/StreamCapture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <random>
#include <vector>

using namespace vanto::clouds;
using vanto::crossplatform::TextFileInput;
using vanto::sky::ChunkInputOutput;
using vanto::crossplatform::TextFileOutput;
using namespace vanto::test;

namespace
{

	// The keeper is a member, so it is constructed before a test's body runs and destroyed after
	// it, outliving the environments that the body makes as locals.
	struct EnvironmentTest : ::testing::Test
	{
		vanto::test::HumidityProfileKeeper humidityProfile;
	};


	// Reads four bytes as a little-endian number, so 4C 00 00 00 gives 76 on a host of either byte
	// order. There is no range check: at + 4 must not exceed the size.
	uint32_t U32At(const Bytes &b, size_t at)
	{
		return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
	}

	// Overwrites four bytes in place, low byte first, and leaves the length alone. A test that
	// also inserts or erases bytes has to correct the chunk's size field itself.
	void PutU32(Bytes &b, size_t at, uint32_t v)
	{
		for (int i = 0; i < 4; ++i)
			b[at + i] = uint8_t(v >> (8 * i));
	}

	// Tries each byte offset, since chunks need not be aligned, and returns the first match or
	// npos. Writing the bound as i + 4 <= size keeps buffers shorter than four bytes from wrapping
	// around. To step to the next match, pass the last one plus one.
	size_t Find(const Bytes &b, uint32_t magic, size_t from = 0)
	{
		for (size_t i = from; i + 4 <= b.size(); ++i)
			if (U32At(b, i) == magic)
				return i;
		return std::string::npos;
	}
}

TEST_F(EnvironmentTest, NewEnvironmentHoldsThreeTiedKeyframers)
{
	Environment env;
	ASSERT_NE(env.skyKeyframer, nullptr);
	ASSERT_NE(env.cloudKeyframer, nullptr);
	ASSERT_NE(env.cloud2DKeyframer, nullptr);
	EXPECT_TRUE(env.keyframersCreated);
	EXPECT_FALSE(env.cloudKeyframer->Is2D());
	EXPECT_TRUE(env.cloud2DKeyframer->Is2D());
	EXPECT_EQ(env.skyKeyframer->GetCloudKeyframer(), env.cloudKeyframer);
	EXPECT_EQ(env.cloudKeyframer->GetSkyInterface(), env.skyKeyframer);
	EXPECT_EQ(env.cloud2DKeyframer->GetSkyInterface(), env.skyKeyframer);
	EXPECT_EQ(env.memoryInterface, vanto::base::GetDefaultMemoryInterface());
}

// A virtual call made while the base constructor runs reaches the base's own factory, so env
// starts with a volumetric layer despite the override. The test therefore removes that layer by
// hand before it can look at the missing case.
TEST_F(EnvironmentTest, FactoriesThatFailLeaveKeyframersMissingAndOperationsSkipThem)
{
	struct NoClouds : Environment
	{
		NoClouds() : Environment() {}
		CloudKeyframer *NewCloudKeyframer(vanto::base::MemoryInterface *, bool) override { return nullptr; }
	};
	NoClouds env;
	// The constructor's own call used the base factories; a later creation fills only gaps.
	DeleteWithMemoryInterface(env.cloudKeyframer, env.memoryInterface);
	// The deleted layer was known to both the environment and the sky keyframer. Both pointers are
	// cleared before Update, which would otherwise follow a dangling one.
	env.cloudKeyframer = nullptr;
	env.skyKeyframer->SetCloudKeyframer(nullptr);
	env.keyframersCreated = false;
	env.SetRealTime(5.0);
	env.Update();
	EXPECT_EQ(env.cloudKeyframer, nullptr);
	env.New();
	env.Reset();
	// Its binary form has only the two records it can write.
	EXPECT_EQ(U32At(SaveBinary(env), 8), 2u);
}

// The file starts with eight signature bytes, the record count at 8 and the first record's type
// code at 12. Its first chunk follows at 16: a magic number, then a size. The damage tests below
// patch these same offsets.
TEST_F(EnvironmentTest, BinaryLayoutOfTheFileAndItsChunks)
{
	Environment env;
	const Bytes b = SaveBinary(env);
	const uint8_t header[8] = {0xD3, 0x53, 0x45, 0x51, 0x0D, 0x0A, 0x20, 0x0A};
	ASSERT_GT(b.size(), 16u);
	EXPECT_EQ(std::memcmp(b.data(), header, 8), 0);
	EXPECT_EQ(U32At(b, 8), 3u);
	EXPECT_EQ(U32At(b, 12), 1u);
	EXPECT_EQ(U32At(b, 16), vanto::sky::Magic::Keyframer);
	// Type codes 0 and 4 follow the sky's and the volumetric layer's data.
	const size_t skyChunk = Find(b, vanto::sky::Magic::SkyKeyframer);
	ASSERT_NE(skyChunk, std::string::npos);
	// The size is counted from its own position, not from the magic number before it. The next
	// record's type code is therefore at skyChunk + 4 + 76.
	EXPECT_EQ(U32At(b, skyChunk + 4), 76u);
	EXPECT_EQ(U32At(b, skyChunk + 4 + 76), 0u);
	const size_t cloudChunk = Find(b, vanto::sky::Magic::CloudKeyframer);
	ASSERT_NE(cloudChunk, std::string::npos);
	EXPECT_EQ(U32At(b, cloudChunk + 4 + U32At(b, cloudChunk + 4)), 4u);

	// The default sky has four keyframes: bare record, then an 83-byte chunk.
	const size_t skyKeyframe = Find(b, vanto::sky::Magic::SkyKeyframe);
	ASSERT_NE(skyKeyframe, std::string::npos);
	EXPECT_EQ(U32At(b, skyKeyframe - 8), vanto::sky::Magic::Keyframe);
	EXPECT_EQ(U32At(b, skyKeyframe + 4), 83u);

	CloudKeyframe k;
	ChunkInputOutput record;
	k.Save(record);
	// The size of 137 includes its own four bytes but not the magic number, so the record takes 4
	// + 137 = 141 bytes.
	ASSERT_EQ(record.GetSize(), 8u + 137u - 4u);
	Bytes r(record.GetData(), record.GetData() + record.GetSize());
	EXPECT_EQ(U32At(r, 0), vanto::sky::Magic::CloudKeyframe);
	EXPECT_EQ(U32At(r, 4), 137u);
}

// Comparing saved bytes covers the stored fields without naming them, but would miss a field that
// is neither saved nor loaded. The named values after it catch that for some of them; they match
// what FillSequence sets and have to change with it.
TEST_F(EnvironmentTest, WholeSequenceRoundTripsThroughBinaryAndText)
{
	Environment a;
	vanto::test::FillSequence(a);
	const Bytes bytes = SaveBinary(a);
	const std::string text = SaveText(a);

	Environment fromBinary;
	ASSERT_TRUE(LoadBinary(fromBinary, bytes));
	// Every stored field equal: the copy writes the same bytes.
	EXPECT_EQ(SaveBinary(fromBinary), bytes);
	EXPECT_EQ(fromBinary.skyKeyframer->GetNumKeyframes(), a.skyKeyframer->GetNumKeyframes());
	EXPECT_FLOAT_EQ(fromBinary.skyKeyframer->GetTime(), 0.375f);
	EXPECT_FLOAT_EQ(fromBinary.skyKeyframer->GetLatitudeRadians(), 0.9f);
	EXPECT_EQ(fromBinary.skyKeyframer->GetStartDayNumber(), a.skyKeyframer->GetStartDayNumber());
	EXPECT_FLOAT_EQ(fromBinary.skyKeyframer->GetSkyKeyframe(1)->SeaLevelTemperatureK, 281.0f);
	// The keyframes are written twice but read once, Worley values included.
	ASSERT_EQ(fromBinary.cloudKeyframer->GetNumKeyframes(), 4);
	EXPECT_FLOAT_EQ(fromBinary.cloudKeyframer->GetKeyframe(3)->WorleyNoise, 0.75f);
	EXPECT_FLOAT_EQ(fromBinary.cloudKeyframer->GetKeyframe(3)->EdgeWorleyScale, 20.75f);
	EXPECT_EQ(fromBinary.cloud2DKeyframer->GetCloudGrid().GetGridLength(), 64);
	EXPECT_EQ(fromBinary.cloud2DKeyframer->GetGodraysSteps(), 12);
	EXPECT_FLOAT_EQ(fromBinary.cloud2DKeyframer->LoopRange, 2.0f);
	// The checksum held by a loaded keyframe must agree with one computed afresh from its fields.
	for (int i = 0; i < 4; ++i)
		EXPECT_EQ(fromBinary.cloudKeyframer->GetKeyframe(i)->checksum,
				  fromBinary.cloudKeyframer->GetKeyframeChecksum(*fromBinary.cloudKeyframer->GetKeyframe(i)));

	Environment fromText;
	TextFileInput in;
	in.Load(text);
	fromText.LoadFromText(in);
	EXPECT_EQ(SaveText(fromText), text);
	// Text and binary must carry the same information: floats written as text have to come back
	// bit for bit, or these bytes would differ.
	EXPECT_EQ(SaveBinary(fromText), bytes);
}

// The environment is filled first, so the empty sky keyframe list shows that the load replaced
// what was there rather than merging into it. The text holds a sky object without keyframes and no
// cloud objects at all.
TEST_F(EnvironmentTest, MissingTextObjectsGiveLayerDefaultsAndNewWritesDefaults)
{
	Environment env;
	vanto::test::FillSequence(env);
	TextFileInput in;
	in.Load(std::string("{\n\"skyKeyframer\": {\n\"LoopRange\": 3\n}\n}\n"));
	{
		StreamCapture err(std::cerr);
		EXPECT_TRUE(env.LoadFromText(in));
	}
	EXPECT_EQ(env.skyKeyframer->GetNumKeyframes(), 0);
	EXPECT_EQ(env.cloudKeyframer->GetCloudShadowRange(), 100.0f);

	env.New();
	TextFileOutput out;
	env.SaveToText(out);
	TextFileInput check;
	check.Load(out.getText());
	EXPECT_EQ(check.GetSubElement("skyKeyframer")->GetArray("keyframes").size(), 4u);
	EXPECT_TRUE(check.GetSubElement("cloudKeyframer")->Has("GridWidth"));
	EXPECT_TRUE(check.GetSubElement("cloud2DKeyframer")->Has("GridWidth"));
	EXPECT_EQ(env.cloudKeyframer->GetCloudShadowRange(), 100.0f);
}

// The flat layer gets its own day length of 1000 seconds before it is hidden. Update must still
// bring that to 86400, while the layer's interpolated keyframe stays at time 0.
TEST_F(EnvironmentTest, UpdateFollowsTheSkyClockAndSkipsAHiddenFlatLayer)
{
	Environment env;
	vanto::test::FillSequence(env);
	env.cloud2DKeyframer->SetVisible(false);
	env.cloud2DKeyframer->SetSecondsPerDay(1000.0f);
	env.skyKeyframer->SetTime(0.5f);
	env.SetRealTime(12.0);
	env.Update();
	EXPECT_FLOAT_EQ(env.cloudKeyframer->GetInterpolatedCloudKeyframe().time, 0.5f);
	EXPECT_EQ(env.cloudKeyframer->GetSecondsPerDay(), 86400.0f);
	EXPECT_EQ(env.cloud2DKeyframer->GetSecondsPerDay(), 86400.0f);
	EXPECT_EQ(env.cloud2DKeyframer->GetInterpolatedCloudKeyframe().time, 0.0f);
	EXPECT_EQ(env.cloud2DKeyframer->GetSubdivisionNumber(), 0);
	EXPECT_NE(env.cloudKeyframer->GetSubdivisionNumber(), 0);

	// The clock has not moved since the last update, so becoming visible must be enough for the
	// layer to catch up to 0.5.
	env.cloud2DKeyframer->SetVisible(true);
	env.Update();
	EXPECT_FLOAT_EQ(env.cloud2DKeyframer->GetInterpolatedCloudKeyframe().time, 0.5f);
}

TEST_F(EnvironmentTest, RecordVariantsFromOlderAndOtherWriters)
{
	Environment a;
	vanto::test::FillSequence(a);
	Bytes bytes = SaveBinary(a);

	// Sky type code 2, and automatic flags 0 (sun) and 1 (moon).
	Bytes variant = bytes;
	PutU32(variant, 12, 2);
	const size_t skyChunk = Find(variant, vanto::sky::Magic::SkyKeyframer);
	// The flags are the first two bytes after the chunk's magic number and size, hence the offsets
	// 8 and 9.
	variant[skyChunk + 8] = 0;
	variant[skyChunk + 9] = 1;
	Environment b;
	// Starting from false means that the true expected after the load cannot be left over from
	// these keyframes.
	for (int i = 0; i < b.skyKeyframer->GetNumKeyframes(); ++i)
		b.skyKeyframer->GetSkyKeyframe(i)->automaticMoonPosition = false;
	ASSERT_TRUE(LoadBinary(b, variant));
	for (int i = 0; i < b.skyKeyframer->GetNumKeyframes(); ++i)
	{
		EXPECT_FALSE(b.skyKeyframer->GetSkyKeyframe(i)->automaticSunPosition);
		EXPECT_TRUE(b.skyKeyframer->GetSkyKeyframe(i)->automaticMoonPosition);
	}

	// A cloud keyframe with an embedded blob of five bytes reads like one without.
	CloudKeyframe k;
	k.cloudiness = 0.3f;
	k.EdgeWorleyScale = 7.0f;
	ChunkInputOutput plain;
	k.Save(plain);
	Bytes blob(plain.GetData(), plain.GetData() + plain.GetSize());
	// The flag byte follows the eight bytes of magic number and size and eighteen four-byte
	// fields, at offset 80.
	const size_t flag = 8 + 4 * 18;
	blob[flag] = 1;
	// A four-byte little-endian length of 5, then the five bytes themselves. The nine bytes go in
	// right after the flag and the chunk size grows from 137 to 146, so reading must end at 4 +
	// 146 = 150, the record's new length.
	const uint8_t extra[9] = {5, 0, 0, 0, 'a', 'b', 'c', 'd', 'e'};
	blob.insert(blob.begin() + flag + 1, std::begin(extra), std::end(extra));
	PutU32(blob, 4, U32At(blob, 4) + 9);
	ChunkInputOutput blobStream(blob.data(), uint32_t(blob.size()));
	CloudKeyframe read;
	ASSERT_TRUE(read.Load(blobStream, nullptr));
	EXPECT_EQ(blobStream.Tell(), int32_t(blob.size()));
	EXPECT_FLOAT_EQ(read.cloudiness, 0.3f);
	EXPECT_FLOAT_EQ(read.EdgeWorleyScale, 7.0f);

	// Fields a later writer appended are skipped by the chunk size.
	Bytes longer = bytes;
	const size_t cloudChunk = Find(longer, vanto::sky::Magic::CloudKeyframer);
	// The end is worked out from the old size, before that is raised by 6. Saving the loaded
	// environment gives the original bytes, so the appended ones are dropped and not carried
	// along.
	const size_t cloudEnd = cloudChunk + 4 + U32At(longer, cloudChunk + 4);
	longer.insert(longer.begin() + cloudEnd, {1, 2, 3, 4, 5, 6});
	PutU32(longer, cloudChunk + 4, U32At(longer, cloudChunk + 4) + 6);
	Environment c;
	ASSERT_TRUE(LoadBinary(c, longer));
	EXPECT_EQ(SaveBinary(c), bytes);
}

TEST_F(EnvironmentTest, AChunkSmallerThanItsFieldsIsReportedOnceAndReadingGoesOn)
{
	Environment a;
	vanto::test::FillSequence(a);
	a.skyKeyframer->SetBackgroundBrightness(0.5f);
	Bytes bytes = SaveBinary(a);
	// An older sky keyframer chunk without the background brightness.
	const size_t skyChunk = Find(bytes, vanto::sky::Magic::SkyKeyframer);
	// Shrinking the size from 76 to 72 and erasing the last four bytes keeps the file consistent,
	// so the next record starts where the chunk now ends. A reader that takes the full set of
	// fields overruns by four bytes, which explains the two positions in the expected message.
	PutU32(bytes, skyChunk + 4, 72);
	bytes.erase(bytes.begin() + skyChunk + 4 + 72, bytes.begin() + skyChunk + 4 + 76);
	Environment b;
	StreamCapture err(std::cerr);
	ASSERT_TRUE(LoadBinary(b, bytes));
	const std::string log = err.str();
	const std::string line = "SkyKeyframer::Load - Position mismatch in seq file. Expected pos " +
							 std::to_string(skyChunk + 4 + 72) + " got pos " + std::to_string(skyChunk + 4 + 76);
	EXPECT_NE(log.find(line), std::string::npos) << log;
	EXPECT_EQ(log.find(line), log.rfind(line)) << "reported more than once: " << log;
	// The source had 0.5, so the default here shows that neither that value nor the four bytes
	// misread from the next record was kept.
	EXPECT_EQ(b.skyKeyframer->GetBackgroundBrightness(), Environment().skyKeyframer->GetBackgroundBrightness());
	EXPECT_EQ(b.cloudKeyframer->GetNumKeyframes(), 4);
}

TEST_F(EnvironmentTest, ACloudRecordWithoutItsSettingsBlockIsReportedAndTheLayerKeepsItsSettings)
{
	Environment a;
	vanto::test::FillSequence(a);
	Bytes bytes = SaveBinary(a);
	// Find returns the first settings block, which belongs to the volumetric layer. The flat
	// layer's own block is intact, so its shadow range of 50 must still arrive.
	PutU32(bytes, Find(bytes, vanto::sky::Magic::CloudKeyframerSettings), 0x12345678u);
	Environment b;
	StreamCapture err(std::cerr);
	ASSERT_TRUE(LoadBinary(b, bytes));
	EXPECT_NE(err.str().find("CloudKeyframer::Load - the record holds no settings block"), std::string::npos) << err.str();
	EXPECT_EQ(b.cloudKeyframer->GetCloudShadowRange(), Environment().cloudKeyframer->GetCloudShadowRange());
	EXPECT_EQ(b.cloud2DKeyframer->GetCloudShadowRange(), 50.0f);
	EXPECT_EQ(b.cloudKeyframer->GetNumKeyframes(), 4);
}

TEST_F(EnvironmentTest, DamagedFilesAreRefusedWithAReportAndChangeNothing)
{
	Environment source;
	vanto::test::FillSequence(source);
	const Bytes good = SaveBinary(source);
	Environment target;
	// Makes the target differ from a new environment, so that a failed load which reset it to
	// defaults would show up in the comparison.
	target.cloudKeyframer->CreateKeyframe(0.3f)->cloudiness = 0.9f;
	const Bytes before = SaveBinary(target);
	const std::string textBefore = SaveText(target);

	std::vector<std::pair<std::string, Bytes>> cases;
	cases.push_back({"empty", {}});
	cases.push_back({"header only", Bytes(good.begin(), good.begin() + 8)});
	Bytes header = good;
	header[3] = 'X';
	cases.push_back({"wrong header", header});
	// A cut at 13 falls inside the first type code, and one at 20 falls between a chunk's magic
	// number and its size. The last loses a single byte.
	for (size_t cut : {size_t(13), size_t(20), good.size() / 3, good.size() / 2, good.size() - 1})
		cases.push_back({"truncated at " + std::to_string(cut), Bytes(good.begin(), good.begin() + cut)});
	// One 32-bit field of the good file overwritten: (what, byte offset, value).
	struct Patch
	{
		const char *what;
		size_t at;
		uint32_t value;
	} patches[] = {
		{"huge record count", 8, 0xFFFFFFFFu},
		{"unknown type", 12, 7},
		{"huge keyframe count", 24, 0x7FFFFFFFu},
		{"huge chunk size", 20, 0xFFFFFFF0u},
		{"chunk size below its field", 20, 2},
		{"wrong cloud keyframe magic", Find(good, vanto::sky::Magic::CloudKeyframe), 0x12345678u},
	};
	for (const Patch &p : patches)
	{
		Bytes patched = good;
		PutU32(patched, p.at, p.value);
		cases.push_back({p.what, patched});
	}
	// The last record's fields all fit, but its chunk reaches past the file's end.
	Bytes longLast = good;
	size_t lastChunk = Find(good, vanto::sky::Magic::CloudKeyframer);
	for (size_t next; (next = Find(good, vanto::sky::Magic::CloudKeyframer, lastChunk + 1)) != std::string::npos;)
		lastChunk = next;
	PutU32(longLast, lastChunk + 4, U32At(good, lastChunk + 4) + 4);
	cases.push_back({"last chunk longer than the file", longLast});
	Bytes blob = good;
	const size_t firstCloudKeyframe = Find(blob, vanto::sky::Magic::CloudKeyframe);
	blob[firstCloudKeyframe + 8 + 4 * 18] = 1;
	// No bytes are inserted: the length 0x10000 overwrites the fields after the flag and far
	// exceeds the 137-byte chunk.
	PutU32(blob, firstCloudKeyframe + 8 + 4 * 18 + 1, 0x10000u);
	cases.push_back({"blob longer than its chunk", blob});
	// The seed is fixed and the standard defines this generator's output, so the garbage is the
	// same on each run.
	std::mt19937 random(7);
	Bytes garbage(good.size());
	for (uint8_t &v : garbage)
		v = uint8_t(random());
	cases.push_back({"garbage", garbage});
	Bytes garbageBody = garbage;
	std::memcpy(garbageBody.data(), good.data(), 16);
	cases.push_back({"garbage after a good header", garbageBody});

	// One target serves all cases, so a case that altered it would make the later ones fail as
	// well. The capture is made anew per case, so a report from an earlier one cannot satisfy the
	// check.
	for (const auto &[name, bytes] : cases)
	{
		SCOPED_TRACE(name);
		StreamCapture err(std::cerr);
		EXPECT_FALSE(LoadBinary(target, bytes));
		EXPECT_NE(err.str().find("the environment is unchanged"), std::string::npos) << err.str();
		EXPECT_EQ(SaveBinary(target), before);
		EXPECT_EQ(SaveText(target), textBefore);
	}
}

TEST_F(EnvironmentTest, EveryTruncationOfAFileIsRefused)
{
	Environment source;
	const Bytes good = SaveBinary(source);
	Environment target;
	const Bytes before = SaveBinary(target);
	StreamCapture err(std::cerr);
	// A step of 7 keeps the run short and, being odd, lets the cuts fall at all four positions
	// within a 32-bit word.
	for (size_t cut = 0; cut < good.size(); cut += 7)
		ASSERT_FALSE(LoadBinary(target, Bytes(good.begin(), good.begin() + cut))) << cut;
	EXPECT_EQ(SaveBinary(target), before);
}

TEST_F(EnvironmentTest, SequenceTextCutInsideItsLastRecordIsRefused)
{
	// The text's last record is the sky's last keyframe: cut inside it, the
	// keyframe loaded in part (a time of 0 beside the first, or no haze).
	Environment source;
	vanto::test::FillSequence(source);
	const std::string good = SaveText(source);
	const size_t lastRecord = good.rfind("\t\t{");
	ASSERT_NE(lastRecord, std::string::npos);
	Environment target;
	target.cloudKeyframer->CreateKeyframe(0.3f)->cloudiness = 0.9f;
	const std::string before = SaveText(target);
	StreamCapture err(std::cerr);
	// Every cut from the record's start to the text's last closing brace.
	const size_t end = good.find_last_of('}');
	// The character at cut is itself left out, so the final pass, with cut equal to end, lacks
	// just the closing brace. Adding that brace back is enough for the load to succeed further
	// down.
	for (size_t cut = lastRecord; cut <= end; ++cut)
	{
		TextFileInput in;
		in.Load(good.substr(0, cut));
		ASSERT_FALSE(target.LoadFromText(in)) << cut;
		ASSERT_EQ(SaveText(target), before) << cut;
	}
	EXPECT_NE(err.str().find("it is cut short; the environment is unchanged"), std::string::npos);
	TextFileInput whole;
	whole.Load(good.substr(0, end + 1));
	EXPECT_TRUE(target.LoadFromText(whole));
	EXPECT_EQ(SaveText(target), good);
}

TEST_F(EnvironmentTest, StreamsThatCannotTellPositionsStillLoad)
{
	// Passes reads and seeks on to a real stream but reports -1 as its position throughout. Load
	// must reach the same result without a usable position.
	struct Untellable : vanto::sky::Input
	{
		ChunkInputOutput inner;
		uint32_t Read(void *b, uint32_t n) override { return inner.Read(b, n); }
		int32_t Tell() const override { return -1; }
		void Seek(int32_t p) override { inner.Seek(p); }
		bool Good() const override { return inner.Good(); }
	};
	Environment a;
	vanto::test::FillSequence(a);
	Untellable in;
	a.Save(in.inner);
	in.inner.Seek(0);
	Environment b;
	ASSERT_TRUE(b.Load(in));
	EXPECT_EQ(SaveBinary(b), SaveBinary(a));
}

TEST_F(EnvironmentTest, FixtureFileWrittenByThisCodeReadsBack)
{
	std::ifstream file(vanto::test::FixturePath("sequence.seq"), std::ios::binary);
	ASSERT_TRUE(file) << vanto::test::FixturePath("sequence.seq");
	// The extra parentheses keep this from being parsed as a function declaration.
	const Bytes bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
	Environment env;
	ASSERT_TRUE(LoadBinary(env, bytes));
	Environment expected;
	vanto::test::FillSequence(expected);
	// Both sides are saved by the current code, so a changed layout alone does not fail here as
	// long as the stored file still loads. Changing what FillSequence sets does.
	EXPECT_EQ(SaveBinary(env), SaveBinary(expected));
	EXPECT_EQ(env.cloudKeyframer->GetNumKeyframes(), 4);
	EXPECT_FLOAT_EQ(env.skyKeyframer->GetTime(), 0.375f);
}
