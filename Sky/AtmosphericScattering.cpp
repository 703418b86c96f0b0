/*
 * Answers how much light from outside the air reaches a point, using tables that are filled on
 * first use and refilled after a setting makes them stale. A transmittance query finds the
 * altitude and horizon, takes air and ozone lengths from the light-path table or by direct
 * integration, adds the haze column and applies the exponential per channel. The light-path table
 * can be made on a worker thread, and until it is taken over the lookups integrate instead.
 * tablesVersion rises with each refill of the density, light-path or black-body table. The rest
 * covers moonlight, sun and moon directions and the ray's relation to the planet's horizon.
 */
#include "Sky/AtmosphericScattering.h"
#include "Base/Reports.h"
#include "Base/ThreadPool.h"
#include "Sky/AtmosphereOptics.h"
#include "Sky/AtmosphereTableBuilders.h"
#include "Sky/AtmosphericFormulas.h"
#include "Sky/Float4Operators.h"
#include "Sky/MemoryInterfaceArrays.h"

#include <algorithm>
#include <cerrno>
#include <cmath>

namespace vanto::sky
{
	namespace
	{
		constexpr float kScatteringHalfPi = 1.5707963f;

		float ScatteringDot(const vec3 &a, const vec3 &b)
		{
			return a.x * b.x + a.y * b.y + a.z * b.z;
		}
	}

	AtmosphericScattering::AtmosphericScattering(base::MemoryInterface *mi)
		: lightPathTable(mi), blackBodyTable(mi), densityTable(mi), memoryInterface(mi)
	{
		// The array's elements cannot take the allocator through the initialiser list as the three
		// tables do.
		for (MultipleScatteringTable &m : multipleScattering)
			m.table.SetMemoryInterface(mi);
		SetSunRadiusArcMinutes(16.0f);
		SetMoonRadiusArcMinutes(16.0f);
		SetIntegrationSteps(16);
	}

	AtmosphericScattering::~AtmosphericScattering()
	{
		FreeStepArrays();
	}

	void AtmosphericScattering::FreeStepArrays()
	{
		MemoryInterfaceFree(stepPositions, memoryInterface);
		MemoryInterfaceFree(stepWeights, memoryInterface);
		stepPositions = stepWeights = nullptr;
		stepArraySize = 0;
	}

	// Only clears flags: the old cells stay in place until the next getter refills them. A running
	// background build is not cancelled here; its settings are compared when it is next asked for.
	void AtmosphericScattering::MarkTablesStale()
	{
		densityTableValid = lightPathTableValid = blackBodyTableValid = false;
	}

	void AtmosphericScattering::OnIntegrationStepsChanged()
	{
		FreeStepArrays();
		const int n = integrationSteps;
		stepPositions = static_cast<float *>(MemoryInterfaceAllocate(sizeof(float) * size_t(n), memoryInterface));
		stepWeights = static_cast<float *>(MemoryInterfaceAllocate(sizeof(float) * size_t(n), memoryInterface));
		if (!stepPositions || !stepWeights)
		{
			// Integrations fall back to uniform steps.
			VANTO_WARN << "Could not allocate the atmosphere's integration steps (" << n << ")." << std::endl;
			FreeStepArrays();
		}
		else
		{
			stepArraySize = n;
			for (int i = 0; i < n; i++)
			{
				// Splits a unit path at squared positions, so steps get shorter toward 0, and i
				// runs from the far end inward. The weights are the interval lengths and add up to
				// 1. For n = 4 they are 0.4375, 0.3125, 0.1875 and 0.0625, with the first position
				// at 0.875^2 = 0.765625.
				const float a = 1.0f - float(i) / float(n), b = 1.0f - float(i + 1) / float(n);
				const float mid = 1.0f - (float(i) + 0.5f) / float(n);
				stepWeights[i] = a * a - b * b;
				stepPositions[i] = mid * mid;
			}
		}
		// Needed even when the arrays could not be allocated, since the light-path integrals take
		// integrationSteps samples without using them.
		MarkTablesStale();
	}

