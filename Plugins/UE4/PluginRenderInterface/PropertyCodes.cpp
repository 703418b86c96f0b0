/*
 * Translates property names into numeric codes, and codes into the kind of value they carry and
 * the bytes that value takes. The number ranges in KindOfProperty decide the kind, and
 * PropertyBufferSize builds on that answer, so the ranges are written down once. Code 0 stands for
 * an unknown or null name; it lies outside the ranges and so ends as kind None with size 0. A new
 * table entry must take a code from the range of its kind.
 */
#include "Plugins/UE4/PluginRenderInterface/PropertyCodes.h"
#include "Base/Reports.h"

#include <strings.h>

namespace vanto
{
	namespace
	{
		struct NamedCode
		{
			const char *name;
			PropertyEnum code;
		};

		// Searched in this order; the first match wins, so a name listed twice
		// would keep its first code. "render:defaultnumsteps" and "cloudsteps"
		// are two names of the same setting.
		constexpr NamedCode kNamedCodes[] = {
			{"Precipitation", 1001},
			{"Rain", 1001},
			{"Snow", 1001},
			{"time", 2011},
			{"minimumstarpixelsize", 2001},
			{"depthsamplingpixelrange", 2002},
			{"depthtemporalalpha", 2010},
			{"nearestrainmetres", 2003},
			{"cloudthresholddistancekm", 2004},
			{"cloudshadowrangekm", 2005},
			{"latitudedegrees", 2006},
			{"longitudedegrees", 2007},
			{"maxsunradiance", 2008},
			{"ReferenceSpectralRadiance", 2009},
			{"RainDepthTextureScale", 2014},
			{"render:rainfallspeedms", 2015},
			{"render:snowfallspeedms", 2016},
			{"render:raindropsizemm", 2017},
			{"render:snowflakesizemm", 2018},
			{"cloudshadoworiginkm", 4001},
			{"cloudshadowscalekm", 4002},
			{"moondirection", 4004},
			{"sundirection", 4003},
			{"interpolationsubdivisions", 5001},
			{"render:defaultnumsteps", 5005},
			{"interpolationmode", 5002},
			{"instantupdate", 5003},
			{"worleytexturesize", 5004},
			{"cloudsteps", 5005},
			{"maxviewageframes", 5006},
			{"precipitationoptions", 5007},
			{"maximumcubemapresolution", 5008},
			{"gridrendering", 5009},
			{"godraysgridx", 5010},
			{"godraysgridy", 5011},
			{"godraysgridz", 5012},
			{"AtmosphericsAmortization", 5013},
		};
	}

	// Ignores case but compares whole names, prefix included: "SunDirection" gives 4003, while
	// "rainfallspeedms" without "render:" gives 0. An unknown name returns 0 silently; only null
	// is reported, and it must be caught before strcasecmp reads it.
	PropertyEnum GetEnum(const char *name)
	{
		if (!name)
		{
			VANTO_WARN_ONCE << "GetEnum: null property name" << std::endl;
			return 0;
		}
		for (const NamedCode &entry : kNamedCodes)
			if (strcasecmp(name, entry.name) == 0)
				return entry.code;
		return 0;
	}

	// Tests ranges, not the table, so 2012 and 2013 count as Float although no name leads to them.
	PropertyKind KindOfProperty(PropertyEnum code)
	{
		if (code == 1001)
			return PropertyKind::FloatAtPosition;
		if (code >= 2001 && code <= 2018)
			return PropertyKind::Float;
		if (code >= 4001 && code <= 4004)
			return PropertyKind::Vector3;
		if (code >= 5001 && code <= 5013)
			return PropertyKind::Int;
		return PropertyKind::None;
	}

	size_t PropertyBufferSize(PropertyEnum code)
	{
		switch (KindOfProperty(code))
		{
		case PropertyKind::Float:
			return sizeof(float);
		case PropertyKind::Vector3:
			return 3 * sizeof(float);
		case PropertyKind::Int:
			return sizeof(int32_t);
		// FloatAtPosition lands here too, so code 1001 has size 0 just like an unknown code.
		default:
			return 0;
		}
	}
}
