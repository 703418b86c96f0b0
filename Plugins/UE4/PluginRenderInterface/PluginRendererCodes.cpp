// Reading and writing the plug-in renderer's most used properties by code.
// A code's thousands digit says what the caller's buffer holds: one float,
// three floats or one 32-bit int.
#include "Plugins/UE4/PluginRenderInterface/PluginCelvaneRenderer.h"
#include "Plugins/UE4/PluginRenderInterface/PluginRendererOwners.h"

#include "Base/Reports.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>

namespace vanto
{
	using properties::kRadiansToDegrees;
	using properties::Owners;

	namespace
	{
		// memcpy makes no demand on the type or alignment of the caller's buffer. The overload
		// chosen by the value's type fixes the byte count: 4 for a float or an int, 12 for a
		// vector.
		void Write(void *buffer, float value) { std::memcpy(buffer, &value, sizeof(value)); }
		void Write(void *buffer, int32_t value) { std::memcpy(buffer, &value, sizeof(value)); }
		void Write(void *buffer, const crossplatform::vec3 &v)
		{
			// The components go through a plain float array so that 12 bytes, x then y then z,
			// reach the buffer whatever the layout of vec3 is.
			const float xyz[3] = {v.x, v.y, v.z};
			std::memcpy(buffer, xyz, sizeof(xyz));
		}

		std::optional<float> GetFloatCode(PluginCelvaneRenderer &r, const Owners &o, PropertyEnum code)
		{
			// An empty result means that the code has no float to read, and lets Get try the next
			// kind. A missing owner gives 0 instead, which still counts as an answer. Codes 2012
			// to 2018 can be set but have no case here, so reading them ends in the warning of
			// Get.
			switch (code)
			{
			case 2001:
				return o.weather ? o.weather->GetMinimumStarPixelSize() : 0.0f;
			case 2002:
				return o.weather ? o.weather->GetDepthSamplingPixelRange() : 0.0f;
			case 2003:
				return o.precipitation ? o.precipitation->GetNearestRainMetres() : 0.0f;
			case 2004:
				return o.weather ? o.weather->GetCloudThresholdDistanceKm() : 0.0f;
			case 2005:
				// The stored range is divided by 1000 for the caller, so 50000 reads as 50.
				// Writing goes through the name cloudshadowrangekm.
				return o.clouds ? o.clouds->GetCloudShadowRange() / 1000.0f : 0.0f;
			case 2006:
				return o.sky ? o.sky->GetLatitudeRadians() * kRadiansToDegrees : 0.0f;
			case 2007:
				return o.sky ? o.sky->GetLongitudeRadians() * kRadiansToDegrees : 0.0f;
			case 2008:
				return o.sky ? o.sky->GetMaxSunRadiance() : 0.0f;
			case 2009:
				return r.referenceSpectralRadiance;
			case 2010:
				return o.weather ? o.weather->GetDepthTemporalAlpha() : 0.0f;
			case 2011:
				return o.sky ? o.sky->GetTime() : 0.0f;
			default:
				return std::nullopt;
			}
		}

		std::optional<crossplatform::vec3> GetVectorCode(PluginCelvaneRenderer &r, const Owners &o, PropertyEnum code)
		{
			const crossplatform::vec3 zero(0.0f, 0.0f, 0.0f);
			// 4001 and 4002 are the renderer's own fields and need no owner. Without a sky the sun
			// and moon read as the zero vector, which a caller can tell from a real direction.
			switch (code)
			{
			case 4001:
				return r.cloudShadowOriginKm;
			case 4002:
				return r.cloudShadowScaleKm;
			case 4003:
				return o.sky ? o.sky->GetDirectionToSun() : zero;
			case 4004:
				return o.sky ? o.sky->GetDirectionToMoon() : zero;
			default:
				return std::nullopt;
			}
		}

