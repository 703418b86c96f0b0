#pragma once
// The sky's atmosphere: the standard atmosphere with an ozone layer and an
// exponential haze over a spherical planet. It owns the ephemeris and three
// lazily built tables (density by altitude, light path to space by altitude
// and elevation, black-body radiance by temperature) and integrates loss,
// inscatter, skylight and thermal emission along view rays.
//
// One thread at a time: queries build the tables on first need.
#include "Base/MemoryInterface.h"
#include "Sky/AtmosphereModel.h"
#include "Sky/AtmosphereOptics.h"
#include "Sky/Ephemeris.h"
#include "Sky/Texture1D4.h"
#include "Sky/Texture2D4.h"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>

namespace vanto::sky
{
	// Multiple-scattering tables that models of the same settings lend each
	// other (a keyframer's model and the copy its background works with): a
	// table one of them has made is copied by the other, not made again.
	class MultipleScatteringShelf
	{
	public:
		// What a table depends on besides the haze record.
		struct Settings
		{
			float planetRadiusKm = 0.0f, atmosphereThicknessKm = 0.0f, sunRadiusArcMinutes = 0.0f;
			int integrationSteps = 0, tableSize = 0;
			bool operator==(const Settings &) const = default;
		};
		std::shared_ptr<const Texture2D4> Find(const HazeStruct &haze, const Settings &settings) const;
		void Add(const HazeStruct &haze, const Settings &settings, std::shared_ptr<const Texture2D4> table);

	private:
		struct Entry
		{
			HazeStruct haze;
			Settings settings;
			std::shared_ptr<const Texture2D4> table;
		};
		// A ring's slots each have up to two hazes in flight, and a few more wait.
		static constexpr size_t kEntries = 8;
		mutable std::mutex mutex;
		std::deque<Entry> entries;
	};

	class AtmosphericScattering : public AtmosphereModel
	{
	public:
		// Tables and step arrays are allocated through the interface (null: the C heap).
		explicit AtmosphericScattering(base::MemoryInterface *memoryInterface = nullptr);
		~AtmosphericScattering() override;

		float GetOpticalLengthToSpace(float elevation, float altitudeKm) override;
		float GetOpticalLength(float elevation, float altitudeKm, float maxDistanceKm) override;
		float GetOzoneLength(float elevation, float altitudeKm) override;

		vec3 GetDirectionToSun(double dayNumber, float latitude, float longitude) override;
		vec3 GetDirectionToMoon(double dayNumber, float latitude, float longitude) override;
		float GetMoonIlluminationFactor(const vec3 &moonDirection, const vec3 &sunDirection) override;
		int GetChecksum() override;
		int GetChecksumValue() override;
		float4 GetLossBetweenPoints(const float4 &fromKm, const float4 &toKm, const HazeStruct &haze,
									bool fadeBelowGround, int steps) override;
		float GetHorizonElevation(float altitudeKm) override;
		HorizonRayStruct GetHorizonRay(float altitudeKm, const vec3 &direction) override;
		float4 GetLoss(float altitudeKm, float elevation, float startKm, float endKm, const HazeStruct &haze,
					   bool fadeBelowGround, int steps, bool extraAbsorption, float extraAbsorptionPerKm) override;
		float4 GetInscatter(bool inscatter, float altitudeKm, float elevation, float startKm, float endKm,
							const float4 &irradiance, const vec3 &moonColour, const float4 &ambient,
							const vec3 &sunDirection, const vec3 &moonDirection, const HazeStruct &haze,
							const float4 &wavelengthsNm, const vec3 &overcastLayer, bool fadeBelowGround,
							int steps) override;
		float4 GetSkylight(float altitudeKm, float elevation, float startKm, float endKm, const float4 &irradiance,
						   const vec3 &moonColour, const float4 &ambient, const vec3 &sunDirection,
						   const vec3 &moonDirection, const HazeStruct &haze, const float4 &wavelengthsNm,
						   const vec3 &overcastLayer, bool fadeBelowGround, int steps) override;
		float4 GetBlackBodyEmission(float altitudeKm, float elevation, float startKm, float endKm,
									const float4 &irradiance, const vec3 &moonColour, const float4 &ambient,
									const vec3 &sunDirection, const vec3 &moonDirection, const HazeStruct &haze,
									const float4 &wavelengthsNm, bool fadeBelowGround, int steps,
									float emissivity) override;
		float4 GetPhaseRatio(float cosine, float mieMultiplier, const HazeStruct &haze) override;
		float GetVisibilityKm(float altitudeKm, const HazeStruct &haze) override;
		// The Mie multiplier for GetPhaseRatio of an inscatter result (InscatterMieMultiplier).
		static float GetMieMultiplier(const float4 &inscatter, const HazeStruct &haze);
		float GetHazeForVisibility(float altitudeKm, float visibilityKm, const HazeStruct &haze) override;
		float GetOzoneDensity(float altitudeKm) override;
		float4 GetTransmittanceToLight(float altitudeKm, const vec3 &direction, const HazeStruct &haze) override;
		// The mean radiance of the light of every order scattered at the point
		// (over the whole sphere, the ground black), per unit irradiance, and
		// of the ambient the share that the air above scatters down to it
		// (GetSkylightUpPerUnitSource).
		float4 GetAmbientLight(const float4 &wavelengthsNm, float altitudeKm, const float4 &irradiance,
							   const vec3 &moonColour, const float4 &ambient, const vec3 &sunDirection,
							   const vec3 &moonDirection, const HazeStruct &haze, const vec3 &overcastLayer) override;
		// The skylight straight up from an altitude of a source of one in each
		// channel at every sample (as the ambient lights them; w 0): the
		// radiance the column above sends down, per unit ambient.
		float4 GetSkylightUpPerUnitSource(float altitudeKm, const HazeStruct &haze);

