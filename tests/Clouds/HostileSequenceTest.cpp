// Sequences a careless or hostile writer could make: non-finite and absurd
// values, tables too large to build, texts without the keyframer objects,
// keyframes out of order. Each must load with a report and leave every
// output finite, or be refused without changing anything.
#include "Sky/ChunkInputOutput.h"
#include "Clouds/DefaultHumidityCallback.h"
#include "Clouds/Environment.h"
#include "Platform/CrossPlatform/Values/TextFileInput.h"
#include "Platform/CrossPlatform/Values/TextFileOutput.h"
#include "Sky/SequenceLimits.h"
#include "SequenceFixture.h"
#include "support/QuotedNumbers.h"
#include "support/StreamCapture.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <fstream>
#include <functional>
#include <iterator>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <string_view>
#include <vector>

using namespace vanto::clouds;
using vanto::crossplatform::TextFileInput;
using vanto::crossplatform::TextFileOutput;
using namespace vanto::test;

namespace
{
	// NaN compares false with every number, so a range test written as "below the minimum or above
	// the maximum" lets it through. That is why it gets a case of its own beside the infinities.
	constexpr float NaN = std::numeric_limits<float>::quiet_NaN();
	constexpr float Inf = std::numeric_limits<float>::infinity();

	// GoogleTest builds a new fixture object for each test, so neither member carries anything
	// from one test to the next.
	struct HostileSequenceTest : ::testing::Test
	{
		vanto::test::HumidityProfileKeeper humidityProfile;
		// The test's skies make each multiple-scattering table once between them.
		std::shared_ptr<vanto::sky::MultipleScatteringShelf> shelf = std::make_shared<vanto::sky::MultipleScatteringShelf>();
	};



	// The result is that of LoadFromText alone. Nothing is checked after Load, so malformed text
	// takes the same path as good text.
	bool LoadText(Environment &env, const std::string &text)
	{
		TextFileInput in;
		in.Load(text);
		return env.LoadFromText(in);
	}

	// Replaces the value of the first key of this name inside the named object.
	std::string WithValue(std::string text, const std::string &object, const std::string &key, const std::string &value)
	{
		// Quote marks and colon are part of the search, so "time" does not match inside "daytime",
		// nor "cloudKeyframer" inside "cloud2DKeyframer". Case counts too: "time" and "Time" are
		// separate keys.
		const size_t start = text.find("\"" + object + "\":");
		const size_t at = text.find("\"" + key + "\":", start);
		EXPECT_NE(at, std::string::npos) << object << "." << key;
		// The 3 covers the two quotes and the colon. For "time" found at 10, the value starts at
		// 10 + 4 + 3 = 17, and everything from there to the line's end is replaced. This relies on
		// the saved text holding one value per line.
		const size_t valueStart = at + key.size() + 3;
		const size_t lineEnd = text.find('\n', valueStart);
		text.replace(valueStart, lineEnd - valueStart, " \"" + value + "\"");
		return text;
	}

	// The shared fixture with small sky tables, so that a frame is quick.
	void FillQuickSequence(Environment &env)
	{
		// The sizes are set after the fill so that they are the ones that remain: 1 x 4 x 4 = 16
		// table cells.
		vanto::test::FillSequence(env);
		env.skyKeyframer->SetNumAltitudes(1);
		env.skyKeyframer->SetNumElevations(4);
		env.skyKeyframer->SetNumDistances(4);
	}

	bool Finite(vanto::crossplatform::vec3 v)
	{
		return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
	}

	// Every sun, moon and overcast output after a frame.
	void ExpectFiniteOutputs(Environment &env)
	{
		// The frame has to run before the outputs are read, since a bad value may only show once
		// it has been interpolated and fed into the sun, moon and overcast results.
		env.SetRealTime(10.0);
		env.Update();
		EXPECT_TRUE(Finite(env.skyKeyframer->GetDirectionToSun()));
		EXPECT_TRUE(Finite(env.skyKeyframer->GetDirectionToMoon()));
		EXPECT_TRUE(Finite(env.skyKeyframer->GetOvercast()));
		EXPECT_TRUE(Finite(env.cloudKeyframer->GetOvercast(env.skyKeyframer->GetTime())));
		EXPECT_TRUE(std::isfinite(env.skyKeyframer->GetTime()));
	}
}

