// Generation parameters for the GPU cloud generator and the layer's geometric,
// precipitation and optical-depth queries.
#include "Clouds/CloudKeyframer.h"
#include "Base/RuntimeError.h"
#include "Clouds/CloudNoise3D.h"
#include "Math/Constants.h"
#include "Math/FloatHelpers.h"
#include "Sky/SkyInterface.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace vanto::clouds
{
	namespace
	{
		// Sea-level temperature used while no sky reports one.
		constexpr float StandardSeaLevelTemperatureK = 288.15f;

		// NaN fails both comparisons and is returned unchanged.
		float SaturateQuery(float t)
		{
			return t < 0.0f ? 0.0f : (t > 1.0f ? 1.0f : t);
		}

		void CopyMatrix(float out[16], const math::Matrix4x4 &m)
		{
			// Relies on the matrix converting to a pointer to 16 contiguous floats.
			std::memcpy(out, static_cast<const float *>(m), 16 * sizeof(float));
		}

		// The sky's light direction and sea-level temperature; light from above and a
		// standard atmosphere without a sky, or before the sky's first update (when
		// its light query throws).
		void FillSkyValues(sky::SkyInterface *sky, float lightDirection[3], float &temperatureK)
		{
			// The defaults are written first so that both the return without a sky and the
			// swallowed exception leave every output filled.
			lightDirection[0] = 0.0f;
			lightDirection[1] = 0.0f;
			lightDirection[2] = 1.0f;
			temperatureK = StandardSeaLevelTemperatureK;
			if (!sky)
				return;
			// Read before the light query and outside the try: if that query throws, the sky's
			// temperature is kept and only the light falls back to straight up.
			temperatureK = sky->GetTemperatureK(0.0f);
			try
			{
				const crossplatform::vec3 light = sky->GetDirectionToLight();
				lightDirection[0] = light.x;
				lightDirection[1] = light.y;
				lightDirection[2] = light.z;
			}
			catch (const base::RuntimeError &)
			{
			}
		}
	}

	// Builds the generator's input for ring position i, where anything outside 0 to 2 is clamped,
	// and keeps it in a cache per position. A matching stamp returns the cached copy; otherwise
	// the keyframe is applied to the shared grid, the parameters are read off it and the grid is
	// put back. The size and density interfaces must already be set.
	CloudGeneratorParameters CloudKeyframer::GetGeneratorParameters(int i)
	{
		i = std::clamp(i, 0, 2);
		CloudGeneratorParameters &cache = generatorParameters[i];
		const int r = ring.Slot(i);
		const CloudKeyframe &K = *GetSubdivisionKeyframe(i);
		const int w = sizeInterface->GetGridWidth(), l = sizeInterface->GetGridLength(), h = sizeInterface->GetGridHeight();
		const float period = cloudGrid.GetNoisePeriod();
		// A period of zero means no division and a phase of 0; the same test keeps the period out
		// of the stamp below.
		const float noisePhase = period != 0.0f ? K.time / period : 0.0f;
		// Summed as unsigned so that a large checksum wraps round instead of overflowing a signed
		// int. A grid of 64 by 64 by 16 contributes 64 + 512 + 256 = 832 before the checksum and
		// noise resolution are added.
		uint32_t stamp = uint32_t(w) + uint32_t(l) * 8u + uint32_t(h) * 16u + uint32_t(K.checksum) +
						 uint32_t(cloudGrid.GetNoiseResolution());
		if (period != 0.0f)
			stamp += math::Bits(period);
		// Set before the cache test because the target is not part of the stamp: a cached result
		// must still carry the slot's current target.
		cache.generationTarget = subdivisionStates[r].generationTarget / 0.45f;
		// The valid flag is needed as well, since the stamp alone cannot tell an entry that has
		// never been filled.
		if (cache.stamp == int(stamp) && cache.valid)
			return cache;

		// The noise, wrap and matrix queries below read the grid's current state, so this keyframe
		// has to be applied first. Any new early return after this point must also restore the
		// interpolated keyframe.
		ApplyKeyframeToGrid(&K);
		const LightSpaceSetup &lightSpace = subdivisionStates[r].lightSpace;
		CloudGeneratorParameters p;
		p.densityGridSize[0] = w;
		p.densityGridSize[1] = l;
		p.densityGridSize[2] = h;
		for (int a = 0; a < 3; ++a)
			p.lightGridSize[a] = lightSpace.lightGridSize[a];
		p.cloudiness = K.cloudiness;
		p.distributionBaseLayer = K.distributionBaseLayer;
		p.distributionTransition = K.distributionTransition;
		p.upperDensity = K.upperDensity;
		p.diffusivity = K.diffusivity;
		p.noisePhase = noisePhase;
		p.noiseOctaves = cloudGrid.GetNoiseOctaves();
		p.persistence = K.persistence;
		p.noiseResolution = cloudGrid.GetNoiseResolution();
		// Keyframes store kilometres, while the grid's matrix and corner calls take metres.
		const float base = K.cloudBase * 1000.0f, width = K.cloudWidth * 1000.0f, height = K.cloudHeight * 1000.0f;
		const math::Matrix4x4 lightToGrid = cloudGrid.GetLightSpaceToGridMatrix(
			lightSpace.axis, lightSpace.step, lightSpace.entry, lightSpace.extent, base, width, height);
		CopyMatrix(p.lightToGridMatrix, lightToGrid);
		math::Matrix4x4 flip;
		flip.Identity();
		// With the translation in the fourth column, this maps z to 1 - z, so 0.25 becomes 0.75,
		// and leaves x and y alone.
		flip(2, 2) = -1.0f;
		flip(2, 3) = 1.0f;
		CopyMatrix(p.flipMatrix, flip);
		math::Matrix4x4 gridToLight;
		lightToGrid.Inverse(gridToLight);
		CopyMatrix(p.gridToLightMatrix, gridToLight);
		math::Vector3 corner;
		// The zero offset keeps the wind out of this corner; GetCloudCornerPos is the query that
		// includes it.
		cloudGrid.GetCloudCorner(corner, math::Vector3(0.0f, 0.0f, 0.0f), base, width);
		p.cornerMetres[0] = corner.x;
		p.cornerMetres[1] = corner.y;
		p.cornerMetres[2] = corner.z;
		p.extentMetres[0] = width;
		p.extentMetres[1] = width;
		p.extentMetres[2] = height;
		const float e = K.extinction;
		p.extinctions[0] = e;
		p.extinctions[1] = e / (4.0f * math::kPiF);
		p.extinctions[2] = e;
		p.extinctions[3] = e / (4.0f * math::kPiF);
		p.wrap = cloudGrid.GetWrap();
		p.wrapAlongLight = p.wrap && lightSpace.axis == 2;
		// These two are borrowed pointers into the keyframe and the layer. Every copy of the
		// parameters shares them, so none may be used after the keyframe or the layer is gone.
		p.masks = &K.masks;
		p.cloudVolumes = &cloudVolumes;
		const NoiseGenerator *noise = densityInterface->GetNoise();
		// The generator may have no noise yet, which is passed on as null values with generation
		// 0.
		p.noiseValues = noise ? noise->GetValues() : nullptr;
		p.noiseGeneration = noise ? noise->GetGeneration() : 0;
		p.generationTarget = cache.generationTarget;
		p.wrapCopy = p.wrap;
		p.stamp = int(stamp);
		FillSkyValues(skyInterface, p.lightDirection, p.temperatureK);
		p.WorleyNoise = K.WorleyNoise;
		p.WorleyScale = K.WorleyScale;
		p.valid = 1;
		cache = p;
		// Puts the shared grid back to the current time, which the layer's other queries, such as
		// GetCloudCornerPos, expect of it.
		ApplyKeyframeToGrid(&interpolatedKeyframe);
		return cache;
	}

	// Describes the current time without touching the cache or the grid, so it depends on the grid
	// already holding the interpolated keyframe. Only part of the structure is filled; masks,
	// matrices, volumes and noise values keep their initial state.
	CloudGeneratorParameters CloudKeyframer::GetInterpolatedGeneratorParameters() const
	{
		const CloudKeyframe &K = interpolatedKeyframe;
		CloudGeneratorParameters p;
		p.densityGridSize[0] = sizeInterface->GetGridWidth();
		p.densityGridSize[1] = sizeInterface->GetGridLength();
		p.densityGridSize[2] = sizeInterface->GetGridHeight();
		const float base = K.cloudBase * 1000.0f, width = K.cloudWidth * 1000.0f, height = K.cloudHeight * 1000.0f;
		p.extentMetres[0] = width;
		p.extentMetres[1] = width;
		p.extentMetres[2] = height;
		math::Vector3 corner;
		cloudGrid.GetCloudCorner(corner, math::Vector3(0.0f, 0.0f, 0.0f), base, width);
		p.cornerMetres[0] = corner.x;
		p.cornerMetres[1] = corner.y;
		p.cornerMetres[2] = corner.z;
		FillSkyValues(skyInterface, p.lightDirection, p.temperatureK);
		const float e = K.extinction;
		p.extinctions[0] = e;
		p.extinctions[1] = e / (4.0f * math::kPiF);
		p.extinctions[2] = e;
		p.extinctions[3] = e / (4.0f * math::kPiF);
		p.noisePhase = K.time;
		p.wrapCopy = cloudGrid.GetWrap();
		p.cloudiness = K.cloudiness;
		return p;
	}

	void CloudKeyframer::GetGridSize(unsigned &width, unsigned &length, unsigned &height)
	{
		// The capacity is set up on demand, so the sizes can be asked for before the first slot
		// has been prepared.
		if (subdivisionStates[ring.Slot(0)].capacity == 0)
			EnsureSubdivisionCapacity();
		// Negative sizes become 0 before the conversion, as -1 would turn into a huge unsigned
		// number. A 2D layer reports a height of 1 whatever its grid holds.
		width = unsigned(std::max(sizeInterface->GetGridWidth(), 0));
		length = unsigned(std::max(sizeInterface->GetGridLength(), 0));
		height = is2D ? 1u : unsigned(std::max(sizeInterface->GetGridHeight(), 0));
	}

	math::Vector3 CloudKeyframer::GetCloudOffset() const
	{
		return math::Vector3(interpolatedKeyframe.offsetx, interpolatedKeyframe.offsety, 0.0f);
	}

	math::Vector3 CloudKeyframer::GetCloudCornerPos() const
	{
		math::Vector3 corner;
		cloudGrid.GetCloudCorner(corner, GetCloudOffset(), interpolatedKeyframe.cloudBase * 1000.0f,
								 interpolatedKeyframe.cloudWidth * 1000.0f);
		return corner;
	}

	void CloudKeyframer::ShiftCloudOrigin(const math::Vector3 &from, const math::Vector3 &to)
	{
		// Shifts accumulate over calls: moving from (0, 0, 0) to (1000, 0, 0) adds 1000 to x. The
		// keyframe offsets are then redone, which needs at least one keyframe.
		originOffset += to - from;
		if (!keyframes.empty())
			RecalculateOffsets();
	}

	float CloudKeyframer::GetPrecipitationAtPosition(const math::Vector3 &x) const
	{
		const CloudKeyframe &K = interpolatedKeyframe;
		// Fades over the 0.2 km below a level one eighth of the way up the cloud. With a base of 1
		// km and a height of 4 km that level is 1.5 km: the factor is 0 from there up, 0.5 at 1.4
		// km and 1 from 1.3 km down.
		const float heightFactor = SaturateQuery(5.0f * (K.cloudBase + K.cloudHeight / 8.0f - x.z / 1000.0f));
		float regionFactor = 1.0f;
		const PrecipitationRegion &region = K.precipitationRegion;
		if (region.regional)
		{
			const crossplatform::vec2 centre = K.GetRainCentreKm();
			const float dx = centre.x - 0.001f * x.x, dy = centre.y - 0.001f * x.y;
			const float d = std::sqrt(dx * dx + dy * dy);
			// Full inside the radius, then fading over edge times the radius. With a radius of 10
			// km and an edge of 0.2, 11 km gives 0.5 and 12 km gives 0.
			regionFactor = 1.0f - SaturateQuery((d - region.rainRadiusKm) / (region.edge * region.rainRadiusKm));
		}
		return K.precipitation * heightFactor * regionFactor;
	}

	float CloudKeyframer::GetOpticalDepth(const math::Vector3 &x, const math::Vector3 &direction, float t) const
	{
		if (!densityInterface)
			return 0.0f;
		const sky::KeyframePosition p = GetKeyframeInterpolation(t);
		// The density interface works relative to the cloud, so the current wind offset is taken
		// out of the position.
		const math::Vector3 local = x - GetCloudOffset();
		float depth[2] = {0.0f, 0.0f};
		for (int n = 0; n < 2; ++n)
		{
			// Calls the base lookup on purpose: this class's own version returns the clear
			// keyframe instead of null, and the test below would never skip a missing side, whose
			// depth stays 0.
			const sky::BaseKeyframe *base = BaseKeyframer::GetKeyframe(p.index + n);
			if (!base)
				continue;
			const CloudKeyframe &k = *static_cast<const CloudKeyframe *>(base);
			depth[n] = densityInterface->GetOpticalDepthToLight(k.cloudBase * 1000.0f, k.cloudWidth * 1000.0f,
																k.cloudHeight * 1000.0f, local, direction, k.time,
																k.cloudiness, k.extinction, k.diffusivity);
		}
		// Blends the two depths, not the keyframe values: depths of 2 and 6 at 0.25 give 3.
		return depth[0] + (depth[1] - depth[0]) * p.interpolation;
	}

	float CloudKeyframer::GetTransmittance(const math::Vector3 &x, const math::Vector3 &direction) const
	{
		const float e = densityInterface ? interpolatedKeyframe.extinction : 1.0f;
		const float exponent = -e * GetOpticalDepth(x, direction, interpolatedKeyframe.time);
		// Exponents below -10 count as fully opaque. Without a density interface the depth is 0
		// and the result is 1, fully clear.
		return exponent < -10.0f ? 0.0f : std::exp(exponent);
	}
}
