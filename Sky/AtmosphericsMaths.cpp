// The atmospherics renderer's maths on the CPU; AtmosphericsMaths.glsl holds
// the GPU twins, function for function.
#include "Sky/AtmosphericsMaths.h"

#include "Math/Constants.h"
#include "Sky/AtmosphereModel.h"
#include "Sky/AtmosphericFormulas.h"
#include "Sky/DeltaEddington.h"

#include <algorithm>
#include <cmath>

namespace vanto::sky
{
	namespace
	{
		using math::kTwoPiF;

		// The cell pair and weight a linear sampler takes along one axis of n texels.
		struct Taps
		{
			int i0, i1;
			float weight;
		};

		Taps AxisTaps(float u, int n, bool wrap)
		{
			const float s = u * float(n) - 0.5f;
			const float f = std::floor(s);
			Taps t{int(f), int(f) + 1, s - f};
			if (wrap)
			{
				t.i0 = ((t.i0 % n) + n) % n;
				t.i1 = ((t.i1 % n) + n) % n;
			}
			else
			{
				t.i0 = std::clamp(t.i0, 0, n - 1);
				t.i1 = std::clamp(t.i1, 0, n - 1);
			}
			return t;
		}

		float4 Lerp(const float4 &a, const float4 &b, float t)
		{
			return a * (1.0f - t) + b * t;
		}
	}

	vec3 ScatteringVolumeDirection(int i, int j, const int3 &g)
	{
		const float azimuth = kTwoPiF * float(i) / float(std::max(g.x, 1));
		const float sinElevation = std::clamp(1.0f - 2.0f * float(j) / float(std::max(g.y - 1, 1)), -1.0f, 1.0f);
		const float cosElevation = std::sqrt(std::max(0.0f, 1.0f - sinElevation * sinElevation));
		return vec3(std::sin(azimuth) * cosElevation, std::cos(azimuth) * cosElevation, sinElevation);
	}

	float ScatteringVolumeDistanceKm(int k, int depth, float maxDistanceKm)
	{
		const float f = float(k) / float(std::max(depth - 1, 1));
		return maxDistanceKm * f * f;
	}

	vec3 ScatteringVolumeTexCoord(const vec3 &direction, float distanceKm, float maxDistanceKm, const int3 &g)
	{
		float azimuth = (direction.x != 0.0f || direction.y != 0.0f) ? std::atan2(direction.x, direction.y) : 0.0f;
		if (azimuth < 0.0f)
			azimuth += kTwoPiF;
		const float sinElevation = std::clamp(direction.z / std::max(length(direction), 1e-30f), -1.0f, 1.0f);
		const float v = 0.5f * (1.0f - sinElevation);
		const float w = maxDistanceKm > 0.0f ? std::sqrt(std::clamp(distanceKm / maxDistanceKm, 0.0f, 1.0f)) : 0.0f;
		return vec3(azimuth / kTwoPiF + 0.5f / float(g.x), (v * float(g.y - 1) + 0.5f) / float(g.y),
					(w * float(g.z - 1) + 0.5f) / float(g.z));
	}

	vec3 InscatterRadiance(const float4 &inscatter, const float4 &skylight, float cosine, const vec3 &mieRayleighRatio,
						   float hazeEccentricity)
	{
		const vec2 mieRatioOverRed = mieRayleighRatio.x > 0.0f ? vec2(mieRayleighRatio.y / mieRayleighRatio.x,
																	  mieRayleighRatio.z / mieRayleighRatio.x)
															   : vec2(0.0f, 0.0f);
		const vec3 p = PhaseWeightedInscatter(inscatter, skylight.w, cosine, mieRatioOverRed, hazeEccentricity);
		return vec3(p.x + skylight.x, p.y + skylight.y, p.z + skylight.z);
	}

	float DeckDirectTransmittance(float slantDepth, float g)
	{
		// The scaling breaks down for a phase function all in one direction;
		// past 80 the beam is gone (and exp would underflow).
		g = std::clamp(g, -0.95f, 0.95f);
		return std::exp(-std::min((1.0f - g * g) * std::max(slantDepth, 0.0f), 80.0f));
	}

	float DeckDiffuseFlux(float slantDepth, float mu, float g)
	{
		if (!(slantDepth > 0.0f) || !(mu > 0.0f))
			return 0.0f;
		const float direct = DeckDirectTransmittance(slantDepth, g);
		const float reflected = std::min(DeltaEddingtonReflectance(slantDepth * mu, mu, std::clamp(g, -0.95f, 0.95f)), 1.0f - direct);
		return mu * std::max(1.0f - reflected - direct, 0.0f);
	}