TEST_F(HostileSequenceTest, NonFiniteAndAbsurdValuesAreRefusedWithAReportNamingTheField)
{
	struct Case
	{
		// A field can have two names: the text file says cloud_height_km where the binary report
		// says cloudHeight. The text half therefore looks for textKey in the report, and the
		// binary half for reported.
		const char *object, *textKey, *reported;
		// Puts the bad value into a keyframer, so that its binary file carries it.
		std::function<void(Environment &, float)> poison;
	};
	// The binary half poisons keyframe 1, while the text half changes the first matching key after
	// the object's name, so the two halves need not hit the same keyframe.
	const Case cases[] = {
		{"skyKeyframer", "time", "time", [](Environment &e, float v) { e.skyKeyframer->GetSkyKeyframe(1)->time = v; }},
		{"skyKeyframer", "LoopRange", "LoopRange", [](Environment &e, float v) { e.skyKeyframer->LoopRange = v; }},
		{"skyKeyframer", "Time", "Time", [](Environment &e, float v) { e.skyKeyframer->SetTime(v); }},
		{"skyKeyframer", "LatitudeRadians", "LatitudeRadians",
		 [](Environment &e, float v) { e.skyKeyframer->SetFloat("LatitudeRadians", v); }},
		{"skyKeyframer", "LongitudeRadians", "LongitudeRadians",
		 [](Environment &e, float v) { e.skyKeyframer->SetFloat("LongitudeRadians", v); }},
		{"skyKeyframer", "TimezoneHours", "TimezoneHours", [](Environment &e, float v) { e.skyKeyframer->SetTimezoneHours(v); }},
		{"skyKeyframer", "OvercastEffectStrength", "OvercastEffectStrength",
		 [](Environment &e, float v) { e.skyKeyframer->SetOvercastEffectStrength(v); }},
		{"cloudKeyframer", "cloudiness", "cloudiness", [](Environment &e, float v) { e.cloudKeyframer->GetKeyframe(1)->cloudiness = v; }},
		{"cloudKeyframer", "cloud_height_km", "cloudHeight",
		 [](Environment &e, float v) { e.cloudKeyframer->GetKeyframe(1)->cloudHeight = v; }},
		{"cloudKeyframer", "distributionBaseLayer", "distributionBaseLayer",
		 [](Environment &e, float v) { e.cloudKeyframer->GetKeyframe(1)->distributionBaseLayer = v; }},
		{"cloudKeyframer", "extinction", "extinction", [](Environment &e, float v) { e.cloudKeyframer->GetKeyframe(1)->extinction = v; }},
		{"cloudKeyframer", "time", "time", [](Environment &e, float v) { e.cloudKeyframer->GetKeyframe(1)->time = v; }},
	};
	Environment good;
	FillQuickSequence(good);
	const std::string goodText = SaveText(good);
	for (const Case &c : cases)
	{
		// Times get one more value, 1e30. It is finite, so a check for NaN and infinity alone
		// would accept it; only a limit on the size of times refuses it.
		const bool isTime = std::string(c.reported) == "time" || std::string(c.reported) == "Time" ||
							std::string(c.reported) == "LoopRange";
		std::vector<std::pair<float, std::string>> values = {{NaN, "nan"}, {-Inf, "-inf"}};
		if (isTime)
			values.push_back({1e30f, "1e30"});
		for (const auto &[value, text] : values)
		{
			SCOPED_TRACE(std::string(c.object) + "." + c.textKey + " = " + text);
			{
				SCOPED_TRACE("text");
				// A new environment for each value means that a report or a bad output can come
				// only from the value under test. The shelf is handed over before the first frame
				// so that the tables can be shared.
				Environment env;
				env.skyKeyframer->ShareMultipleScattering(shelf);
				StreamCapture err(std::cerr);
				// Loading must succeed: the bad field is refused, not the whole sequence. The
				// capture starts just before, so the text searched holds this load's reports.
				ASSERT_TRUE(LoadText(env, WithValue(goodText, c.object, c.textKey, text)));
				EXPECT_NE(err.str().find(c.textKey), std::string::npos) << err.str();
				ExpectFiniteOutputs(env);
			}
			{
				SCOPED_TRACE("binary");
				Environment source;
				FillQuickSequence(source);
				// The value goes into the live keyframer after the fill and is then saved, so the
				// binary loader meets it in an otherwise good file.
				c.poison(source, value);
				Environment env;
				env.skyKeyframer->ShareMultipleScattering(shelf);
				StreamCapture err(std::cerr);
				ASSERT_TRUE(LoadBinary(env, SaveBinary(source)));
				EXPECT_NE(err.str().find(c.reported), std::string::npos) << err.str();
				ExpectFiniteOutputs(env);
			}
		}
	}
}

