// Reading the plug-in renderer's properties by name. Each getter walks its
// list in order and the first entry that matches decides.
#include "Plugins/UE4/PluginRenderInterface/PluginCelvaneRenderer.h"
#include "Plugins/UE4/PluginRenderInterface/PluginRendererOwners.h"
#include "Plugins/UE4/PluginRenderInterface/PropertyNameMatching.h"

#include "Base/MemoryInterface.h"
#include "Base/Reports.h"
#include "Sky/ConstellationTable.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace vanto
{
	using properties::AfterPrefix;
	using properties::IsOneOf;
	using properties::kRadiansToDegrees;
	using properties::Owners;

	namespace
	{
		template <typename Value>
		struct Entry
		{
			// Matched as a whole by IsOneOf, so one entry can serve several spellings of the same
			// property.
			const char *names; // '|'-separated alternatives
			// Empty when the entry's owner is missing and the name goes on down the list.
			std::optional<Value> (*get)(PluginCelvaneRenderer &renderer, const Owners &o, const float *params);
		};

		template <typename Value, size_t N>
		const Entry<Value> *Find(const Entry<Value> (&list)[N], const char *name)
		{
			// Stops at the first match, so of two entries sharing a name the later one is never
			// reached. GetBool and GetFloat use this; GetInt walks its list itself because its
			// entries may decline.
			for (const Entry<Value> &entry : list)
				if (IsOneOf(name, entry.names))
					return &entry;
			return nullptr;
		}

		// Ints travel inside the float array as raw bits, so they are reinterpreted, not
		// converted. The int 2 arrives as a float of about 2.8e-45, which a plain cast would turn
		// into 0. Null params read as 0; otherwise the caller must supply at least i + 1 elements.
		int ParamInt(const float *params, int i) { return params ? std::bit_cast<int>(params[i]) : 0; }
		float ParamFloat(const float *params, int i) { return params ? params[i] : 0.0f; }

		// Measured from +y towards +x, in the range -180 to 180: (0, 1) gives 0, (1, 0) gives 90
		// and (-1, 0) gives -90. Set by code uses the same convention in radians.
		float Azimuth(const crossplatform::vec3 &d) { return std::atan2(d.x, d.y) * kRadiansToDegrees; }
		// A unit vector with z = 0.5 gives 30 degrees. The clamp guards against a z just outside
		// -1 to 1, for which asin would return NaN.
		float Elevation(const crossplatform::vec3 &d) { return std::asin(std::clamp(d.z, -1.0f, 1.0f)) * kRadiansToDegrees; }

		template <typename Value, typename Owner, typename Read>
		std::optional<Value> From(Owner *owner, Read read)
		{
			// Both branches return a filled optional, so entries built on this always end the
			// search, even when the owner is missing.
			return owner ? std::optional<Value>(Value(read(*owner))) : std::optional<Value>(Value(0));
		}

		// An entry read from its owner; a missing owner reads as zero (false).
#define VANTO_FROM(type, names, owner, expression)                                                              \
	{                                                                                                           \
		names, [](PluginCelvaneRenderer &, const Owners &o, const float *) -> std::optional<type> {             \
			return From<type>(o.owner, [](auto &x) { return expression; });                                     \
		}                                                                                                       \
	}
// These three differ only in the value type. Inside the expression, x is the owner that From has
// already checked for null.
#define VANTO_BOOL(names, owner, expression) VANTO_FROM(bool, names, owner, expression)
#define VANTO_INT(names, owner, expression) VANTO_FROM(int, names, owner, expression)
#define VANTO_FLOAT(names, owner, expression) VANTO_FROM(float, names, owner, expression)
// Reads through r, the renderer itself, so there is no owner to check and the optional is always
// filled. The value is converted to the entry's type.
#define VANTO_OWN(type, names, expression)                                                                      \
	{                                                                                                           \
		names, [](PluginCelvaneRenderer &r, const Owners &, const float *) -> std::optional<type> { return type(expression); } \
	}

		// Every entry here must return a filled optional, because GetBool dereferences it
		// unchecked. An entry that can decline, such as one from VANTO_INT_WHILE, must not be
		// added to this list.
		const Entry<bool> kBools[] = {
			VANTO_BOOL("ShowFades", weather, x.GetShowFades()),
			VANTO_OWN(bool, "onscreenprofiling", r.onscreenProfiling),
			VANTO_OWN(bool, "profiling", r.profilingEnabled),
			VANTO_OWN(bool, "profilingbarriers", r.profilingBarriers),
			VANTO_OWN(bool, "ShowLightningOverlay", r.showLightningOverlay),
			VANTO_BOOL("GridRendering", clouds, x.GetRenderMode() == 0),
			VANTO_OWN(bool, "AnyOverlays", r.overlayCount != 0),
			VANTO_BOOL("ShowCelestialDisplay", weather, x.GetShowCelestialDisplay()),
			VANTO_BOOL("showcloudeditdisplay", weather, x.GetShowCloudEditDisplay()),
			VANTO_BOOL("ShowCompositing", weather, x.GetShowCompositing()),
			VANTO_OWN(bool, "showcubemaps", r.showCubemaps),
			VANTO_BOOL("ShowCloudCrossSections|Show3DCloudTextures", weather, x.GetShow3DCloudTextures()),
			VANTO_BOOL("Show2DCloudTextures", weather, x.GetShow2DCloudTextures()),
			VANTO_BOOL("showraintextures|showrainoverlay", weather, x.GetShowRainTextures()),
			VANTO_OWN(bool, "RenderSky|EnableRendering", r.renderSky),
			VANTO_OWN(bool, "waitforbackgroundwork", r.waitForBackgroundWork),
			VANTO_BOOL("WrapClouds", clouds, x.GetCloudGrid().GetWrap()),
			VANTO_BOOL("showcelestialobjects", weather, x.GetShowCelestials()),
		};

// An entry only while its owner exists.
#define VANTO_INT_WHILE(names, owner, expression)                                                               \
	{                                                                                                           \
		names, [](PluginCelvaneRenderer &r, const Owners &o, const float *) -> std::optional<int> {             \
			(void)r;                                                                                            \
			return o.owner ? std::optional<int>(expression) : std::nullopt;                                     \
		}                                                                                                       \
	}

		// The selector is 0 for the sky, 1 for the clouds and 2 for the 2D clouds, as the three
		// count entries in kInts use it. A keyframer that does not exist counts as having no
		// keyframes.
		int KeyframeCount(const Owners &o, int type)
		{
			const sky::BaseKeyframer *k = o.Keyframer(type);
			return k ? k->GetNumKeyframes() : 0;
		}

		int NextModifiableCloudKeyframe(clouds::CloudKeyframer &clouds)
		{
			// Null means that no keyframe can be modified now; the caller then gets 0 in place of
			// an id.
			const clouds::CloudKeyframe *k = clouds.GetNextModifiableKeyframe();
			return k ? k->uniqueId : 0;
		}

		// params[0] selects the cloud (1) or 2D cloud (2) keyframer; null for any other selector.
		sky::BaseKeyframer *SelectedCloudKeyframer(const Owners &o, const float *params)
		{
			// Null params read as selector 0 and so give null. The explicit test for 1 and 2 also
			// keeps selector 0 from reaching the sky keyframer, which Keyframer(0) would return.
			const int selector = ParamInt(params, 0);
			return selector == 1 || selector == 2 ? o.Keyframer(selector) : nullptr;
		}

		// Two kinds of entry live here. VANTO_INT entries answer 0 without their owner, while
		// VANTO_INT_WHILE entries return an empty optional, so GetInt goes on down the list and
		// then to Route. Without a weather owner, for example, downscale is not answered as 0 from
		// this list.
		const Entry<int> kInts[] = {
			VANTO_INT("cloudsteps", clouds, x.GetDefaultNumSlices()),
			{"WorleyTextureSize",
			 [](PluginCelvaneRenderer &r, const Owners &o, const float *) -> std::optional<int> {
				 // Same rule as code 5004 in Get, so reading by name and by code agree; change
				 // both together.
				 return o.cloudRenderer ? o.cloudRenderer->worleySize : r.worleyTextureSize.value_or(128);
			 }},
			{"numskykeyframes", [](PluginCelvaneRenderer &, const Owners &o, const float *) -> std::optional<int> { return KeyframeCount(o, 0); }},
			{"numcloudkeyframes", [](PluginCelvaneRenderer &, const Owners &o, const float *) -> std::optional<int> { return KeyframeCount(o, 1); }},
			{"numcloud2dkeyframes", [](PluginCelvaneRenderer &, const Owners &o, const float *) -> std::optional<int> { return KeyframeCount(o, 2); }},
			VANTO_INT("cloudshadowresolution|cloudshadowtexturesize", clouds, x.GetShadowTextureSize()),
			VANTO_INT_WHILE("downscale", weather, int(o.weather->GetDownscale())),
			VANTO_INT_WHILE("MaximumCubemapResolution", weather, o.weather->GetMaxCubemapResolution()),
			VANTO_INT_WHILE("amortization", weather, r.GetAmortization(-1)),
			VANTO_INT_WHILE("startdaynumber", sky, o.sky->GetStartDayNumber()),
			VANTO_INT("godraysgrid.x", atmospherics, x.godraysGridSize.x),
			VANTO_INT("godraysgrid.y", atmospherics, x.godraysGridSize.y),
			VANTO_INT("godraysgrid.z", atmospherics, x.godraysGridSize.z),
			VANTO_INT_WHILE("nextmodifiableskykeyframe", sky,
							o.sky->GetNextModifiableKeyframe() ? o.sky->GetNextModifiableKeyframe()->uniqueId : 0),
			VANTO_INT_WHILE("nextmodifiablecloudkeyframe", clouds, NextModifiableCloudKeyframe(*o.clouds)),
			{"interpolatedcloudkeyframe",
			 [](PluginCelvaneRenderer &, const Owners &, const float *p) -> std::optional<int> {
				 // Needs neither the renderer nor an owner: the id is worked out from the int in
				 // params[0] alone.
				 return PluginCelvaneRenderer::InterpolatedCloudKeyframeId(ParamInt(p, 0));
			 }},
			{"interpolatedskykeyframe", [](PluginCelvaneRenderer &, const Owners &, const float *) -> std::optional<int> { return 10; }},
			VANTO_OWN(int, "maxCpuProfileLevel", r.maxCpuProfileLevel),
			VANTO_OWN(int, "maxGpuProfileLevel", r.maxGpuProfileLevel),
			{"clouds:keyframebyindex",
			 [](PluginCelvaneRenderer &, const Owners &o, const float *p) -> std::optional<int> {
				 // params[0] picks the keyframer and params[1] is the index, both as int bits. An
				 // unknown selector, or an index for which GetKeyframe returns null, reads as 0.
				 sky::BaseKeyframer *k = SelectedCloudKeyframer(o, p);
				 const sky::BaseKeyframe *keyframe = k ? k->GetKeyframe(ParamInt(p, 1)) : nullptr;
				 return keyframe ? keyframe->uniqueId : 0;
			 }},
			{"clouds:nextkeyframeaftertime",
			 [](PluginCelvaneRenderer &, const Owners &o, const float *p) -> std::optional<int> {
				 // Here params[1] is a real float time, not int bits as in the index lookup above.
				 // Mixing up the two readers would give a meaningless time.
				 sky::BaseKeyframer *k = SelectedCloudKeyframer(o, p);
				 return k ? k->NextKeyframeAfterTime(ParamFloat(p, 1)) : 0;
			 }},
			{"clouds:previouskeyframebeforetime",
			 [](PluginCelvaneRenderer &, const Owners &o, const float *p) -> std::optional<int> {
				 // Takes the same parameters as the entry above and searches the other way in
				 // time.
				 sky::BaseKeyframer *k = SelectedCloudKeyframer(o, p);
				 return k ? k->PreviousKeyframeBeforeTime(ParamFloat(p, 1)) : 0;
			 }},
		};

		// c is 0, 1 or 2 for x, y or z. Any other index also reads z, and w is never read.
		float Component(const crossplatform::vec4 &v, int c) { return c == 0 ? v.x : c == 1 ? v.y : v.z; }

		// The red, green and blue names of one lighting quantity.
#define VANTO_LIGHT(stem, expression)                                                                           \
	{stem "red", [](PluginCelvaneRenderer &r, const Owners &, const float *) -> std::optional<float> { const int c = 0; return expression; }}, \
	{stem "green", [](PluginCelvaneRenderer &r, const Owners &, const float *) -> std::optional<float> { const int c = 1; return expression; }}, \
	{stem "blue", [](PluginCelvaneRenderer &r, const Owners &, const float *) -> std::optional<float> { const int c = 2; return expression; }}

		// GetFloat dereferences each result unchecked, so every entry must return a filled
		// optional, as VANTO_FLOAT, VANTO_OWN and VANTO_LIGHT do. The lighting entries read
		// r.cameraLighting and so need no owner; each combined value is the sum of sunlight and
		// moonlight for that channel.
		const Entry<float> kFloats[] = {
			VANTO_FLOAT("time|jumptotime", sky, x.GetTime()),
			VANTO_OWN(float, "referencespectralradiance", r.referenceSpectralRadiance),
			VANTO_FLOAT("minimumstarpixelsize", weather, x.GetMinimumStarPixelSize()),
			VANTO_FLOAT("nearestrainmetres", precipitation, x.GetNearestRainMetres()),
			VANTO_OWN(float, "MaxViewAgeFrames", r.maxViewAgeFrames),
			VANTO_FLOAT("depthsamplingpixelrange", weather, x.GetDepthSamplingPixelRange()),
			VANTO_FLOAT("sunazimuthdegrees", sky, Azimuth(x.GetDirectionToSun())),
			VANTO_FLOAT("sunelevationdegrees", sky, Elevation(x.GetDirectionToSun())),
			VANTO_FLOAT("moonazimuthdegrees", sky, Azimuth(x.GetDirectionToMoon())),
			VANTO_FLOAT("moonelevationdegrees", sky, Elevation(x.GetDirectionToMoon())),
			VANTO_LIGHT("sunirradiance", Component(r.cameraLighting.sunlight, c)),
			VANTO_LIGHT("moonirradiance", Component(r.cameraLighting.moonlight, c)),
			VANTO_LIGHT("combinedirradiance", Component(r.cameraLighting.sunlight, c) + Component(r.cameraLighting.moonlight, c)),
			VANTO_LIGHT("ambientradiance", Component(r.cameraLighting.ambient, c)),
			VANTO_FLOAT("maxsunradiance", sky, x.GetMaxSunRadiance()),
			VANTO_FLOAT("simplecloudshadowing", clouds, x.GetCloudShadowStrength()),
			VANTO_FLOAT("simplecloudshadowsharpness", weather, x.GetSimpleCloudShadowSharpness()),
			VANTO_FLOAT("cloudshadowrange|CloudShadowRangeKm", clouds, x.GetCloudShadowRange() / 1000.0f),
			VANTO_FLOAT("minthreshold", weather, x.GetCompositor().minimumThresholdDistance),
		};

#undef VANTO_LIGHT
#undef VANTO_FLOAT
#undef VANTO_INT_WHILE
#undef VANTO_INT
#undef VANTO_OWN
#undef VANTO_BOOL
#undef VANTO_FROM

		// A component of a cloud-shadow vector: the member is the text after the
		// first '.', or the whole name without one.
		std::optional<int> MemberIndex(const char *name)
		{
			// The split is at the first dot, so "cloudshadoworigin.y" gives "y" and then 1.
			// Without a dot the whole name is compared, which matches no axis, and the result is
			// empty.
			const char *dot = std::strchr(name, '.');
			const char *member = dot ? dot + 1 : name;
			for (int c = 0; c < 3; ++c)
				if (IsOneOf(member, c == 0 ? "x" : c == 1 ? "y" : "z"))
					return c;
			return std::nullopt;
		}

		// Byte counts of the memory report.
		std::string Bytes(int n)
		{
			char text[32];
			// Division truncates: 1023 prints as "1023 bytes", 1536 as "1k", 1048575 as "1023k"
			// and 3145728 as "3M". The longest int with its suffix fits easily in the 32
			// characters.
			if (n < 1024)
				std::snprintf(text, sizeof(text), "%d bytes", n);
			else if (n / 1024 < 1024)
				std::snprintf(text, sizeof(text), "%dk", n / 1024);
			else
				std::snprintf(text, sizeof(text), "%dM", n / 1024 / 1024);
			return text;
		}

		template <typename Names>
		std::string Joined(const Names &names)
		{
			// Sorting a copy leaves the source untouched and makes the text independent of the
			// container's order. The names B and A become "A,B", and an empty container gives an
			// empty string.
			std::vector<std::string> sorted(names.begin(), names.end());
			std::sort(sorted.begin(), sorted.end());
			std::string text;
			for (const std::string &n : sorted)
				text += (text.empty() ? "" : ",") + n;
			return text;
		}
	}

	bool PluginCelvaneRenderer::GetBool(const char *name)
	{
		if (!name)
		{
			VANTO_WARN_ONCE << "PluginCelvaneRenderer::GetBool: null name" << std::endl;
			return false;
		}
		const Owners o(*this);
		// Names in the list win over routed ones. Null is passed for the parameters, so a bool
		// entry must not depend on them.
		if (const Entry<bool> *entry = Find(kBools, name))
			return *entry->get(*this, o, nullptr);
		// A non-null rest means that an object has claimed the name, so the search ends there with
		// a value or a warning.
		const properties::Routed routed = o.Route(name, false);
		if (routed.rest)
		{
			// Keyframers hold their flags as ints, so any nonzero int reads as true. HasInt is
			// asked first so that an unknown member is reported here.
			if (routed.keyframer && routed.keyframer->HasInt(routed.rest))
				return routed.keyframer->GetInt(routed.rest, nullptr) != 0;
			VANTO_WARN_ONCE << "PluginCelvaneRenderer::GetBool, value '" << routed.rest << "' not found in " << routed.objectName << " object"
							<< std::endl;
			return false;
		}
		VANTO_WARN_ONCE << "PluginCelvaneRenderer::GetBool, value '" << name << "' not found" << std::endl;
		return false;
	}

	int PluginCelvaneRenderer::GetInt(const char *name, const float *params)
	{
		if (!name)
		{
			VANTO_WARN_ONCE << "PluginCelvaneRenderer::GetInt: null name" << std::endl;
			return 0;
		}
		const Owners o(*this);
		// Walks on after a match whose entry returns nothing, which Find cannot do. A value of 0
		// is still an answer and stops the loop.
		for (const Entry<int> &entry : kInts)
			if (IsOneOf(name, entry.names))
				if (std::optional<int> value = entry.get(*this, o, params))
					return *value;
		// Reached when no entry matched, or when the matching ones had no owner. The params go on
		// to the keyframer unchanged, so their meaning depends on the property asked for.
		const properties::Routed routed = o.Route(name, true);
		if (routed.rest)
		{
			if (routed.keyframer && routed.keyframer->HasInt(routed.rest))
				return routed.keyframer->GetInt(routed.rest, params);
			// "2D Clouds" keyframer misses read as the cloud keyframer's.
			VANTO_WARN_ONCE << "PluginCelvaneRenderer::GetInt, value '" << routed.rest << "' not found in "
							<< (routed.keyframer == o.sky ? "Sky" : "Clouds") << " object" << std::endl;
			return 0;
		}
		VANTO_WARN_ONCE << "PluginCelvaneRenderer::GetInt, value '" << name << "' not found" << std::endl;
		return 0;
	}

	float PluginCelvaneRenderer::GetFloat(const char *name)
	{
		if (!name)
		{
			VANTO_WARN_ONCE << "PluginCelvaneRenderer::GetFloat: null name" << std::endl;
			return 0.0f;
		}
		const Owners o(*this);
		if (const Entry<float> *entry = Find(kFloats, name))
			return *entry->get(*this, o, nullptr);
		// Once either prefix matches, the name is settled here and never reaches Route.
		// "cloudshadowscale.z" reads the z of cloudShadowScaleKm; an unknown member warns and
		// reads as 0.
		for (const bool origin : {true, false})
			if (AfterPrefix(name, origin ? "cloudshadoworigin" : "cloudshadowscale"))
			{
				const crossplatform::vec3 &v = origin ? cloudShadowOriginKm : cloudShadowScaleKm;
				if (std::optional<int> c = MemberIndex(name))
					return *c == 0 ? v.x : *c == 1 ? v.y : v.z;
				const char *dot = std::strchr(name, '.');
				if (origin)
					VANTO_WARN_ONCE << "Unknown member " << (dot ? dot + 1 : name) << std::endl;
				else
					VANTO_WARN_ONCE << "Unknown member " << (dot ? dot + 1 : name) << std::endl;
				return 0.0f;
			}
		// Unlike GetInt, this does not ask HasFloat first, so the keyframer's own GetFloat decides
		// what an unknown member gives. A missing keyframer reads as 0.
		const properties::Routed routed = o.Route(name, true);
		if (routed.rest)
			return routed.keyframer ? routed.keyframer->GetFloat(routed.rest) : 0.0f;
		VANTO_WARN_ONCE << "PluginCelvaneRenderer::GetFloat, value '" << name << "' not found" << std::endl;
		return 0.0f;
	}

	// Returns a pointer into a stored string, so the caller neither frees it nor gets null.
	// Another request for the same name may rebuild that string, so a host that needs the text for
	// longer must copy it.
	const char *PluginCelvaneRenderer::GetString(const char *name, int *length)
	{
		// The texts that belong to the process, one per name.
		static std::string constellationNames, highlightedNames, memoryReport;
		// The frame number at which memoryReport was last built, used to limit how often it is
		// rebuilt.
		static int memoryReportFrame = 0;
		static const std::string empty;

		LockGuard guard(*this, "GetString");
		const Owners o(*this);
		// Starting from the empty string means that a null or unknown name still returns a valid
		// pointer, with length 0.
		const std::string *text = &empty;
		if (!name)
			VANTO_WARN_ONCE << "PluginCelvaneRenderer::GetString: null name" << std::endl;
		else if (IsOneOf(name, "ConstellationNames"))
		{
			std::vector<std::string> names;
			for (const sky::ConstellationRow &row : sky::constellationTable)
				names.push_back(row.name);
			// Assigned on every request, so the list becomes empty again once the sky is gone
			// instead of keeping its earlier text.
			constellationNames = o.sky ? Joined(names) : std::string();
			text = &constellationNames;
		}
		else if (IsOneOf(name, "HighlightConstellationNames"))
		{
			highlightedNames = o.sky ? Joined(o.sky->GetHighlightedConstellations()) : std::string();
			text = &highlightedNames;
		}
		else if (IsOneOf(name, "memory"))
		{
			// Rebuilt when empty or more than 25 frames old: a report from frame 100 is reused up
			// to frame 125 and rebuilt from 126. Without a memory interface the last report stays
			// as it is.
			if (memoryInterface && (memoryReport.empty() || frameNumber - memoryReportFrame > 25))
			{
				memoryReportFrame = frameNumber;
				const base::MemoryInterface &m = *memoryInterface;
				memoryReport = "GPU MEMORY\nCurrent " + Bytes(m.GetCurrentVideoBytes()) + "\nAllocated " + Bytes(m.GetVideoBytesAllocatedTotal()) +
							   "\nFreed " + Bytes(m.GetVideoBytesFreedTotal()) + "\n";
				// The first null or empty label ends the list, so labels after a gap are not
				// reported. The bound of 10000 stops the loop if no such label ever comes.
				for (int i = 0; i < 10000; ++i)
				{
					const char *label = m.GetNameAtIndex(i);
					if (!label || !*label)
						break;
					memoryReport += std::string("\t") + label + ": " + Bytes(m.GetBytesAllocated(label)) + "\n";
				}
			}
			text = &memoryReport;
		}
		else if (IsOneOf(name, "profiling"))
		{
			// Asking for this text also switches profiling on, and nothing here switches it off
			// again. The first request can therefore return an empty text.
			profilingEnabled = true;
			// Empty until a frame has measured something, then as it stands now.
			hostProfilingText = profilingText.empty() ? std::string() : BuildProfilingText();
			text = &hostProfilingText;
		}
		else
			VANTO_WARN_ONCE << "PluginCelvaneRenderer::GetString, no text named '" << name << "'" << std::endl;
		// The length is optional and does not count the terminating null.
		if (length)
			*length = int(text->size());
		return text->c_str();
	}

	bool PluginCelvaneRenderer::HasRenderFloat(const char *name)
	{
		if (!name)
			return false;
		// These names answer true whether or not the part that holds them exists, since Owners is
		// built only further down.
		if (IsOneOf(name, "time|depthsamplingpixelrange|jumptotime|sunazimuthdegrees|sunelevationdegrees|"
						  "sunirradiancered|sunirradiancegreen|sunirradianceblue|moonirradiancered|moonirradiancegreen|moonirradianceblue|"
						  "combinedirradiancered|combinedirradiancegreen|combinedirradianceblue|"
						  "ambientradiancered|ambientradiancegreen|ambientradianceblue|simplecloudshadowing|simplecloudshadowsharpness|"
						  "minimumstarpixelsize|nearestrainmetres|raindepthtexturescale|MaxViewAgeFrames|cloudshadowrange|cloudshadowrangekm"))
			return true;
		if (AfterPrefix(name, "cloudshadoworigin") || AfterPrefix(name, "cloudshadowscale"))
			return true;
		const Owners o(*this);
		const properties::Routed routed = o.Route(name, true);
		// Routed names need an environment as well as a claimed prefix; the fixed names above have
		// already answered without one.
		if (!routed.rest || !environment)
			return false;
		// "sky:visibility" answers true here without asking the keyframer's HasFloat. Other routed
		// names depend on that call below.
		if (routed.keyframer == o.sky && AfterPrefix(name, "sky:") && IsOneOf(routed.rest, "visibility"))
			return true;
		return routed.keyframer && routed.keyframer->HasFloat(routed.rest);
	}

	bool PluginCelvaneRenderer::HasRenderInt(const char *name)
	{
		if (!name)
			return false;
		// "MaximumCubemapResolution" answers here as GetInt answers it; the
		// older "SetMaximumCubemapResolution" stays for the hosts that ask it.
		if (IsOneOf(name, "cloudsteps|maxCpuProfileLevel|maxGpuProfileLevel|numskykeyframes|numcloudkeyframes|numcloud2dkeyframes|"
						  "cloudshadowresolution|cloudshadowtexturesize|downscale|SetMaximumCubemapResolution|MaximumCubemapResolution|"
						  "amortization|startdaynumber|godraysgrid.x|godraysgrid.y|godraysgrid.z|nextmodifiableskykeyframe|"
						  "nextmodifiablecloudkeyframe"))
			return true;
		// A name starting with "profiling:" is settled here: "profiling:cpu" or "profiling:gpu"
		// with any ending answers true, anything else false. It is never routed to a keyframer.
		if (const char *rest = AfterPrefix(name, "profiling:"))
			return AfterPrefix(rest, "cpu") || AfterPrefix(rest, "gpu");
		const Owners o(*this);
		const properties::Routed routed = o.Route(name, true);
		// The order matters: rest and keyframer are tested for null before HasInt uses them.
		return routed.rest && environment && routed.keyframer && routed.keyframer->HasInt(routed.rest);
	}
}
