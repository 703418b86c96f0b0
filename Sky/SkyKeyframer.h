#pragma once
// The sky's keyframer: the timeline of sky keyframes plus what holds whatever
// the time (place and date, colour wavelengths and air constants, table sizes,
// brightness, textures, star catalogue, its own atmosphere model and
// ephemeris). It turns the list into the sky of one moment through the ring
// of three subdivision records, each holding the sky keyframe generated for
// its subdivision's time with the sun and moon directions and a brightness
// factor, and blends the current and next record into the interpolated
// keyframe.
#include "Base/PolymorphicBase.h"
#include "Math/Matrix4x4.h"
#include "Platform/CrossPlatform/Values/ShaderValueTypes.h"
#include "Sky/AtmosphericScattering.h"
#include "Sky/BaseKeyframer.h"
#include "Sky/CloudOvercastInterface.h"
#include "Sky/CpuSkyGenerator.h"
#include "Sky/EphemerisAhead.h"
#include "Sky/SkyGeneratorParameters.h"
#include "Sky/SkyInterface.h"
#include "Sky/SkyKeyframe.h"
#include "Sky/StarCatalogue.h"

#include <deque>
#include <set>
#include <string>

namespace vanto::sky
{
	template <typename Owner>
	class PropertyTable;

	// Bit values of SkyKeyframer's override flags.
	enum OverrideFlags
	{
		OVERRIDE_NONE = 0,
		OVERRIDE_SUN = 1,
		OVERRIDE_MOON = 2
	};
	inline OverrideFlags operator|(OverrideFlags a, OverrideFlags b) { return OverrideFlags(int(a) | int(b)); }
	inline OverrideFlags operator&(OverrideFlags a, OverrideFlags b) { return OverrideFlags(int(a) & int(b)); }

	// One ring slot: the keyframe generated for the subdivision's time and
	// what was derived from it. checksum 0 means the record must be filled.
	struct SkySubdivision
	{
		crossplatform::vec3 directionToSun{0.0f, 0.0f, 0.0f};
		crossplatform::vec3 directionToMoon{0.0f, 0.0f, 0.0f};
		float brightnessFactor = 0.0f;
		int checksum = 0;
		float shadowAltitudeKm = 0.0f;
		SkyKeyframe keyframe;

		void Clear();
	};

	class SkyKeyframer : public base::PolymorphicBase, public BaseKeyframer, public SkyInterface
	{
	public:
		// atmosphere: null uses the keyframer's own model; NoAtmosphere() means none at all.
		SkyKeyframer(base::MemoryInterface *memory, AtmosphereInterface *atmosphere, int numElevations,
					 int numDistances, float maxDistanceKm);
		~SkyKeyframer() override;
		// Copies the keyframes (ids included), loop settings, the model's
		// settings and a few brightness and table settings; nothing else.
		SkyKeyframer &operator=(const SkyKeyframer &other);
		static AtmosphereInterface *NoAtmosphere() { return reinterpret_cast<AtmosphereInterface *>(1); }

		// The settings of a new sequence, four default keyframes and the default ring method.
		virtual void SetDefaults();
		// Moves to the current time: the ring, its records, the interpolated keyframe and the lighting state.
		virtual void Update();
		// Marks everything for regeneration at the next update.
		virtual void Reset();

