#include "Sky/AtmosphereOptics.h"
#include "Sky/AtmosphereTableBuilders.h"
#include "Sky/AtmosphericScattering.h"
#include "Sky/HalfFloat.h"
#include "support/AtmosphereFixture.h"
#include "support/Pi.h"

#include <gtest/gtest.h>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <vector>

using namespace vanto::sky;
using namespace vanto::test;
using vanto::crossplatform::vec3;

namespace
{
	// Counts what passes through it, to check the model allocates and frees
	// only through the interface it was given.
	class CountingMemoryInterface : public vanto::base::MemoryInterface
	{
	public:
		void *Allocate(size_t nbytes, size_t, const char *) override
		{
			void *p = std::malloc(nbytes ? nbytes : 1);
			live[p] = nbytes;
			allocations++;
			return p;
		}
		void Deallocate(void *address) override
		{
			if (!address)
				return;
			live.erase(address);
			std::free(address);
		}
		~CountingMemoryInterface() = default;
		std::map<void *, size_t> live;
		int allocations = 0;
	};
}

TEST(AtmosphereModel, SettersClampAndNotifyOnlyOnChange)
{
	AtmosphericScattering model;
	EXPECT_EQ(model.GetPlanetRadiusKm(), 6378.0f);
	EXPECT_EQ(model.GetAtmosphereThicknessKm(), 64.0f);
	EXPECT_EQ(model.GetIntegrationSteps(), 16);
	model.SetPlanetRadiusKm(50.0f);
	EXPECT_EQ(model.GetPlanetRadiusKm(), 100.0f);
	model.SetAtmosphereThicknessKm(500.0f);
	EXPECT_EQ(model.GetAtmosphereThicknessKm(), 100.0f);
	model.SetSunRadiusArcMinutes(-3.0f);
	EXPECT_EQ(model.GetSunRadiusArcMinutes(), 0.0f);
	model.SetMoonRadiusArcMinutes(5000.0f);
	EXPECT_EQ(model.GetMoonRadiusArcMinutes(), 3600.0f);

	// A change marks the tables stale, so the next use rebuilds them once.
	model.GetDensityTable();
	const int version = model.GetTablesVersion();
	model.SetPlanetRadiusKm(7000.0f);
	model.GetDensityTable();
	EXPECT_EQ(model.GetTablesVersion(), version + 1);
	model.SetPlanetRadiusKm(7000.0f);
	model.SetPlanetRadiusKm(7000.5f - 0.5f);
	model.SetSunRadiusArcMinutes(20.0f);
	model.GetDensityTable();
	EXPECT_EQ(model.GetTablesVersion(), version + 1);
	model.SetAtmosphereThicknessKm(80.0f);
	model.GetDensityTable();
	EXPECT_EQ(model.GetTablesVersion(), version + 2);

	model.SetIntegrationSteps(0);
	EXPECT_EQ(model.GetIntegrationSteps(), 1);
	EXPECT_EQ(model.GetChecksum(), 1);
	EXPECT_EQ(model.GetStepWeights()[0], 1.0f);
	EXPECT_EQ(model.GetStepPositions()[0], 0.25f);
}

TEST(AtmosphereModel, QuadraticStepsCrowdTowardTheViewer)
{
	AtmosphericScattering model;
	ASSERT_EQ(model.GetIntegrationSteps(), 16);
	EXPECT_EQ(model.GetStepWeights()[0], 0.12109375f);
	EXPECT_EQ(model.GetStepPositions()[0], 0.9384765625f);
	for (int n : {16, 7, 100})
	{
		model.SetIntegrationSteps(n);
		double sum = 0.0;
		for (int i = 0; i < n; i++)
		{
			sum += model.GetStepWeights()[i];
			if (i > 0)
			{
				EXPECT_LT(model.GetStepPositions()[i], model.GetStepPositions()[i - 1]);
			}
		}
		EXPECT_NEAR(sum, 1.0, 1e-6) << n;
		EXPECT_EQ(model.GetChecksum(), n);
	}
}

