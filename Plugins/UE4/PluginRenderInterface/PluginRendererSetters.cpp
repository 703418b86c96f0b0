// Writing the plug-in renderer's properties by name, and its named actions.
// Every setter holds the renderer lock for its whole run, so no property
// changes inside a frame.
#include "Plugins/UE4/PluginRenderInterface/NamedSetters.h"
#include "Plugins/UE4/PluginRenderInterface/PluginCelvaneRenderer.h"
#include "Plugins/UE4/PluginRenderInterface/PluginRendererOwners.h"
#include "Plugins/UE4/PluginRenderInterface/PropertyNameMatching.h"

#include "Base/ProfilingInterface.h"
#include "Base/Reports.h"
#include "Frame/Skylight.h"
#include "Platform/CrossPlatform/RenderPlatform.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <type_traits>

namespace vanto
{
	using properties::AfterPrefix;
	using properties::Apply;
	using properties::IsOneOf;
	using properties::kDegreesToRadians;
	using properties::Owners;
	using properties::Setter;
	using properties::WithoutRenderPrefix;

	namespace
	{
		// A debug overlay switch: the count moves on every call, whatever the flag held.
		void CountOverlay(PluginCelvaneRenderer &r, bool value) { r.overlayCount += value ? 1 : -1; }

		// The action is a plain function pointer, so the lambdas passed here cannot capture
		// anything; what they need travels in value, with a bool sent as 1 or 0. The casts give
		// the three pointers one common type for the list, and keyframers that do not exist are
		// skipped.
		void ForEachKeyframer(const Owners &o, void (*action)(sky::BaseKeyframer &, float), float value)
		{
			for (sky::BaseKeyframer *k : {static_cast<sky::BaseKeyframer *>(o.clouds), static_cast<sky::BaseKeyframer *>(o.clouds2D),
										  static_cast<sky::BaseKeyframer *>(o.sky)})
				if (k)
					action(*k, value);
		}

		// Names separated by a bar are alternatives for one setting. Two entries share
		// profilingEnabled: switching "profiling" off while on-screen profiling is on leaves it
		// true, and switching "onscreenprofiling" off does not clear it. Overlays held by the
		// renderer itself count in their own entry, while those of the weather renderer are
		// counted by SetFromTable.
		const Setter<bool> kBoolSetters[] = {
			VANTO_SET(bool, "compositedebugmode", weather, x->compositeDebugMode = value),
			VANTO_SET_OWN(bool, "cansaveandrestore", if (crossplatform::RenderPlatform *p = r.GetRenderPlatform()) p->SetCanSaveAndRestore(value)),
			VANTO_SET(bool, "showfades", weather, x->SetShowFades(value)),
			VANTO_SET_OWN(bool, "profiling|showprofiling", r.profilingEnabled = value || r.onscreenProfiling),
			VANTO_SET_OWN(bool, "profilingbarriers", r.profilingBarriers = value),
			VANTO_SET_OWN(bool, "ShowLightningOverlay", r.showLightningOverlay = value; CountOverlay(r, value)),
			VANTO_SET(bool, "GridRendering", clouds, x->SetRenderMode(value ? 0 : 1)),
			VANTO_SET_OWN(bool, "onscreenprofiling", r.onscreenProfiling = value; r.profilingEnabled = r.profilingEnabled || value;
						  CountOverlay(r, value)),
			VANTO_SET(bool, "showcelestialdisplay", weather, x->SetShowCelestialDisplay(value)),
			VANTO_SET(bool, "showcloudeditdisplay", weather, x->SetShowCloudEditDisplay(value)),
			VANTO_SET(bool, "showcompositing", weather, x->SetShowCompositing(value)),
			VANTO_SET_OWN(bool, "showcubemaps", r.showCubemaps = value; CountOverlay(r, value)),
			{"simulationtimerain|simulationtime",
			 [](PluginCelvaneRenderer &, const Owners &o, bool value) {
				 // Needs the precipitation renderer as well, although the flag is set on the
				 // weather renderer. Without either, the name still counts as handled.
				 if (o.weather && o.precipitation)
					 o.weather->SetSimTimeFlag(value);
				 return true;
			 }},
			VANTO_SET(bool, "showcloudcrosssections|show3dcloudtextures", weather, x->SetShow3DCloudTextures(value)),
			VANTO_SET(bool, "show2dcloudtextures", weather, x->SetShow2DCloudTextures(value)),
			VANTO_SET(bool, "showraintextures|showrainoverlay", weather, x->SetShowRainTextures(value)),
			VANTO_SET_OWN(bool, "rendersky|enablerendering", r.renderSky = value),
			VANTO_SET_OWN(bool, "reversedepth", r.reverseDepth = value),
			VANTO_SET_OWN(bool, "overridetimestep", r.overrideTimeStep = value),
			VANTO_SET_OWN(bool, "waitforbackgroundwork", r.waitForBackgroundWork = value),
			{"instantupdate",
			 [](PluginCelvaneRenderer &, const Owners &o, bool value) {
				 // The flag is inverted: true travels as 1, which makes gradualUpdate false.
				 // SetInterpolationMode writes the same flag for mode 2, so the later of the two
				 // calls decides.
				 ForEachKeyframer(o, [](sky::BaseKeyframer &k, float v) { k.gradualUpdate = v == 0.0f; }, value ? 1.0f : 0.0f);
				 return true;
			 }},
			VANTO_SET(bool, "wrapclouds", clouds, x->GetCloudGrid().SetWrap(value)),
			VANTO_SET(bool, "showcelestialobjects", weather, x->SetShowCelestials(value)),
		};