		// Mean radiance of the light scattered once or more at an altitude with
		// the light at an elevation of the given sine, per unit irradiance (w
		// 0): the source of the skylight. Each scattering after the first is
		// taken as isotropic. The table is made in two passes: the first sums
		// the orders at each cell as a geometric series of the fraction of
		// light that the air around the point scatters back to it; the second
		// adds to the light scattered once the light that the air all around
		// scatters toward the point from the first pass's cells at each
		// point's own altitude and light elevation, so that a point in the
		// planet's shadow (twilight) gets the light of the lit air above it.
		float4 GetMultipleScattering(float altitudeKm, float sinLightElevation, const HazeStruct &haze);
		// The same integrated directly, without the table: with firstPass
		// null the first pass's cell, else the second pass's from that table.
		// With shape given, it receives the light's shape about the light's
		// direction (MultipleScatteringShape).
		struct MultipleScatteringShape;
		float4 ComputeMultipleScattering(float altitudeKm, float sinLightElevation, const HazeStruct &haze,
										 const Texture2D4 *firstPass = nullptr, MultipleScatteringShape *shape = nullptr);
		// The skylight's source toward a view is not the mean: each phase
		// function passes on its own share of the light's shape, brighter
		// toward the light and away from it, and toward the horizon. The light
		// over the sphere is taken to the second order of spherical harmonics
		// in the frame of the light (z up, x toward the light's azimuth; the
		// terms odd in y vanish): a phase function of Legendre coefficients
		// k_l passes on each term of order l times k_l, k_1 = g and k_2 = g^2
		// for the haze, 0 and 1/10 for the air. The terms, the phase
		// functions' shares at the altitude weighed in, per unit irradiance
		// and per channel (w 0), go with x, z, x z, (3 z^2 - 1) / 2 and
		// x^2 - y^2 of the view; the source is the mean plus their sum, at least 0.
		static constexpr int kSkylightShapeTerms = 5;
		struct MultipleScatteringShape
		{
			float4 terms[kSkylightShapeTerms];
		};
		// The source toward a view direction (in the frame of the light) from a table's mean and shape.
		static float4 DirectedSkylightSource(const float4 &mean, const MultipleScatteringShape &shape, const vec3 &view);
		// A view direction in the frame of a light over the local vertical up.
		static vec3 InLightFrame(const vec3 &view, const vec3 &up, const vec3 &toLight);
		// The table's light and shape at an altitude and light elevation, blended between cells.
		float4 GetMultipleScattering(float altitudeKm, float sinLightElevation, const HazeStruct &haze,
									 MultipleScatteringShape &shape);
		// One cell of the sky tables: the loss, inscatter and skylight of the
		// view ray from the viewer out to distanceKm, the last two the mean
		// over `lights` pairs of sun and moon directions. One march along the
		// ray gives what GetLoss and the mean of GetInscatter and GetSkylight
		// give (the loss exactly, the means to rounding: each is linear in
		// the light), without marching the ray once per question and light.
		struct TableCell
		{
			float4 loss, inscatter, skylight;
		};
		TableCell GetTableCell(float altitudeKm, float elevation, float distanceKm, const float4 &irradiance,
							   const vec3 &moonColour, const float4 &ambient, const vec3 *suns, const vec3 *moons,
							   int lights, const HazeStruct &haze, const vec3 &overcastLayer);
		// The cells of one table column (one altitude and elevation) at the
		// given distances, as GetTableCell gives them but with the light along
		// the ray worked out once, at kTableRayEntries points out to reachKm
		// (crowding toward the viewer as the samples do), and interpolated at
		// each sample, except between points whose light differs by more than
		// kTableRayStep (the edge of the planet's shadow), where it is worked
		// out at the sample. The loss is still GetLoss's exactly. The points
		// depend on reachKm alone, so a cell's value does not depend on which
		// other cells are asked for with it.
		static constexpr int kTableRayEntries = 96;
		// The largest relative step between neighbouring entries that is interpolated.
		static constexpr float kTableRayStep = 0.05f;
		void GetTableColumn(float altitudeKm, float elevation, float reachKm, const float *distancesKm, int count,
							const float4 &irradiance, const vec3 &moonColour, const float4 &ambient, const vec3 *suns,
							const vec3 *moons, int lights, const HazeStruct &haze, const vec3 &overcastLayer,
							TableCell *cells);
		// Lends and borrows multiple-scattering tables through the shelf (null: none).
		void ShareMultipleScattering(std::shared_ptr<MultipleScatteringShelf> shelf);
		// Whether the haze record's table is at hand (made here, or lent by
		// a model on the same shelf), without making it.
		bool HasMultipleScattering(const HazeStruct &haze);
		// GetAmbientLight with the multiple scattering integrated at the point
		// (ComputeMultipleScattering) instead of read from the table: for a
		// few questions while the table is being made elsewhere.
		float4 ComputeAmbientLight(float altitudeKm, const float4 &irradiance, const vec3 &moonColour,
								   const float4 &ambient, const vec3 &sunDirection, const vec3 &moonDirection,
								   const HazeStruct &haze, const vec3 &overcastLayer);
		// The table's extent: altitudes from 0 to the thickness (square-root
		// spaced), sines of the light's elevation from this minimum to 1.
		// The table holds 1 + kSkylightShapeTerms blocks of these rows: the
		// mean, then the shape's terms.
		static constexpr int kMultipleScatteringAltitudes = 16;
		static constexpr int kMultipleScatteringElevations = 32;
		static constexpr float kMultipleScatteringMinSine = -0.4f;