TEST(AtmosphereModel, DistancesToSpaceAndGround)
{
	AtmosphericScattering model;
	EXPECT_NEAR(model.GetDistanceToSpace(float(kPi / 2), 0.0f), 64.0f, 1e-3f);
	EXPECT_NEAR(model.GetDistanceToSpace(0.0f, 0.0f), std::sqrt(6442.0 * 6442.0 - 6378.0 * 6378.0), 1e-2);
	// Level or upward rays never meet the sphere 1 km below the ground ahead.
	EXPECT_LT(model.GetDistanceToBelowGround(0.0f, 0.0f), 0.0f);
	EXPECT_LT(model.GetDistanceToBelowGround(0.3f, 0.0f), 0.0f);
	// Downward rays meet it at the near crossing.
	EXPECT_NEAR(model.GetDistanceToBelowGround(-float(kPi / 2), 0.0f), 1.0f, 1e-3f);
	EXPECT_NEAR(model.GetDistanceToBelowGround(-float(kPi / 2), 10.0f), 11.0f, 1e-3f);
	// From above the top, a ray looking away meets the atmosphere only behind it.
	EXPECT_LT(model.GetDistanceToSpace(0.5f, 200.0f), 0.0f);
	EXPECT_EQ(model.GetDistanceToSpace(0.0f, 20000.0f), -1.0f);
	EXPECT_NEAR(model.GetDistanceToSpace(-float(kPi / 2), 100.0f), 36.0f, 1e-3f);
}

TEST(AtmosphereModel, HorizonElevationAndRay)
{
	AtmosphericScattering model;
	EXPECT_EQ(model.GetHorizonElevation(0.0f), 0.0f);
	EXPECT_EQ(model.GetHorizonElevation(-3.0f), 0.0f);
	EXPECT_NEAR(model.GetHorizonElevation(10.0f), -0.0560f, 1e-4f);

	// From 10 km the horizon lies 0.056 rad below the horizontal.
	struct Case
	{
		float elevation;
		bool below;
	};
	for (const Case &c : {Case{0.03f, false}, Case{0.0f, false}, Case{-0.05f, false}, Case{-0.06f, true},
						  Case{-1.5f, true}})
	{
		const HorizonRayStruct ray = model.GetHorizonRay(10.0f, Direction(0.4, c.elevation));
		EXPECT_EQ(ray.belowHorizon, c.below) << c.elevation;
		EXPECT_EQ(ray.planetRadiusKm, 6378.0f);
		EXPECT_NEAR(ray.distanceToTangentKm, -6388.0f * std::sin(c.elevation), 1e-2f);
		if (!c.below)
		{
			EXPECT_EQ(ray.radiusRatio, 1.1f);
		}
	}
	// Tangent up is the unit vector perpendicular to the ray toward the zenith.
	const vec3 d = Direction(1.0, -0.3);
	const HorizonRayStruct ray = model.GetHorizonRay(10.0f, d);
	EXPECT_NEAR(ray.tangentUp.x * d.x + ray.tangentUp.y * d.y + ray.tangentUp.z * d.z, 0.0f, 1e-6f);
	EXPECT_NEAR(length(ray.tangentUp), 1.0f, 1e-6f);
	EXPECT_NEAR(ray.tangentUp.z, std::cos(0.3f), 1e-6f);
	EXPECT_NEAR(ray.depthBelowGroundKm, 6378.0f * (1.0f - ray.radiusRatio), 1e-3f);
	EXPECT_EQ(model.GetHorizonRay(10.0f, Direction(1.0, 0.2)).depthBelowGroundKm, -1e23f);
}

