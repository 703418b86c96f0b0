#pragma once
// The atmosphere model the CPU sky generator makes its cells with in the
// background. Within one ring slot the haze is fixed and the sun and moon
// stand still, so the transmittance toward them depends only on a sample's
// altitude and on the light's elevation over the sample's own horizon, which
// stays within a few degrees of the elevation at the viewer. For each slot
// and light that patch of (altitude, elevation) is tabulated once, as
// optical depths and the visible part of the disc, and interpolated; where
// neighbouring entries differ too much to interpolate (the light crossing
// the horizon, a shadowed column) and for any other question the model
// itself answers. Below the ground, where the tables' rays run on through
// the planet, the model reads the ground's light path and only the haze
// column grows: there the ground's air and ozone depths are interpolated
// by elevation and the haze column is worked out at the point.
#include "Sky/AtmosphericScattering.h"
#include "Sky/Texture2D4.h"

namespace vanto::sky
{
	class CachedLightAtmosphere : public AtmosphericScattering
	{
	public:
		// Table entries from the ground to the top of the atmosphere, and across the elevations of one light.
		static constexpr int AltitudeEntries = 257;
		static constexpr int ElevationEntries = 65;

		explicit CachedLightAtmosphere(base::MemoryInterface *memoryInterface = nullptr);
		~CachedLightAtmosphere() override;
		CachedLightAtmosphere(const CachedLightAtmosphere &) = delete;
		CachedLightAtmosphere &operator=(const CachedLightAtmosphere &) = delete;

		// Makes the tables of a slot (0 to 2) for its lights and haze, over the
		// elevations a sample up to reachKm from the viewer can see them at,
		// when they differ from the slot's last ones, and answers from them
		// from now on. One thread, before the queries that may run on several;
		// threads (1 or more) share the tabulation.
		void UseSlotLights(int slot, const vec3 &sunDirection, const vec3 &moonDirection, const HazeStruct &haze,
						   float reachKm, int threads);
		// Answers from the model itself again until the next UseSlotLights.
		void UseModelTransmittance() { activeSlot = -1; }
		// Forgets every table (the model's settings changed).
		void ForgetLights();

	protected:
		float4 GetTransmittanceAt(float elevation, float altitudeKm, const HazeStruct &haze) override;

	private:
		struct Light
		{
			bool valid = false;
			float lowestElevation = 0.0f, highestElevation = 0.0f;
			float entriesPerRadian = 0.0f;
			HazeStruct haze;
			// Per entry: optical depth of x, y, z over the visible fraction, and the visible fraction in w.
			Texture2D4 depth;
			// Per square of four entries (by its first entry): 1 when it may be interpolated.
			unsigned char *smooth = nullptr;
			// Per elevation entry at the ground: optical depth of the air and
			// ozone in x, y, z, the visible fraction in w; and per pair of
			// neighbours (by the first), 1 when it may be interpolated.
			float4 ground[ElevationEntries];
			unsigned char groundSmooth[ElevationEntries] = {};
		};
		bool Tabulate(Light &light, float elevation, float halfSpan, const HazeStruct &haze, int threads);
		bool Interpolate(const Light &light, float elevation, float altitudeKm, float4 &result) const;
		bool InterpolateBelowGround(const Light &light, float elevation, float altitudeKm, const HazeStruct &haze,
									float4 &result) const;

		base::MemoryInterface *memory;
		Light lights[3][2];
		int activeSlot = -1;
	};
}
