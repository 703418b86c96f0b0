/*
 * Checks how a property is found from its name: GetEnum turns the name into a numeric code
 * whatever its letter case, then KindOfProperty and PropertyBufferSize turn the code into a value
 * type and a byte count. Zero is the shared answer for no property, given for names that are not
 * known and mapped to the None kind with no bytes. No device or renderer is needed.
 */
#include "Plugins/UE4/PluginRenderInterface/PropertyCodes.h"
#include "support/StreamCapture.h"

#include <gtest/gtest.h>

using namespace vanto;

TEST(PropertyCodes, NamesGiveTheirCodes)
{
	const struct
	{
		const char *name;
		PropertyEnum code;
	} cases[] = {
		{"Rain", 1001},
		{"rAIN", 1001},
		{"PRECIPITATION", 1001},
		{"snow", 1001},
		{"Time", 2011},
		{"referencespectralradiance", 2009},
		{"raindepthtexturescale", 2014},
		{"RENDER:RainFallSpeedMs", 2015},
		{"render:snowflakesizemm", 2018},
		{"SunDirection", 4003},
		{"moondirection", 4004},
		{"cloudshadoworiginkm", 4001},
		{"render:defaultnumsteps", 5005},	// two names of one setting
		{"cloudsteps", 5005},
		{"atmosphericsamortization", 5013},
		{"gridrendering", 5009},
		// Whole names only: no prefix is stripped or added, nothing partial matches.
		{"render:cloudsteps", 0},
		{"rainfallspeedms", 0},
		{"cloudthresholddistance", 0},
		{"cloudthresholddistancekm ", 0},
		{"", 0},
		{"unknown", 0},
	};
	for (const auto &c : cases)
		EXPECT_EQ(GetEnum(c.name), c.code) << '"' << c.name << '"';
}

TEST(PropertyCodes, NullNameIsReportedAndGivesNoCode)
{
	// The report goes through std::cerr, which the debug-output stream may have
	// taken over: it is captured there, not at the descriptor.
	vanto::test::StreamCapture errors(std::cerr);
	// The code is the same 0 that an unknown name gives, so only the text on std::cerr tells the
	// two apart.
	EXPECT_EQ(GetEnum(nullptr), 0);
	EXPECT_NE(errors.str().find("null property name"), std::string::npos);
}

TEST(PropertyCodes, KindAndBufferFollowTheThousandsDigit)
{
	// A matching thousands digit is not enough: 2018 is a Float of 4 bytes, but 2019 and 2000 are
	// None. The sign counts too, as -2001 must not pass for 2001.
	const struct
	{
		PropertyEnum code;
		PropertyKind kind;
		size_t bytes;
	} cases[] = {
		{0, PropertyKind::None, 0},			  {1000, PropertyKind::None, 0},		{1001, PropertyKind::FloatAtPosition, 0},
		{1002, PropertyKind::None, 0},		  {2000, PropertyKind::None, 0},		{2001, PropertyKind::Float, 4},
		{2012, PropertyKind::Float, 4},		  {2018, PropertyKind::Float, 4},		{2019, PropertyKind::None, 0},
		{3001, PropertyKind::None, 0},		  {4001, PropertyKind::Vector3, 12},	{4004, PropertyKind::Vector3, 12},
		{4005, PropertyKind::None, 0},		  {5001, PropertyKind::Int, 4},			{5013, PropertyKind::Int, 4},
		{5014, PropertyKind::None, 0},		  {-2001, PropertyKind::None, 0},
	};
	for (const auto &c : cases)
	{
		EXPECT_EQ(KindOfProperty(c.code), c.kind) << c.code;
		EXPECT_EQ(PropertyBufferSize(c.code), c.bytes) << c.code;
	}
}