		// The weather renderer's flags above that are overlays count even without it.
		bool IsCountedWeatherOverlay(const char *name)
		{
			// These names must match the spellings in kBoolSetters, aliases included, or the alias
			// would switch the overlay without moving the count. "ShowLightningOverlay",
			// "onscreenprofiling" and "showcubemaps" must stay out, since their table entries
			// already count and they would move it twice.
			return IsOneOf(name, "showfades|showcelestialdisplay|showcloudeditdisplay|showcompositing|showcloudcrosssections|show3dcloudtextures|"
								 "show2dcloudtextures|showraintextures|showrainoverlay");
		}

		// The cloud shadow's sides (four floats a texel: 256 MB at the most).
		constexpr int kMinCloudShadowSize = 16;
		// At four bytes a float, 4096 x 4096 texels of 16 bytes are 268435456 bytes.
		constexpr int kMaxCloudShadowSize = 4096;

		// A setting that sizes a resource, within what the renderers can make:
		// a value outside is reported and the nearest limit used.
		int ClampedSize(const char *name, int value, int low, int high)
		{
			// A cloud shadow size of 8192 becomes 4096 with a warning, while 1024 passes silently.
			// low must not exceed high, as std::clamp requires.
			const int used = std::clamp(value, low, high);
			if (used != value)
				VANTO_WARN << "SetInt of \"" << name << "\": " << value << " is outside " << low << " to " << high << ", " << used << " is used"
						   << std::endl;
			return used;
		}

		int GodraysGridSide(const char *name, int value)
		{
			// The limits come from the atmospherics renderer's own constants, so a change there
			// reaches the three grid entries without an edit here.
			return ClampedSize(name, value, sky::AtmosphericsRenderer::kMinGodraysGridSide, sky::AtmosphericsRenderer::kMaxGodraysGridSide);
		}

