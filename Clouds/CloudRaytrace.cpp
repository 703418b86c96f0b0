/*
 * Marches a view ray through one flat cloud layer and turns what it meets into a colour and a
 * transmittance. RaytraceTexel makes the direction of a cube-face texel, MarchCloudRay steps along
 * it through the layer, and AerialPerspective then dims the result by the air in front and adds
 * that air's own light. Each step takes density and coded optical depths from CloudSample and
 * lights them with SunScattering and rows of the light table. The functions keep no state between
 * calls. The scene's constants and perView are dereferenced unchecked, so both must be set first.
 */
#include "Clouds/CloudRaytrace.h"

#include "Clouds/CloudOpticalDepth.h"
#include "Clouds/CloudVolumeMath.h"
#include "Clouds/DepthFootprint.h"
#include "Math/Constants.h"
#include "Sky/AirLightDirection.h"
#include "Sky/SkyFade.h"

#include <algorithm>
#include <cmath>

namespace vanto::clouds
{
	namespace
	{
		constexpr float kBackLobeEccentricity = -0.3f;
		constexpr float kBackLobeWeight = 0.2f;
		constexpr float kOctaveEccentricity = 0.5f;
		constexpr float kOpaqueTransmittance = 0.003f;
		constexpr float kRainExtinctionGain = 1.0f;
		constexpr float kRainDarkening = 0.5f;

		float RaytraceClamp01(float x)
		{
			return std::clamp(x, 0.0f, 1.0f);
		}

		float RaytraceMix(float a, float b, float t)
		{
			return a + (b - a) * t;
		}

		vec4 RaytraceMix(const vec4 &a, const vec4 &b, float t)
		{
			return vec4(RaytraceMix(a.x, b.x, t), RaytraceMix(a.y, b.y, t), RaytraceMix(a.z, b.z, t), RaytraceMix(a.w, b.w, t));
		}

		vec3 Xyz(const vec4 &v)
		{
			return vec3(v.x, v.y, v.z);
		}

		// Reads at the centre of one of four rows, so row 1 samples v = 0.375 and a four-row table
		// blends in none of its neighbours.
		vec3 LightTableRow(const CloudRaytraceScene &scene, float u, int row)
		{
			return Xyz(scene.lightTable.Sample(vec3(u, (float(row) + 0.5f) / 4.0f, 0.5f)));
		}

		vec3 LayerCoordinates(const CloudConstants &c, vec3 p)
		{
			return vec3((p.x - c.cornerPosKm.x) * c.inverseScales.x, (p.y - c.cornerPosKm.y) * c.inverseScales.y, (p.z - c.cornerPosKm.z) * c.inverseScales.z);
		}

		float RainDarkening(const CloudRaytraceScene &scene, vec3 pointKm)
		{
			if (!scene.rain)
				return 0.0f;
			const vec3 unit = LayerCoordinates(*scene.constants, pointKm);
			const float rain = scene.rainMap.Sample(vec3(unit.x, unit.y, 0.5f)).x;
			// Rain relative to the layer's own precipitation: 0.25 in the map against 0.5 gives
			// half of rainEffect. The floor of 1e-3 keeps a dry layer from dividing by zero.
			return RaytraceClamp01(scene.constants->rainEffect) * RaytraceClamp01(rain / std::max(scene.constants->precipitation, 1e-3f));
		}

		float LightTableCoordinate(float altitudeKm, float scaleKm, float offsetKm)
		{
			return (altitudeKm - offsetKm) / std::max(scaleKm, 1e-6f);
		}
	}

