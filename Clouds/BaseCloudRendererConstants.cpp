// The cloud renderer's constant buffers: the frame's CloudConstants from the
// interpolated keyframe and the sky, and each view's CloudPerViewConstants
// with the raytrace step count.
#include "Clouds/BaseCloudRenderer.h"

#include "Base/Reports.h"
#include "Clouds/CloudKeyframer.h"
#include "Math/Constants.h"
#include "Platform/CrossPlatform/ProfileScope.h"
#include "Platform/CrossPlatform/ProjectionAnalysis.h"
#include "Platform/CrossPlatform/ViewStruct.h"
#include "Sky/AtmosphericFormulas.h"
#include "Sky/SkyInterface.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace vanto::clouds
{
	namespace
	{
		// Spreads the indirect light evenly over the 4 pi steradians of a sphere, as isotropic
		// scattering does.
		constexpr float kOneOverFourPi = 0.0795770f;
		using math::kSecondsPerDayF;

		float Saturate(float x)
		{
			return std::clamp(x, 0.0f, 1.0f);
		}

		// The part above the floor, so a negative input also lands at or above zero: -0.25 gives
		// 0.75, not -0.25. It works in double so that a large offset keeps its fraction.
		double Fraction(double x)
		{
			return x - std::floor(x);
		}

		vec3 ToVec3(const math::Vector3 &v)
		{
			return vec3(v.x, v.y, v.z);
		}

		// Treats the air at this altitude as a black body and evaluates its radiance at the first
		// three of the sky's wavelengths; the fourth component is not used.
		vec3 InfraredRadiance(const sky::SkyInterface &sky, float altitudeKm)
		{
			const float t = sky.GetTemperatureK(altitudeKm);
			const sky::float4 nm = sky.GetColourWavelengthsNm();
			return vec3(sky::BlackBodyRadiance(t, nm.x), sky::BlackBodyRadiance(t, nm.y), sky::BlackBodyRadiance(t, nm.z));
		}
	}

	// Scales the slice count to the grid: few layers or a fine horizontal step raise the count.
	// For 128 slices, 64 by 4 km and 128 by 16 cells, h is 0.325 and s is 0.25, giving 16 layers,
	// a raise of about 2.54 and 20 steps. stepScalesKm may be null when only the count is wanted.
	int BaseCloudRenderer::GetRaytraceStepCount(int slices, float widthKm, float heightKm, unsigned gridWidth, unsigned gridHeight, vec3 *stepScalesKm)
	{
		const float h = gridWidth ? 0.65f * widthKm / float(gridWidth) : 0.0f;
		const float v = gridHeight ? 1.0f * heightKm / float(gridHeight) : 0.0f;
		// Zero when either step is zero, which is what sends the layer count below to its fallback
		// of one.
		const float s = std::min(h, v);
		if (stepScalesKm)
			*stepScalesKm = vec3(h, h, s);
		// A layer of no height, or a grid of no cells, holds one layer of no
		// step: count it as one layer rather than divide by zero.
		const int layers = s > 0.0f ? std::max(int(heightKm / s), 1) : 1;
		float raise = 1.0f;
		if (h > 0.0f)
			raise += (8.0f / float(layers)) / h;
		// The cast truncates, then an odd count goes up by one, so the result is always even: 21
		// becomes 22.
		int steps = int(float(slices) / 16.0f * raise);
		steps += steps % 2;
		return steps;
	}

	// Fills the frame's constants and also advances the renderer's clock and the wind's
	// accumulated drift. A second call with the same t has a step of zero, so it adds no drift.
	// With no keyframer, neither cc nor the clock is touched.
	void BaseCloudRenderer::SetCloudConstants(CloudConstants &cc, double t)
	{
		if (!cloudKeyframer)
			return;
		const CloudKeyframe &kf = cloudKeyframer->GetInterpolatedCloudKeyframe();
		const CloudGridInterface *grid = cloudKeyframer->GetCloudGridInterface();
		unsigned gw = 0, gl = 0, gh = 0;
		cloudKeyframer->GetGridSize(gw, gl, gh);

		if (t > lastRealTime)
		{
			realTimeStep = float(t - lastRealTime);
			lastRealTime = t;
		}
		else
		{
			// A clock that stands still holds the clouds still; one set back (a
			// host's clock restarted) is followed from where it now is, so the
			// clouds do not wait for it to pass the time they last saw.
			realTimeStep = 0.0f;
			lastRealTime = t;
		}

		vec3 sun(0.0f, 0.0f, 1.0f), moon(0.0f, 0.0f, 1.0f);
		if (skyInterface)
		{
			sun = skyInterface->GetDirectionToSun();
			moon = skyInterface->GetDirectionToMoon();
		}
		else
			VANTO_WARN_ONCE << "BaseCloudRenderer: no sky interface; the clouds are lit from the zenith." << std::endl;

		math::Vector3 inverseScales;
		grid->GetInverseScales(inverseScales, kf.cloudWidth, kf.cloudHeight);
		cc.inverseScales = ToVec3(inverseScales);
		// A sun at or below the horizon brings this to zero. With no sky the zenith default leaves
		// the full precipitation.
		cc.rainStrength = kf.precipitation * Saturate(sun.z);
		cc.constantColour0 = vec3(0.0f, 1.0f, 0.0f);
		cc.interpolation = cloudKeyframer->GetInterpolation(kf.time).interpolation;
		// The noise amplitude is counted in texels of height: an amplitude of 2 in a 4 km layer of
		// 16 texels is 0.5 km, which the inverse scales then turn into volume coordinates.
		// EmptyCellReach takes the result as the farthest the noise can move a sample, so a change
		// here must keep that bound true.
		const float texelHeightKm = gh ? kf.cloudHeight / float(gh) : 0.0f;
		cc.fractalScales = vec3(kf.fractalAmplitude * texelHeightKm * cc.inverseScales.x, kf.fractalAmplitude * texelHeightKm * cc.inverseScales.y,
								kf.fractalAmplitude * texelHeightKm * cc.inverseScales.z);
		cc.lightAsymmetry = kf.lightAsymmetry;
		cc.lightResponse = vec4(0.25f * kf.directLight, kf.indirectLight * kOneOverFourPi, 0.0f, kf.ambientLight);
		cc.directionToSun = sun;
		cc.cornerPosKm = ToVec3(cloudKeyframer->GetCloudCornerPos()) * 0.001f;
		// The sky keeps no scalar for the clouds.
		cc.skyStoredScalar = 0.0f;
		cc.constantColour1 = vec3(1.0f, 0.0f, 1.0f);
		cc.fractalWavelengthKm = kf.fractalWavelength / 1000.0f;
		cc.constantColour2 = vec3(1.0f, 0.0f, 1.0f);
		crossplatform::vec2 table(1.0f, 0.0f);
		if (skyInterface)
			table = skyInterface->GetShadowAltitudeScaleOffset();
		// Inverts the sky's linear map: from out = x * in + y comes in = out / x - y / x. A scale
		// of 0.1 with an offset of 0.2 gives 10 and -2. A zero scale has no inverse, and both
		// values become zero.
		cc.sunlightTableScale = table.x != 0.0f ? 1.0f / table.x : 0.0f;
		cc.sunlightTableOffset = table.x != 0.0f ? -table.y / table.x : 0.0f;
		// Reaches 1 when effect times wind speed is 6 and stops growing at 12, so a strong wind
		// cannot lay the rain flat.
		const float slant = std::min(kf.precipitationWindEffect * kf.windSpeed / 6.0f, 2.0f);
		cc.rainSlant = crossplatform::vec2(slant * std::sin(kf.windDirection), slant * std::cos(kf.windDirection));
		if (skyInterface)
		{
			const sky::float4 ratio = skyInterface->GetMieRayleighRatio();
			cc.mieRayleighRatio = vec3(ratio.x, ratio.y, ratio.z);
			cc.hazeEccentricity = skyInterface->GetHazeEccentricity();
		}
		cc.edgeSharpness = kf.edgeSharpness;
		cc.extinction = kf.extinction;
		cc.maxFadeDistanceKm = maxFadeDistanceMetres / 1000.0f;
		// The amplitude left after all the octaves: a persistence of 0.5 over 3 octaves gives
		// 0.125.
		cc.edgeNoiseAmplitude = std::pow(cloudKeyframer->GetEdgeNoisePersistence(), float(cloudKeyframer->GetEdgeNoiseOctaves()));
		cc.edgeNoiseOctaves = cloudKeyframer->GetEdgeNoiseOctaves();
		// Noise repeats per kilometre: a 200 m wavelength gives 0.05. A zero wavelength gives
		// zero, which also zeroes the noise offsets below.
		const float noiseScale = cc.fractalWavelengthKm != 0.0f ? 0.01f / cc.fractalWavelengthKm : 0.0f;
		cc.noiseScales = vec3(noiseScale, noiseScale, noiseScale);
		cc.rainEffect = kf.precipitationRegion.rainEffectStrength * kf.precipitation;
		if (skyInterface)
		{
			cc.infraredBase = InfraredRadiance(*skyInterface, kf.cloudBase);
			cc.infraredTop = InfraredRadiance(*skyInterface, kf.cloudBase + kf.cloudHeight);
		}
		else
			cc.infraredBase = cc.infraredTop = vec3(0.0f, 0.0f, 0.0f);
		cc.edgeNoiseTextureSize = float(cloudKeyframer->GetEdgeNoiseTextureSize());
		cc.directionToMoon = moon;
		cc.baseNoiseFactor = kf.baseNoiseFactor;

		// Drift: the churn carries the detail noise with the wind, and upward.
		const float c = 0.001f * kf.churn * kf.windSpeed;
		// Kilometres per second. A direction of zero points along y, as for the rain's slant. The
		// upward part depends on the churn alone, so the noise still rises in calm air.
		const vec3 velocity(c * std::sin(kf.windDirection), c * std::cos(kf.windDirection), 0.005f * kf.churn);
		const vec3 keyframeOffset = vec3(-kf.offsetx, -kf.offsety, 0.0f) * 0.001f;
		for (int i = 0; i < 3; ++i)
		{
			// Summed in double because one frame's step is tiny beside the total: at 0.01 km/s a
			// sixtieth of a second adds about 0.00017 km, which a float already holding 10000 km
			// would round away.
			windOffset[i] += double(velocity[i]) * double(realTimeStep);
			cc.noiseOffset[i] = float(Fraction((double(keyframeOffset[i]) + windOffset[i]) * double(noiseScale)));
		}
		cc.detailScale = 6.25f;
		cc.edgeWorleyScale = kf.EdgeWorleyScale;
		cc.edgeWorleyNoise = kf.EdgeWorleyNoise;
		const PrecipitationRegion &region = kf.precipitationRegion;
		// The edge is given as a fraction of the radius: 20 km with an edge of 0.1 fades over 2
		// km. Rain that is not regional is written as one region of 10000 km radius, so the same
		// fields serve both cases.
		if (region.regional)
		{
			const crossplatform::vec2 centre = kf.GetRainCentreKm();
			cc.rainRegionEdgeKm = region.rainRadiusKm * region.edge;
			cc.rainCentreKm = vec3(centre.x, centre.y, kf.cloudBase);
			cc.rainRadiusKm = region.rainRadiusKm;
		}
		else
		{
			cc.rainRegionEdgeKm = 1.0f;
			cc.rainCentreKm = vec3(0.0f, 0.0f, 0.0f);
			cc.rainRadiusKm = 10000.0f;
		}
		cc.texelCentreOffset = vec3(0.5f, 0.5f, 0.5f);
		// On keyframe time, counted in days and converted to seconds here, the animation stops
		// whenever the keyframes' time holds; otherwise it follows the real clock.
		const float animationTime = useKeyframeTime ? kf.time * kSecondsPerDayF : float(t);
		cc.animationPhase = 0.3f * animationTime;
	}

	// Starts from all zeroes, so whatever is not set below reads as zero: the scattering matrix
	// when none is passed, and the grid's fields when there is no keyframer.
	void BaseCloudRenderer::SetCloudPerViewConstants(CloudPerViewConstants &pv, const crossplatform::ViewStruct &view, float exposure, const vec4 *,
													 const mat4 *scatteringMatrix, AmortizationStruct *amortization)
	{
		std::memset(static_cast<void *>(&pv), 0, sizeof(pv));
		if (scatteringMatrix)
			pv.scatteringMatrix = *scatteringMatrix;
		// UpdateEmptyCells borrows these two fields of cloudPerViewConstants for its reach and
		// axis, so a view's own values must be written again after it has run.
		if (amortization)
		{
			pv.amortizationScale = amortization->GetScale();
			pv.jitterOffset = amortization->GetJitterOffset();
		}
		pv.viewPosKm = view.cam_pos / 1000.0f;
		pv.depthToDistanceParameters = crossplatform::GetDepthToDistanceParameters(view, maxFadeDistanceMetres);
		pv.exposure = exposure;
		if (!cloudKeyframer)
			return;
		// Zero means the view has no slice count of its own and takes the keyframer's default.
		int slices = GetNumSlices(view.view_id);
		if (slices == 0)
			slices = cloudKeyframer->GetDefaultNumSlices();
		pv.maxCloudDistanceKm = cloudKeyframer->GetMaxCloudDistanceKm();
		unsigned gw = 0, gl = 0, gh = 0;
		cloudKeyframer->GetGridSize(gw, gl, gh);
		const CloudKeyframe &kf = cloudKeyframer->GetInterpolatedCloudKeyframe();
		pv.stepCount = GetRaytraceStepCount(slices, kf.cloudWidth, kf.cloudHeight, gw, gh, &pv.stepScalesKm);
		pv.cornerKm = ToVec3(cloudKeyframer->GetCloudCornerPos()) / 1000.0f;
		pv.gridWraps = cloudKeyframer->GetCloudGridInterface()->GetWrap() ? 1 : 0;
	}

	// The units are mixed, and LayerUnitCoordinates depends on them: a layer 64 km wide and 4 km
	// high gives 0.064 for x and y, and 0.00025 per metre for z.
	vec3 BaseCloudRenderer::GetCloudScales() const
	{
		if (!cloudKeyframer)
			return vec3();
		const CloudKeyframe &kf = cloudKeyframer->GetInterpolatedCloudKeyframe();
		return vec3(0.001f * kf.cloudWidth, 0.001f * kf.cloudWidth, 1.0f / (1000.0f * kf.cloudHeight));
	}

	// Takes its scales in the form GetCloudScales returns. With a 64 by 4 km layer, a point 16000
	// m along x and 1000 m up from the origin gives 0.25 for both. A width of zero gives zero
	// rather than a division by zero.
	vec3 BaseCloudRenderer::LayerUnitCoordinates(const vec3 &originMetres, const vec3 &scales, const vec3 &worldMetres)
	{
		// x and y: width in metres = 1e6 times the scale; z: the scale is already per metre.
		const vec3 offset = worldMetres - originMetres;
		const float widthMetres = scales.x * 1.0e6f, lengthMetres = scales.y * 1.0e6f;
		return vec3(widthMetres != 0.0f ? offset.x / widthMetres : 0.0f, lengthMetres != 0.0f ? offset.y / lengthMetres : 0.0f, offset.z * scales.z);
	}

	// The keyframe's offset marks the middle of the layer, so half the width comes off to reach
	// the corner: 64 km wide, no offset and a base of 2 km gives -32000, -32000, 2000 metres.
	vec3 BaseCloudRenderer::GetCloudOrigin() const
	{
		if (!cloudKeyframer)
			return vec3();
		const CloudKeyframe &kf = cloudKeyframer->GetInterpolatedCloudKeyframe();
		const float w = kf.cloudWidth * 1000.0f;
		return vec3(kf.offsetx - w / 2.0f, kf.offsety - w / 2.0f, kf.cloudBase * 1000.0f);
	}
}