		// Settings. Changed-only setters limit, store and run their follow-up only on a change.
		void SetMaxDistanceKm(float v);
		void SetMinAltitudeKm(float v);
		void SetMaxAltitudeKm(float v);
		void SetAltitudeRangeKm(float minKm, float maxKm);
		void SetNumAltitudes(int v);
		void SetNumElevations(int v);
		void SetNumDistances(int v);
		void SetBrightnessPower(float v);
		void SetOvercastEffectStrength(float v);
		void SetMaxStarMagnitude(float v);
		void SetLinkKeyframeTimeAndDaytime(bool v);
		void SetStarBrightness(float v);
		void SetBackgroundBrightness(float v);
		void SetEmissivity(float v);
		void SetOzoneStrength(float v);
		void SetLatitudeRadians(float v);
		void SetLongitudeRadians(float v);
		void SetTimezoneHours(float v) { TimezoneHours = v; }
		void SetStartDayNumber(int v) { StartDayNumber = v; }
		void SetMaxSunRadiance(float v) { MaxSunRadiance = v; }
		void SetSunTexture(const std::string &t) { SunTexture = t; }
		void SetMoonTexture(const std::string &t) { MoonTexture = t; }
		void SetBackgroundTexture(const std::string &t) { BackgroundTexture = t; }
		void SetBaseOzone(const float4 &v) { BaseOzone = v; }
		// Subdivision method in [0, 2] and game time step in [0.0001, 0.1] days.
		void SetGameTimeStep(float days);

		float GetMaxDistanceKm() const { return MaxDistanceKm; }
		float GetMinAltitudeKm() const { return MinAltitudeKm; }
		float GetMaxAltitudeKm() const { return MaxAltitudeKm; }
		int GetNumAltitudes() const { return NumAltitudes; }
		int GetNumElevations() const { return NumElevations; }
		int GetNumDistances() const { return NumDistances; }
		int GetStartDayNumber() const { return StartDayNumber; }
		bool GetLinkKeyframeTimeAndDaytime() const { return LinkKeyframeTimeAndDaytime; }
		float GetBrightnessPower() const { return BrightnessPower; }
		float GetStarBrightness() const { return StarBrightness; }
		float GetBackgroundBrightness() const { return BackgroundBrightness; }
		float GetMaxStarMagnitude() const { return MaxStarMagnitude; }
		float GetOvercastEffectStrength() const { return OvercastEffectStrength; }
		float GetEmissivity() const { return Emissivity; }
		float GetOzoneStrength() const { return OzoneStrength; }
		float GetLatitudeRadians() const { return LatitudeRadians; }
		float GetLongitudeRadians() const { return LongitudeRadians; }
		float GetTimezoneHours() const { return TimezoneHours; }
		float GetMaxSunRadiance() const { return MaxSunRadiance; }
		bool GetAdjustSunRadius() const { return AdjustSunRadius; }
		float GetMoonAlbedo() const { return MoonAlbedo; }
		const std::string &GetSunTexture() const { return SunTexture; }
		const std::string &GetMoonTexture() const { return MoonTexture; }
		const std::string &GetBackgroundTexture() const { return BackgroundTexture; }
		const crossplatform::vec3 &GetSunIrradiance() const { return SunIrradiance; }
		const float4 &GetBaseOzone() const { return BaseOzone; }
		const float4 &GetStarlightColour() const { return starlightColour; }
		float4 GetColourWavelengthsNm() const override { return ColourWavelengthsNm; }
		const float4 &GetRayleigh() const { return Rayleigh; }
		const crossplatform::vec3 &GetMoonColour() const { return MoonColour; }

		// Direction overrides by name ("override:sundirection" / "override:moondirection", azimuth and elevation).
		void SetOverride(const char *name, const float *values);
		void OverrideSunDirection(float azimuth, float elevation);
		void OverrideMoonDirection(float azimuth, float elevation);
		int GetOverrideFlags() const { return overrideFlags; }
		const SkyKeyframe &GetOverrideKeyframe() const { return overrideKeyframe; }

		// Calendar: day numbers count days from 1 January 2000, 00:00 UT.
		double GetDayNumber(float daytime) const;
		float GetDaytimeOfDayNumber(double dayNumber) const;
		void GetDate(int &year, int &month, int &day) const;
		void SetDate(int year, int month, int day);
		// Local time of sunrise and sunset on the start day, in days.
		float GetSunriseTime();
		float GetSunsetTime();