	vec4 TexelView::Texel(int x, int y, int z) const
	{
		// x runs fastest, then y, then z, with four channels a texel. Widening to size_t before
		// multiplying keeps a large volume's index from overflowing int.
		const size_t i = 4 * ((size_t(z) * size_t(length) + size_t(y)) * size_t(width) + size_t(x));
		switch (format)
		{
		case Format::Unorm8:
		{
			const auto *b = static_cast<const uint8_t *>(texels) + i;
			return vec4(b[0] / 255.0f, b[1] / 255.0f, b[2] / 255.0f, b[3] / 255.0f);
		}
		case Format::Snorm8:
		{
			const auto *b = static_cast<const int8_t *>(texels) + i;
			// -128 / 127 falls just below -1, so -128 and -127 both read as -1.
			auto s = [](int8_t v) { return std::max(float(v) / 127.0f, -1.0f); };
			return vec4(s(b[0]), s(b[1]), s(b[2]), s(b[3]));
		}
		case Format::Float32:
		default:
		{
			const auto *f = static_cast<const float *>(texels) + i;
			return vec4(f[0], f[1], f[2], f[3]);
		}
		}
	}

	vec4 TexelView::Sample(vec3 p) const
	{
		if (Empty())
			return vec4(0.0f, 0.0f, 0.0f, 0.0f);
		int x[2], y[2], z[2];
		float fx, fy, fz;
		LinearTexelPair(p.x, width, wrap, x[0], x[1], fx);
		LinearTexelPair(p.y, length, wrap, y[0], y[1], fy);
		LinearTexelPair(p.z, depth, wrapDepth, z[0], z[1], fz);
		const vec4 lower = RaytraceMix(RaytraceMix(Texel(x[0], y[0], z[0]), Texel(x[1], y[0], z[0]), fx), RaytraceMix(Texel(x[0], y[1], z[0]), Texel(x[1], y[1], z[0]), fx), fy);
		const vec4 upper = RaytraceMix(RaytraceMix(Texel(x[0], y[0], z[1]), Texel(x[1], y[0], z[1]), fx), RaytraceMix(Texel(x[0], y[1], z[1]), Texel(x[1], y[1], z[1]), fx), fy);
		return RaytraceMix(lower, upper, fz);
	}

	float DualLobePhase(float g, float cosine)
	{
		// The weights, 0.8 forward and 0.2 backward, sum to one, so the mix scatters no more light
		// in total than its lobes do.
		return RaytraceMix(HenyeyGreenstein(g, cosine), HenyeyGreenstein(kBackLobeEccentricity, cosine), kBackLobeWeight);
	}

	vec4 SunScatteringLobes(float cosine, float g, float indirect)
	{
		// Weight and eccentricity both shrink per octave: with indirect 1 the weights are 0.5,
		// 0.25 and 0.125, and g = 0.8 becomes 0.4, 0.2 and 0.1. With indirect 0 only single
		// scattering is left.
		const float octaveWeight = 0.5f * RaytraceClamp01(indirect);
		const float w1 = octaveWeight, w2 = w1 * octaveWeight, w3 = w2 * octaveWeight;
		const float g1 = g * kOctaveEccentricity, g2 = g1 * kOctaveEccentricity, g3 = g2 * kOctaveEccentricity;
		return vec4(DualLobePhase(g, cosine), w1 * DualLobePhase(g1, cosine), w2 * DualLobePhase(g2, cosine), w3 * DualLobePhase(g3, cosine));
	}

	float SunScattering(const vec4 &lobes, float g, float sunOpticalDepth, float direct, float indirect)
	{
		const float tau = std::max(sunOpticalDepth, 0.0f);
		// The octaves' extinctions, 1/2, 1/4 and 1/8 of the light's, from one exponential squared.
		const float t3 = std::exp(-tau * 0.125f), t2 = t3 * t3, t1 = t2 * t2;
		// One more squaring gives the full exp(-tau). For tau = 8, t3 is exp(-1), t2 exp(-2), t1
		// exp(-4) and this exp(-8).
		const float sunTransmittance = t1 * t1;
		float sum = lobes.x * sunTransmittance;
		sum += lobes.y * t1;
		sum += lobes.z * t2;
		sum += lobes.w * t3;
		// Adds only what diffuses beyond the direct beam, which the first lobe already counts. At
		// tau = 0 both are 1 and the term vanishes; at tau = 4 with g = 0 it is 0.25 - 0.018,
		// times indirect over pi.
		sum += RaytraceClamp01(indirect) * std::max(DiffuseTransmittance(tau, g) - sunTransmittance, 0.0f) / math::kPiF;
		return direct * sum;
	}