	void AtmosphericScattering::OnAtmosphereThicknessChanged()
	{
		MarkTablesStale();
	}

	void AtmosphericScattering::OnPlanetRadiusChanged()
	{
		MarkTablesStale();
	}

	const float4 *AtmosphericScattering::GetDensityTable()
	{
		if (!densityTableValid)
		{
			float4 *cells = densityTable.Resize(tableSize, false, true, float4(0.0f, 0.0f, 0.0f, 0.0f));
			FillDensityTable(this, tableSize, cells, 0, true);
			densityTableValid = true;
			tablesVersion++;
		}
		return densityTable.GetDataPointer();
	}

	void AtmosphericScattering::FillLightPath(float4 *cells)
	{
		// Rows span the ground to atmosphereThicknessKm, the same scale LightPathRows uses to find
		// them again. A null block is accepted and left alone.
		FillLightPathTable(this, planetRadiusKm, sunRadiusArcMinutes, uint32_t(tableSize), uint32_t(tableSize), cells, 0,
						   true, false, atmosphereThicknessKm, false);
	}

	const float4 *AtmosphericScattering::GetLightPathTable()
	{
		// In background mode this blocks until the worker is done, and that call then returns
		// true, so the fill below runs only with background building off.
		if (!lightPathTableValid && !(lightPathInBackground && UpdateLightPathInBackground(true)))
		{
			FillLightPath(lightPathTable.Resize(tableSize, tableSize, false, false, float4(0.0f, 0.0f, 0.0f, 0.0f)));
			lightPathTableValid = true;
			tablesVersion++;
		}
		return lightPathTable.GetDataPointer();
	}

	const float4 *AtmosphericScattering::GetLightPathTableIfReady()
	{
		// Without background building the table is filled on the spot. With it, null means the
		// worker is still busy and the caller must integrate for itself.
		if (!lightPathInBackground)
			return GetLightPathTable();
		return lightPathTableValid || UpdateLightPathInBackground(false) ? lightPathTable.GetDataPointer() : nullptr;
	}

	AtmosphericScattering::LightPathSettings AtmosphericScattering::GetLightPathSettings() const
	{
		// These identify a finished table. A new setting that affects the light-path cells must be
		// added here and copied to the worker's model, or a table made with the old value would be
		// taken as current.
		return {planetRadiusKm, atmosphereThicknessKm, sunRadiusArcMinutes, integrationSteps, tableSize};
	}