		// Most limits are applied silently, so "cloudsteps" of 1000 becomes 512 without a message;
		// only sizes that go through ClampedSize are reported. The two profile levels are capped
		// at 10 but have no lower limit. A GPU level of 0 or less also clears profilingEnabled,
		// and raising the level later does not set it again.
		const Setter<int> kIntSetters[] = {
			VANTO_SET_OWN(int, "interpolationmode", r.SetInterpolationMode(value)),
			{"worleytexturesize",
			 [](PluginCelvaneRenderer &r, const Owners &o, int value) {
				 // The clamped size is stored in the plug-in renderer as well as handed on, so the
				 // request is kept even when there is no cloud renderer yet. A value of 8 is
				 // stored as 16, and 300 as 256.
				 r.worleyTextureSize = std::clamp(value, 16, 256);
				 if (o.cloudRenderer)
					 o.cloudRenderer->worleySize = *r.worleyTextureSize;
				 return true;
			 }},
			VANTO_SET(int, "cloudsteps|raytracesteps", clouds, x->SetDefaultNumSlices(std::clamp(value, 32, 512))),
			VANTO_SET(int, "maximumcubemapresolution", weather, x->SetMaxCubemapResolution(std::clamp(value, 16, 2048))),
			VANTO_SET_OWN(int, "maxviewageframes", r.maxViewAgeFrames = value),
			VANTO_SET(int, "precipitationoptions", precipitation, x->SetOptions(value)),
			VANTO_SET_OWN(int, "amortization", r.SetAmortization(-1, std::clamp(value, 1, 64))),
			VANTO_SET(int, "atmosphericsamortization", atmospherics, x->maxAmortization = std::clamp(value, 1, 8)),
			VANTO_SET_OWN(int, "maxcpuprofilelevel", r.maxCpuProfileLevel = std::min(value, 10);
						  if (base::ProfilingInterface *cpu = base::GetProfilingInterface(base::GetThreadId())) cpu->SetMaxLevel(r.maxCpuProfileLevel)),
			VANTO_SET_OWN(int, "maxgpuprofilelevel", r.maxGpuProfileLevel = std::min(value, 10);
						  if (r.maxGpuProfileLevel <= 0) r.profilingEnabled = false),
			VANTO_SET(int, "cloudshadowresolution|CloudShadowTextureSize", clouds,
					  x->SetShadowTextureSize(ClampedSize("cloudshadowresolution", value, kMinCloudShadowSize, kMaxCloudShadowSize))),
			{"startdaynumber",
			 [](PluginCelvaneRenderer &, const Owners &o, int value) {
				 // Returns false without a sky keyframer, whereas "worleytexturesize" above
				 // returns true even when its renderer is missing.
				 if (!o.sky)
					 return false;
				 o.sky->SetStartDayNumber(value);
				 return true;
			 }},
			VANTO_SET(int, "godraysgrid.x", atmospherics, x->godraysGridSize.x = GodraysGridSide("godraysgrid.x", value)),
			VANTO_SET(int, "godraysgrid.y", atmospherics, x->godraysGridSize.y = GodraysGridSide("godraysgrid.y", value)),
			VANTO_SET(int, "godraysgrid.z", atmospherics, x->godraysGridSize.z = GodraysGridSide("godraysgrid.z", value)),
		};

		// A precipitation setting that both the precipitation renderer and the
		// cloud keyframer hold, each with its own limits.
#define VANTO_SET_PRECIPITATION(names, setter, rendererValue, keyframerValue)                                 \
	{                                                                                                           \
		names, [](PluginCelvaneRenderer &, const Owners &o, float value) {                                      \
			if (o.precipitation)                                                                                \
				o.precipitation->setter(rendererValue);                                                         \
			if (o.clouds)                                                                                       \
				o.clouds->setter(keyframerValue);                                                               \
			return true;                                                                                        \
		}                                                                                                       \
	}