		void SetAtmosphereInterface(AtmosphereInterface *a) { atmosphereInterface = a; }
		AtmosphereInterface *GetAtmosphereInterface() const { return atmosphereInterface; }
		AtmosphericScattering &GetAtmosphere() { return atmosphere; }
		const AtmosphericScattering &GetAtmosphere() const { return atmosphere; }
		Ephemeris *GetEphemeris() const { return ephemeris; }
		void SetCloudKeyframer(CloudOvercastInterface *c) { cloudKeyframer = c; }
		CloudOvercastInterface *GetCloudKeyframer() const { return cloudKeyframer; }
		void SetSunIrradianceFromWavelengths();

		// Properties by name and settings text.
		// The names, values and text keys behind the by-name operations.
		static const PropertyTable<SkyKeyframer> &Properties();
		// The current direction to the sun or moon as an azimuth or elevation,
		// in radians or degrees.
		float GetBodyAngle(bool moon, bool azimuth, bool degrees) const;
		bool HasFloat(const char *name) const override;
		float GetFloat(const char *name) const override;
		void SetFloat(const char *name, float value) override;
		bool HasInt(const char *name) const override;
		int GetInt(const char *name, const float *params) const override;
		void SetInt(const char *name, int value) override;
		float GetDefaultFloat(const char *name) const override;
		int GetDefaultInt(const char *name) const override;
		void LoadFromText(crossplatform::TextInput &in) override;
		void SaveToText(crossplatform::TextOutput &out, bool withKeyframes) const override;
		void Save(Output &out) const override;
		bool Load(Input &in) override;

		// Time in days.
		float GetTime() const override { return interpolatedKeyframe.time; }
		void SetTime(float t) override;
		void AdvanceTime(float dt) { SetTime(GetTime() + dt); }
		float GetTimeStep() const { return timeStep; }
		virtual void PushTime();
		virtual void PopTime();
		virtual float GetDaytime() const { return interpolatedKeyframe.daytime; }
		float GetKeyframeDaytime(int index) const;
		float GetDaytimeAt(float t) const;

		// Keyframes: never null; an empty list gives the default keyframe.
		const BaseKeyframe *GetKeyframe(int index) const override;
		BaseKeyframe *GetKeyframe(int index) override;
		const SkyKeyframe *GetSkyKeyframe(int index) const { return static_cast<const SkyKeyframe *>(GetKeyframe(index)); }
		SkyKeyframe *GetSkyKeyframe(int index) { return static_cast<SkyKeyframe *>(GetKeyframe(index)); }
		BaseKeyframe *CreateKeyframe(float t) override;
		BaseKeyframe *AppendLoadedKeyframe(float t) override;
		void SortKeyframes() override;
		void OnKeyframesLoaded() override;
		void DeleteKeyframe(int index);
		SkyKeyframe *GetNextModifiableKeyframe();
		void CreateDefaultKeyframes(int n, float range);
		virtual void LinkKeyframeDaytimes();
		void ApplyAutoMie();
		void UpdateAutomaticPositions(SkyKeyframe &k);
		void UpdateAutomaticPositions(SkyKeyframe &k, float daytime);
		virtual void UpdateKeyframeAutomaticPositions(int index);
		void RecalculateSunPositions();
		void RecalculateMoonPositions();
		void ApplyOverrides(SkyKeyframe &k) const;
		// Fills k from the list at its own time; false (k untouched) when k is its own neighbour.
		// before, when given, receives the keyframe k now lies after.
		// Which of a keyframe's values InterpolateKeyframeAt blends.
		enum class KeyframeBlend { All, AllButMoon, MoonOnly };
		bool InterpolateKeyframeAt(SkyKeyframe &k, const SkyKeyframe **before = nullptr, KeyframeBlend blend = KeyframeBlend::All);
		void UpdateInterpolatedKeyframe();
		BaseKeyframe *GetInterpolatedKeyframe() override { return &interpolatedKeyframe; }
		const SkyKeyframe &GetInterpolatedSkyKeyframe() const { return interpolatedKeyframe; }
		static const char *GetSubdivisionMethodName(int method);
		math::Matrix4x4 GetInterpolatedSkyRotation();
		void RefilterStars();
		const StarCatalogue &GetStarCatalogue() const { return starCatalogue; }