TEST_F(HostileSequenceTest, HugeOctavesSaturateWhenInterpolated)
{
	Environment good;
	vanto::test::FillSequence(good);
	std::string text = SaveText(good);
	size_t at = 0;
	while ((at = text.find("\"octaves\":", at)) != std::string::npos)
	{
		const size_t end = text.find('\n', at);
		text.replace(at, end - at, "\"octaves\": \"2147483647\"");
		// The offset is that of the old line end. If the old line had 14 characters, the new one
		// has 23, so the search resumes inside the new value. That is still past this key's
		// opening quote, so the same key is not found again and the loop ends.
		at = end;
	}
	Environment env;
	ASSERT_TRUE(LoadText(env, text));
	env.skyKeyframer->SetTime(0.3f);
	env.Update();
	// The stored value must survive exactly. 2147483647 has no float form and rounds to
	// 2147483648, one more than an int holds, so a blend worked in float must be limited before it
	// is turned back into an int.
	EXPECT_EQ(env.cloudKeyframer->GetKeyframe(1)->octaves, std::numeric_limits<int>::max());
	// Blended with the slots' other octaves, and still an int.
	EXPECT_GT(env.cloudKeyframer->GetInterpolatedCloudKeyframe().octaves, 0);
}

TEST_F(HostileSequenceTest, SkyTablesAtTheirClampsAreReducedWithAReport)
{
	Environment source;
	// These sizes multiply to 64 x 2048 x 512 = 67,108,864 cells. The source is only saved, never
	// updated.
	source.skyKeyframer->SetNumAltitudes(64);
	source.skyKeyframer->SetNumElevations(2048);
	source.skyKeyframer->SetNumDistances(512);
	// Both formats must meet the same limits, so one check serves both. It also wants the report
	// to quote the sizes asked for, not the reduced ones.
	auto expectBounded = [](const Environment &env, const std::string &reports) {
		const vanto::sky::SkyKeyframer &sky = *env.skyKeyframer;
		// The cast comes before the first multiplication, so the whole product is worked in 64
		// bits.
		EXPECT_LE((long long)sky.GetNumAltitudes() * sky.GetNumElevations() * sky.GetNumDistances(),
				  vanto::sky::LargestSkyTableCells);
		// Reduced, not collapsed.
		EXPECT_GE(sky.GetNumElevations(), 64);
		// Altitudes have no lower bound here, so the reduction may take as much as it needs from
		// them.
		EXPECT_GE(sky.GetNumDistances(), 32);
		EXPECT_NE(reports.find("sky tables of 64 altitudes, 2048 elevations and 512 distances"), std::string::npos)
			<< reports;
	};
	{
		Environment env;
		StreamCapture err(std::cerr);
		ASSERT_TRUE(LoadBinary(env, SaveBinary(source)));
		expectBounded(env, err.str());
	}
	{
		Environment env;
		StreamCapture err(std::cerr);
		ASSERT_TRUE(LoadText(env, SaveText(source)));
		expectBounded(env, err.str());
	}
}