	// Starts a build if none matches the current settings, then either waits for it or returns
	// false while it is unfinished. Once ready, the cells are moved or copied into lightPathTable
	// and the build is dropped. True means that lightPathTable has been brought up to date.
	bool AtmosphericScattering::UpdateLightPathInBackground(bool wait)
	{
		const LightPathSettings settings = GetLightPathSettings();
		if (!lightPathBuild || !(lightPathBuild->settings == settings))
		{
			// A table of earlier settings is dropped when its worker is done.
			lightPathBuild = std::make_shared<LightPathBuild>();
			lightPathBuild->settings = settings;
			// The job holds only the shared build, never this object, so this model may change its
			// settings or be destroyed while the worker runs.
			base::ThreadPool::Shared().Submit([build = lightPathBuild] {
				// A model of its own with the same settings fills the cells this one would.
				AtmosphericScattering model;
				model.SetPlanetRadiusKm(build->settings.planetRadiusKm);
				model.SetAtmosphereThicknessKm(build->settings.atmosphereThicknessKm);
				model.SetSunRadiusArcMinutes(build->settings.sunRadiusArcMinutes);
				model.SetIntegrationSteps(build->settings.integrationSteps);
				model.tableSize = build->settings.tableSize;
				model.FillLightPath(
					build->table.Resize(model.tableSize, model.tableSize, false, false, float4(0.0f, 0.0f, 0.0f, 0.0f)));
				{
					// Setting the flag under the lock keeps a waiter from testing it, missing the
					// notification and then sleeping for good.
					const std::lock_guard<std::mutex> hold(build->readyLock);
					build->ready.store(true, std::memory_order_release);
				}
				build->readyChanged.notify_all();
			});
		}
		if (wait)
		{
			// A wait may leave EAGAIN in errno, which the keyframer reports as an error.
			const int savedErrno = errno;
			std::unique_lock<std::mutex> hold(lightPathBuild->readyLock);
			// The predicate covers a worker that finished before the wait began, as well as
			// spurious wake-ups. The acquire load pairs with the worker's release store, so the
			// filled cells are visible once ready reads true.
			lightPathBuild->readyChanged.wait(hold, [&] { return lightPathBuild->ready.load(std::memory_order_acquire); });
			hold.unlock();
			errno = savedErrno;
		}
		else if (!lightPathBuild->ready.load(std::memory_order_acquire))
			return false;
		Texture2D4 &made = lightPathBuild->table;
		// The size is checked because the worker's Resize may have failed.
		const bool whole = made.GetDataPointer() && made.GetWidth() == tableSize && made.GetLength() == tableSize;
		// Taken over whole where both share an allocator: a copy would cost the frame
		// that finds it ready several times its usual work.
		float4 *cells = whole && lightPathTable.Swap(made)
							? nullptr
							: lightPathTable.Resize(tableSize, tableSize, false, false, float4(0.0f, 0.0f, 0.0f, 0.0f));
		// A null cells means either that the swap already delivered the table or that Resize
		// failed here; neither leaves anything to fill.
		if (cells && whole)
			std::copy(made.GetDataPointer(), made.GetDataPointer() + size_t(tableSize) * size_t(tableSize), cells);
		else if (cells)
			// The worker could not allocate its table: make it here.
			FillLightPath(cells);
		lightPathBuild.reset();
		lightPathTableValid = true;
		tablesVersion++;
		return true;
	}

	const float4 *AtmosphericScattering::EnsureBlackBodyTable(const float4 &wavelengthsNm)
	{
		// w takes no part in the table, so a change in it alone causes no refill.
		const bool sameWavelengths = wavelengthsNm.x == blackBodyWavelengthsNm.x &&
									 wavelengthsNm.y == blackBodyWavelengthsNm.y &&
									 wavelengthsNm.z == blackBodyWavelengthsNm.z;
		if (!blackBodyTableValid || !sameWavelengths)
		{
			float4 *cells = blackBodyTable.Resize(tableSize, false, false, float4(0.0f, 0.0f, 0.0f, 0.0f));
			for (int i = 0; cells && i < tableSize; i++)
			{
				// Temperatures run from 100 K to just under 600 K: with 256 cells, cell 128 is at
				// 350 K.
				const float temperatureK = 100.0f + 500.0f * float(i) / float(tableSize);
				cells[i] = float4(BlackBodyRadiance(temperatureK, wavelengthsNm.x),
								  BlackBodyRadiance(temperatureK, wavelengthsNm.y),
								  BlackBodyRadiance(temperatureK, wavelengthsNm.z), 0.0f);
			}
			// Recorded after a failed allocation too, so the same wavelengths do not retry until
			// the table is marked stale.
			blackBodyWavelengthsNm = wavelengthsNm;
			blackBodyTableValid = true;
			tablesVersion++;
		}
		return blackBodyTable.GetDataPointer();
	}

	void AtmosphericScattering::BuildTables(const float4 &wavelengthsNm)
	{
		// The getters fill their tables without a lock, so call this before several threads read
		// from the same model. It also waits for a background light-path build.
		GetDensityTable();
		GetLightPathTable();
		EnsureBlackBodyTable(wavelengthsNm);
	}

	void AtmosphericScattering::BuildTables(const float4 &wavelengthsNm, const HazeStruct &haze, int threads)
	{
		BuildTables(wavelengthsNm);
		EnsureMultipleScattering(haze, threads);
	}

	AtmosphericScattering::LightPath AtmosphericScattering::LookupLightPath(float elevation, float altitudeKm)
	{
		return LookupLightPath(elevation, altitudeKm, HorizonElevation(planetRadiusKm, altitudeKm));
	}