		// Constellation highlighting (exact names of the catalogue).
		void HighlightConstellation(const std::string &name);
		void UnHighlightConstellation(const std::string &name);
		void ClearHighlightedConstellations() { highlightedConstellations.clear(); }
		std::set<std::string> GetHighlightedConstellations() const { return highlightedConstellations; }

		// Lighting.
		crossplatform::vec3 GetDirectionToSunAt(float t) override;
		crossplatform::vec3 GetDirectionToMoonAt(float t) override;
		crossplatform::vec3 GetDirectionToSun() const override;
		crossplatform::vec3 GetDirectionToMoon() const override;
		const SkyLightingState &GetLightingState() const override { return lightingState; }
		crossplatform::vec3 GetKeyframeDirectionToSun(int index);
		crossplatform::vec3 GetKeyframeDirectionToMoon(int index);
		crossplatform::vec3 GetDirectionToLight() override;
		crossplatform::vec3 GetDirectionToLightAt(float t) override;
		crossplatform::vec3 GetSunlightAt(float t, float altitudeKm) override;
		crossplatform::vec3 GetMoonlightAt(float t, float altitudeKm) override;
		float4 GetDirectLightAt(float t, float altitudeKm);
		crossplatform::vec3 GetDirectLight(float altitudeKm) override;
		void GetDirectLightsWithUp(float altitudeKm, const crossplatform::vec3 *ups, crossplatform::vec3 *sunlight, crossplatform::vec3 *moonlight,
								   int count) override;
		float4 GetAmbient(float altitudeKm) override;
		crossplatform::vec3 GetSkyIrradiance(float altitudeKm) override;
		crossplatform::vec3 GetMoonIrradiance();
		float4 GetMoonlight();
		crossplatform::vec2 GetShadowAltitudeScaleOffset() override;
		float GetHazeEccentricity() const override { return interpolatedKeyframe.HazeEccentricity; }
		int GetSubdivisionGeneration() const override { return BaseKeyframer::GetSubdivisionGeneration(); }

		// Atmosphere and table queries. Loss, inscatter and skylight blend the
		// current and next ring slots' tables; while the ring is being made
		// again they give no loss and no light.
		float GetAltitudeTexCoord(float altitudeKm) const;
		float4 LookupLoss(float altitudeKm, float elevation, float distanceKm);
		float4 LookupInscatter(bool inscatter, float altitudeKm, float elevation, float distanceKm);
		float4 LookupSkylight(float altitudeKm, float elevation, float distanceKm);
		virtual float4 GetLoss(float altitudeKm, float elevation, float minDistanceKm, float maxDistanceKm);
		virtual float4 GetInscatter(bool inscatter, float altitudeKm, float elevation, float minDistanceKm, float maxDistanceKm);
		float4 GetSkylight(float altitudeKm, float elevation, float minDistanceKm, float maxDistanceKm);
		float4 GetMieRayleighRatio() const override;
		float GetHorizonElevation(float altitudeKm) override;
		HorizonRayStruct GetHorizonRay(float altitudeKm, const crossplatform::vec3 &direction) override;
		float4 GetPhaseRatio(float cosine, float mieMultiplier) override;
		float GetVisibilityKm(float altitudeKm) override;
		float GetHazeForVisibility(float altitudeKm, float visibilityKm) override;
		float GetTemperatureK(float altitudeKm) const override;
		// Within the haze a keyframe holds: a visibility of 0 gives the densest.
		float CalcHazeForVisibility(int index, float altitudeKm, float visibilityKm);
		float CalcVisibilityForKeyframe(int index, float altitudeKm);
		virtual float GetDistanceToSpace(float elevation, float altitudeKm);
		virtual float GetDistanceToBelowGround(float elevation, float altitudeKm);