TEST_F(HostileSequenceTest, TextWithoutKeyframerObjectsChangesNothing)
{
	Environment env;
	vanto::test::FillSequence(env);
	// The saved bytes stand for the whole state, so one comparison later covers every field the
	// binary format writes. The environment is filled first, so that a reset to defaults would
	// show.
	const Bytes before = SaveBinary(env);
	// The fixed seed gives the same noise on every run and platform. The bytes may include zeros,
	// which the string carries because it keeps its own length.
	std::mt19937 random(11);
	std::string noise(2000, ' ');
	for (char &c : noise)
		c = char(random());
	// This is a good sequence with its newlines turned into carriage returns. The keyframer names
	// are all still in it, yet it must be refused like the rest.
	std::string crOnly = SaveText(env);
	for (char &c : crOnly)
		if (c == '\n')
			c = '\r';
	for (const std::string &text : {std::string(), std::string("{}"), std::string("{\n\"sky\": {\n\"LoopRange\": 3\n}\n}\n"),
									noise, crOnly})
	{
		SCOPED_TRACE(text.substr(0, 40));
		StreamCapture err(std::cerr);
		EXPECT_FALSE(LoadText(env, text));
		EXPECT_NE(err.str().find("the environment is unchanged"), std::string::npos) << err.str();
		EXPECT_EQ(SaveBinary(env), before);
	}
}

TEST_F(HostileSequenceTest, MissingObjectsAreReportedTheSkyKeepsItsSequenceAndLayersTakeDefaults)
{
	Environment env;
	vanto::test::FillSequence(env);
	// Read before the loads below, because the first one empties this sky. It later serves as the
	// expected count for a second environment filled the same way.
	const int skyKeyframes = env.skyKeyframer->GetNumKeyframes();
	Environment defaults;
	defaults.cloudKeyframer->SetDefaults();
	{
		// Only a sky: the layers take their defaults.
		StreamCapture err(std::cerr);
		EXPECT_TRUE(LoadText(env, "{\n\"skyKeyframer\": {\n\"LoopRange\": \"3\"\n}\n}\n"));
		EXPECT_NE(err.str().find("no cloudKeyframer object"), std::string::npos) << err.str();
		EXPECT_NE(err.str().find("no cloud2DKeyframer object"), std::string::npos) << err.str();
		EXPECT_EQ(env.skyKeyframer->LoopRange, 3.0f);
		// An object that is present replaces the sequence even if it lists no keyframes; only an
		// absent sky object leaves the old keyframes in place.
		EXPECT_EQ(env.skyKeyframer->GetNumKeyframes(), 0);
		EXPECT_EQ(env.cloudKeyframer->GetNumKeyframes(), defaults.cloudKeyframer->GetNumKeyframes());
		EXPECT_EQ(env.cloudKeyframer->GetCloudShadowRange(), defaults.cloudKeyframer->GetCloudShadowRange());
	}
	{
		// Only a cloud layer: the sky keeps what it had.
		Environment filled;
		vanto::test::FillSequence(filled);
		StreamCapture err(std::cerr);
		EXPECT_TRUE(LoadText(filled, "{\n\"cloudKeyframer\": {\n\"LoopRange\": \"4\"\n}\n}\n"));
		EXPECT_NE(err.str().find("no skyKeyframer object"), std::string::npos) << err.str();
		EXPECT_EQ(filled.skyKeyframer->GetNumKeyframes(), skyKeyframes);
		EXPECT_FLOAT_EQ(filled.skyKeyframer->GetLatitudeRadians(), 0.9f);
		EXPECT_EQ(filled.cloudKeyframer->LoopRange, 4.0f);
	}
}