		// Values are finite by the time they arrive, because SetFloat refuses others first. Limits
		// apply after unit conversion: a latitude of 90 degrees is about 1.5708 radians and is
		// stored as 1.57. The two holders of a precipitation setting can end up with different
		// values: a rain drop size of 1 reaches the precipitation renderer as 1 and the cloud
		// keyframer as 2.5. "jumptotime" differs from "time" in resetting the sky keyframer before
		// the time is set.
		const Setter<float> kFloatSetters[] = {
			VANTO_SET(float, "time", sky, x->SetTime(value)),
			{"interpolationtimeseconds",
			 [](PluginCelvaneRenderer &, const Owners &o, float value) {
				 // Zero and negative times are reported and change nothing. The entry returns true
				 // all the same, since the name itself was known.
				 if (value > 0.0f)
					 ForEachKeyframer(o, [](sky::BaseKeyframer &k, float v) { k.SetInterpolationTimeSeconds(v); }, value);
				 else
					 VANTO_WARN_ONCE << "Bad interpolation time " << value << std::endl;
				 return true;
			 }},
			{"interpolationtimedays",
			 [](PluginCelvaneRenderer &, const Owners &o, float value) {
				 ForEachKeyframer(o, [](sky::BaseKeyframer &k, float v) { k.SetInterpolationTimeDays(v); }, value);
				 return true;
			 }},
			VANTO_SET(float, "jumptotime", sky, x->Reset(); x->SetTime(value)),
			VANTO_SET(float, "depthsamplingpixelrange", weather, if (value > 0.0f && value < 1024.0f) x->SetDepthSamplingPixelRange(value)),
			VANTO_SET(float, "downscale", weather, value = std::clamp(value, 1.0f, x->kMaxDownscale); x->PrepareDownscale(value); x->SetDownscale(value)),
			VANTO_SET(float, "nearestrainmetres", precipitation, x->SetNearestRainMetres(value)),
			VANTO_SET(float, "raindepthtexturescale", precipitation, x->SetRainDepthTextureScale(value)),
			// Both halves get the same speed, so that the rain a host sees falling
			// and the cloud keyframer's setting it reads back agree.
			VANTO_SET_PRECIPITATION("rainfallspeedms", SetRainFallSpeedMS, std::clamp(value, 6.0f, 100.0f), std::clamp(value, 6.0f, 100.0f)),
			VANTO_SET_PRECIPITATION("snowfallspeedms", SetSnowFallSpeedMS, std::clamp(value, 0.0f, 6.0f), std::clamp(value, 0.0f, 6.0f)),
			VANTO_SET_PRECIPITATION("raindropsizemm", SetRainDropSizeMm, value, std::clamp(value, 2.5f, 1000.0f)),
			VANTO_SET_PRECIPITATION("snowflakesizemm", SetSnowFlakeSizeMm, value, std::clamp(value, 0.0f, 100.0f)),
			VANTO_SET(float, "minimumstarpixelsize", weather, x->SetMinimumStarPixelSize(std::clamp(value, 0.0f, 10.0f))),
			VANTO_SET(float, "simplecloudshadowing", clouds, x->SetCloudShadowStrength(std::clamp(value, 0.0f, 1.0f))),
			VANTO_SET(float, "simplecloudshadowsharpness", weather, x->SetSimpleCloudShadowSharpness(std::clamp(value, 0.0f, 1.0f))),
			VANTO_SET(float, "CloudThresholdDistanceKm", weather, x->SetCloudThresholdDistanceKm(std::clamp(value, 0.0f, 10.0f))),
			VANTO_SET(float, "cloudshadowrange|cloudshadowrangekm", clouds, x->SetCloudShadowRange(std::clamp(value * 1000.0f, 1.0f, 200.0f))),
			VANTO_SET(float, "latitudedegrees", sky, x->SetLatitudeRadians(std::clamp(value * kDegreesToRadians, -1.57f, 1.57f))),
			VANTO_SET(float, "longitudedegrees", sky, x->SetLongitudeRadians(std::clamp(value * kDegreesToRadians, -3.14159f, 3.14159f))),
			{"cloudiness",
			 [](PluginCelvaneRenderer &, const Owners &o, float value) {
				 // Writes into whichever keyframe the cloud keyframer offers for modification.
				 // With no keyframer or no such keyframe the value is dropped without a message.
				 if (clouds::CloudKeyframe *k = o.clouds ? o.clouds->GetNextModifiableKeyframe() : nullptr)
					 k->SetFloat("cloudiness", value);
				 return true;
			 }},
			VANTO_SET_OWN(float, "realtime", r.realTime = double(value)),
			VANTO_SET_OWN(float, "overridetimestepvalue", r.overrideTimeStepValue = value),
			VANTO_SET(float, "maxsunradiance", sky, x->SetMaxSunRadiance(value)),
			VANTO_SET(float, "minthreshold", weather, x->GetCompositor().minimumThresholdDistance = value),
		};

		// SetString looks names up here exactly as the host gave them, without the prefix handling
		// of NameToSet, and does not go on to the keyframers when this table has no match.
		const Setter<const char *> kStringSetters[] = {
			VANTO_SET(const char *, "HighlightConstellation", sky, x->HighlightConstellation(value)),
			VANTO_SET(const char *, "UnHighlightConstellation", sky, x->UnHighlightConstellation(value)),
		};

#undef VANTO_SET_PRECIPITATION
#undef VANTO_SET_OWN
#undef VANTO_SET