	// The horizon must be the one for this altitude, since the table's columns are measured from
	// it.
	AtmosphericScattering::LightPath AtmosphericScattering::LookupLightPath(float elevation, float altitudeKm, float horizon)
	{
		if (!GetLightPathTableIfReady())
		{
			// The table's cell at the ray: elevations from the horizon up, altitudes within the air.
			const float e = math::ClampOf(elevation, horizon, kScatteringHalfPi);
			const float h = math::ClampOf(altitudeKm, 0.0f, math::MaxOf(0.0f, atmosphereThicknessKm));
			const float sunRadius = sunRadiusArcMinutes * 0.00029088822f;
			// The disc fraction takes the unclamped elevation, so a light sinking below the
			// horizon still fades out, while the lengths are those of the clamped ray.
			return {GetOpticalLengthToSpace(e, h), VisibleDiscFraction(elevation, horizon, sunRadius), GetOzoneLength(e, h)};
		}
		return LightPathInRows(LightPathRows(altitudeKm), elevation, horizon);
	}

	Texture2D4::Rows AtmosphericScattering::LightPathRows(float altitudeKm) const
	{
		// An atmosphere without thickness reads the top row instead of dividing by 0.
		const float v = atmosphereThicknessKm > 0.0f ? math::ClampOf(altitudeKm / atmosphereThicknessKm, 0.0f, 1.0f) : 1.0f;
		return lightPathTable.RowsAt(v);
	}

	AtmosphericScattering::LightPath AtmosphericScattering::LightPathInRows(const Texture2D4::Rows &rows, float elevation,
																			float horizon) const
	{
		const float u = LightPathColumnCoordinate(elevation, tableSize, horizon);
		const float4 cell = lightPathTable.BilinearInRows(rows, u);
		// The disc's visible part is exact here; the table's column 0 only
		// reaches down to the horizon.
		const float sunRadius = sunRadiusArcMinutes * 0.00029088822f;
		return {cell.x, VisibleDiscFraction(elevation, horizon, sunRadius), cell.w};
	}

	float AtmosphericScattering::GetOpticalLengthToSpace(float elevation, float altitudeKm)
	{
		// A negative distance means all the way to the top of the air.
		return GetOpticalLength(elevation, altitudeKm, -1.0f);
	}

	float AtmosphericScattering::GetOpticalLength(float elevation, float altitudeKm, float maxDistanceKm)
	{
		const int n = integrationSteps;
		const double toTopKm = GetPathLengthToTopKm(elevation, altitudeKm);
		const double lengthKm = (maxDistanceKm < 0.0f || maxDistanceKm > toTopKm) ? toTopKm : double(maxDistanceKm);
		const double stepKm = lengthKm / n;
		// The density is already relative to sea level, so the sum is km of
		// sea-level air, the same measure the view rays' Rayleigh terms use.
		double sum = 0.0;
		// Midpoint rule over equal steps: with a limit of 40 km inside the air and 16 steps, each
		// step is 2.5 km and the first sample lies 1.25 km along the ray.
		for (int k = 0; k < n; k++)
			sum += StandardAtmosphereDensity(float(GetAltitudeAlongRayKm(elevation, altitudeKm, (k + 0.5) * stepKm))) *
				   stepKm;
		return float(math::MaxOf(sum, 0.0));
	}

	float AtmosphericScattering::GetOzoneLength(float elevation, float altitudeKm)
	{
		// The ozone profile never drops below its floor, so the cut at the top has to be made
		// here.
		if (altitudeKm >= atmosphereThicknessKm)
			return 0.0f;
		const int n = integrationSteps;
		const double stepKm = GetPathLengthToTopKm(elevation, altitudeKm) / n;
		double sum = 0.0;
		for (int k = 0; k < n; k++)
			sum += GetOzoneDensity(float(GetAltitudeAlongRayKm(elevation, altitudeKm, (k + 0.5) * stepKm))) * stepKm;
		return float(sum);
	}