TEST(AtmosphereModel, HazeAndLayerProfiles)
{
	AtmosphericScattering model;
	HazeStruct haze = Hazy();
	haze.hazeBaseKm = 1.0f;
	haze.hazeScaleKm = 2.0f;
	EXPECT_EQ(model.GetHazeFactor(0.0f, haze), 1.0f);
	EXPECT_EQ(model.GetHazeFactor(1.0f, haze), 1.0f);
	EXPECT_NEAR(model.GetHazeFactor(3.0f, haze), std::exp(-1.0f), 1e-6f);
	EXPECT_EQ(model.GetHazeFactor(1.0f + 10.01f * 2.0f, haze), 0.0f);

	const vec3 layer(0.8f, 2.0f, 3.0f);
	EXPECT_FLOAT_EQ(model.GetLayerFactor(layer, 1.0f), 0.8f);
	EXPECT_FLOAT_EQ(model.GetLayerFactor(layer, 3.5f), 0.4f);
	EXPECT_FLOAT_EQ(model.GetLayerFactor(layer, 6.0f), 0.0f);
	EXPECT_FLOAT_EQ(AtmosphericScattering::GetLayerAverage(layer, 2.0f, 5.0f), 0.4f);
	EXPECT_FLOAT_EQ(AtmosphericScattering::GetLayerAverage(layer, 3.5f, 3.5f), 0.4f);
	// The exact mean, against a fine average, over intervals that cross the base and the top.
	const float intervals[][2] = {{0.0f, 7.0f}, {4.0f, 1.0f}, {2.5f, 4.5f}, {-3.0f, 1.0f}};
	for (const auto &iv : intervals)
	{
		double sum = 0.0;
		const int n = 100000;
		for (int i = 0; i < n; i++)
			sum += model.GetLayerFactor(layer, iv[0] + (iv[1] - iv[0]) * (i + 0.5f) / n);
		EXPECT_NEAR(AtmosphericScattering::GetLayerAverage(layer, iv[0], iv[1]), sum / n, 1e-4) << iv[0];
	}
	// A layer without thickness is a step, not a division by zero.
	EXPECT_EQ(model.GetLayerFactor(vec3(1.0f, 2.0f, 0.0f), 1.0f), 1.0f);
	EXPECT_EQ(model.GetLayerFactor(vec3(1.0f, 2.0f, 0.0f), 2.5f), 0.0f);
	EXPECT_FLOAT_EQ(AtmosphericScattering::GetLayerAverage(vec3(1.0f, 2.0f, 0.0f), 0.0f, 4.0f), 0.5f);
}

TEST(AtmosphereModel, OpticalLengthsMatchIndependentIntegration)
{
	AtmosphericScattering model;
	model.SetIntegrationSteps(100);
	// The whole column straight up: the sea-level pressure over g, in km of
	// sea-level air (101325 / 9.80665 / 1.225 m).
	EXPECT_NEAR(model.GetOpticalLengthToSpace(float(kPi / 2), 0.0f), 8.434f, 0.03f);
	struct Case
	{
		float elevation, altitudeKm;
	};
	for (const Case &c : {Case{1.2f, 0.0f}, Case{0.2f, 0.0f}, Case{0.02f, 1.0f}, Case{-0.03f, 8.0f}, Case{0.5f, 30.0f}})
	{
		const double L = DistanceToTopKm(6378.0, 64.0, c.altitudeKm, c.elevation);
		const double reference = ReferenceAirColumnKm(6378.0, c.altitudeKm, c.elevation, L);
		EXPECT_NEAR(model.GetOpticalLengthToSpace(c.elevation, c.altitudeKm), reference, 0.01 * reference)
			<< c.elevation << " at " << c.altitudeKm;
		// A distance limit integrates only that far.
		const double partial = ReferenceAirColumnKm(6378.0, c.altitudeKm, c.elevation, 0.25 * L);
		EXPECT_NEAR(model.GetOpticalLength(c.elevation, c.altitudeKm, float(0.25 * L)), partial, 0.01 * partial);
	}
	// Ozone: none from the top of the atmosphere, the layer's column from the ground.
	EXPECT_EQ(model.GetOzoneLength(0.3f, 64.0f), 0.0f);
	EXPECT_EQ(model.GetOzoneLength(0.3f, 80.0f), 0.0f);
	double ozone = 0.0;
	for (int k = 0; k < 64000; k++)
		ozone += GetOzoneDensity((k + 0.5f) / 1000.0f) / 1000.0;
	EXPECT_NEAR(model.GetOzoneLength(float(kPi / 2), 0.0f), ozone, 0.005 * ozone);
}