		std::optional<int32_t> GetIntCode(PluginCelvaneRenderer &r, const Owners &o, PropertyEnum code)
		{
			switch (code)
			{
			case 5001:
				return o.sky ? o.sky->numSubdivisions : 0;
			case 5003:
				// Inverted on the way out: 1 means that gradualUpdate is off. Set mirrors this
				// with i != 1, so the two must change together.
				return o.sky ? (o.sky->gradualUpdate ? 0 : 1) : 0;
			case 5004:
				// The live cloud renderer decides. Without one, the size stored in this renderer
				// is reported, or 128 if none is stored.
				return o.cloudRenderer ? o.cloudRenderer->worleySize : r.worleyTextureSize.value_or(128);
			case 5005:
				return o.clouds ? o.clouds->GetDefaultNumSlices() : 0;
			case 5006:
				return r.maxViewAgeFrames;
			case 5008:
				// Falls back to 256 without a weather owner, unlike the godrays codes below, which
				// fall back to 0.
				return o.weather ? o.weather->GetMaxCubemapResolution() : 256;
			case 5010:
				return o.atmospherics ? o.atmospherics->godraysGridSize.x : 0;
			case 5011:
				return o.atmospherics ? o.atmospherics->godraysGridSize.y : 0;
			case 5012:
				return o.atmospherics ? o.atmospherics->godraysGridSize.z : 0;
			default:
				return std::nullopt;
			}
		}

		// The names the float and int codes write through, for the codes that
		// act as the named setters do.
		const char *FloatSetterName(PropertyEnum code)
		{
			// Null sends Set on to its own switch. That is why 2009, 2010 and 2012 are absent: a
			// name given here would return from Set before their cases are reached.
			switch (code)
			{
			case 2001: return "minimumstarpixelsize";
			case 2002: return "depthsamplingpixelrange";
			case 2003: return "nearestrainmetres";
			case 2004: return "CloudThresholdDistanceKm";
			case 2005: return "cloudshadowrangekm";
			case 2006: return "latitudedegrees";
			case 2007: return "longitudedegrees";
			case 2008: return "maxsunradiance";
			case 2011: return "time";
			case 2013: return "interpolationtimedays";
			case 2014: return "raindepthtexturescale";
			case 2015: return "rainfallspeedms";
			case 2016: return "snowfallspeedms";
			case 2017: return "raindropsizemm";
			case 2018: return "snowflakesizemm";
			default: return nullptr;
			}
		}

		const char *IntSetterName(PropertyEnum code)
		{
			// 5001 and 5003 are absent because Set applies them to three keyframers itself. 5002,
			// 5007 and 5013 have a name to write through but no case in GetIntCode.
			switch (code)
			{
			case 5002: return "interpolationmode";
			case 5004: return "worleytexturesize";
			case 5005: return "cloudsteps";
			case 5006: return "maxviewageframes";
			case 5007: return "precipitationoptions";
			case 5008: return "maximumcubemapresolution";
			case 5010: return "godraysgrid.x";
			case 5011: return "godraysgrid.y";
			case 5012: return "godraysgrid.z";
			case 5013: return "atmosphericsamortization";
			default: return nullptr;
			}
		}
	}

	void PluginCelvaneRenderer::Get(PropertyEnum code, void *buffer)
	{
		if (!buffer)
			return;
		const Owners o(*this);
		// Each test asks whether the optional holds a value, not whether the value is nonzero, so
		// a float of 0 is still written. No code appears in two of the readers, so their order
		// does not affect the result. An unsupported code leaves the buffer untouched.
		if (std::optional<float> f = GetFloatCode(*this, o, code))
			Write(buffer, *f);
		else if (std::optional<crossplatform::vec3> v = GetVectorCode(*this, o, code))
			Write(buffer, *v);
		else if (std::optional<int32_t> i = GetIntCode(*this, o, code))
			Write(buffer, *i);
		else
			VANTO_WARN_ONCE << "Unsupported enum " << code << std::endl;
	}