		Ephemeris &GetEphemeris() { return ephemeris; }
		// The tables, built when stale; tableSize cells (tableSize squared for the light path).
		const float4 *GetDensityTable();
		const float4 *GetLightPathTable();
		// A model on the frame's thread has its light-path table made again on
		// a pool worker after a settings change instead of in the query that
		// finds it stale: until it is in, light paths are integrated at each
		// query (what the table's cells hold, without its interpolation). The
		// table once in is bit for bit the one made in place. GetLightPathTable
		// and BuildTables still return with the table, waiting for the worker.
		void SetLightPathInBackground(bool on) { lightPathInBackground = on; }
		// Never waits: the light-path table when it is in, else null (its
		// making started when stale).
		const float4 *GetLightPathTableIfReady();
		// Rebuilt when stale or when the wavelengths differ from the last build.
		const float4 *EnsureBlackBodyTable(const float4 &wavelengthsNm);
		// Builds every table that queries would build on first need, so that
		// queries after it only read and may run on several threads at once.
		void BuildTables(const float4 &wavelengthsNm);
		// The same, with the multiple-scattering table of the haze record:
		// skylight queries for that record then only read. A new table's
		// cells are shared among threads (1 or more) of the shared pool.
		void BuildTables(const float4 &wavelengthsNm, const HazeStruct &haze, int threads = 1);
		int GetTableSize() const { return tableSize; }
		// The quadratic step spacing, GetIntegrationSteps() entries each (null
		// if they could not be allocated).
		const float *GetStepPositions() const { return stepPositions; }
		const float *GetStepWeights() const { return stepWeights; }
		// Counts table rebuilds, so users of the tables notice new content.
		int GetTablesVersion() const { return tablesVersion; }