TEST(AtmosphereModel, SunlightSeesTheSameAirAsAViewRay)
{
	// The light-path table and a view ray's loss toward the sun must agree:
	// the same air column, in the same units, attenuates both.
	AtmosphericScattering model;
	const HazeStruct haze = ClearAir();
	for (float elevation : {1.2f, 0.5f, 0.2f})
	{
		const float4 toLight = model.GetTransmittanceToLight(0.0f, Direction(2.0, elevation), haze);
		const float4 viewRay = model.GetLoss(0.0f, elevation, 0.0f, 1.0e5f, haze, false, 2000, false, 0.0f);
		EXPECT_EQ(toLight.w, 1.0f);
		// Optical depths within the tables' interpolation error.
		EXPECT_NEAR(std::log(toLight.x), std::log(viewRay.x), 0.03 * -std::log(viewRay.x)) << elevation;
		EXPECT_NEAR(std::log(toLight.z), std::log(viewRay.z), 0.03 * -std::log(viewRay.z)) << elevation;
		// And both match e^-(Rayleigh x column), independently integrated.
		const double column = ReferenceAirColumnKm(6378.0, 0.0, elevation, DistanceToTopKm(6378.0, 64.0, 0.0, elevation));
		EXPECT_NEAR(std::log(toLight.z), -haze.rayleigh.z * column, 0.03 * haze.rayleigh.z * column);
	}
}

TEST(AtmosphereModel, LightTowardTheSunAndMoon)
{
	AtmosphericScattering model;
	const HazeStruct haze = Hazy();
	const vec3 irradiance(1.6f, 1.9f, 2.1f);
	// Above nearly all the air the sun arrives almost undimmed; low sun is redder.
	const vec3 high = model.GetSunlight(60.0f, irradiance, Direction(0.0, 1.0), haze);
	EXPECT_NEAR(high.x, 1.6f, 0.01f);
	const vec3 low = model.GetSunlight(0.0f, irradiance, Direction(0.0, 0.05), haze);
	EXPECT_LT(low.z / 2.1f, low.x / 1.6f);
	// Half the disc shows at the horizon; none of it well below.
	EXPECT_NEAR(model.GetTransmittanceToLight(0.0f, Direction(0.0, 0.0), haze).w, 0.5f, 0.02f);
	const vec3 set = model.GetSunlight(0.0f, irradiance, Direction(0.0, -0.1), haze);
	EXPECT_EQ(set.x, 0.0f);

	// A full moon's disc, of the radiance a diffuse reflector's albedo times
	// the sunlight over pi gives, fills its solid angle (6.8e-5 sr): with the
	// moon's albedo its light is 2.9 millionths of the sun's, as the full
	// moon's magnitude of -12.7 against the sun's -26.7 has it (2.4e-6), some
	// 0.1 to 0.3 lux high in a clear sky; a new moon gives nothing.
	const vec3 up = Direction(0.0, 1.0);
	EXPECT_NEAR(model.GetMoonIlluminationFactor(up, vec3(-up.x, -up.y, -up.z)), 6.8e-5f / kPiF, 0.03e-5f);
	EXPECT_NEAR(model.GetMoonIlluminationFactor(up, up), 0.0f, 1e-10f);
	const float fullMoonShare = model.GetMoonIlluminationFactor(up, vec3(-up.x, -up.y, -up.z)) * 0.136f;
	EXPECT_GT(fullMoonShare, 2.0e-6f);
	EXPECT_LT(fullMoonShare, 3.5e-6f);
	const vec3 moon = model.GetMoonlight(60.0f, up, vec3(-up.x, -up.y, -up.z), haze);
	EXPECT_NEAR(moon.x, 6.8e-5f / kPiF, 0.07e-5f);
}