	float SunScattering(float cosine, float g, float sunOpticalDepth, float direct, float indirect)
	{
		return SunScattering(SunScatteringLobes(cosine, g, indirect), g, sunOpticalDepth, direct, indirect);
	}

	vec3 CloudLightDirection(const vec3 &toSun, const vec3 &toMoon)
	{
		return toSun.z >= kSunToMoonHeight ? toSun : toMoon;
	}

	float DitherOffset(uint32_t x, uint32_t y, uint32_t)
	{
		// The 4x4 ordered (Bayer) pattern: bits of x ^ y and y interleaved, reversed.
		const uint32_t a = (x ^ y) & 3u, b = y & 3u;
		// Texels (0,0), (1,0), (0,1) and (1,1) get ranks 0, 8, 12 and 4, so neighbours land far
		// apart in the step. The added half keeps the offset between 1/32 and 31/32.
		const uint32_t rank = (a & 1u) << 3 | (b & 1u) << 2 | (a & 2u) | (b & 2u) >> 1;
		return (float(rank) + 0.5f) / 16.0f;
	}

	bool LayerSegment(vec3 cameraKm, vec3 direction, float baseKm, float topKm, float &t0, float &t1)
	{
		t0 = 0.0f;
		t1 = 0.0f;
		if (std::fabs(direction.z) < 1e-6f)
		{
			if (cameraKm.z < baseKm || cameraKm.z > topKm)
				return false;
			t1 = 1e9f;
			return true;
		}
		// A camera at 1 km looking up with z = 0.5 at a layer from 2 to 4 km gets 2 and 6. Inside
		// the layer the start is clamped to the camera; a layer behind gives an end at or below
		// zero and fails the last test.
		const float a = (baseKm - cameraKm.z) / direction.z, b = (topKm - cameraKm.z) / direction.z;
		t0 = std::max(std::min(a, b), 0.0f);
		t1 = std::max(a, b);
		return t1 > t0;
	}

	float NaturalStepKm(vec3 d, vec3 s)
	{
		// The axis that uses up its step scale soonest sets the step: d = (0.6, 0, 0.8) with
		// scales (1, 1, 0.2) gives rates 0.6, 0 and 4, hence 0.25 km.
		const float x = std::fabs(d.x) / std::max(s.x, 1e-6f), y = std::fabs(d.y) / std::max(s.y, 1e-6f), z = std::fabs(d.z) / std::max(s.z, 1e-6f);
		return 1.0f / std::max(std::max(x, y), std::max(z, 1e-6f));
	}

	int MarchStepCount(float lengthKm, float naturalStepKm, int maxSteps)
	{
		// With a natural step of 1, a length of 10.0005 takes 10 steps and 10.1 takes 11. At least
		// one step is taken, even when maxSteps is zero or negative.
		return std::clamp(int(std::ceil(lengthKm / naturalStepKm - kMarchStepSlack)), 1, std::max(maxSteps, 1));
	}

	bool MarchCrowded(float lengthKm, float naturalStepKm, int n)
	{
		// Must use the same ratio and slack as MarchStepCount, so that it holds only when the
		// count was capped.
		return lengthKm / naturalStepKm - kMarchStepSlack > float(n);
	}

	void MarchStep(int i, int n, float dither, bool crowded, float t0, float lengthKm, float &t, float &ds)
	{
		float a = float(i) / float(n), b = float(i + 1) / float(n), m = (float(i) + dither) / float(n);
		// Squaring the fractions shortens the near steps yet still tiles the whole length: four
		// steps end at 1/16, 4/16, 9/16 and 1.
		if (crowded)
		{
			a *= a;
			b *= b;
			m *= m;
		}
		t = t0 + lengthKm * m;
		ds = lengthKm * (b - a);
	}