		// Sky table parameters for the generators.
		void FillGeneratorParameters(SkyGeneratorParameters &parameters, AtmosphereTables &tables, InfraredParameters &infrared,
									 const SkyKeyframe &k, float fillFraction);
		// Slot 0 and 1 (current and next subdivision) are asked for in full; slot 2 by the current
		// interpolation, so it fills over the whole subdivision. A slot whose brightness factor the
		// CPU tables' background is still working out is asked for no cells until it is known, and
		// so is every slot while the model makes its light-path table again (which is null then).
		void GetSubdivisionTableParameters(SkyGeneratorParameters &parameters, AtmosphereTables &tables,
										   InfraredParameters &infrared, int slot);
		crossplatform::uint3 GetTableSize() const;
		float GetSubdivisionBrightness(int slot);
		float GetKeyframeLightLevel(int index);
		void MakeKeyframeTables(const SkyKeyframe &k);
		const CpuSkyGenerator &GetCpuSkyGenerator() const { return cpuSkyGenerator; }
		// The update hands the CPU tables' cells to other threads (with the
		// keyframer's own model): lookups stay neutral, or use the one ready
		// slot, until a slot is complete. This waits until every cell is made,
		// and for the model's light paths after a settings change.
		void FinishTables();
		// Threads that make the CPU tables' cells; the results are the same for any number.
		void SetTableThreads(int threads);
		// The shelf both of its models lend their multiple-scattering tables to
		// and borrow them from (each keyframer has its own until then): keyframers
		// of one atmosphere that share one make each table once. Before the first update.
		void ShareMultipleScattering(std::shared_ptr<MultipleScatteringShelf> shelf);
		void UpdateLightingState();
		float CalcTotalLight(const SkyKeyframe &k);
		HazeStruct MakeHazeStruct(const SkyKeyframe &k) const;
		// Sunlight and moonlight of one ring record at a point whose up direction is up.
		crossplatform::vec3 RecordSunlight(const SkySubdivision &r, const HazeStruct &haze, float altitudeKm, const crossplatform::vec3 &up);
		crossplatform::vec3 RecordMoonlight(const SkySubdivision &r, const HazeStruct &haze, float altitudeKm, const crossplatform::vec3 &up);

		// The ring of subdivision records.
		BaseKeyframe *GetSubdivisionKeyframe(int i) override;
		const BaseKeyframe *GetSubdivisionKeyframe(int i) const override;
		void AdvanceSubdivisions() override;
		void RetreatSubdivisions() override;
		void UpdateSubdivisionSlot(int i) override;
		bool IsKeyframeInUse(int index) const override;
		int GetChecksum() const override;
		void OnSubdivisionMethodChanged() override;
		void OnNumSubdivisionsChanged() override;
		void FillSubdivision(SkySubdivision &record, const SubdivisionState &s, int position);
		void GetSubdivisionRecords(const SubdivisionState &s, const SkySubdivision *&u1, const SkySubdivision *&u2);
		void RegenerateSubdivisions();
		virtual void OnSettingsChanged();
		virtual void OnSettingsChangedIfReady();
		// The record with its brightness factor worked out.
		const SkySubdivision &GetSubdivisionRecord(int storageIndex);
		float GetCurrentStarBrightness();
		float GetCurrentBackgroundBrightness();
		float GetBrightnessFactorAt(double t) override;
		bool IsInitialized() const { return initialized; }
		bool NeedsRegeneration() const { return needsRegeneration; }
		const crossplatform::vec3 &GetOvercast() const { return overcast; }