		// "sky:visibility": the haze of the sky keyframe at the current time
		// that gives this visibility; none is below 0 (or NaN), and such a
		// value leaves the haze as it is.
		void SetVisibility(sky::SkyKeyframer &sky, float visibilityKm)
		{
			// The index is kept because the haze calculation below needs the same keyframe that is
			// read and written here.
			const int index = sky.GetKeyframeIndexAtTime(sky.GetTime());
			sky::BaseKeyframe *keyframe = sky.GetKeyframe(index);
			if (!keyframe)
				return;
			// Written as a negated comparison because NaN compares false with everything: a test
			// for less than 0 would let it through.
			if (!(visibilityKm >= 0.0f))
			{
				VANTO_WARN << "sky:visibility of " << visibilityKm << " km is refused, a visibility is 0 or more; the haze "
						   << keyframe->GetFloat("haze") << " is kept." << std::endl;
				return;
			}
			keyframe->SetFloat("haze", sky.CalcHazeForVisibility(index, 0.0f, visibilityKm));
		}

		template <typename Value>
		constexpr const char *SetterName()
		{
			// Any type other than bool and int reads as "SetFloat", so a setter for a further type
			// needs its own branch here or its messages will name the wrong call.
			return std::is_same_v<Value, bool> ? "SetBool" : std::is_same_v<Value, int> ? "SetInt" : "SetFloat";
		}

		// The name a setter of Value looks up: without its render prefix, or
		// null (reported once for each setter) when none was given.
		template <typename Value>
		const char *NameToSet(const char *name)
		{
			name = WithoutRenderPrefix(name);
			if (!name)
				VANTO_WARN_ONCE << "PluginCelvaneRenderer::" << SetterName<Value>() << ": null name" << std::endl;
			return name;
		}

		// A name that neither SetBool's nor SetInt's table knows: a "sky:" or
		// "clouds:" name (for ints "2dclouds:" too) goes to a keyframer that
		// knows it as an int; anything else is reported, once for each setter.
		template <typename Value>
		void SetKeyframerInt(const Owners &o, const char *name, Value value)
		{
			const char *call = SetterName<Value>();
			// Bools are not routed by "2dclouds:", so such a name given to SetBool ends in the
			// last warning, with its prefix still in the text.
			const properties::Routed routed = o.Route(name, !std::is_same_v<Value, bool>);
			if (routed.rest)
			{
				// HasInt is asked first so that an unknown name is reported instead of written. A
				// known prefix whose keyframer does not exist gets the same message. A bool is
				// stored as 0 or 1.
				if (routed.keyframer && routed.keyframer->HasInt(routed.rest))
					routed.keyframer->SetInt(routed.rest, int(value));
				else
					VANTO_WARN_ONCE << "PluginCelvaneRenderer::" << call << ", value '" << routed.rest << "' not found in " << routed.objectName
									<< " object" << std::endl;
				return;
			}
			VANTO_WARN_ONCE << "PluginCelvaneRenderer::" << call << ", value '" << name << "' not found" << std::endl;
		}

		// SetBool and SetInt: the table first, then the keyframers. A bool that
		// switches one of the weather renderer's overlays moves the count.
		template <typename Value, size_t N>
		void SetFromTable(PluginCelvaneRenderer &renderer, const Setter<Value> (&list)[N], const char *name, Value value)
		{
			// The shortened name replaces the original, so the table, the keyframer routing and
			// the overlay check further down all compare the same text.
			name = NameToSet<Value>(name);
			if (!name)
				return;
			// Collected anew for each call, because the sub-renderers and keyframers may come and
			// go between calls; the callers already hold the lock.
			const Owners o(renderer);
			if (!Apply(list, renderer, o, name, value))
				SetKeyframerInt(o, name, value);
			else if constexpr (std::is_same_v<Value, bool>)
			{
				// Runs only when the table took the name. Sending "showfades" true twice adds 2 to
				// overlayCount, and one false takes back only 1, so a host has to pair its calls.
				if (IsCountedWeatherOverlay(name))
					CountOverlay(renderer, value);
			}
		}
	}