	float AtmosphericScattering::GetOzoneDensity(float altitudeKm)
	{
		// The qualified name reaches the free function; unqualified, the method would call itself.
		return vanto::sky::GetOzoneDensity(altitudeKm);
	}

	float AtmosphericScattering::GetHazeColumn(float elevation, float altitudeKm, const HazeStruct &haze)
	{
		return haze.haze * HazeColumnKm(planetRadiusKm, altitudeKm, elevation, haze.hazeBaseKm, haze.hazeScaleKm);
	}

	float4 AtmosphericScattering::GetTransmittance(const vec3 &positionKm, const vec3 &direction,
												   const HazeStruct &haze)
	{
		// Positions are relative to a point on the ground with z up, so the planet's centre lies
		// planetRadiusKm below the origin. Altitude is therefore radial: on a planet of 6378 km, a
		// point 100 km sideways at z = 0 is about 0.78 km up.
		const vec3 P(positionKm.x, positionKm.y, positionKm.z + planetRadiusKm);
		const float distanceFromCentre = std::sqrt(ScatteringDot(P, P));
		const vec3 up = P / distanceFromCentre;
		const float altitudeKm = ScatteringDot(P, up) - planetRadiusKm;
		// Rounding can push the dot product of unit vectors slightly past 1, where acos gives NaN.
		// The direction must have unit length.
		const float elevation = kScatteringHalfPi - std::acos(math::ClampOf(ScatteringDot(up, direction), -1.0f, 1.0f));
		return GetTransmittanceAt(elevation, altitudeKm, haze);
	}

	float4 AtmosphericScattering::GetTransmittanceAt(float elevation, float altitudeKm, const HazeStruct &haze)
	{
		return GetTransmittanceOverHorizon(elevation, altitudeKm, HorizonElevation(planetRadiusKm, altitudeKm), haze);
	}

	float4 AtmosphericScattering::GetTransmittanceOverHorizon(float elevation, float altitudeKm, float horizon,
															  const HazeStruct &haze)
	{
		return GetTransmittanceOverHorizon(GetTransmittanceFrom(altitudeKm, horizon, haze), elevation, haze);
	}

	// Gathers what depends on the point alone, so that many elevations can be evaluated from it
	// cheaply. The rows hold pointers into lightPathTable, so the result must not be kept across a
	// refill of that table.
	AtmosphericScattering::TransmittanceFrom AtmosphericScattering::GetTransmittanceFrom(float altitudeKm, float horizon,
																						 const HazeStruct &haze)
	{
		const Texture2D4::Rows none{nullptr, nullptr, 0.0f, 0.0f};
		// The readiness check has to come before LightPathRows, as it may fill or replace the
		// table.
		return {altitudeKm, horizon, GetLightPathTableIfReady() ? LightPathRows(altitudeKm) : none,
				HazeColumnFrom(planetRadiusKm, altitudeKm, haze.hazeBaseKm, haze.hazeScaleKm, horizon)};
	}

	float4 AtmosphericScattering::GetTransmittanceOverHorizon(const TransmittanceFrom &from, float elevation,
															  const HazeStruct &haze)
	{
		// A null row1 marks a point prepared without a table; each ray then goes through
		// LookupLightPath, which uses the table if it has become ready since.
		const LightPath path = from.rows.row1 ? LightPathInRows(from.rows, elevation, from.horizonElevation)
											  : LookupLightPath(elevation, from.altitudeKm, from.horizonElevation);
		const float hazeColumn = haze.haze * from.hazeColumn(elevation);
		const float v = path.visibleFraction;
		// Coefficients per km times lengths in km, already negated for the exponential: 0.01 per
		// km over 8 km of air alone leaves exp(-0.08), about 0.92. A light wholly below the
		// horizon has v = 0, which makes all four results 0.
		const FloatLanes opticalDepth = Lanes(haze.rayleigh) * -path.airLengthKm - Lanes(haze.mie) * hazeColumn -
										Lanes(haze.ozone) * (haze.ozoneStrength * path.ozoneLengthKm);
		// w carries the visible fraction, so its exponential is not taken.
		return float4(v * exp(opticalDepth[0]), v * exp(opticalDepth[1]), v * exp(opticalDepth[2]), v);
	}