	private:
		// Halves the largest table size until one table holds at most
		// LargestSkyTableCells cells, with a report; readers call it after
		// taking the sizes a sequence asks for.
		void LimitTableCells();
		struct BodyTrack;
		static const BodyTrack sunTrack, moonTrack;
		crossplatform::vec3 GetDirectionToBodyAt(const KeyframePosition &p, const BodyTrack &body);
		crossplatform::vec3 GetKeyframeDirectionToBody(int index, const BodyTrack &body);
		void RecalculatePositions(const BodyTrack &body);
		// The day number a body placed by the ephemeris is worked out for at p; false when it is not placed so.
		bool GetAutomaticDayNumber(const KeyframePosition &p, const BodyTrack &body, double &dayNumber) const;
		// Has the sun and moon of the record the next ring step fills worked
		// out on a worker, and those of its keyframes that have not placed theirs.
		void RequestEphemerisAhead();
		// Asks for the record's moment (0) or one of its keyframes' (1, 2); true when a task was handed over.
		bool RequestMomentAhead(const KeyframePosition &p, int which);
		// Places an automatic keyframe's sun and moon, with the worker's angles when they are made.
		void PlaceKeyframeBodies(SkyKeyframe &k);
		// False while a worker is still making what the next piece of the record made ahead needs.
		bool IsRecordPieceReady() const;
		// The checksum of what a record for s is made from (its keyframes, their
		// haze, the overrides); gives keyframes that changed their checksums first.
		uint32_t GetRecordInputsChecksum(const SubdivisionState &s);
		// The pieces of making a record from its inputs' checksum, in order.
		enum RecordPiece { RecordValues, RecordMoonAngles, RecordChecksum, RecordSun, RecordMoon, RecordPieces };
		void MakeRecordPiece(SkySubdivision &record, uint32_t sum, int piece);
		// Makes the record the next ring step fills one piece per quiet frame,
		// so that the step only checks it and takes it.
		void PrepareRecordAhead(float interpolation);
		// True, with the record taken, when the one made ahead is R's and was made from the same inputs.
		bool TakeRecordAhead(SkySubdivision &R, const SubdivisionState &s, uint32_t sum);
		void CheckErrno();
		void RebuildOverrideChecksum();
		void WarnIfInvalid(const SubdivisionState &s, float t) const;
		float CurrentBrightness();
		// Computes a record's shadow altitude and brightness factor when not
		// yet done; a ring record's factor may be left to the table
		// generator's background (a pending request) unless now is set.
		void CompleteBrightness(SkySubdivision &record, bool now = true);
		float KeptBrightnessFactor(const TotalLightInputs &inputs, float power);
		// With waitForLightPaths false the light-path table is null while the model makes it again.
		void FillGeneratorParameters(SkyGeneratorParameters &parameters, AtmosphereTables &tables,
									 InfraredParameters &infrared, const SkyKeyframe &k, float fillFraction,
									 bool waitForLightPaths);
		TotalLightInputs GetTotalLightInputs(const SkyKeyframe &k, const crossplatform::vec3 &toSun,
											 const crossplatform::vec3 &toMoon);
		// Takes the factors the background has worked out into their ring records.
		void CollectBrightness();
		// The two ring records a query at time t blends, and the blend weight.
		float RingBlend(float t, bool warn, const SkySubdivision *&u1, const SkySubdivision *&u2);
		void MakeCpuTables();
		// With a request: a ring record's brightness still pending is left to
		// the background (the request says so) instead of worked out here.
		void GetSubdivisionTableParameters(SkyGeneratorParameters &parameters, AtmosphereTables &tables,
										   InfraredParameters &infrared, int slot,
										   CpuSkyGenerator::BrightnessRequest *brightness);
		// The ring slots the table lookups blend and the weight of the second;
		// false when no slot is ready.
		bool GetTableBlend(int &current, int &next, float &t);
		// One of the CPU generator's tables at a view ray, blended between the ring's current and next slots.
		float4 LookupTable(const Texture3D4 &(CpuSkyGenerator::*table)(int) const, const float4 &neutral,
						   float altitudeKm, float elevation, float distanceKm);
		float *ComponentOf(const char *name, float4 *wavelengths, crossplatform::vec3 *irradiance, bool warn) const;

