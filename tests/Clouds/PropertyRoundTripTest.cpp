// Every property of the keyframes, keyframers and storms that can be set by
// name must come back from the settings text: set it, save, load into a fresh
// owner, read it again. A property the text does not keep has to be declared
// so in its table and listed here.
#include "Clouds/CloudKeyframe.h"
#include "Clouds/CloudKeyframer.h"
#include "Clouds/Storm.h"
#include "Math/RandomNumberGenerator.h"
#include "Platform/CrossPlatform/Values/TextFileInput.h"
#include "Platform/CrossPlatform/Values/TextFileOutput.h"
#include "Sky/PropertyTable.h"
#include "Sky/SkyKeyframe.h"
#include "Sky/SkyKeyframer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <set>
#include <string>

using vanto::clouds::CloudKeyframe;
using vanto::clouds::CloudKeyframer;
using vanto::clouds::Storm;
using vanto::crossplatform::TextFileInput;
using vanto::crossplatform::TextFileOutput;
using vanto::sky::SkyKeyframe;
using vanto::sky::SkyKeyframer;
namespace sky = vanto::sky;

namespace
{
	// A value of the property's kind that differs from the current one and
	// lies inside its range.
	template <typename Property>
	float NewFloat(const Property &p, float current)
	{
		if (!std::isnan(p.range.lowest) && !std::isnan(p.range.highest))
			return current == p.range.lowest ? p.range.highest : p.range.lowest;
		return current + 0.375f;
	}
	template <typename Property>
	int NewInt(const Property &p, int current)
	{
		if (p.type == sky::PropertyType::Bool)
			return current ? 0 : 1;
		if (p.intRange.lowest <= p.intRange.highest)
			return current == p.intRange.lowest ? p.intRange.highest : p.intRange.lowest;
		// Doubling keeps the power-of-two sizes of the grid.
		return current > 0 ? 2 * current : current + 3;
	}

	// Access through the owner's public by-name operations, which the table stands behind.
	template <typename Owner>
	float GetFloatByName(const Owner &o, const char *name)
	{
		return o.GetFloat(name);
	}
	template <typename Owner>
	int GetIntByName(const Owner &o, const char *name)
	{
		if constexpr (requires { o.GetInt(name, nullptr); })
			return o.GetInt(name, nullptr);
		else
			return o.GetInt(name);
	}

	// make() builds a fresh owner, save and load go through its settings text.
	template <typename Owner, typename Make, typename Save, typename Load>
	void ExpectEverySavedPropertyRoundTrips(Make make, Save save, Load load, const std::set<std::string> &notSaved)
	{
		std::set<std::string> unsaved;
		for (const auto &p : Owner::Properties().Entries())
		{
			if (!p.Settable())
				continue;
			if (p.text.storage == sky::PropertyStorage::NotSaved)
			{
				unsaved.insert(p.Name());
				continue;
			}
			for (const char *name : p.names)
			{
				if (!name)
					continue;
				std::unique_ptr<Owner> a = make();
				float setFloat = 0.0f;
				int setInt = 0;
				if (p.IsInt())
				{
					const int before = GetIntByName(*a, name);
					a->SetInt(name, NewInt(p, before));
					setInt = GetIntByName(*a, name);
					EXPECT_NE(before, setInt) << name << ": setting it changed nothing";
				}
				else
				{
					const float before = GetFloatByName(*a, name);
					a->SetFloat(name, NewFloat(p, before));
					setFloat = GetFloatByName(*a, name);
					EXPECT_NE(before, setFloat) << name << ": setting it changed nothing";
				}
				TextFileOutput out;
				save(*a, out);
				TextFileInput in;
				in.Load(out.getText());
				std::unique_ptr<Owner> b = make();
				load(*b, in);
				if (p.IsInt())
					EXPECT_EQ(setInt, GetIntByName(*b, name)) << name << " is lost by the settings text:\n" << out.getText();
				else
					EXPECT_EQ(setFloat, GetFloatByName(*b, name)) << name << " is lost by the settings text:\n" << out.getText();
			}
		}
		EXPECT_EQ(notSaved, unsaved);
	}
}

TEST(PropertyTables, EverySavedStormPropertyRoundTrips)
{
	vanto::math::RandomNumberGenerator random;
	ExpectEverySavedPropertyRoundTrips<Storm>(
		[&] { return std::make_unique<Storm>(&random); }, [](const Storm &s, TextFileOutput &out) { s.SaveToText(out); },
		[](Storm &s, TextFileInput &in) { s.LoadFromText(in); }, {});
}

TEST(PropertyTables, EverySavedCloudKeyframePropertyRoundTrips)
{
	ExpectEverySavedPropertyRoundTrips<CloudKeyframe>(
		[] { return std::make_unique<CloudKeyframe>(); },
		[](const CloudKeyframe &k, TextFileOutput &out) { k.SaveToText(out); },
		[](CloudKeyframe &k, TextFileInput &in) { k.LoadFromText(in); }, {});
}

TEST(PropertyTables, EverySavedCloudLayerPropertyRoundTrips)
{
	// One keyframe, so that the width every keyframe holds has a place.
	auto make = [] {
		auto layer = std::make_unique<CloudKeyframer>(nullptr, false);
		layer->CreateKeyframe(0.5f);
		return layer;
	};
	ExpectEverySavedPropertyRoundTrips<CloudKeyframer>(
		make, [](const CloudKeyframer &k, TextFileOutput &out) { k.SaveToText(out, true); },
		[](CloudKeyframer &k, TextFileInput &in) { k.LoadFromText(in); },
		// The wind of the layer comes from its keyframes at every update.
		{"windSpeed", "windHeadingDegrees"});
}

TEST(PropertyTables, EverySavedSkyKeyframePropertyRoundTrips)
{
	// Without AutoMie, so that the Mie names can be set.
	auto make = [] {
		auto k = std::make_unique<SkyKeyframe>();
		k->SetInt("AutoMie", 0);
		return k;
	};
	ExpectEverySavedPropertyRoundTrips<SkyKeyframe>(
		make, [](const SkyKeyframe &k, TextFileOutput &out) { k.SaveToText(out); },
		[](SkyKeyframe &k, TextFileInput &in) { k.LoadFromText(in); }, {});
}

TEST(PropertyTables, EverySavedSkyKeyframerPropertyRoundTrips)
{
	ExpectEverySavedPropertyRoundTrips<SkyKeyframer>(
		[] { return std::make_unique<SkyKeyframer>(nullptr, nullptr, 32, 32, 300.0f); },
		[](const SkyKeyframer &k, TextFileOutput &out) { k.SaveToText(out, true); },
		[](SkyKeyframer &k, TextFileInput &in) { k.LoadFromText(in); },
		// A renderer switch that sequences do not carry.
		{"AdjustSunRadius"});
}