	float FadesOvercastShade(const vec3 &layer, float cameraAltitudeKm, float sinElevation, float sampleKm, float tableKm, float planetRadiusKm)
	{
		// The sample's height over the viewer's level, and that height
		// carried the cell's horizontal length round the planet.
		const float h1 = cameraAltitudeKm + sampleKm * sinElevation, v = planetRadiusKm + h1;
		const float across = tableKm * std::sqrt(std::max(1.0f - sinElevation * sinElevation, 0.0f));
		const float h2 = h1 + across * across / (std::sqrt(across * across + v * v) + v);
		return AtmosphereModel::GetLayerAverage(layer, h1, h2);
	}

	float EarthShadowVisibility(const vec3 &offsetKm, float cameraAltitudeKm, const vec3 &toLight, float planetRadiusKm)
	{
		// From the planet's centre; in shadow behind the planet, inside the cylinder it casts.
		const vec3 p = offsetKm + vec3(0.0f, 0.0f, planetRadiusKm + cameraAltitudeKm);
		const float along = dot(p, toLight);
		if (along >= 0.0f)
			return 1.0f;
		const vec3 across = p - toLight * along;
		return dot(across, across) >= planetRadiusKm * planetRadiusKm ? 1.0f : 0.0f;
	}

	vec2 GodraysColumnOffset(int x, int y, int nx, int ny, float rangeMetres)
	{
		return vec2(((float(x) + 0.5f) / float(nx) * 2.0f - 1.0f) * rangeMetres, ((float(y) + 0.5f) / float(ny) * 2.0f - 1.0f) * rangeMetres);
	}

	float GodraysLayerAltitudeKm(int z, int depth, float cloudTopKm)
	{
		return cloudTopKm * (float(z) + 0.5f) / float(std::max(depth, 1));
	}

	vec2 CloudBaseCrossing(const vec2 &offsetMetres, float altitudeKm, float cloudBaseKm, const vec3 &shadowDirection)
	{
		const float rise = (cloudBaseKm - altitudeKm) * 1000.0f / std::max(shadowDirection.z, 1e-3f);
		return vec2(offsetMetres.x + shadowDirection.x * rise, offsetMetres.y + shadowDirection.y * rise);
	}

	vec3 CloudUnitCoordinates(const mat4 &m, const vec3 &w)
	{
		// The row vector (w, 1) times the record's matrix.
		auto column = [&](int c) { return w.x * m.m[c] + w.y * m.m[4 + c] + w.z * m.m[8 + c] + m.m[12 + c]; };
		return vec3(column(0), column(1), column(2));
	}

	float4 SampledTexture2D::Sample(float u, float v, bool wrap) const
	{
		if (width <= 0 || height <= 0)
			return float4(1.0f, 1.0f, 1.0f, 1.0f);
		const Taps a = AxisTaps(u, width, wrap), b = AxisTaps(v, height, wrap);
		auto at = [&](int i, int j) { return texels[size_t(j) * size_t(width) + size_t(i)]; };
		return Lerp(Lerp(at(a.i0, b.i0), at(a.i1, b.i0), a.weight), Lerp(at(a.i0, b.i1), at(a.i1, b.i1), a.weight), b.weight);
	}

	float4 SampledTexture3D::Sample(float u, float v, float w, bool wrap) const
	{
		if (width <= 0 || height <= 0 || depth <= 0)
			return float4(1.0f, 1.0f, 1.0f, 1.0f);
		// The cloud layer repeats across its width, never through its height.
		const Taps a = AxisTaps(u, width, wrap), b = AxisTaps(v, height, wrap), c = AxisTaps(w, depth, false);
		auto at = [&](int i, int j, int k) { return texels[(size_t(k) * size_t(height) + size_t(j)) * size_t(width) + size_t(i)]; };
		auto plane = [&](int k) {
			return Lerp(Lerp(at(a.i0, b.i0, k), at(a.i1, b.i0, k), a.weight), Lerp(at(a.i0, b.i1, k), at(a.i1, b.i1, k), a.weight), b.weight);
		};
		return Lerp(plane(c.i0), plane(c.i1), c.weight);
	}

	namespace
	{
		// Outside one period of a layer that does not repeat there is no cloud.
		bool OutsideLayer(const vec3 &unit, bool wrap)
		{
			return !wrap && (unit.x < 0.0f || unit.x > 1.0f || unit.y < 0.0f || unit.y > 1.0f);
		}
	}

