// Path integrals along view rays: loss, inscatter, skylight and thermal
// emission, and the quantities derived from them. These are the CPU
// reference of the sky shaders.
#include "Base/Reports.h"
#include "Sky/AtmosphereOptics.h"
#include "Sky/AtmosphericFormulas.h"
#include "Sky/AtmosphericScattering.h"

#include "Base/ThreadPool.h"
#include "Sky/Float4Operators.h"
#include "Sky/TextureAddressing.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace vanto::sky
{
	namespace
	{
		constexpr float kIntegralsHalfPi = 1.5707963f;
		// ln 10: the optical depth at which transmittance falls to one tenth.
		constexpr float kTenthOpticalDepth = 2.3025851f;
		// What a clear channel (no extinction at all) reports as its visibility.
		constexpr float kUnlimitedVisibilityKm = 1.0e6f;

		// Inline, as the small helpers below: at -O1 (the sanitizer builds) little else is inlined.
		inline float4 FromVec3(const vec3 &v, float w)
		{
			return {v.x, v.y, v.z, w};
		}

		inline float IntegralsDot(const vec3 &a, const vec3 &b)
		{
			return a.x * b.x + a.y * b.y + a.z * b.z;
		}
	}

	inline AtmosphericScattering::Sample AtmosphericScattering::GetSample(int i, int n, bool quadratic, float altitudeKm,
																   float sinElevation, float cosElevation,
																   float startKm, float endKm) const
	{
		const float segmentKm = endKm - startKm;
		Sample sample;
		if (quadratic)
		{
			sample.distanceKm = startKm + segmentKm * stepPositions[i];
			sample.lengthKm = segmentKm * stepWeights[i];
		}
		else
		{
			sample.distanceKm = startKm + segmentKm * (float(n - i) - 0.5f) / float(n);
			sample.lengthKm = segmentKm * (float(n - i) / float(n) - float(n - i - 1) / float(n));
		}
		const float v = planetRadiusKm + altitudeKm + sample.distanceKm * sinElevation;
		const float w = sample.distanceKm * cosElevation;
		sample.altitudeKm = std::sqrt(v * v + w * w) - planetRadiusKm;
		return sample;
	}

	float4 AtmosphericScattering::GetLoss(float altitudeKm, float elevation, float startKm, float endKm,
										  const HazeStruct &haze, bool fadeBelowGround, int steps,
										  bool extraAbsorption, float extraAbsorptionPerKm)
	{
		const bool quadratic = steps == 0 && stepArraySize == integrationSteps;
		const int n = steps == 0 ? integrationSteps : steps;
		const float sinE = std::sin(elevation), cosE = std::cos(elevation);
		// Only the air below the top of the atmosphere attenuates.
		const double r0 = double(planetRadiusKm) + altitudeKm, rTop = double(planetRadiusKm) + atmosphereThicknessKm;
		const double B = 2.0 * r0 * sinE;
		const double D = B * B - 4.0 * (r0 * r0 - rTop * rTop);
		const float toSpaceKm = D < 0.0 ? -1.0f : float(0.5 * (std::sqrt(D) - B));
		endKm = math::MinOf(endKm, toSpaceKm);
		if (startKm > endKm)
			return {1.0f, 1.0f, 1.0f, 1.0f};
		float4 transmittance(1.0f, 1.0f, 1.0f, 1.0f);
		for (int i = 0; i < n; i++)
		{
			const Sample s = GetSample(i, n, quadratic, altitudeKm, sinE, cosE, startKm, endKm);
			const Density density = LookupDensity(s.altitudeKm, haze);
			const float4 extinctionPerKm = haze.rayleigh * density.air + haze.mie * (density.haze * haze.haze) +
										   haze.ozone * (density.ozone * haze.ozoneStrength);
			float4 loss = ExpV(-extinctionPerKm * s.lengthKm);
			if (extraAbsorption)
				loss *= ClampedExp(-extraAbsorptionPerKm * density.air * s.lengthKm);
			// Fade out over the first kilometre below the surface.
			if (fadeBelowGround && s.altitudeKm < 0.0f)
				loss *= s.altitudeKm < -1.0f ? 0.0f : 1.0f + s.altitudeKm / 1.0f;
			transmittance *= loss;
		}
		transmittance.w = (transmittance.x + transmittance.y + transmittance.z) / 3.0f;
		return transmittance;
	}

	float4 AtmosphericScattering::GetLossBetweenPoints(const float4 &fromKm, const float4 &toKm,
													   const HazeStruct &haze, bool fadeBelowGround, int steps)
	{
		const float4 diff = toKm - fromKm;
		const float distanceKm = length(diff);
		const float elevation = std::atan2(diff.z, std::sqrt(diff.x * diff.x + diff.y * diff.y));
		return GetLoss(fromKm.z, elevation, 0.0f, distanceKm, haze, fadeBelowGround, steps, false, 0.0f);
	}

	float4 AtmosphericScattering::Integrate(IntegrationMode mode, float altitudeKm, float elevation, float startKm,
											float endKm, const float4 &irradiance, const vec3 &moonColour,
											const float4 &ambient, const vec3 &sunDirection,
											const vec3 &moonDirection, const HazeStruct &haze,
											const float4 &wavelengthsNm, const vec3 &overcastLayer,
											bool fadeBelowGround, int steps, float emissivityPerKm)
	{
		const bool quadratic = steps == 0 && stepArraySize == integrationSteps;
		const int n = steps == 0 ? integrationSteps : steps;
		float limitKm = GetDistanceToSpace(elevation, altitudeKm);
		if (fadeBelowGround && elevation < 0.0f)
		{
			const float groundKm = GetDistanceToBelowGround(elevation, altitudeKm);
			if (groundKm >= 0.0f && groundKm < limitKm)
				limitKm = groundKm;
		}
		endKm = math::MinOf(endKm, limitKm);
		if (startKm > endKm)
			return {0.0f, 0.0f, 0.0f, 0.0f};
		const float sinE = std::sin(elevation), cosE = std::cos(elevation);
		float4 radiance(0.0f, 0.0f, 0.0f, 0.0f);
		// Far to near: each new sample lies in front of everything gathered so far.
		for (int i = 0; i < n; i++)
		{
			const Sample s = GetSample(i, n, quadratic, altitudeKm, sinE, cosE, startKm, endKm);
			const Density density = LookupDensity(s.altitudeKm, haze);
			const float4 scatteringPerKm = haze.rayleigh * density.air + haze.mie * (density.haze * haze.haze);
			const float4 extinctionPerKm = scatteringPerKm + haze.ozone * (density.ozone * haze.ozoneStrength);

			// The sun- and moonlight at the sample, each over the sample's own
			// horizon: the ray heads north (+y), so the sample lies that far
			// round the planet. The overcast shades it over the stretch of the
			// layer the segment crosses at this sample's height.
			auto directLight = [&]() {
				const vec3 at(0.0f, s.distanceKm * cosE, altitudeKm + s.distanceKm * sinE);
				const float4 toMoon = GetTransmittance(at, moonDirection, haze);
				const float4 toSun = GetTransmittance(at, sunDirection, haze);
				const float moonPhase = GetMoonIlluminationFactor(moonDirection, sunDirection);
				const vec3 moon(toMoon.x * moonPhase * moonColour.x * irradiance.x,
								toMoon.y * moonPhase * moonColour.y * irradiance.y,
								toMoon.z * moonPhase * moonColour.z * irradiance.z);
				const vec3 sun(toSun.x * irradiance.x, toSun.y * irradiance.y, toSun.z * irradiance.z);
				const float v = planetRadiusKm + altitudeKm + s.distanceKm * sinE;
				const float h1 = std::sqrt(startKm * cosE * startKm * cosE + v * v) - planetRadiusKm;
				const float h2 = std::sqrt(endKm * cosE * endKm * cosE + v * v) - planetRadiusKm;
				return FromVec3(moon + sun, 0.0f) * (1.0f - GetLayerAverage(overcastLayer, h1, h2));
			};
			float4 light(0.0f, 0.0f, 0.0f, 0.0f), direct(0.0f, 0.0f, 0.0f, 0.0f);
			if (mode == IntegrationMode::Skylight)
			{
				// The light scattered at the sample, with the sun and moon over
				// the sample's own horizon (the ray heads north, +y), below the
				// overcast as the inscatter is.
				const vec3 P(0.0f, s.distanceKm * cosE, planetRadiusKm + altitudeKm + s.distanceKm * sinE);
				const vec3 up = P / std::sqrt(P.x * P.x + P.y * P.y + P.z * P.z);
				const float sinSun = up.x * sunDirection.x + up.y * sunDirection.y + up.z * sunDirection.z;
				const float sinMoon = up.x * moonDirection.x + up.y * moonDirection.y + up.z * moonDirection.z;
				const float moonPhase = GetMoonIlluminationFactor(moonDirection, sunDirection);
				const float4 moonIrradiance(moonPhase * moonColour.x * irradiance.x, moonPhase * moonColour.y * irradiance.y,
											moonPhase * moonColour.z * irradiance.z, 0.0f);
				// Each light's source toward the view, whose cosine to the light is the same all along the ray.
				auto source = [&](float sine, const vec3 &toLight) {
					MultipleScatteringShape shape;
					const float4 mean = GetMultipleScattering(s.altitudeKm, sine, haze, shape);
					return DirectedSkylightSource(mean, shape, InLightFrame(vec3(0.0f, cosE, sinE), up, toLight));
				};
				float4 scattered = source(sinSun, sunDirection) * irradiance;
				if (moonPhase > 0.0f)
					scattered += source(sinMoon, moonDirection) * moonIrradiance;
				scattered *= 1.0f - GetLayerFactor(overcastLayer, s.altitudeKm);
				light = scattered + ambient;
				light.w = 0.0f;
				direct = directLight();
			}
			else if (mode == IntegrationMode::Inscatter)
				direct = light = directLight();
			const float4 scatteredFraction = 1.0f - ExpV(-scatteringPerKm * s.lengthKm);
			// What the haze scatters forward out of the view leaves it: the
			// skylight's source, shaped about the light, passes it on.
			const float4 loss = ExpV(-extinctionPerKm * s.lengthKm);
			// w carries the Mie part of the once-scattered light: of red in the
			// inscatter, of blue in the skylight (ExpV leaves the losses' w 0,
			// so it is kept apart).
			const int c = mode == IntegrationMode::Inscatter ? 0 : 2;
			const float mieHere = scatteringPerKm[c] > 0.0f ? direct[c] * scatteredFraction[c] *
																  (haze.mie[c] * density.haze * haze.haze) / scatteringPerKm[c]
															: 0.0f;
			const float mieSoFar = radiance.w * loss[c] + mieHere;
			radiance = radiance * loss + light * scatteredFraction;
			radiance.w = mieSoFar;
			if (mode == IntegrationMode::Emission)
			{
				const float temperatureK = StandardAtmosphereTemperature(haze.seaLevelTemperatureK, s.altitudeKm);
				const float4 blackBody(BlackBodyRadiance(temperatureK, wavelengthsNm.x),
									   BlackBodyRadiance(temperatureK, wavelengthsNm.y),
									   BlackBodyRadiance(temperatureK, wavelengthsNm.z), 0.0f);
				const float transparency = ClampedExp(-emissivityPerKm * density.air * s.lengthKm);
				radiance = radiance * transparency + blackBody * (1.0f - transparency);
			}
		}
		if (mode == IntegrationMode::Emission)
			radiance.w = 0.0f;
		return radiance;
	}

	namespace
	{
		// The light and its shape between two sine columns, each column's cells
		// already blended in altitude (column(block, i)): the mean blended as
		// the sines blend it, the shape's terms linearly and scaled as much as
		// the mean was, so the shape keeps its proportion to the mean.
		// In lanes (terms, when given, receives the shape's).
		template <typename Column>
		FloatLanes BlendSineColumns(Column column, int i1, int i2, float weight, FloatLanes *terms)
		{
			auto lerp = [](FloatLanes p, FloatLanes q, float t) { return (q - p) * t + p; };
			const FloatLanes low = column(0, i1), high = column(0, i2);
			const FloatLanes mean = MultipleScatteringSineBlend(low, high, weight);
			if (terms)
			{
				const FloatLanes linear = lerp(low, high, weight);
				FloatLanes scale = {1.0f, 1.0f, 1.0f, 0.0f};
				for (int c = 0; c < 3; c++)
					if (linear[c] > 0.0f)
						scale[c] = mean[c] / linear[c];
				for (int t = 0; t < AtmosphericScattering::kSkylightShapeTerms; t++)
					terms[t] = lerp(column(1 + t, i1), column(1 + t, i2), weight) * scale;
			}
			return mean;
		}
	}

	namespace
	{
		// The shape's basis at a direction of the light's frame.
		void ShapeBasis(const vec3 &d, float basis[AtmosphericScattering::kSkylightShapeTerms])
		{
			basis[0] = d.x;
			basis[1] = d.z;
			basis[2] = d.x * d.z;
			basis[3] = 1.5f * d.z * d.z - 0.5f;
			basis[4] = d.x * d.x - d.y * d.y;
		}
		// The mean of each basis function's square over the sphere, and its order.
		constexpr float kShapeNorm[AtmosphericScattering::kSkylightShapeTerms] = {1.0f / 3.0f, 1.0f / 3.0f, 1.0f / 15.0f,
																				   1.0f / 5.0f, 4.0f / 15.0f};
		constexpr int kShapeOrder[AtmosphericScattering::kSkylightShapeTerms] = {1, 1, 2, 2, 2};

		// DirectedSkylightSource in lanes.
		FloatLanes DirectedSource(FloatLanes mean, const FloatLanes *terms, const vec3 &view)
		{
			float basis[AtmosphericScattering::kSkylightShapeTerms];
			ShapeBasis(view, basis);
			FloatLanes r = mean;
			for (int t = 0; t < AtmosphericScattering::kSkylightShapeTerms; t++)
				r += terms[t] * basis[t];
			// A truncated expansion of a light peaked about the sun can dip below 0 away from it.
			return FloatLanes{math::MaxOf(0.0f, r[0]), math::MaxOf(0.0f, r[1]), math::MaxOf(0.0f, r[2]), 0.0f};
		}
	}

	namespace
	{
		// InLightFrame's view with its height over up (the dot of view and up)
		// given: the same for every light of a sample.
		inline vec3 InLightFrameAt(const vec3 &view, float z, const vec3 &up, const vec3 &toLight)
		{
			const float along = IntegralsDot(toLight, up);
			const vec3 across(toLight.x - up.x * along, toLight.y - up.y * along, toLight.z - up.z * along);
			const float acrossLength = std::sqrt(IntegralsDot(across, across));
			// A light straight overhead has no azimuth; its shape has no terms in x.
			const float x = acrossLength > 1.0e-6f ? IntegralsDot(view, across) / acrossLength : 0.0f;
			return vec3(x, std::sqrt(math::MaxOf(0.0f, 1.0f - x * x - z * z)), z);
		}
	}

	// What the light of a table's view ray needs besides the point: the lights,
	// the moon's share, and the skylight's sources read as
	// GetMultipleScattering reads them, with the table found once.
	struct AtmosphericScattering::TableLights
	{
		const float4 *irradiance;
		const vec3 *moonColour;
		const float4 *ambient;
		const vec3 *suns, *moons;
		int lights;
		const HazeStruct *haze;
		const vec3 *overcastLayer;
		float share, moonPhase;
		float4 moonIrradiance;
		const float4 *sourceCells;
	};

	AtmosphericScattering::TableLights AtmosphericScattering::GetTableLights(const float4 &irradiance, const vec3 &moonColour,
																			 const float4 &ambient, const vec3 *suns,
																			 const vec3 *moons, int lights,
																			 const HazeStruct &haze,
																			 const vec3 &overcastLayer)
	{
		TableLights l{&irradiance, &moonColour, &ambient, suns, moons, lights, &haze, &overcastLayer, 0.0f, 0.0f,
					  float4(0.0f, 0.0f, 0.0f, 0.0f), nullptr};
		l.share = lights > 0 ? 1.0f / float(lights) : 0.0f;
		// The moon's phase is the angle between sun and moon, which turning both about the zenith keeps.
		l.moonPhase = lights > 0 ? GetMoonIlluminationFactor(moons[0], suns[0]) : 0.0f;
		l.moonIrradiance = float4(l.moonPhase * moonColour.x * irradiance.x, l.moonPhase * moonColour.y * irradiance.y,
								  l.moonPhase * moonColour.z * irradiance.z, 0.0f);
		const Texture2D4 &sources = EnsureMultipleScattering(haze);
		if (sources.GetWidth() == kMultipleScatteringElevations && sources.GetLength() == (1 + kSkylightShapeTerms) * kMultipleScatteringAltitudes)
			l.sourceCells = sources.GetDataPointer();
		return l;
	}

	AtmosphericScattering::TableLight AtmosphericScattering::GetTableLight(const TableLights &l, float altitudeKm, float sinE,
																		   float cosE, float distanceKm, float sampleAltitudeKm)
	{
		constexpr int MX = kMultipleScatteringElevations, MY = kMultipleScatteringAltitudes;
		const HazeStruct &haze = *l.haze;
		const float4 &irradiance = *l.irradiance;
		const vec3 &moonColour = *l.moonColour;
		const detail::AxisSample rows =
			detail::FloorIndex(MultipleScatteringAltitudeCoordinate(sampleAltitudeKm, MY, atmosphereThicknessKm), MY);
		// Each block's (the mean's, then each shape term's) two rows, found once for every light.
		constexpr int kBlocks = 1 + kSkylightShapeTerms;
		const float4 *low[kBlocks] = {}, *high[kBlocks] = {};
		if (l.sourceCells)
		{
			const float4 *row1 = l.sourceCells + MX * detail::Address(rows.i1, MY, false, false);
			const float4 *row2 = l.sourceCells + MX * detail::Address(rows.i2, MY, false, false);
			for (int b = 0; b < kBlocks; b++)
			{
				low[b] = row1 + b * MX * MY;
				high[b] = row2 + b * MX * MY;
			}
		}
		// The sample's own horizon, as GetTransmittance and the skylight find it.
		const vec3 at(0.0f, distanceKm * cosE, altitudeKm + distanceKm * sinE);
		const vec3 P(at.x, at.y, at.z + planetRadiusKm);
		const vec3 up = P / std::sqrt(IntegralsDot(P, P));
		const float atKm = IntegralsDot(P, up) - planetRadiusKm;
		const vec3 Q(0.0f, distanceKm * cosE, planetRadiusKm + altitudeKm + distanceKm * sinE);
		const vec3 skyUp = Q / std::sqrt(Q.x * Q.x + Q.y * Q.y + Q.z * Q.z);
		// The source toward the view (heading north, +y) of a light at the sample's sine.
		const vec3 view(0.0f, cosE, sinE);
		const float viewHeight = IntegralsDot(view, skyUp);
		const float rowWeight = rows.weight;
		// a + (b - a) * t between the rows, the form the table's blend has always had.
		auto column = [&low, &high, rowWeight](int block, int i) {
			const FloatLanes a = Lanes(low[block][i]);
			FloatLanes r = (Lanes(high[block][i]) - a) * rowWeight + a;
			r[3] = 0.0f;
			return r;
		};
		auto source = [&](float sine, const vec3 &toLight) {
			const vec3 towardView = InLightFrameAt(view, viewHeight, skyUp, toLight);
			if (!l.sourceCells)
			{
				MultipleScatteringShape shape;
				return Lanes(DirectedSkylightSource(GetMultipleScattering(sampleAltitudeKm, sine, haze, shape), shape, towardView));
			}
			const detail::AxisSample columns =
				detail::FloorIndex(MultipleScatteringSineCoordinate(sine, MX, kMultipleScatteringMinSine), MX);
			const int i1 = detail::Address(columns.i1, MX, false, false), i2 = detail::Address(columns.i2, MX, false, false);
			FloatLanes terms[kSkylightShapeTerms];
			const FloatLanes mean = BlendSineColumns(column, i1, i2, columns.weight, terms);
			return DirectedSource(mean, terms, towardView);
		};
		auto elevationOf = [&](const vec3 &d) { return kIntegralsHalfPi - std::acos(math::ClampOf(IntegralsDot(up, d), -1.0f, 1.0f)); };
		vec3 direct(0.0f, 0.0f, 0.0f);
		const FloatLanes sunIrradiance = Lanes(irradiance), moonIrradiance = Lanes(l.moonIrradiance);
		FloatLanes scattered = {0.0f, 0.0f, 0.0f, 0.0f};
		for (int k = 0; k < l.lights; k++)
		{
			const float4 toMoon = GetTransmittanceAt(elevationOf(l.moons[k]), atKm, haze);
			const float4 toSun = GetTransmittanceAt(elevationOf(l.suns[k]), atKm, haze);
			direct += vec3(toMoon.x * l.moonPhase * moonColour.x * irradiance.x,
						   toMoon.y * l.moonPhase * moonColour.y * irradiance.y,
						   toMoon.z * l.moonPhase * moonColour.z * irradiance.z) +
					  vec3(toSun.x * irradiance.x, toSun.y * irradiance.y, toSun.z * irradiance.z);
			scattered += source(IntegralsDot(skyUp, l.suns[k]), l.suns[k]) * sunIrradiance;
			if (l.moonPhase > 0.0f)
				scattered += source(IntegralsDot(skyUp, l.moons[k]), l.moons[k]) * moonIrradiance;
		}
		return {FromVec3(direct * l.share, 0.0f), ToFloat4(scattered * l.share)};
	}

	template <typename LightAt>
	AtmosphericScattering::TableCell AtmosphericScattering::MarchTableCell(float altitudeKm, float elevation, float distanceKm,
																		   const HazeStruct &haze, const vec3 &overcastLayer,
																		   const float4 &ambient, LightAt lightAt)
	{
		TableCell cell;
		const bool quadratic = stepArraySize == integrationSteps;
		const int n = integrationSteps;
		const float endKm = math::MinOf(distanceKm, GetDistanceToSpace(elevation, altitudeKm));
		const float sinE = std::sin(elevation), cosE = std::cos(elevation);
		// The loss ends where GetLoss ends the ray; where that differs from
		// the scattering's end (by rounding), it is marched on its own.
		const double r0 = double(planetRadiusKm) + altitudeKm, rTop = double(planetRadiusKm) + atmosphereThicknessKm;
		const double B = 2.0 * r0 * sinE;
		const double D = B * B - 4.0 * (r0 * r0 - rTop * rTop);
		const float lossEndKm = math::MinOf(distanceKm, D < 0.0 ? -1.0f : float(0.5 * (std::sqrt(D) - B)));
		const bool lossAlong = lossEndKm == endKm && endKm >= 0.0f;
		if (!lossAlong)
			cell.loss = GetLoss(altitudeKm, elevation, 0.0f, distanceKm, haze, false, 0, false, 0.0f);
		// The sums run in four lanes at once: the same operations on each
		// channel as GetLoss and Integrate do with float4, so the same bits.
		const FloatLanes rayleigh = Lanes(haze.rayleigh), mie = Lanes(haze.mie), ozone = Lanes(haze.ozone);
		const FloatLanes ambientLight = Lanes(ambient);
		FloatLanes transmittance = {1.0f, 1.0f, 1.0f, 1.0f}, insc = {}, skyl = {};
		for (int i = 0; endKm >= 0.0f && i < n; i++)
		{
			const Sample s = GetSample(i, n, quadratic, altitudeKm, sinE, cosE, 0.0f, endKm);
			const TableLight light = lightAt(s);
			const Density density = LookupDensity(s.altitudeKm, haze);
			const FloatLanes scatteringPerKm = rayleigh * density.air + mie * (density.haze * haze.haze);
			const FloatLanes extinctionPerKm = scatteringPerKm + ozone * (density.ozone * haze.ozoneStrength);
			FloatLanes inscLight = Lanes(light.direct), skylLight = Lanes(light.sky);
			// Without a layer (no amount) both shades below are exactly 1.
			if (overcastLayer.x != 0.0f)
			{
				// The overcast shades the direct light over the stretch of the
				// layer the segment crosses at this sample's height.
				const float v = planetRadiusKm + altitudeKm + s.distanceKm * sinE;
				const float h1 = std::sqrt(v * v) - planetRadiusKm;
				const float h2 = std::sqrt(endKm * cosE * endKm * cosE + v * v) - planetRadiusKm;
				inscLight = inscLight * (1.0f - GetLayerAverage(overcastLayer, h1, h2));
				// The skylight's source is shaded by the overcast at the sample.
				skylLight = skylLight * (1.0f - GetLayerFactor(overcastLayer, s.altitudeKm));
			}
			skylLight = skylLight + ambientLight;
			skylLight[3] = 0.0f;
			// ExpV's lanes: w of each exponential is 0.
			FloatLanes loss = ClampedExpLanes(-extinctionPerKm * s.lengthKm), unscattered = ClampedExpLanes(-scatteringPerKm * s.lengthKm);
			loss[3] = unscattered[3] = 0.0f;
			const FloatLanes scatteredFraction = 1.0f - unscattered;
			// The Mie parts of red and blue of the once-scattered light, in the
			// inscatter's w and the skylight's, as Integrate keeps them.
			auto mieHere = [&](int c) {
				return scatteringPerKm[c] > 0.0f
						   ? inscLight[c] * scatteredFraction[c] * (haze.mie[c] * density.haze * haze.haze) / scatteringPerKm[c]
						   : 0.0f;
			};
			const float mieRed = insc[3] * loss[0] + mieHere(0), mieBlue = skyl[3] * loss[2] + mieHere(2);
			insc = insc * loss + inscLight * scatteredFraction;
			insc[3] = mieRed;
			skyl = skyl * loss + skylLight * scatteredFraction;
			skyl[3] = mieBlue;
			transmittance *= loss;
		}
		if (lossAlong)
		{
			cell.loss = float4(transmittance[0], transmittance[1], transmittance[2], 0.0f);
			cell.loss.w = (cell.loss.x + cell.loss.y + cell.loss.z) / 3.0f;
		}
		cell.inscatter = float4(insc[0], insc[1], insc[2], insc[3]);
		cell.skylight = float4(skyl[0], skyl[1], skyl[2], skyl[3]);
		return cell;
	}

	AtmosphericScattering::TableCell AtmosphericScattering::GetTableCell(float altitudeKm, float elevation, float distanceKm,
																		 const float4 &irradiance, const vec3 &moonColour,
																		 const float4 &ambient, const vec3 *suns,
																		 const vec3 *moons, int lights, const HazeStruct &haze,
																		 const vec3 &overcastLayer)
	{
		const TableLights l = GetTableLights(irradiance, moonColour, ambient, suns, moons, lights, haze, overcastLayer);
		const float sinE = std::sin(elevation), cosE = std::cos(elevation);
		return MarchTableCell(altitudeKm, elevation, distanceKm, haze, overcastLayer, ambient, [&](const Sample &s) {
			return GetTableLight(l, altitudeKm, sinE, cosE, s.distanceKm, s.altitudeKm);
		});
	}

	void AtmosphericScattering::GetTableColumn(float altitudeKm, float elevation, float reachKm, const float *distancesKm,
											   int count, const float4 &irradiance, const vec3 &moonColour,
											   const float4 &ambient, const vec3 *suns, const vec3 *moons, int lights,
											   const HazeStruct &haze, const vec3 &overcastLayer, TableCell *cells)
	{
		const TableLights l = GetTableLights(irradiance, moonColour, ambient, suns, moons, lights, haze, overcastLayer);
		const float sinE = std::sin(elevation), cosE = std::cos(elevation);
		// The light along the ray, at entries crowding toward the viewer as the samples do.
		const float alongKm = math::MaxOf(0.0f, math::MinOf(reachKm, GetDistanceToSpace(elevation, altitudeKm)));
		constexpr int N = kTableRayEntries;
		TableLight entries[N];
		for (int e = 0; e < N; e++)
		{
			const float x = float(e) / float(N - 1);
			const float distanceKm = alongKm * x * x;
			const float v = planetRadiusKm + altitudeKm + distanceKm * sinE, w = distanceKm * cosE;
			entries[e] = GetTableLight(l, altitudeKm, sinE, cosE, distanceKm, std::sqrt(v * v + w * w) - planetRadiusKm);
		}
		// Between entries that differ too much (the edge of the planet's
		// shadow, a light crossing a sample's horizon) the light is worked
		// out at the sample itself.
		bool smooth[N - 1];
		for (int e = 0; e + 1 < N; e++)
		{
			const float *a = &entries[e].direct.x, *b = &entries[e + 1].direct.x;
			const float *c = &entries[e].sky.x, *d = &entries[e + 1].sky.x;
			bool ok = true;
			for (int ch = 0; ch < 3; ch++)
				ok = ok && std::fabs(a[ch] - b[ch]) <= kTableRayStep * math::MaxOf(a[ch], b[ch]) &&
					 std::fabs(c[ch] - d[ch]) <= kTableRayStep * math::MaxOf(c[ch], d[ch]);
			smooth[e] = ok;
		}
		auto lightAt = [&](const Sample &s) {
			const float x = alongKm > 0.0f ? std::sqrt(math::ClampOf(s.distanceKm / alongKm, 0.0f, 1.0f)) * float(N - 1) : 0.0f;
			const int e = math::MinOf(int(x), N - 2);
			if (!smooth[e] || !(s.distanceKm <= alongKm))
				return GetTableLight(l, altitudeKm, sinE, cosE, s.distanceKm, s.altitudeKm);
			const float t = x - float(e);
			return TableLight{entries[e].direct + (entries[e + 1].direct - entries[e].direct) * t,
							  entries[e].sky + (entries[e + 1].sky - entries[e].sky) * t};
		};
		for (int c = 0; c < count; c++)
			cells[c] = MarchTableCell(altitudeKm, elevation, distancesKm[c], haze, overcastLayer, ambient, lightAt);
	}

	vec3 AtmosphericScattering::InLightFrame(const vec3 &view, const vec3 &up, const vec3 &toLight)
	{
		return InLightFrameAt(view, IntegralsDot(view, up), up, toLight);
	}

	float4 AtmosphericScattering::DirectedSkylightSource(const float4 &mean, const MultipleScatteringShape &shape,
														 const vec3 &view)
	{
		FloatLanes terms[kSkylightShapeTerms];
		for (int t = 0; t < kSkylightShapeTerms; t++)
			terms[t] = Lanes(shape.terms[t]);
		return ToFloat4(DirectedSource(Lanes(mean), terms, view));
	}

	float4 AtmosphericScattering::ComputeMultipleScattering(float altitudeKm, float sinLightElevation,
															const HazeStruct &haze, const Texture2D4 *firstPass,
															MultipleScatteringShape *shape)
	{
		float4 mean;
		MultipleScatteringShape cellShape;
		ComputeMultipleScatteringRow(altitudeKm, &sinLightElevation, 1, haze, firstPass, &mean, &cellShape, nullptr, false);
		if (shape)
			*shape = cellShape;
		return mean;
	}

	void AtmosphericScattering::ComputeMultipleScatteringRow(float altitudeKm, const float *sines, int count,
															 const HazeStruct &haze, const Texture2D4 *firstPass,
															 float4 *means, MultipleScatteringShape *shapes,
															 float4 *onceLight, bool onceKnown)
	{
		// Sines in batches of a table row, whose sums are kept side by side.
		constexpr int kBatch = kMultipleScatteringElevations;
		if (count > kBatch)
		{
			for (int first = 0; first < count; first += kBatch)
				ComputeMultipleScatteringRow(altitudeKm, sines + first, math::MinOf(kBatch, count - first), haze, firstPass,
											 means + first, shapes + first,
											 onceLight ? onceLight + first * kMultipleScatteringSamples : nullptr, onceKnown);
			return;
		}
		// Directions over the sphere (rings in the cosine of the zenith angle,
		// midpoints in azimuth, the half toward +y mirrored), each marched to
		// space or the ground with steps crowding toward the point. The rings
		// crowd toward the point's horizon from above and below: the light
		// just above it, bright after its long path, is narrow in elevation,
		// and the rays below it end on the ground.
		constexpr int kZenith = 16, kBelowHorizon = 4, kAzimuth = 4, kSteps = 10;
		static_assert(kZenith * kSteps * kAzimuth == kMultipleScatteringSamples);
		constexpr float kPi = 3.1415927f;
		vec3 lights[kBatch];
		for (int c = 0; c < count; c++)
		{
			const float sinL = math::ClampOf(sines[c], -1.0f, 1.0f);
			lights[c] = vec3(std::sqrt(1.0f - sinL * sinL), 0.0f, sinL);
		}
		const float azimuthWeight = (2.0f * kPi / kAzimuth) / (4.0f * kPi);
		// The cosine of the horizon's zenith angle: -sqrt(1 - (R / r)^2).
		const float heightKm = math::MaxOf(altitudeKm, 0.0f), rAt = planetRadiusKm + heightKm;
		const float horizonMu = -std::sqrt(heightKm * (2.0f * planetRadiusKm + heightKm)) / rAt;
		const int below = altitudeKm > 0.0f ? kBelowHorizon : 0, above = kZenith - below;
		float4 back(0.0f, 0.0f, 0.0f, 0.0f);
		// Each sine's sums in lanes, which the inner loop keeps in registers.
		FloatLanes once[kBatch], gathered[kBatch];
		// The light's moments of the shape's basis.
		FloatLanes moments[kBatch][kSkylightShapeTerms];
		for (int c = 0; c < count; c++)
		{
			once[c] = gathered[c] = FloatLanes{0.0f, 0.0f, 0.0f, 0.0f};
			for (FloatLanes &m : moments[c])
				m = FloatLanes{0.0f, 0.0f, 0.0f, 0.0f};
		}
		// The first pass's mean light, blended to each sample's altitude once
		// for all the sines, and its logarithms for the blend between sines.
		constexpr int MX = kMultipleScatteringElevations, MY = kMultipleScatteringAltitudes;
		const float4 *firstCells = firstPass && firstPass->GetWidth() == MX &&
										   firstPass->GetLength() == (1 + kSkylightShapeTerms) * MY
									   ? firstPass->GetDataPointer()
									   : nullptr;
		float4 firstRow[MX], firstLog[MX];
		auto firstPassLight = [&](float sinLight) {
			FloatLanes r = {0.0f, 0.0f, 0.0f, 0.0f};
			if (!firstCells)
				return r;
			const detail::AxisSample a = detail::FloorIndex(MultipleScatteringSineCoordinate(sinLight, MX, kMultipleScatteringMinSine), MX);
			const int i1 = detail::Address(a.i1, MX, false, false), i2 = detail::Address(a.i2, MX, false, false);
			// MultipleScatteringSineBlend, the logarithms taken once.
			for (int ch = 0; ch < 3; ch++)
			{
				const float p = firstRow[i1][ch], q = firstRow[i2][ch];
				r[ch] = p > 0.0f && q > 0.0f ? std::exp2((firstLog[i2][ch] - firstLog[i1][ch]) * a.weight + firstLog[i1][ch])
											 : (q - p) * a.weight + p;
			}
			return r;
		};
		for (int iz = 0; iz < kZenith; iz++)
		{
			// Ring i of n on its side, its cosine (i + 1/2)^2 / n^2 of the side's width from the horizon.
			const bool up = iz >= below;
			const int i = up ? iz - below : below - 1 - iz, n = up ? above : below;
			const float u = (float(i) + 0.5f) / float(n), width = up ? 1.0f - horizonMu : 1.0f + horizonMu;
			const float mu = up ? horizonMu + width * u * u : horizonMu - width * u * u;
			const float weight = width * float(2 * i + 1) / float(n * n) * azimuthWeight;
			const float sinZ = std::sqrt(1.0f - mu * mu);
			const float elevation = std::asin(mu);
			float lengthKm = GetDistanceToSpace(elevation, altitudeKm);
			// From a point on the ground a ray down meets it at once (the
			// sphere's far crossing would lead through the planet).
			const float groundKm = altitudeKm > 0.0f ? GetDistanceToSphere(elevation, altitudeKm, 0.0f, false) : 0.0f;
			if (mu < 0.0f && groundKm >= 0.0f && groundKm < lengthKm)
				lengthKm = groundKm;
			if (!(lengthKm > 0.0f))
				continue;
			// Along one zenith angle the altitudes, densities and the view's
			// transmittance are the same at every azimuth and every light; only the light differs.
			vec3 dirs[kAzimuth];
			float basis[kAzimuth][kSkylightShapeTerms];
			float phaseR[kBatch][kAzimuth], phaseM[kBatch][kAzimuth];
			for (int ia = 0; ia < kAzimuth; ia++)
			{
				const float phi = (float(ia) + 0.5f) * kPi / kAzimuth;
				dirs[ia] = vec3(sinZ * std::cos(phi), sinZ * std::sin(phi), mu);
				// The direction in the light's frame: x toward its azimuth.
				ShapeBasis(dirs[ia], basis[ia]);
				for (int c = 0; c < count; c++)
				{
					const vec3 &light = lights[c];
					const float cosine = dirs[ia].x * light.x + dirs[ia].y * light.y + dirs[ia].z * light.z;
					phaseR[c][ia] = RayleighPhase(cosine);
					phaseM[c][ia] = HenyeyGreenstein(haze.hazeEccentricity, cosine);
				}
			}
			float4 depth(0.0f, 0.0f, 0.0f, 0.0f);
			for (int k = 0; k < kSteps; k++)
			{
				const float a = float(k) / kSteps, b = float(k + 1) / kSteps, m = 0.5f * (a + b);
				const float t = lengthKm * m * m, ds = lengthKm * (b * b - a * a);
				const float vertical = planetRadiusKm + (altitudeKm + mu * t), horizontalT = sinZ * t;
				const float h = std::sqrt(horizontalT * horizontalT + vertical * vertical) - planetRadiusKm;
				const Density density = LookupDensity(h, haze);
				const float4 rayleigh = haze.rayleigh * density.air;
				const float4 mie = haze.mie * (density.haze * haze.haze);
				const float4 extinction = rayleigh + mie + haze.ozone * (density.ozone * haze.ozoneStrength);
				const float4 halfDepth = extinction * (0.5f * ds);
				depth += halfDepth;
				const float4 view = ExpV(-depth) * (weight * ds);
				const float4 scatteredView = view * (rayleigh + mie);
				const float r = h + planetRadiusKm;
				const float horizon = HorizonElevation(planetRadiusKm, h);
				if (firstCells)
				{
					const detail::AxisSample rows =
						detail::FloorIndex(MultipleScatteringAltitudeCoordinate(h, MY, atmosphereThicknessKm), MY);
					const float4 *r1 = firstCells + detail::Address(rows.i1, MY, false, false) * MX;
					const float4 *r2 = firstCells + detail::Address(rows.i2, MY, false, false) * MX;
					for (int x = 0; x < MX; x++)
					{
						float4 cell = (r2[x] - r1[x]) * rows.weight + r1[x];
						cell.w = 0.0f;
						firstRow[x] = cell;
						for (int ch = 0; ch < 3; ch++)
							firstLog[x][ch] = cell[ch] > 0.0f ? std::log2(cell[ch]) : 0.0f;
					}
				}
				float4 *stored = onceLight ? onceLight + ((iz * kSteps + k) * count) * kAzimuth : nullptr;
				// The model's own transmittance, whatever a derived model caches,
				// so that the table depends on the haze record alone.
				const bool lit = !(stored && onceKnown);
				const TransmittanceFrom toLight = GetTransmittanceFrom(h, horizon, haze);
				const FloatLanes viewLanes = Lanes(view), rayleighLanes = Lanes(rayleigh), mieLanes = Lanes(mie);
				const FloatLanes scatteredViewLanes = Lanes(scatteredView);
				for (int c = 0; c < count; c++)
				{
					const vec3 &light = lights[c];
					// The sine's sums in registers over its azimuths, added to in the same order.
					static_assert(kSkylightShapeTerms == 5);
					FloatLanes onceSum = once[c], gatheredSum = gathered[c];
					FloatLanes *sums = moments[c];
					FloatLanes m0 = sums[0], m1 = sums[1], m2 = sums[2], m3 = sums[3], m4 = sums[4];
					for (int ia = 0; ia < kAzimuth; ia++)
					{
						const float sinLight = (dirs[ia].x * t * light.x + dirs[ia].y * t * light.y + vertical * light.z) / r;
						FloatLanes here;
						if (!lit)
							here = Lanes(stored[c * kAzimuth + ia]);
						else
						{
							const float4 sun = GetTransmittanceOverHorizon(
								toLight, kIntegralsHalfPi - std::acos(math::ClampOf(sinLight, -1.0f, 1.0f)), haze);
							here = viewLanes * (rayleighLanes * phaseR[c][ia] + mieLanes * phaseM[c][ia]) * Lanes(sun);
							if (stored)
								stored[c * kAzimuth + ia] = ToFloat4(here);
						}
						onceSum += here;
						if (firstPass)
						{
							const FloatLanes more = scatteredViewLanes * firstPassLight(sinLight);
							gatheredSum += more;
							here += more;
						}
						const float *terms = basis[ia];
						m0 += here * terms[0];
						m1 += here * terms[1];
						m2 += here * terms[2];
						m3 += here * terms[3];
						m4 += here * terms[4];
					}
					once[c] = onceSum;
					gathered[c] = gatheredSum;
					sums[0] = m0;
					sums[1] = m1;
					sums[2] = m2;
					sums[3] = m3;
					sums[4] = m4;
				}
				back += scatteredView * float(kAzimuth);
				depth += halfDepth;
			}
		}
		// Each phase function's share of the light scattered at the point.
		const Density density = LookupDensity(altitudeKm, haze);
		const float4 rayleigh = haze.rayleigh * density.air, mie = haze.mie * (density.haze * haze.haze);
		const float g = haze.hazeEccentricity;
		auto share = [](float part, float all) { return all > 0.0f ? part / all : 0.0f; };
		// Every further order adds the fraction back of the one before.
		auto sum = [](float first, float fraction) { return first / (1.0f - math::MinOf(fraction, 0.99f)); };
		for (int c = 0; c < count; c++)
		{
			for (int mt = 0; mt < kSkylightShapeTerms; mt++)
			{
				for (int ch = 0; ch < 3; ch++)
				{
					const float mieShare = share(mie[ch], rayleigh[ch] + mie[ch]), airShare = share(rayleigh[ch], rayleigh[ch] + mie[ch]);
					const float passed = kShapeOrder[mt] == 1 ? mieShare * g : mieShare * g * g + airShare * 0.1f;
					shapes[c].terms[mt][ch] = passed * moments[c][mt][ch] / kShapeNorm[mt];
				}
				shapes[c].terms[mt].w = 0.0f;
			}
			if (firstPass)
				means[c] = float4(once[c][0] + gathered[c][0], once[c][1] + gathered[c][1], once[c][2] + gathered[c][2], 0.0f);
			else
				means[c] = float4(sum(once[c][0], back.x), sum(once[c][1], back.y), sum(once[c][2], back.z), 0.0f);
		}
	}

	namespace
	{
		// The haze fields a multiple-scattering table depends on.
		bool SameScatteringHaze(const HazeStruct &a, const HazeStruct &b)
		{
			auto eq4 = [](const float4 &p, const float4 &q) { return p.x == q.x && p.y == q.y && p.z == q.z; };
			return a.haze == b.haze && a.hazeBaseKm == b.hazeBaseKm && a.hazeScaleKm == b.hazeScaleKm &&
				   a.hazeEccentricity == b.hazeEccentricity && eq4(a.mie, b.mie) && eq4(a.rayleigh, b.rayleigh) &&
				   eq4(a.ozone, b.ozone) && a.ozoneStrength == b.ozoneStrength;
		}
	}

	std::shared_ptr<const Texture2D4> MultipleScatteringShelf::Find(const HazeStruct &haze, const Settings &settings) const
	{
		std::lock_guard lock(mutex);
		for (const Entry &e : entries)
			if (e.settings == settings && SameScatteringHaze(e.haze, haze))
				return e.table;
		return nullptr;
	}

	void MultipleScatteringShelf::Add(const HazeStruct &haze, const Settings &settings, std::shared_ptr<const Texture2D4> table)
	{
		std::lock_guard lock(mutex);
		entries.push_back({haze, settings, std::move(table)});
		while (entries.size() > kEntries)
			entries.pop_front();
	}

	void AtmosphericScattering::ShareMultipleScattering(std::shared_ptr<MultipleScatteringShelf> s)
	{
		std::lock_guard lock(multipleScatteringMutex);
		shelf = std::move(s);
	}

	MultipleScatteringShelf::Settings AtmosphericScattering::GetShelfSettings() const
	{
		return {planetRadiusKm, atmosphereThicknessKm, sunRadiusArcMinutes, integrationSteps, tableSize};
	}

	bool AtmosphericScattering::HasMultipleScattering(const HazeStruct &haze)
	{
		return FindMultipleScattering(haze, false, 1) != nullptr;
	}

	const Texture2D4 &AtmosphericScattering::EnsureMultipleScattering(const HazeStruct &haze, int threads)
	{
		return *FindMultipleScattering(haze, true, threads);
	}

	const Texture2D4 *AtmosphericScattering::FindMultipleScattering(const HazeStruct &haze, bool make, int threads)
	{
		GetDensityTable();
		// Only a table that is to be made waits for the light paths.
		if (make)
			GetLightPathTable();
		else if (!GetLightPathTableIfReady())
			return nullptr;
		auto find = [&]() -> const Texture2D4 * {
			for (const MultipleScatteringTable &m : multipleScattering)
				if (m.tablesVersion == tablesVersion && SameScatteringHaze(m.haze, haze) && m.table.GetDataPointer())
					return &m.table;
			return nullptr;
		};
		if (const Texture2D4 *table = find())
			return table;
		std::lock_guard lock(multipleScatteringMutex);
		if (const Texture2D4 *table = find())
			return table;
		const std::shared_ptr<const Texture2D4> lent = shelf ? shelf->Find(haze, GetShelfSettings()) : nullptr;
		if (!lent && !make)
			return nullptr;
		MultipleScatteringTable &m = multipleScattering[nextMultipleScattering];
		nextMultipleScattering = (nextMultipleScattering + 1) % kMultipleScatteringTables;
		m.tablesVersion = -1;
		constexpr int X = kMultipleScatteringElevations, Y = kMultipleScatteringAltitudes;
		if (lent)
			m.table = *lent;
		else
		{
			// The first pass into its own table, the second from it into the
			// model's. Cells of a pass are independent and only read the
			// tables made before it.
			Texture2D4 firstPass;
			float4 *firstCells = firstPass.Resize(X, (1 + kSkylightShapeTerms) * Y, false, false, float4(0.0f, 0.0f, 0.0f, 0.0f));
			float4 *cells = firstCells ? m.table.Resize(X, (1 + kSkylightShapeTerms) * Y, false, false, float4(0.0f, 0.0f, 0.0f, 0.0f)) : nullptr;
			const Texture2D4 *from = nullptr;
			float4 *to = firstCells;
			float sines[X];
			for (int i = 0; i < X; i++)
				sines[i] = MultipleScatteringCellSine(i, X, kMultipleScatteringMinSine);
			// The light scattered once at each cell's samples, which the second pass adds to again.
			std::vector<float4> onceLight(cells ? size_t(X) * Y * kMultipleScatteringSamples : 0);
			auto rows = [&](int first, int end) {
				for (int j = first; cells && j < end; j++)
				{
					const float altitudeKm = MultipleScatteringCellAltitudeKm(j, Y, atmosphereThicknessKm);
					float4 means[X];
					MultipleScatteringShape shapes[X];
					ComputeMultipleScatteringRow(altitudeKm, sines, X, haze, from, means, shapes,
												 onceLight.data() + size_t(j) * X * kMultipleScatteringSamples, from != nullptr);
					for (int i = 0; i < X; i++)
					{
						to[j * X + i] = means[i];
						for (int t = 0; t < kSkylightShapeTerms; t++)
							to[((1 + t) * Y + j) * X + i] = shapes[i].terms[t];
					}
				}
			};
			// Further passes change the light by well under a per cent.
			for (int pass = 0; pass < 2; pass++)
			{
				if (threads > 1)
					base::ThreadPool::Shared().ParallelFor(Y, 1, threads, rows);
				else
					rows(0, Y);
				from = &firstPass;
				to = cells;
			}
			if (shelf && cells)
			{
				// The shelf can outlive this model and its memory interface, so its copy lives on the C heap.
				auto kept = std::make_shared<Texture2D4>();
				*kept = m.table;
				shelf->Add(haze, GetShelfSettings(), std::move(kept));
			}
		}
		m.haze = haze;
		m.tablesVersion = tablesVersion;
		return &m.table;
	}

	float4 AtmosphericScattering::MultipleScatteringFrom(const Texture2D4 &table, float altitudeKm, float sinLightElevation,
														MultipleScatteringShape *shape) const
	{
		constexpr int X = kMultipleScatteringElevations, Y = kMultipleScatteringAltitudes;
		const float4 *cells = table.GetDataPointer();
		if (!cells || table.GetWidth() != X || table.GetLength() != (1 + kSkylightShapeTerms) * Y)
		{
			if (shape)
				*shape = {};
			return {0.0f, 0.0f, 0.0f, 0.0f};
		}
		// Each block blended on its own, clamped to its edges, as the table's rows were.
		const detail::AxisSample a =
			detail::FloorIndex(MultipleScatteringSineCoordinate(sinLightElevation, X, kMultipleScatteringMinSine), X);
		const detail::AxisSample b = detail::FloorIndex(MultipleScatteringAltitudeCoordinate(altitudeKm, Y, atmosphereThicknessKm), Y);
		const int i1 = detail::Address(a.i1, X, false, false), i2 = detail::Address(a.i2, X, false, false);
		const int j1 = detail::Address(b.i1, Y, false, false), j2 = detail::Address(b.i2, Y, false, false);
		auto column = [&](int block, int i) {
			const float4 *r1 = cells + (block * Y + j1) * X, *r2 = cells + (block * Y + j2) * X;
			const FloatLanes p = Lanes(r1[i]);
			FloatLanes r = (Lanes(r2[i]) - p) * b.weight + p;
			r[3] = 0.0f;
			return r;
		};
		FloatLanes terms[kSkylightShapeTerms];
		const FloatLanes mean = BlendSineColumns(column, i1, i2, a.weight, shape ? terms : nullptr);
		if (shape)
			for (int t = 0; t < kSkylightShapeTerms; t++)
				shape->terms[t] = ToFloat4(terms[t]);
		return ToFloat4(mean);
	}

	float4 AtmosphericScattering::GetMultipleScattering(float altitudeKm, float sinLightElevation, const HazeStruct &haze)
	{
		return MultipleScatteringFrom(EnsureMultipleScattering(haze), altitudeKm, sinLightElevation);
	}

	float4 AtmosphericScattering::GetMultipleScattering(float altitudeKm, float sinLightElevation, const HazeStruct &haze,
														MultipleScatteringShape &shape)
	{
		return MultipleScatteringFrom(EnsureMultipleScattering(haze), altitudeKm, sinLightElevation, &shape);
	}

	float4 AtmosphericScattering::GetSkylightUpPerUnitSource(float altitudeKm, const HazeStruct &haze)
	{
		constexpr float kUp = 1.5707963f;
		const bool quadratic = stepArraySize == integrationSteps;
		const float endKm = GetDistanceToSpace(kUp, altitudeKm);
		float4 radiance(0.0f, 0.0f, 0.0f, 0.0f);
		if (!(endKm > 0.0f))
			return radiance;
		for (int i = 0; i < integrationSteps; i++)
		{
			const Sample s = GetSample(i, integrationSteps, quadratic, altitudeKm, 1.0f, 0.0f, 0.0f, endKm);
			const Density density = LookupDensity(s.altitudeKm, haze);
			const float4 scatteringPerKm = haze.rayleigh * density.air + haze.mie * (density.haze * haze.haze);
			const float4 extinctionPerKm = scatteringPerKm + haze.ozone * (density.ozone * haze.ozoneStrength);
			radiance = radiance * ExpV(-extinctionPerKm * s.lengthKm) + (1.0f - ExpV(-scatteringPerKm * s.lengthKm));
		}
		radiance.w = 0.0f;
		return radiance;
	}

	template <typename Source>
	float4 AtmosphericScattering::AmbientLightFrom(Source source, float altitudeKm, const float4 &irradiance,
												   const vec3 &moonColour, const float4 &ambient, const vec3 &sunDirection,
												   const vec3 &moonDirection, const HazeStruct &haze,
												   const vec3 &overcastLayer)
	{
		const float moonPhase = GetMoonIlluminationFactor(moonDirection, sunDirection);
		const float4 moonIrradiance(moonPhase * moonColour.x * irradiance.x, moonPhase * moonColour.y * irradiance.y,
									moonPhase * moonColour.z * irradiance.z, 0.0f);
		float4 light = source(sunDirection.z) * irradiance;
		if (moonPhase > 0.0f)
			light += source(moonDirection.z) * moonIrradiance;
		light *= 1.0f - GetLayerFactor(overcastLayer, altitudeKm);
		// The ambient lights the air (every skylight sample takes it): what
		// reaches the point is what the air above scatters down to it, as the
		// sky shows it straight up, not the whole of it.
		light += ambient * GetSkylightUpPerUnitSource(altitudeKm, haze);
		light.w = 0.0f;
		return light;
	}

	float4 AtmosphericScattering::GetAmbientLight(const float4 &, float altitudeKm, const float4 &irradiance,
												  const vec3 &moonColour, const float4 &ambient, const vec3 &sunDirection,
												  const vec3 &moonDirection, const HazeStruct &haze,
												  const vec3 &overcastLayer)
	{
		auto source = [&](float sine) { return GetMultipleScattering(altitudeKm, sine, haze); };
		return AmbientLightFrom(source, altitudeKm, irradiance, moonColour, ambient, sunDirection, moonDirection, haze,
								overcastLayer);
	}

	float4 AtmosphericScattering::ComputeAmbientLight(float altitudeKm, const float4 &irradiance, const vec3 &moonColour,
													  const float4 &ambient, const vec3 &sunDirection,
													  const vec3 &moonDirection, const HazeStruct &haze,
													  const vec3 &overcastLayer)
	{
		auto source = [&](float sine) { return ComputeMultipleScattering(altitudeKm, sine, haze); };
		return AmbientLightFrom(source, altitudeKm, irradiance, moonColour, ambient, sunDirection, moonDirection, haze,
								overcastLayer);
	}

	float4 AtmosphericScattering::GetInscatter(bool inscatter, float altitudeKm, float elevation, float startKm,
											   float endKm, const float4 &irradiance, const vec3 &moonColour,
											   const float4 &ambient, const vec3 &sunDirection,
											   const vec3 &moonDirection, const HazeStruct &haze,
											   const float4 &wavelengthsNm, const vec3 &overcastLayer,
											   bool fadeBelowGround, int steps)
	{
		return Integrate(inscatter ? IntegrationMode::Inscatter : IntegrationMode::Skylight, altitudeKm, elevation,
						 startKm, endKm, irradiance, moonColour, ambient, sunDirection, moonDirection, haze,
						 wavelengthsNm, overcastLayer, fadeBelowGround, steps, 0.0f);
	}

	float4 AtmosphericScattering::GetSkylight(float altitudeKm, float elevation, float startKm, float endKm,
											  const float4 &irradiance, const vec3 &moonColour,
											  const float4 &ambient, const vec3 &sunDirection,
											  const vec3 &moonDirection, const HazeStruct &haze,
											  const float4 &wavelengthsNm, const vec3 &overcastLayer,
											  bool fadeBelowGround, int steps)
	{
		return Integrate(IntegrationMode::Skylight, altitudeKm, elevation, startKm, endKm, irradiance, moonColour,
						 ambient, sunDirection, moonDirection, haze, wavelengthsNm, overcastLayer, fadeBelowGround,
						 steps, 0.0f);
	}

	float4 AtmosphericScattering::GetBlackBodyEmission(float altitudeKm, float elevation, float startKm,
													   float endKm, const float4 &irradiance,
													   const vec3 &moonColour, const float4 &ambient,
													   const vec3 &sunDirection, const vec3 &moonDirection,
													   const HazeStruct &haze, const float4 &wavelengthsNm,
													   bool fadeBelowGround, int steps, float emissivity)
	{
		return Integrate(IntegrationMode::Emission, altitudeKm, elevation, startKm, endKm, irradiance, moonColour,
						 ambient, sunDirection, moonDirection, haze, wavelengthsNm, vec3(0.0f, 0.0f, 1.0f),
						 fadeBelowGround, steps, emissivity);
	}

	float4 AtmosphericScattering::GetPhaseRatio(float cosine, float mieMultiplier, const HazeStruct &haze)
	{
		const float4 mie = haze.mie * mieMultiplier;
		float4 scattering = mie + haze.rayleigh;
		scattering.w = 1.0f;
		const float4 weighted = mie * HenyeyGreenstein(haze.hazeEccentricity, cosine) + haze.rayleigh * RayleighPhase(cosine);
		// No scatterer in a channel: nothing to weight, and no NaN into the tables.
		auto ratio = [](float num, float den) { return den != 0.0f ? num / den : 0.0f; };
		return {ratio(weighted.x, scattering.x), ratio(weighted.y, scattering.y), ratio(weighted.z, scattering.z),
				ratio(weighted.w, scattering.w)};
	}

	float AtmosphericScattering::GetMieMultiplier(const float4 &inscatter, const HazeStruct &haze)
	{
		return InscatterMieMultiplier(inscatter, haze);
	}

	float AtmosphericScattering::GetVisibilityKm(float altitudeKm, const HazeStruct &haze)
	{
		const Density density = LookupDensity(altitudeKm, haze);
		const float4 extinctionPerKm = haze.rayleigh * density.air +
									   haze.ozone * (density.ozone * haze.ozoneStrength) +
									   haze.mie * (density.haze * haze.haze);
		auto visibility = [](float perKm) {
			return perKm > 0.0f ? math::MinOf(kTenthOpticalDepth / perKm, kUnlimitedVisibilityKm) : kUnlimitedVisibilityKm;
		};
		const float meanKm =
			(visibility(extinctionPerKm.x) + visibility(extinctionPerKm.y) + visibility(extinctionPerKm.z)) / 3.0f;
		return math::MaxOf(0.0f, meanKm);
	}

	float AtmosphericScattering::GetHazeForVisibility(float altitudeKm, float visibilityKm, const HazeStruct &haze)
	{
		// A visibility of 0 asks for endless extinction: the division gives
		// the endless haze that is its limit. Below 0 there is no visibility.
		if (!(visibilityKm >= 0.0f))
		{
			VANTO_WARN_ONCE << "No amount of haze gives a visibility of " << visibilityKm << " km." << std::endl;
			return 0.0f;
		}
		const Density density = LookupDensity(altitudeKm, haze);
		const float requiredPerKm = kTenthOpticalDepth / visibilityKm;
		const float4 clearAirPerKm = haze.rayleigh * density.air + haze.ozone * (density.ozone * haze.ozoneStrength);
		const float4 hazePerUnit = haze.mie * density.haze;
		// Channels that haze cannot reach (no Mie or no haze here) are left out.
		float sum = 0.0f;
		int channels = 0;
		for (int c = 0; c < 3; c++)
		{
			const float perUnit = static_cast<const float *>(hazePerUnit)[c];
			if (perUnit > 0.0f)
			{
				sum += (requiredPerKm - static_cast<const float *>(clearAirPerKm)[c]) / perUnit;
				channels++;
			}
		}
		return channels ? math::MaxOf(0.0f, sum / float(channels)) : 0.0f;
	}
}