		float MaxDistanceKm;
		float MinAltitudeKm = 0.0f;
		float MaxAltitudeKm = 15.0f;
		int NumAltitudes = 4;
		int NumElevations;
		int NumDistances;
		int StartDayNumber = 0;
		bool LinkKeyframeTimeAndDaytime = true;
		float BrightnessPower = 0.25f;
		float StarBrightness = 2000.0f;
		float BackgroundBrightness = 1e-5f;
		crossplatform::vec3 SunIrradiance{25.0f, 25.0f, 25.0f};
		float MaxStarMagnitude = 6.0f;
		float OvercastEffectStrength = 0.5f;
		float Emissivity = 0.0f;
		std::string SunTexture;
		std::string MoonTexture;
		std::string BackgroundTexture;
		float4 starlightColour{1e-5f, 1e-5f, 1e-5f, 0.0f};
		float LatitudeRadians = 0.0f;
		float LongitudeRadians = 0.0f;
		float TimezoneHours = 0.0f;
		float4 ColourWavelengthsNm{0.0f, 0.0f, 0.0f, 0.0f};
		float4 Rayleigh{0.0f, 0.0f, 0.0f, 0.0f};
		float4 BaseOzone{0.0f, 0.0f, 0.0f, 0.0f};
		float OzoneStrength = 0.05f;
		float MaxSunRadiance = 150000.0f;
		bool AdjustSunRadius = true;
		float MoonAlbedo = 0.136f;
		crossplatform::vec3 MoonColour{1.0f, 1.0f, 1.0f};

		StarCatalogue starCatalogue;
		AtmosphereInterface *atmosphereInterface = nullptr;
		Ephemeris *ephemeris = nullptr;
		CloudOvercastInterface *cloudKeyframer = nullptr;

		SkyKeyframe interpolatedKeyframe;
		SkyKeyframe defaultKeyframe;
		SkyKeyframe overrideKeyframe;
		SkyKeyframe spareKeyframe1;
		SkyKeyframe spareKeyframe2;
		int overrideFlags = OVERRIDE_NONE;

		bool initialized = false;
		bool needsRegeneration = true;
		int atmosphereChecksum = 0;
		int settingsChecksum = 0;
		int settingsChangeCount = 0;
		SkySubdivision subdivisions[SubdivisionRing::kSlots + 2]; // the ring's records, then two spares
		// A ring record's brightness factor being worked out in the background (ticket 0: none).
		CpuSkyGenerator::BrightnessRequest pendingBrightness[SubdivisionRing::kSlots];
		uint64_t brightnessTickets = 0;
		SkyLightingState lightingState;
		crossplatform::vec3 overcast{0.0f, 0.0f, 1.0f};
		std::deque<float> timeStack;

		AtmosphericScattering atmosphere;
		CpuSkyGenerator cpuSkyGenerator;
		EphemerisAhead ephemerisAhead;
		// The sun and moon of the two keyframes the record ahead is made from.
		EphemerisAhead keyframesAhead[2];
		// The subdivision and settings the directions ahead were asked for.
		int ephemerisAheadFor = 0;
		int ephemerisAheadChecksum = 0;
		int ephemerisAheadAsked = 0; // how many of the moments RequestMomentAhead asks for are done
		// The record of the subdivision the next ring step fills, made ahead.
		struct RecordAhead
		{
			static constexpr int kMade = RecordPieces + 1; // the inputs, then the record's pieces
			int piece = 0;					// how many are done
			int subdivision = 0;
			int slot = -1; // the storage slot the step refills
			SubdivisionState state;
			uint32_t sum = 0;
			int settings = 0, atmosphere = 0, overrides = 0;
			SkySubdivision record;
		};
		RecordAhead recordAhead;
		std::set<std::string> highlightedConstellations;
		float timeStep = 0.0f;
	};
}