	float GodraysMapTexel(int x, int y, int nx, int ny, const GodraysInputs &in)
	{
		if (!in.cloudLight)
			return 1.0f;
		return BeamPastClouds(GodraysColumnOffset(x, y, nx, ny, in.rangeMetres), in);
	}

	float CloudBaseDepth(const vec2 &offsetMetres, const GodraysInputs &in)
	{
		if (!in.cloudShadow)
			return -1.0f;
		const vec3 world(in.cameraMetres.x + offsetMetres.x, in.cameraMetres.y + offsetMetres.y, in.cloudBaseKm * 1000.0f);
		const vec3 unit = CloudUnitCoordinates(in.cloudShadowMatrix, world);
		return OutsideLayer(unit, in.wrap) ? -1.0f : in.cloudShadow->Sample(unit.x, unit.y, in.wrap).y;
	}

	float BeamPastClouds(const vec2 &offsetMetres, const GodraysInputs &in)
	{
		const float depth = CloudBaseDepth(offsetMetres, in);
		return depth < 0.0f ? 1.0f : DeckDirectTransmittance(depth, in.cloudLightAsymmetry);
	}

	float DeckDiffuseAbove(const vec2 &offsetMetres, float altitudeKm, const GodraysInputs &in)
	{
		const float depth = CloudBaseDepth(offsetMetres, in);
		if (depth < 0.0f)
			return 0.0f;
		const float thicknessKm = std::max(in.cloudTopKm - in.cloudBaseKm, 1e-6f);
		const float above = std::clamp((in.cloudTopKm - altitudeKm) / thicknessKm, 0.0f, 1.0f);
		return DeckDiffuseFlux(depth * above, in.shadowDirection.z, in.cloudLightAsymmetry);
	}

	vec3 GodraysVolumeTexel(int x, int y, int z, const int3 &r, const SampledTexture2D &map, const GodraysInputs &in)
	{
		// By moonlight the fades' overcast stands: the cloud shadow is the sun's.
		if (!in.cloudLight)
			return vec3(1.0f, 0.0f, 0.0f);
		const vec2 offset = GodraysColumnOffset(x, y, r.x, r.y, in.rangeMetres);
		const float altitudeKm = GodraysLayerAltitudeKm(z, r.z, in.cloudTopKm);
		if (altitudeKm >= in.cloudTopKm)
			return vec3(1.0f, 0.0f, 0.0f);
		const float diffuse = DeckDiffuseAbove(offset, altitudeKm, in);
		if (altitudeKm >= in.cloudBaseKm)
		{
			if (!in.cloudVolume)
				return vec3(1.0f, 0.0f, 1.0f);
			const vec3 world(in.cameraMetres.x + offset.x, in.cameraMetres.y + offset.y, altitudeKm * 1000.0f);
			const vec3 unit = CloudUnitCoordinates(in.cloudShadowMatrix, world);
			if (OutsideLayer(unit, in.wrap))
				return vec3(1.0f, 0.0f, 1.0f);
			// The volume's light transmittance exp(-depth), with the forward peak kept in the beam.
			const float g = std::clamp(in.cloudLightAsymmetry, -0.95f, 0.95f);
			return vec3(std::pow(std::clamp(in.cloudVolume->Sample(unit.x, unit.y, unit.z, in.wrap).y, 0.0f, 1.0f), 1.0f - g * g), diffuse, 1.0f);
		}
		const vec2 base = CloudBaseCrossing(offset, altitudeKm, in.cloudBaseKm, in.shadowDirection);
		const float range = std::max(in.rangeMetres, 1.0f);
		const float u = 0.5f * (base.x / range + 1.0f), v = 0.5f * (base.y / range + 1.0f);
		// The beam crosses the base outside the map: the clouds there, from the shadow itself.
		if (u < 0.0f || u > 1.0f || v < 0.0f || v > 1.0f)
			return vec3(BeamPastClouds(base, in), diffuse, 1.0f);
		return vec3(map.Sample(u, v, false).x, diffuse, 1.0f);
	}

	vec3 GodraysVisibility(const vec3 &offsetMetres, const SampledTexture3D &volume, const GodraysInputs &in)
	{
		const float range = std::max(in.rangeMetres, 1.0f);
		const float altitudeKm = (in.cameraMetres.z + offsetMetres.z) * 0.001f;
		const float u = 0.5f * (offsetMetres.x / range + 1.0f), v = 0.5f * (offsetMetres.y / range + 1.0f);
		// Above the clouds the fades hold no overcast: clear air either way.
		if (u < 0.0f || u > 1.0f || v < 0.0f || v > 1.0f || altitudeKm >= in.cloudTopKm || !(in.cloudTopKm > 0.0f))
			return vec3(1.0f, 0.0f, 0.0f);
		const float4 t = volume.Sample(u, v, std::max(altitudeKm, 0.0f) / in.cloudTopKm, false);
		return vec3(t.x, t.y, t.z);
	}