TEST_F(HostileSequenceTest, KeyframesOutOfOrderRoundTripExactly)
{
	Environment source;
	vanto::test::FillSequence(source);
	// Stored out of order, with equal times too: the list keeps the stored order.
	const float skyTimes[] = {0.9f, 0.1f, 0.5f, 0.1f};
	ASSERT_GE(source.skyKeyframer->GetNumKeyframes(), 4);
	// time and daytime get the same value, so the two do not disagree within a keyframe.
	for (int i = 0; i < 4; ++i)
		source.skyKeyframer->GetSkyKeyframe(i)->time = source.skyKeyframer->GetSkyKeyframe(i)->daytime = skyTimes[i];
	const float cloudTimes[] = {0.75f, 0.0f, 0.6f, 0.25f};
	for (int i = 0; i < 4; ++i)
	{
		source.cloudKeyframer->GetKeyframe(i)->time = cloudTimes[i];
		// The 2D layer takes the times in reverse, 0.25, 0.6, 0, 0.75, so a mix-up of the two
		// layers would change the bytes.
		source.cloud2DKeyframer->GetKeyframe(i)->time = cloudTimes[3 - i];
	}
	const Bytes saved = SaveBinary(source);
	Environment loaded;
	ASSERT_TRUE(LoadBinary(loaded, saved));
	EXPECT_EQ(SaveBinary(loaded), saved);
	for (int i = 0; i < 4; ++i)
		EXPECT_EQ(loaded.skyKeyframer->GetSkyKeyframe(i)->time, skyTimes[i]);
	Environment again;
	ASSERT_TRUE(LoadBinary(again, SaveBinary(loaded)));
	EXPECT_EQ(SaveBinary(again), saved);

	// Text sorts, keeping the stored order of equal times.
	Environment fromText;
	ASSERT_TRUE(LoadText(fromText, SaveText(source)));
	const vanto::sky::SkyKeyframer &sorted = *fromText.skyKeyframer;
	ASSERT_EQ(sorted.GetNumKeyframes(), source.skyKeyframer->GetNumKeyframes());
	// Among these four the sorted order is slots 1, 3, 2, 0. Slots 1 and 3 both have time 0.1, so
	// only their ids can show that the sort kept their order.
	EXPECT_EQ(sorted.GetSkyKeyframe(0)->uniqueId, source.skyKeyframer->GetSkyKeyframe(1)->uniqueId);
	EXPECT_EQ(sorted.GetSkyKeyframe(1)->uniqueId, source.skyKeyframer->GetSkyKeyframe(3)->uniqueId);
	for (int i = 1; i < sorted.GetNumKeyframes(); ++i)
		EXPECT_LE(sorted.GetSkyKeyframe(i - 1)->time, sorted.GetSkyKeyframe(i)->time);
}

TEST_F(HostileSequenceTest, ShippedSequenceTextLoadsWithoutWarnings)
{
	// Binary mode passes on the file's own line ends untranslated.
	std::ifstream file(vanto::test::FixturePath("sequence.txt"), std::ios::binary);
	ASSERT_TRUE(file);
	const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
	Environment env;
	StreamCapture err(std::cerr);
	EXPECT_TRUE(LoadText(env, text));
	EXPECT_EQ(err.str(), "");
	EXPECT_EQ(env.cloudKeyframer->GetNumKeyframes(), 4);
}

// Every number at the float range's end: the sizes and products built from
// them (a layer's thickness, its optical depth) must stay finite.
TEST_F(HostileSequenceTest, EveryNumberAtTheFloatLimitLeavesTheOutputsFinite)
{
	std::ifstream file(vanto::test::FixturePath("sequence.txt"), std::ios::binary);
	ASSERT_TRUE(file);
	const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
	const std::string huge = vanto::test::ReplaceQuotedNumbers(text, "1e400");
	// Without this check, a replacement that matched nothing would let the test pass on ordinary
	// values. 1e400 is beyond even a double, whose limit is about 1.8e308.
	ASSERT_NE(huge, text);
	Environment env;
	StreamCapture err(std::cerr);
	// The result is ignored on purpose: accepted or refused, the outputs must be finite. Three
	// frames are run so that state kept from one frame to the next is covered as well.
	LoadText(env, huge);
	for (int step = 0; step < 3; ++step)
		ExpectFiniteOutputs(env);
}