	void PluginCelvaneRenderer::Set(PropertyEnum code, const void *buffer)
	{
		if (!buffer)
			return;
		float f[3];
		int32_t i;
		// Copies as many bytes as the code's kind has, so a caller passing a single float is not
		// read past its end. The size must stay within the 12 bytes of f. For a one-float code
		// f[1] and f[2] stay unset.
		std::memcpy(f, buffer, PropertyBufferSize(code));
		// For other kinds zero bytes are copied and i stays unset, so only branches for int codes
		// may read it.
		std::memcpy(&i, buffer, KindOfProperty(code) == PropertyKind::Int ? sizeof(i) : 0);
		// The named setters take the lock themselves; the rest take it here.
		if (const char *name = FloatSetterName(code))
			return SetFloat(name, f[0]);
		if (const char *name = IntSetterName(code))
			return SetInt(name, i);
		// Owners is collected after the lock is taken, so the pointers used below are read while
		// this call holds it.
		LockGuard guard(*this, "SetByCode");
		const Owners o(*this);
		switch (code)
		{
		case 2009:
			VANTO_WARN << "Reference spectral radiance is read-only. Set sun irradiance to control it." << std::endl;
			break;
		case 2010:
			// The finite test must come before the clamp, because NaN fails both comparisons of
			// std::clamp and would pass through. Finite values are pulled into range: 0 becomes
			// 0.01 and 2 becomes 1.
			if (!std::isfinite(f[0]))
				VANTO_WARN << "Set " << code << ": value " << f[0] << " refused: not a finite number" << std::endl;
			else if (o.weather)
				o.weather->SetDepthTemporalAlpha(std::clamp(f[0], 0.01f, 1.0f));
			break;
		case 2012:
			if (!std::isfinite(f[0]))
				VANTO_WARN << "Set " << code << ": value " << f[0] << " refused: not a finite number" << std::endl;
			else if (f[0] > 0.0f)
			{
				// One value goes to all three keyframers, and those that do not exist are skipped.
				// Zero and negative times never get here.
				for (sky::BaseKeyframer *k : {o.Keyframer(0), o.Keyframer(1), o.Keyframer(2)})
					if (k)
						k->SetInterpolationTimeSeconds(f[0]);
			}
			else
				VANTO_WARN_ONCE << "Bad interpolation time " << f[0] << std::endl;
			break;
		case 4003:
		case 4004:
			if (!std::isfinite(f[0]) || !std::isfinite(f[1]) || !std::isfinite(f[2]))
				VANTO_WARN << "Set " << code << ": direction refused: not finite numbers" << std::endl;
			else if (o.sky)
			{
				// Azimuth is measured from +y towards +x: (0, 1, 0) gives 0 and (1, 0, 0) gives pi
				// / 2. Elevation uses z alone, so the vector is taken to be of unit length; the
				// clamp keeps asin from returning NaN when rounding leaves z just above 1.
				const float azimuth = std::atan2(f[0], f[1]), elevation = std::asin(std::clamp(f[2], -1.0f, 1.0f));
				if (code == 4003)
					o.sky->OverrideSunDirection(azimuth, elevation);
				else
					o.sky->OverrideMoonDirection(azimuth, elevation);
			}
			break;
		case 5001:
			// Written to all three keyframers, while GetIntCode reads the value back from the sky
			// alone.
			for (sky::BaseKeyframer *k : {o.Keyframer(0), o.Keyframer(1), o.Keyframer(2)})
				if (k)
					k->SetNumSubdivisions(i);
			break;
		case 5003:
			for (sky::BaseKeyframer *k : {o.Keyframer(0), o.Keyframer(1), o.Keyframer(2)})
				if (k)
					k->gradualUpdate = i != 1;
			break;
		default:
			break;
		}
	}

	float PluginCelvaneRenderer::GetFloatAtPositionByEnum(PropertyEnum code, const float position[3], int queryId)
	{
		// 1001 is the one code answered at a position. Any other code, or a null position, reads
		// as 0 without running the cloud query.
		if (code != 1001 || !position)
			return 0.0f;
		clouds::VolumeQueryResult result;
		CloudPointQuery(queryId, position, &result);
		return result.precipitation;
	}
}