	void PluginCelvaneRenderer::SetBool(const char *name, bool value)
	{
		// Taken before the table is searched and held until the function returns, so the entries
		// can write renderer fields without locking again.
		LockGuard guard(*this, "SetBool");
		SetFromTable(*this, kBoolSetters, name, value);
	}

	void PluginCelvaneRenderer::SetInt(const char *name, int value)
	{
		LockGuard guard(*this, "SetInt");
		SetFromTable(*this, kIntSetters, name, value);
	}

	// Tries the table first and the keyframer prefixes second, so a table entry wins over routing.
	// Unlike SetKeyframerInt, it passes prefixed names on without asking whether the keyframer
	// knows them.
	void PluginCelvaneRenderer::SetFloat(const char *name, float value)
	{
		LockGuard guard(*this, "SetFloat");
		name = NameToSet<float>(name);
		if (!name)
			return;
		// Must come before the table, because std::clamp does not catch NaN: its comparisons are
		// false and the NaN would pass through into the settings. It follows the name check so
		// that the message has a name to print.
		if (!std::isfinite(value))
		{
			VANTO_WARN << "PluginCelvaneRenderer::SetFloat, value " << value << " for '" << name << "' refused: not a finite number" << std::endl;
			return;
		}
		const Owners o(*this);
		if (Apply(kFloatSetters, *this, o, name, value))
			return;
		if (const char *rest = AfterPrefix(name, "sky:"))
		{
			// "visibility" is handled apart because it is turned into a haze value rather than
			// stored under its own name. Without a sky keyframer the call ends silently, as the
			// other two prefixes do without theirs.
			if (o.sky && IsOneOf(rest, "visibility"))
				SetVisibility(*o.sky, value);
			else if (o.sky)
				o.sky->SetFloat(rest, value);
			return;
		}
		if (const char *rest = AfterPrefix(name, "clouds:"))
		{
			if (o.clouds)
				o.clouds->SetFloat(rest, value);
			return;
		}
		if (const char *rest = AfterPrefix(name, "2dclouds:"))
		{
			if (o.clouds2D)
				o.clouds2D->SetFloat(rest, value);
			return;
		}
		VANTO_WARN_ONCE << "PluginCelvaneRenderer::SetFloat, value '" << name << "' not found" << std::endl;
	}

	void PluginCelvaneRenderer::SetString(const char *name, const char *value)
	{
		// A null value is dropped before the lock is taken, and without a message.
		if (!value)
			return;
		LockGuard guard(*this, "SetString");
		// The temporary Owners lives until the end of the whole condition, so the reference Apply
		// receives stays valid throughout its run.
		if (!Apply(kStringSetters, *this, Owners(*this), name, value))
			VANTO_WARN_ONCE << "PluginCelvaneRenderer::SetString, value '" << (name ? name : "(null)") << "' not found" << std::endl;
	}

	// Stores the mode and passes it to the keyframers that exist now. It takes no lock itself;
	// when the call comes through SetInt, the lock is already held.
	void PluginCelvaneRenderer::SetInterpolationMode(int mode)
	{
		// Sending the current mode again does nothing, so it does not reach keyframers created
		// since, nor restore gradualUpdate after "instantupdate" has cleared it.
		if (mode == interpolationMode)
			return;
		// A negative mode is not stored. Unless it equals the stored one, it applies the stored
		// mode again: with 1 stored, a call with -1 sends 1 to the keyframers once more.
		if (mode >= 0)
			interpolationMode = mode;
		const Owners o(*this);
		switch (interpolationMode)
		{
		case 0:
		case 1:
		case 2:
			ForEachKeyframer(o, [](sky::BaseKeyframer &k, float m) { k.SetSubdivisionMethod(int(m)); }, float(interpolationMode));
			// Only mode 2 touches gradualUpdate. Going back to 0 or 1 leaves it on.
			if (interpolationMode == 2)
				ForEachKeyframer(o, [](sky::BaseKeyframer &k, float) { k.gradualUpdate = true; }, 0.0f);
			break;
		default:
			// An unknown mode such as 7 has already been stored and is reported here without
			// reaching the keyframers. A negative one means no mode has been chosen yet, which
			// needs no warning.
			if (interpolationMode >= 0)
				VANTO_WARN_ONCE << "Unknown interpolation mode" << std::endl;
			break;
		}
	}
}