TEST(AtmosphereModel, DirectionsFromTheEphemeris)
{
	AtmosphericScattering model;
	const float latitude = 0.9f, longitude = -0.1f;
	float az = 0.0f, el = 0.0f;
	model.GetEphemeris().GetSunAzimuthElevation(az, el, 7384.5, latitude, longitude);
	const vec3 sun = model.GetDirectionToSunAt(7384.5, latitude, longitude);
	EXPECT_FLOAT_EQ(sun.z, std::sin(el));
	EXPECT_FLOAT_EQ(sun.x, std::sin(az) * std::cos(el));
	model.GetEphemeris().GetMoonAzimuthElevation(az, el, 7384.5, latitude, longitude);
	EXPECT_FLOAT_EQ(model.GetDirectionToMoon(7384.5, latitude, longitude).y, std::cos(az) * std::cos(el));
}

TEST(AtmosphereTables, DensityTableContents)
{
	AtmosphericScattering model;
	const float4 *cells = model.GetDensityTable();
	ASSERT_NE(cells, nullptr);
	EXPECT_FLOAT_EQ(cells[0].x, 1.0f);
	EXPECT_NEAR(cells[0].y, 0.3f, 1e-6f);
	EXPECT_EQ(cells[0].w, 1.0f);
	const float h = 64.0f * 10.0f / 63.0f;
	EXPECT_EQ(cells[10].x, StandardAtmosphereDensity(h));
	EXPECT_EQ(cells[10].w, StandardAtmosphereTemperature(288.15f, h) / 288.15f);
	EXPECT_EQ(cells[63].x, 0.0f);
	EXPECT_EQ(cells[63].w, 1.0f);
	// Lookups read the altitudes the cells were filled for: the visibility of
	// clear air follows the density of the cell and, between cells, the profile.
	const HazeStruct air = ClearAir();
	for (float altitudeKm : {h, 64.0f * 10.5f / 63.0f, 1.3f})
	{
		const double density = StandardAtmosphereDensity(altitudeKm);
		const float4 &R = air.rayleigh;
		const double expected = std::log(10.0) / density * (1.0 / R.x + 1.0 / R.y + 1.0 / R.z) / 3.0;
		EXPECT_NEAR(model.GetVisibilityKm(altitudeKm, air) / expected, 1.0, 0.005) << altitudeKm;
	}

	float4 one[1];
	FillDensityTable(&model, 1, one, 0, true);
	EXPECT_TRUE(one[0].x == 0.0f && one[0].y == 0.0f && one[0].z == 0.0f && one[0].w == 1.0f);
	float4 swapped[4];
	FillDensityTable(&model, 4, swapped, 1, true);
	EXPECT_EQ(swapped[0].z, 1.0f);
	EXPECT_EQ(swapped[0].x, 0.0f);
	uint8_t bytes[16];
	FillDensityTable(&model, 4, bytes, 1, false);
	EXPECT_EQ(bytes[0], 0);
	EXPECT_EQ(bytes[1], uint8_t(255.0f * 0.3f));
	EXPECT_EQ(bytes[2], 255);
	EXPECT_EQ(bytes[3], 255);
	FillDensityTable(nullptr, 4, bytes, 0, false);
}