	float4 AtmosphericScattering::GetTransmittanceToLight(float altitudeKm, const vec3 &direction,
														  const HazeStruct &haze)
	{
		// Directly above the origin the local vertical is the z axis, so direction.z is the sine
		// of the elevation.
		return GetTransmittance(vec3(0.0f, 0.0f, altitudeKm), direction, haze);
	}

	float AtmosphericScattering::GetMoonIlluminationFactor(const vec3 &moonDirection, const vec3 &sunDirection)
	{
		const float radius = moonRadiusArcMinutes * 0.00029088822f;
		const float solidAngle = 6.2831855f * (1.0f - std::cos(radius));
		// The full disc's radiance is albedo times the sunlight over pi (a
		// diffuse reflector's); the lit fraction of the disc from the angle
		// between sun and moon.
		return solidAngle / 3.1415927f * 0.5f * (1.0f - ScatteringDot(sunDirection, moonDirection));
	}

	vec3 AtmosphericScattering::GetDirectionToSun(double dayNumber, float latitude, float longitude)
	{
		const float4 d = SunDirectionAt(ephemeris, dayNumber, latitude, longitude);
		return vec3(d.x, d.y, d.z);
	}

	vec3 AtmosphericScattering::GetDirectionToMoon(double dayNumber, float latitude, float longitude)
	{
		const float4 d = MoonDirectionAt(ephemeris, dayNumber, latitude, longitude);
		return vec3(d.x, d.y, d.z);
	}

	int AtmosphericScattering::GetChecksum()
	{
		// Depends on the step count alone; changes to the radii or the thickness leave it the
		// same.
		return 0 + integrationSteps;
	}

	int AtmosphericScattering::GetChecksumValue()
	{
		return GetChecksum();
	}

	float AtmosphericScattering::GetHorizonElevation(float altitudeKm)
	{
		// Also keeps the acos argument from exceeding 1 below ground. At 2 km over a planet of
		// 6378 km the result is about -0.025 radians.
		if (altitudeKm <= 0.0f)
			return 0.0f;
		return -std::acos(planetRadiusKm / (planetRadiusKm + altitudeKm));
	}

	HorizonRayStruct AtmosphericScattering::GetHorizonRay(float altitudeKm, const vec3 &direction)
	{
		const float R = planetRadiusKm;
		const vec3 X = cross(direction, vec3(0.0f, 0.0f, 1.0f));
		// N is the upward vector perpendicular to the ray in its vertical plane, and its z is the
		// cosine of the elevation. A vertical ray has no such vector: the length is 0 and N stays
		// zero, which avoids a division by 0.
		vec3 N = cross(X, direction);
		const float length = std::sqrt(ScatteringDot(N, N));
		if (length > 0.0f)
			N /= length;
		HorizonRayStruct ray;
		ray.tangentUp = float4(N.x, N.y, N.z, 0.0f);
		// The ray's closest distance to the planet's centre, in planet radii; below 1 the line
		// passes through the planet.
		ray.radiusRatio = (altitudeKm / R + 1.0f) * N.z;
		// Uses the true ratio, so it must come before the override further down. An upward ray has
		// its closest point behind it, hence the huge negative depth.
		ray.depthBelowGroundKm = direction.z < 0.0f ? (1.0f - ray.radiusRatio) * R : -1e23f;
		ray.planetRadiusKm = R;
		ray.distanceToTangentKm = -(R + altitudeKm) * direction.z;
		// The horizon's elevation is negative above the ground: a ray meets the
		// planet when it points at or below it.
		ray.belowHorizon = direction.z <= std::sin(GetHorizonElevation(altitudeKm));
		// An upward ray can have a ratio below 1 without meeting the planet, as one straight up
		// has 0. Replacing it with a value above 1 lets the ratio alone tell a hit from a miss.
		if (!ray.belowHorizon)
			ray.radiusRatio = 1.1f;
		return ray;
	}
}