	protected:
		// The transmittance toward a light at an elevation over the horizon of
		// a point at an altitude, with the visible part of its disc in w; what
		// GetTransmittance asks once it has the point's own horizon.
		virtual float4 GetTransmittanceAt(float elevation, float altitudeKm, const HazeStruct &haze);
		void OnIntegrationStepsChanged() override;
		void OnAtmosphereThicknessChanged() override;
		void OnPlanetRadiusChanged() override;

		struct LightPath
		{
			float airLengthKm, visibleFraction, ozoneLengthKm;
		};
		// The air's light path toward an elevation from an altitude (read from
		// the table once it is made); below the ground it is the ground's.
		LightPath LookupLightPath(float elevation, float altitudeKm);
		// The same with the altitude's horizon elevation (HorizonElevation) already known.
		LightPath LookupLightPath(float elevation, float altitudeKm, float horizonElevation);
		// The light-path table's rows at an altitude, and a light path read along them.
		Texture2D4::Rows LightPathRows(float altitudeKm) const;
		LightPath LightPathInRows(const Texture2D4::Rows &rows, float elevation, float horizonElevation) const;
		// What the model's own transmittance over a horizon finds from the altitude alone, found
		// once for the elevations of one point, and the transmittance from it.
		struct TransmittanceFrom
		{
			float altitudeKm, horizonElevation;
			// rows.row1 null: the light paths are read through LookupLightPath.
			Texture2D4::Rows rows;
			HazeColumnFrom hazeColumn;
		};
		TransmittanceFrom GetTransmittanceFrom(float altitudeKm, float horizonElevation, const HazeStruct &haze);
		float4 GetTransmittanceOverHorizon(const TransmittanceFrom &from, float elevation, const HazeStruct &haze);

	private:
		// The model's own GetTransmittanceAt with the altitude's horizon elevation already known.
		float4 GetTransmittanceOverHorizon(float elevation, float altitudeKm, float horizonElevation, const HazeStruct &haze);
		// Local optics at an altitude: relative air density, ozone factor, haze factor.
		struct Density
		{
			float air, ozone, haze;
		};
		// Where a sample of a segment lies, how long it is, and its altitude.
		struct Sample
		{
			float distanceKm, lengthKm, altitudeKm;
		};
		enum class IntegrationMode
		{
			Inscatter = 0,
			Skylight = 1,
			Emission = 2
		};

		void MarkTablesStale();
		void FreeStepArrays();
		// Inline: the integrals ask it at every sample.
		Density LookupDensity(float altitudeKm, const HazeStruct &haze)
		{
			if (!densityTableValid)
				GetDensityTable();
			const float4 cell = densityTable.Linear(DensityTableCoordinate(altitudeKm, tableSize, atmosphereThicknessKm));
			return {cell.x, cell.y, HazeFactor(altitudeKm, haze)};
		}
		// What the light-path table depends on, and one made of them on a worker.
		struct LightPathSettings
		{
			float planetRadiusKm = 0.0f, atmosphereThicknessKm = 0.0f, sunRadiusArcMinutes = 0.0f;
			int integrationSteps = 0, tableSize = 0;
			bool operator==(const LightPathSettings &) const = default;
		};
		struct LightPathBuild
		{
			LightPathSettings settings;
			Texture2D4 table;
			std::atomic<bool> ready{false};
			// The wait for ready: libstdc++'s own atomic wait (GCC 12 without a
			// futex, as on Windows) can miss a notify that comes as it begins.
			std::mutex readyLock;
			std::condition_variable readyChanged;
		};
		LightPathSettings GetLightPathSettings() const;
		void FillLightPath(float4 *cells);
		// Takes in a table the worker has made for the current settings
		// (waiting for it when wait is set), or starts one; true when the table is valid.
		bool UpdateLightPathInBackground(bool wait);
		// Haze column from a point to space, analytic for an exponential profile.
		float GetHazeColumn(float elevation, float altitudeKm, const HazeStruct &haze);
		float4 GetTransmittance(const vec3 &positionKm, const vec3 &direction, const HazeStruct &haze);
		// Sample i of n along [startKm, endKm] of a ray, from the far end toward the start.
		Sample GetSample(int i, int n, bool quadratic, float altitudeKm, float sinElevation, float cosElevation,
						 float startKm, float endKm) const;
		float4 Integrate(IntegrationMode mode, float altitudeKm, float elevation, float startKm, float endKm,
						 const float4 &irradiance, const vec3 &moonColour, const float4 &ambient,
						 const vec3 &sunDirection, const vec3 &moonDirection, const HazeStruct &haze,
						 const float4 &wavelengthsNm, const vec3 &overcastLayer, bool fadeBelowGround, int steps,
						 float emissivity);