	float ErodeDensity(float density, float worley, float strength)
	{
		// Thin cloud erodes most and full density not at all. At strength 1, density 0.5 and
		// worley 0.5, e is 0.25 and the result 0.25 / 0.75 = 0.33. The test below guards the
		// division.
		const float e = RaytraceClamp01(strength) * worley * (1.0f - density);
		return e < 1.0f ? RaytraceClamp01((density - e) / (1.0f - e)) : 0.0f;
	}

	vec4 CloudSample(const CloudRaytraceScene &scene, vec3 pointKm)
	{
		const CloudConstants &c = *scene.constants;
		vec3 unit = LayerCoordinates(c, pointKm);
		const vec3 noiseAt = pointKm * c.noiseScales + c.noiseOffset;
		// The noise moves the place where density is read, not the density itself, so it must come
		// before the lookup and the edge test.
		if (!scene.gridCells)
			unit += c.fractalScales * Xyz(scene.noiseTexture3D.Sample(noiseAt));
		vec4 texel = scene.cloudDensity.Sample(unit);
		// Clears only the density, whatever the sampler returns past the edge of a grid that does
		// not repeat.
		if (scene.perView->gridWraps == 0 && (unit.x < 0.0f || unit.y < 0.0f || unit.x > 1.0f || unit.y > 1.0f))
			texel.x = 0.0f;
		if (!scene.gridCells && c.edgeWorleyNoise > 0.0f)
		{
			const float worley = scene.smallWorleyTexture3D.Sample(noiseAt * c.detailScale).x;
			texel.x = ErodeDensity(texel.x, worley, c.edgeWorleyNoise);
		}
		return texel;
	}

	CloudRay MarchCloudRay(const CloudRaytraceScene &scene, vec3 cameraKm, vec3 direction, float limitKm, float dither, int maxSteps)
	{
		const CloudConstants &c = *scene.constants;
		const CloudPerViewConstants &pv = *scene.perView;
		CloudRay r;
		// A ray that meets no cloud keeps this distance and a transmittance of 1.
		r.nearKm = limitKm;
		const float baseKm = c.cornerPosKm.z, topKm = c.cornerPosKm.z + 1.0f / c.inverseScales.z;
		float t0, t1;
		if (!LayerSegment(cameraKm, direction, baseKm, topKm, t0, t1))
			return r;
		t1 = std::min(t1, std::min(limitKm, pv.maxCloudDistanceKm));
		// Written as a negation so that a NaN length also ends the march.
		if (!(t1 > t0))
			return r;
		const float lengthKm = t1 - t0;
		const float naturalKm = NaturalStepKm(direction, pv.stepScalesKm);
		const int n = MarchStepCount(lengthKm, naturalKm, maxSteps);
		const bool crowded = MarchCrowded(lengthKm, naturalKm, n);
		const float extinctionPerKm = c.extinction * 1000.0f;
		const float cosine = dot(direction, CloudLightDirection(c.directionToSun, c.directionToMoon));
		const float direct = 4.0f * c.lightResponse.x, indirect = 4.0f * math::kPiF * c.lightResponse.y, ambient = c.lightResponse.w;
		const vec4 lobes = SunScatteringLobes(cosine, c.lightAsymmetry, indirect);
		float hidden = 0.0f, weighted = 0.0f;
		bool met = false;
		for (int i = 0; i < n; i++)
		{
			float t, ds;
			MarchStep(i, n, dither, crowded, t0, lengthKm, t, ds);
			const vec3 p = cameraKm + direction * t;
			const vec4 texel = CloudSample(scene, p);
			if (!(texel.x > 0.0f))
				continue;
			const float rain = RainDarkening(scene, p);
			const float sigma = texel.x * extinctionPerKm * (1.0f + kRainExtinctionGain * rain);
			const float u = LightTableCoordinate(p.z, c.sunlightTableScale, c.sunlightTableOffset);
			vec3 source = (LightTableRow(scene, u, 0) + LightTableRow(scene, u, 1)) * SunScattering(lobes, c.lightAsymmetry, DecodeOpticalDepth(texel.y), direct, indirect) +
						  LightTableRow(scene, u, 2) * (ambient * DiffuseTransmittance(DecodeOpticalDepth(texel.z), c.lightAsymmetry));
			source *= 1.0f - kRainDarkening * rain;
			const float stepTransmittance = std::exp(-sigma * ds);
			// The share of the view this step hides. With 0.5 left and a step passing 0.8, it
			// hides 0.1 and leaves 0.4, so the shares add up to the final opacity however long the
			// steps are.
			const float absorbed = r.transmittance * (1.0f - stepTransmittance);
			r.radiance += source * absorbed;
			hidden += absorbed;
			weighted += absorbed * t;
			if (!met)
			{
				r.nearKm = t;
				met = true;
			}
			r.transmittance *= stepTransmittance;
			// Too little gets through to matter, so the ray counts as opaque and the remaining
			// steps are saved.
			if (r.transmittance < kOpaqueTransmittance)
			{
				r.transmittance = 0.0f;
				break;
			}
		}
		// The mean distance is weighted by what each step hid, so the fade applies where the
		// visible cloud is. The fallback avoids 0 / 0.
		r.meanKm = hidden > 0.0f ? weighted / hidden : r.nearKm;
		return r;
	}