	int GodraysKnownBin(int slice, int depth)
	{
		return std::clamp((slice - 1) * kGodrayKnownBins / std::max(depth - 1, 1), 0, kGodrayKnownBins - 1);
	}

	std::vector<GodraysInscatter> GodraysInscatterColumn(int depth, float maxDistanceKm, const TableLookup &inscatter, const SegmentLightLookup &light,
														 const OvercastLookup &overcast)
	{
		std::vector<GodraysInscatter> column(size_t(std::max(depth, 0)));
		if (depth <= 0)
			return column;
		float4 previous = inscatter(0.0f);
		const SegmentLight first = light(0.0f);
		GodraysInscatter sum{previous * (first.deck.x * first.earthShadow), vec3(0.0f, 0.0f, 0.0f)};
		column[0] = sum;
		// The known segments' clear-air inscatter by stretches of the ray,
		// their mean distance (weighted by green), and the overcast that the
		// table of the distance reached so far puts on them.
		float4 known[kGodrayKnownBins];
		float knownKm[kGodrayKnownBins], shade[kGodrayKnownBins];
		for (int i = 0; i < kGodrayKnownBins; i++)
		{
			known[i] = float4(0.0f, 0.0f, 0.0f, 0.0f);
			knownKm[i] = shade[i] = 0.0f;
		}
		float previousKm = 0.0f;
		for (int k = 1; k < depth; k++)
		{
			const float endKm = ScatteringVolumeDistanceKm(k, depth, maxDistanceKm), lengthKm = endKm - previousKm;
			// Where the light is one value over the slice (past the clouds'
			// square and clear of the planet's shadow, as most of a long ray
			// is), and unknown or known without an overcast to take out, its
			// sub-segments' differences add up to the slice's: one lookup.
			SegmentLight lit[kGodraySubsteps];
			bool even = true;
			for (int j = 0; j < kGodraySubsteps; j++)
			{
				lit[j] = light(previousKm + lengthKm * (float(j) + 0.5f) / float(kGodraySubsteps));
				even = even && lit[j] == lit[0] && (lit[j].deck.z == 0.0f || !overcast);
			}
			const int bin = GodraysKnownBin(k, depth);
			for (int j = even ? kGodraySubsteps : 1; j <= kGodraySubsteps; j++)
			{
				const float bKm = previousKm + lengthKm * float(j) / float(kGodraySubsteps);
				const float4 next = inscatter(bKm);
				float4 step = next - previous;
				previous = next;
				// The longer table shades the known samples less: what this
				// difference gives back of them is not new light.
				for (int i = 0; i < kGodrayKnownBins && overcast; i++)
					if (known[i].y > 0.0f)
					{
						const float s = overcast(knownKm[i] / known[i].y, bKm);
						step -= known[i] * (shade[i] - s);
						shade[i] = s;
					}
				const SegmentLight &l = lit[j - 1];
				float4 clear(0.0f, 0.0f, 0.0f, 0.0f);
				if (l.deck.z > 0.0f && !overcast)
					clear = step * l.deck.z;
				else if (l.deck.z > 0.0f)
				{
					// Where the overcast took (nearly) all the light there is nothing to restore.
					const float middleKm = bKm - 0.5f * lengthKm / float(kGodraySubsteps);
					clear = step * (l.deck.z / std::max(1.0f - overcast(middleKm, bKm), 0.01f));
					known[bin] += clear;
					knownKm[bin] += clear.y * middleKm;
					if (known[bin].y > 0.0f)
						shade[bin] = overcast(knownKm[bin] / known[bin].y, bKm);
				}
				sum.direct += (step * (1.0f - l.deck.z) + clear * l.deck.x) * l.earthShadow;
				sum.diffuse = sum.diffuse + vec3(clear.x, clear.y, clear.z) * (l.deck.y * l.earthShadow);
			}
			previousKm = endKm;
			column[size_t(k)] = sum;
		}
		return column;
	}

	vec3 GodraysInscatterRadiance(const GodraysInscatter &inscatter, const float4 &skylight, float cosine, const vec3 &mieRayleighRatio,
								  float hazeEccentricity)
	{
		return InscatterRadiance(inscatter.direct, skylight, cosine, mieRayleighRatio, hazeEccentricity) + inscatter.diffuse * (1.0f / kTwoPiF);
	}
}