		// The light a table cell's sample gathers, the mean over the lights,
		// before the overcast's shade: the direct sun- and moonlight and the
		// skylight's source.
		struct TableLight
		{
			float4 direct, sky;
		};
		struct TableLights;
		TableLights GetTableLights(const float4 &irradiance, const vec3 &moonColour, const float4 &ambient,
								   const vec3 *suns, const vec3 *moons, int lights, const HazeStruct &haze,
								   const vec3 &overcastLayer);
		TableLight GetTableLight(const TableLights &lights, float altitudeKm, float sinE, float cosE, float distanceKm,
								 float sampleAltitudeKm);
		template <typename LightAt>
		TableCell MarchTableCell(float altitudeKm, float elevation, float distanceKm, const HazeStruct &haze,
								 const vec3 &overcastLayer, const float4 &ambient, LightAt lightAt);

		// Multiple-scattering tables for the last few haze records.
		struct MultipleScatteringTable
		{
			HazeStruct haze;
			int tablesVersion = -1;
			Texture2D4 table;
		};
		static constexpr int kMultipleScatteringTables = 3;
		const Texture2D4 &EnsureMultipleScattering(const HazeStruct &haze, int threads = 1);
		// The table of the haze record, made when make is set; null when not at hand and not made.
		const Texture2D4 *FindMultipleScattering(const HazeStruct &haze, bool make, int threads);
		MultipleScatteringShelf::Settings GetShelfSettings() const;
		// A multiple-scattering table's light at an altitude and light elevation, blended between cells.
		float4 MultipleScatteringFrom(const Texture2D4 &table, float altitudeKm, float sinLightElevation,
									  MultipleScatteringShape *shape = nullptr) const;
		// ComputeMultipleScattering for count sines of the light at one altitude:
		// the cells of one table row share their rays and samples, and differ
		// only in the light. onceLight, when given (kMultipleScatteringSamples
		// per sine), keeps the light scattered once at each sample, the same in
		// both passes: filled when onceKnown is false, read when it is true.
		static constexpr int kMultipleScatteringSamples = 16 * 10 * 4;
		void ComputeMultipleScatteringRow(float altitudeKm, const float *sines, int count, const HazeStruct &haze,
										  const Texture2D4 *firstPass, float4 *means, MultipleScatteringShape *shapes,
										  float4 *onceLight, bool onceKnown);
		template <typename Source>
		float4 AmbientLightFrom(Source source, float altitudeKm, const float4 &irradiance, const vec3 &moonColour,
								const float4 &ambient, const vec3 &sunDirection, const vec3 &moonDirection,
								const HazeStruct &haze, const vec3 &overcastLayer);

		Ephemeris ephemeris;
		int tableSize = 64;
		Texture2D4 lightPathTable;
		Texture1D4 blackBodyTable;
		Texture1D4 densityTable;
		bool densityTableValid = false;
		bool lightPathTableValid = false;
		bool lightPathInBackground = false;
		std::shared_ptr<LightPathBuild> lightPathBuild;
		bool blackBodyTableValid = false;
		float4 blackBodyWavelengthsNm{0.0f, 0.0f, 0.0f, 0.0f};
		// Quadratic spacing of the integration steps: positions crowd toward
		// the viewer, weights sum to 1.
		float *stepPositions = nullptr;
		float *stepWeights = nullptr;
		int stepArraySize = 0;
		base::MemoryInterface *memoryInterface = nullptr;
		int tablesVersion = 0;
		// A hit only reads; a miss replaces the tables in turn, under the lock.
		MultipleScatteringTable multipleScattering[kMultipleScatteringTables];
		int nextMultipleScattering = 0;
		std::mutex multipleScatteringMutex;
		std::shared_ptr<MultipleScatteringShelf> shelf;
	};
}