	vec3 AerialPerspective(const CloudRaytraceScene &scene, const CloudRay &r, vec3 direction)
	{
		if (!(r.transmittance < 1.0f))
			return r.radiance;
		const CloudConstants &c = *scene.constants;
		const vec2 fade = sky::FadeTexelCoordinates(sky::FadeCoordinates(r.meanKm, c.maxFadeDistanceKm, direction.z), scene.loss.width, scene.loss.length);
		const vec3 uv(fade.x, fade.y, 0.5f);
		const vec3 loss = Xyz(scene.loss.Sample(uv));
		const vec3 light = sky::AirLightDirection(c.directionToSun, c.directionToMoon);
		const vec2 mieRatioOverRed =
			c.mieRayleighRatio.x > 0.0f ? vec2(c.mieRayleighRatio.y / c.mieRayleighRatio.x, c.mieRayleighRatio.z / c.mieRayleighRatio.x) : vec2(0.0f, 0.0f);
		const vec4 insc = scene.inscatter.Sample(uv);
		const vec4 skyl = scene.skylight.Sample(uv);
		const vec3 path = PhaseWeightedInscatter(sky::float4(insc.x, insc.y, insc.z, insc.w), skyl.w, dot(direction, light),
												 mieRatioOverRed, c.hazeEccentricity) +
						  Xyz(skyl);
		// The air's light is added only for the hidden share: at transmittance 0.25, three
		// quarters of it.
		return r.radiance * loss + path * (1.0f - r.transmittance);
	}

	vec4 RaytraceTexel(const CloudRaytraceScene &scene, int face, int x, int y)
	{
		const CloudPerViewConstants &pv = *scene.perView;
		vec3 d = CubeFaceTexelDirection(face, x, y, int(pv.targetSize.x));
		// Unit length makes the march's distances along the ray true kilometres.
		d = d / std::sqrt(dot(d, d));
		// Halved with a floor of two: 5 and 1 both give 2.
		const int maxSteps = scene.skylightSteps ? std::max(pv.stepCount / 2, 2) : pv.stepCount;
		const float dither = DitherOffset(uint32_t(x), uint32_t(y), uint32_t(face));
		const CloudRay r = MarchCloudRay(scene, pv.viewPosKm, d, 1e9f, dither, maxSteps);
		// Exposure scales the colour alone; transmittance is a ratio and stays as marched.
		const vec3 colour = AerialPerspective(scene, r, d) * pv.exposure;
		return vec4(colour.x, colour.y, colour.z, r.transmittance);
	}
}