TEST(AtmosphereTables, LightPathTableCells)
{
	AtmosphericScattering model;
	const float4 *cells = model.GetLightPathTable();
	ASSERT_NE(cells, nullptr);
	// Top row at 63/64 of the thickness; the last column looks straight up,
	// column 0 along the row's horizon, where half the sun shows.
	const float4 corner = cells[63 * 64 + 63];
	EXPECT_EQ(corner.x, model.GetOpticalLengthToSpace(1.5707963f, 63.0f));
	EXPECT_EQ(corner.w, model.GetOzoneLength(1.5707963f, 63.0f));
	EXPECT_EQ(corner.y, 1.0f);
	EXPECT_EQ(cells[0].y, 0.5f);
	const float horizon = -std::acos(6378.0f / (6378.0f + 63.0f));
	EXPECT_EQ(cells[63 * 64].x, model.GetOpticalLengthToSpace(horizon, 63.0f));
	EXPECT_EQ(cells[63 * 64].y, 0.5f);
	// Columns crowd toward the horizon: the second lies within a tenth of a degree of it.
	EXPECT_LT(LightPathColumnElevation(1, 64, 0.0f), 0.1f * 3.1415927f / 180.0f);

	std::vector<uint16_t> halves(4 * 8 * 4);
	ASSERT_TRUE(FillLightPathTable(&model, 6378.0f, 16.0f, 4, 8, halves.data(), 0, true, false, 64.0f, true));
	std::vector<float4> floats(8 * 4);
	ASSERT_TRUE(FillLightPathTable(&model, 6378.0f, 16.0f, 4, 8, floats.data(), 1, true, false, 64.0f, false));
	std::vector<uint8_t> bytes(4 * 8 * 4);
	ASSERT_TRUE(FillLightPathTable(&model, 6378.0f, 16.0f, 4, 8, bytes.data(), 0, false, true, 64.0f, false));
	const int cell = 2 * 8 + 5;
	EXPECT_EQ(halves[4 * cell], FloatToHalf(floats[cell].z));
	EXPECT_EQ(halves[4 * cell + 3], FloatToHalf(floats[cell].w));
	EXPECT_EQ(floats[cell].x, 0.0f);
	EXPECT_EQ(bytes[4 * cell], uint8_t(std::trunc(floats[cell].z * 0.5f)));
	EXPECT_EQ(bytes[4 * cell + 1], 255);
	EXPECT_FALSE(FillLightPathTable(nullptr, 6378.0f, 16.0f, 4, 8, bytes.data(), 0, false, true, 64.0f, false));
}

TEST(AtmosphereTables, BlackBodyTableFollowsTheWavelengths)
{
	AtmosphericScattering model;
	const float4 *cells = model.EnsureBlackBodyTable(float4(8000.0f, 10000.0f, 12000.0f, 0.0f));
	ASSERT_NE(cells, nullptr);
	EXPECT_EQ(cells[0].x, BlackBodyRadiance(100.0f, 8000.0f));
	EXPECT_EQ(cells[20].y, BlackBodyRadiance(100.0f + 500.0f * 20.0f / 64.0f, 10000.0f));
	const int version = model.GetTablesVersion();
	model.EnsureBlackBodyTable(float4(8000.0f, 10000.0f, 12000.0f, 0.0f));
	EXPECT_EQ(model.GetTablesVersion(), version);
	// New wavelengths give a new table rather than the old wavelengths' values.
	cells = model.EnsureBlackBodyTable(float4(9000.0f, 10000.0f, 12000.0f, 0.0f));
	EXPECT_EQ(model.GetTablesVersion(), version + 1);
	EXPECT_EQ(cells[0].x, BlackBodyRadiance(100.0f, 9000.0f));
}

TEST(AtmosphereTables, EverythingGoesThroughTheMemoryInterface)
{
	CountingMemoryInterface memory;
	{
		AtmosphericScattering model(&memory);
		model.GetDensityTable();
		model.GetLightPathTable();
		model.EnsureBlackBodyTable(float4(630.0f, 540.0f, 450.0f, 0.0f));
		model.SetIntegrationSteps(40);
		EXPECT_GE(memory.allocations, 5);
	}
	EXPECT_TRUE(memory.live.empty());
}
