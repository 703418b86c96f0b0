// Construction, layer settings, properties by name, defaults and settings text.
#include "Clouds/CloudKeyframer.h"
#include "Base/Reports.h"
#include "Base/StoreIfChanged.h"
#include "Clouds/DefaultHumidityCallback.h"
#include "Math/RandomNumberGenerator.h"
#include "Platform/CrossPlatform/Values/TextInput.h"
#include "Platform/CrossPlatform/Values/TextOutput.h"
#include "Sky/PropertyTable.h"

#include <algorithm>
#include <cmath>

namespace vanto::clouds
{
	using sky::NamesEqual;

	namespace
	{
		// Names that pick out a keyframe by an index or a time; LoadFromText uses this to pass
		// over them.
		bool IsKeyframeQuery(const char *name)
		{
			return NamesEqual(name, "KeyframeByIndex") || NamesEqual(name, "NextKeyframeAfterTime") ||
				   NamesEqual(name, "PreviousKeyframeBeforeTime");
		}
	}

	// The pair in braces is the range a value is clamped to when it is set by name. Entries with a
	// null setter can only be read. The grid's settings pass through cloudGrid's own accessors, so
	// nothing is held twice, and the cloud width lives in the keyframes rather than in the layer.
	const sky::PropertyTable<CloudKeyframer> &CloudKeyframer::Properties()
	{
		using Table = sky::PropertyTable<CloudKeyframer>;
		using L = CloudKeyframer;
		using G = HumidityCloudNode;
		constexpr sky::PropertyType F = sky::PropertyType::Float, I = sky::PropertyType::Int, B = sky::PropertyType::Bool;
		static const Table table{
			Table::Float<&L::windSpeed>({"windSpeed"}, Table::kNotSaved),
			Table::Float<&L::windHeadingDegrees>({"windHeadingDegrees"}, Table::kNotSaved),
			Table::Float<&L::EdgeNoisePersistence>({"EdgeNoisePersistence"}),
			Table::Float<&L::CloudShadowStrength>({"CloudShadowStrength"}, Table::OwnKey(), {0.0f, 1.0f}),
			Table::Float<&L::CloudShadowRange>({"CloudShadowRange"}, Table::OwnKey(), {1.0f, 200.0f}),
			Table::Float<&L::MaxCloudDistanceKm>({"MaxCloudDistanceKm"}, Table::OwnKey(), {1.0f, 1000.0f}),
			Table::Float<&L::PrecipitationRadiusMetres>({"PrecipitationRadiusMetres"}, Table::OwnKey(), {1.0f, 1000.0f}),
			Table::Float<&L::PrecipitationThresholdKm>({"PrecipitationThresholdKm"}, Table::OwnKey(), {0.0f, 100.0f}),
			Table::Float<&L::RainFallSpeedMS>({"RainFallSpeedMS"}, Table::OwnKey(), {0.0f, 1000.0f}),
			Table::Float<&L::SnowFallSpeedMS>({"SnowFallSpeedMS"}, Table::OwnKey(), {0.0f, 6.0f}),
			Table::Float<&L::RainDropSizeMm>({"RainDropSizeMm"}, Table::OwnKey(), {2.5f, 1000.0f}),
			Table::Float<&L::SnowFlakeSizeMm>({"SnowFlakeSizeMm"}, Table::OwnKey(), {0.0f, 100.0f}),
			Table::Float<&L::VorticityConfinement>({"VorticityConfinement"}, Table::OwnKey(), {0.0f, 1.0f}),
			Table::Float<&L::Viscosity>({"Viscosity"}, Table::OwnKey(), {0.0f, 1.0f}),
			Table::Through<F, &G::GetNoisePeriod, &G::SetNoisePeriod, &L::cloudGrid>({"NoisePeriod"}),
			// The width of every keyframe; the keyframes keep it.
			Table::Float({"CloudWidth", "CloudWidthKm"}, [](const L &l) { return l.FirstCloudWidthKm(); },
						 [](L &l, float v) { l.SetCloudWidthKm(v); }, Table::kWithinOther),
			Table::Float(
				{"CloudWidthMetres"}, [](const L &l) { return 1000.0f * l.FirstCloudWidthKm(); },
				[](L &l, float v) { l.SetCloudWidthKm(v / 1000.0f); }, Table::kWithinOther),
			Table::Int(
				{"GridWidth"}, [](const L &l) { return l.cloudGrid.GetGridWidth(); },
				[](L &l, int v) {
					// Width and length are set together to keep the grid square in plan; reading
					// the property back returns the width alone.
					l.cloudGrid.SetGridWidth(v);
					l.cloudGrid.SetGridLength(v);
				},
				Table::OwnKey()),
			Table::Through<I, &G::GetGridHeight, &G::SetGridHeight, &L::cloudGrid>({"GridHeight"}),
			Table::Through<I, &G::GetNoiseResolution, &G::SetNoiseResolution, &L::cloudGrid>({"NoiseResolution"}),
			Table::Through<B, &G::GetWrap, &G::SetWrap, &L::cloudGrid>({"Wrap"}),
			Table::Int({"Use3DNoise"}, [](const L &) { return 1; }, nullptr, Table::kNotSaved),
			Table::Bool<&L::OverrideWind>({"OverrideWind"}),
			Table::Int<&L::EdgeNoiseOctaves>({"EdgeNoiseOctaves"}, Table::OwnKey(), {1, 4}),
			Table::Int<&L::EdgeNoiseFrequency>({"EdgeNoiseFrequency"}),
			Table::Int<&L::EdgeNoiseTextureSize>({"EdgeNoiseTextureSize", "EdgeNoiseResolution"}),
			Table::Bool<&L::ExplicitOffsets>({"ExplicitOffsets"}),
			Table::Int<&L::ShadowTextureSize>({"ShadowTextureSize"}),
			Table::Int<&L::GodraysSteps>({"GodraysSteps"}),
			Table::Int<&L::DefaultNumSlices>({"DefaultNumSlices"}),
			Table::Bool<&L::Visible>({"Visible"}),
			// Listed but never stored.
			Table::Int({"MeetHorizon"}, [](const L &) { return 0; }, nullptr, Table::kNotSaved),
			Table::Int<&L::RenderMode>({"RenderMode"}),
			Table::Int<&L::MaxPrecipitationParticles>({"MaxPrecipitationParticles"}, Table::OwnKey(), {0, 1000000}),
		};
		return table;
	}

	// Speaks for the whole layer with the first keyframe's width, even if later keyframes differ.
	// Without keyframes it returns 0.
	float CloudKeyframer::FirstCloudWidthKm() const
	{
		return keyframes.empty() ? 0.0f : CloudKeyframeAt(0)->cloudWidth;
	}

	// Overwrites the width of the keyframes that exist now. Nothing is remembered for later ones,
	// so on an empty layer the call has no effect.
	void CloudKeyframer::SetCloudWidthKm(float km)
	{
		for (size_t i = 0; i < keyframes.size(); ++i)
			CloudKeyframeAt(i)->cloudWidth = km;
	}

	// Points the density and size interfaces at the layer's own grid before SetDefaults runs,
	// because SetDefaults skips the grid settings when those pointers are null. The storm list and
	// the grid take memoryInterface, which the base constructor has already set up.
	CloudKeyframer::CloudKeyframer(base::MemoryInterface *m, bool twoD)
		: sky::BaseKeyframer(m), is2D(twoD), storms(base::MemoryInterfaceAllocator<Storm *>(memoryInterface)),
		  cloudGrid(memoryInterface)
	{
		random = new (memoryInterface) math::RandomNumberGenerator(memoryInterface);
		smoothingFrom = &workingFrom;
		smoothingTo = &workingTo;
		densityInterface = &cloudGrid;
		sizeInterface = &cloudGrid;
		cloudGrid.SetLightSpaceExtension(0.5f);
		if (is2D)
			EdgeNoiseTextureSize = 64;

		defaultKeyframe.cloudiness = 0.5f;
		if (is2D)
		{
			defaultKeyframe.cloudBase = 10.0f;
			defaultKeyframe.fractalWavelength = 80000.0f;
			defaultKeyframe.fractalAmplitude = 10.0f;
			defaultKeyframe.edgeSharpness = 0.7f;
			defaultKeyframe.churn = 50.0f;
			defaultKeyframe.diffusivity = 0.9f;
			defaultKeyframe.extinction = 0.5f;
			defaultKeyframe.cloudiness = 0.6f;
			defaultKeyframe.upperDensity = 0.65f;
		}
		// Copied only after the 2D values are in place, so the clear keyframe differs from the
		// default one in cloudiness alone.
		clearKeyframe = defaultKeyframe;
		clearKeyframe.cloudiness = 0.0f;
		SetDefaults();
	}

	// Keyframes, storms and the random generator are owned here. The storms and the generator go
	// back to the same memory interface that is used to allocate them.
	CloudKeyframer::~CloudKeyframer()
	{
		ClearKeyframes();
		DeleteAllStorms();
		base::DeleteWithMemoryInterface(random, memoryInterface);
	}

	CloudKeyframer &CloudKeyframer::operator=(const CloudKeyframer &other)
	{
		// Without this test, assigning a layer to itself would delete the keyframes it is about to
		// copy.
		if (this == &other)
			return *this;
		ClearKeyframes();
		for (int i = 0; i < other.GetNumKeyframes(); ++i)
		{
			const CloudKeyframe *source = other.GetKeyframe(i);
			// Each copy is a new keyframe owned by this layer, so the two layers can later change
			// or delete theirs independently.
			CloudKeyframe *copy = CreateKeyframe(source->time);
			*copy = *source;
		}
		CopyLoopSettings(other);
		// Copies the grid's contents into this layer's own grid. The density and size pointers are
		// left alone on purpose of ownership: they must go on pointing at this grid, not at the
		// other layer's.
		cloudGrid = other.cloudGrid;
		return *this;
	}

	void CloudKeyframer::ClearKeyframes()
	{
		DeleteAllKeyframes();
	}

	// Clears the list after freeing, so no dangling pointers remain and a second call does
	// nothing.
	void CloudKeyframer::DeleteAllStorms()
	{
		for (Storm *storm : storms)
			base::DeleteWithMemoryInterface(storm, memoryInterface);
		storms.clear();
	}

	uint32_t CloudKeyframer::GetGridMemoryUsage() const
	{
		return cloudGrid.GetMemoryUsage();
	}

	// Destructive as well as a reset: the keyframes and storms are deleted at the end, so pointers
	// to them must not be kept across this call. A 2D layer gets a grid of 64 by 64 by 2, any
	// other 128 by 128 by 16.
	void CloudKeyframer::SetDefaults()
	{
		cloudAffectors.clear();
		EdgeNoiseOctaves = 3;
		EdgeNoiseFrequency = 4;
		EdgeNoiseTextureSize = 32;
		ShadowTextureSize = 16;
		GodraysSteps = 30;
		if (sizeInterface)
		{
			if (is2D)
			{
				// Has to follow the general value of 32 set above, which would otherwise replace
				// it.
				EdgeNoiseTextureSize = 64;
				sizeInterface->SetGridLength(64);
				sizeInterface->SetGridWidth(64);
				sizeInterface->SetGridHeight(2);
			}
			else
			{
				sizeInterface->SetGridLength(128);
				sizeInterface->SetGridWidth(128);
				sizeInterface->SetGridHeight(16);
			}
			cloudGrid.SetNoiseResolution(8);
		}
		if (densityInterface)
		{
			cloudGrid.SetWrap(true);
			SetMaxCloudDistanceKm(300.0f);
			cloudGrid.SetNoisePeriod(4.0f);
			cloudGrid.SetNoiseResolution(8);
			cloudGrid.SetNoiseOctaves(3);
			cloudGrid.SetNoisePersistence(0.55f);
			// Emptying the list first means repeated resets leave exactly one callback, the
			// default one, instead of adding another each time.
			cloudGrid.ClearHumidityCallbacks();
			cloudGrid.AddHumidityCallback(&GetDefaultHumidityCallback());
		}
		windSpeed = 0.0f;
		windHeadingDegrees = 0.0f;
		OverrideWind = false;
		overcastScale = 3.0f;
		Visible = true;
		RenderMode = 0;
		EdgeNoisePersistence = 0.63f;
		ExplicitOffsets = false;
		CloudShadowRange = 100.0f;
		CloudShadowStrength = 0.5f;
		ClearKeyframes();
		DeleteAllStorms();
	}

	void CloudKeyframer::SetSecondsPerDay(float seconds)
	{
		// The wind offsets are checked again only when the day length really changes; setting the
		// same value costs nothing more.
		if (base::StoreIfChanged(secondsPerDay, seconds))
			CheckWindOffsets();
	}

	// ---- Clamped setters (the limits live in the property table) ----

	void CloudKeyframer::SetEdgeNoiseOctaves(int v)
	{
		// The setters in this group go through the table by name so that direct calls and calls by
		// name share one set of limits: 0 octaves becomes 1 and 9 becomes 4. The string must match
		// a table entry, or the value is dropped with a warning.
		SetInt("EdgeNoiseOctaves", v);
	}
	void CloudKeyframer::SetCloudShadowStrength(float v)
	{
		SetFloat("CloudShadowStrength", v);
	}
	void CloudKeyframer::SetCloudShadowRange(float v)
	{
		// Kept within 1 and 200, so a request for 500 stores 200.
		SetFloat("CloudShadowRange", v);
	}
	void CloudKeyframer::SetMaxCloudDistanceKm(float v)
	{
		SetFloat("MaxCloudDistanceKm", v);
	}
	void CloudKeyframer::SetMaxPrecipitationParticles(int v)
	{
		// A negative count becomes 0, and the upper limit is 1000000.
		SetInt("MaxPrecipitationParticles", v);
	}
	void CloudKeyframer::SetPrecipitationThresholdKm(float v)
	{
		SetFloat("PrecipitationThresholdKm", v);
	}
	void CloudKeyframer::SetPrecipitationRadiusMetres(float v)
	{
		SetFloat("PrecipitationRadiusMetres", v);
	}
	void CloudKeyframer::SetRainFallSpeedMS(float v)
	{
		SetFloat("RainFallSpeedMS", v);
	}
	void CloudKeyframer::SetSnowFallSpeedMS(float v)
	{
		SetFloat("SnowFallSpeedMS", v);
	}
	void CloudKeyframer::SetRainDropSizeMm(float v)
	{
		// The lower limit equals the default of 2.5, so drops can be made larger than the default
		// but not smaller.
		SetFloat("RainDropSizeMm", v);
	}
	void CloudKeyframer::SetSnowFlakeSizeMm(float v)
	{
		SetFloat("SnowFlakeSizeMm", v);
	}
	void CloudKeyframer::SetVorticityConfinement(float v)
	{
		SetFloat("VorticityConfinement", v);
	}
	void CloudKeyframer::SetViscosity(float v)
	{
		SetFloat("Viscosity", v);
	}

	// ---- Properties by name ----

	bool CloudKeyframer::HasFloat(const char *name) const
	{
		// Covers the layer's own names only; a keyframe's values are asked of the keyframe.
		return Properties().FindFloat(name) != nullptr;
	}

	float CloudKeyframer::GetFloat(const char *name) const
	{
		return Properties().GetFloat(*this, name);
	}

	void CloudKeyframer::SetFloat(const char *name, float value)
	{
		if (!Properties().SetFloat(*this, name, value))
			VANTO_WARN << "SetFloat " << (name ? name : "(null)") << " not found." << std::endl;
	}

	bool CloudKeyframer::HasInt(const char *name) const
	{
		// Also true for names that only the base class answers, matching the fallback in GetInt.
		return Properties().FindInt(name) || BaseKeyframer::HasInt(name);
	}

	int CloudKeyframer::GetInt(const char *name, const float *params) const
	{
		// Listed but never stored: the base would ask it for a parameter instead.
		if (NamesEqual(name, "MeetHorizon"))
		{
			VANTO_WARN << "GetInt " << name << " not found." << std::endl;
			return 0;
		}
		// A name in the table ignores params; they matter only to the base class.
		if (const auto *p = Properties().FindInt(name))
			return p->getInt(*this);
		return BaseKeyframer::GetInt(name, params);
	}

	void CloudKeyframer::SetInt(const char *name, int value)
	{
		if (!Properties().SetInt(*this, name, value))
			VANTO_WARN << "SetInt " << (name ? name : "(null)") << " not found." << std::endl;
	}

	// Searches the layer's fixed defaults first, then the default keyframe, and gives 0 for a name
	// neither knows. The keyframe part depends on the kind of layer: cloudiness gives 0.6 for a 2D
	// layer and 0.5 otherwise. Names match without regard to case, so CloudWidth finds the
	// keyframe's cloudWidth and returns 50.
	float CloudKeyframer::GetDefaultFloat(const char *name) const
	{
		struct Default
		{
			const char *name;
			float value;
		};
		static const Default defaults[] = {
			{"NoisePeriod", 4.0f},		   {"EdgeNoisePersistence", 0.63f},	  {"CloudShadowStrength", 0.5f},
			{"CloudShadowRange", 100.0f},  {"MaxCloudDistanceKm", 300.0f},	  {"PrecipitationRadiusMetres", 6.0f},
			{"PrecipitationThresholdKm", 0.2f}, {"RainFallSpeedMS", 6.0f},	  {"SnowFallSpeedMS", 1.0f},
			{"RainDropSizeMm", 2.5f},	   {"SnowFlakeSizeMm", 7.0f},		  {"VorticityConfinement", 0.0f},
			{"Viscosity", 0.0f},
		};
		for (const Default &d : defaults)
			if (NamesEqual(name, d.name))
				return d.value;
		return defaultKeyframe.HasFloat(name) ? defaultKeyframe.GetFloat(name) : 0.0f;
	}

	int CloudKeyframer::GetDefaultInt(const char *name) const
	{
		struct Default
		{
			const char *name;
			int value;
		};
		// This list does not know the property table's aliases, so EdgeNoiseResolution needs its
		// own entry beside EdgeNoiseTextureSize, and the two values must agree.
		static const Default defaults[] = {
			{"GridWidth", 128},		  {"GridHeight", 16},		   {"Use3DNoise", 1},			{"Wrap", 1},
			{"NoiseResolution", 8},	  {"OverrideWind", 0},		   {"EdgeNoiseOctaves", 3},		{"EdgeNoiseFrequency", 4},
			{"EdgeNoiseTextureSize", 32}, {"EdgeNoiseResolution", 32}, {"ExplicitOffsets", 0},	{"ShadowTextureSize", 16},
			{"GodraysSteps", 30},	  {"DefaultNumSlices", 200},   {"Visible", 1},				{"MeetHorizon", 0},
			{"RenderMode", 0},		  {"MaxPrecipitationParticles", 216000},
		};
		for (const Default &d : defaults)
			if (NamesEqual(name, d.name))
				return d.value;
		// Keyframe values come last: octaves, for example, is found here and gives 3.
		return defaultKeyframe.HasInt(name) ? defaultKeyframe.GetInt(name) : 0;
	}

	// ---- Settings text ----

	void CloudKeyframer::SaveToText(crossplatform::TextOutput &out, bool withKeyframes) const
	{
		BaseKeyframer::SaveToText(out, withKeyframes);
		// The array is sized to the storm count so that elements and storms pair up by index; an
		// element that is null is skipped.
		std::vector<crossplatform::TextOutput *> &array = out.GetArray("storms", int(storms.size()));
		for (size_t i = 0; i < storms.size() && i < array.size(); ++i)
			if (array[i])
				storms[i]->SaveToText(*array[i]);
		Properties().Save(*this, out);
	}

	// The order matters: the settings must be in place before the offsets, checksums and grid are
	// derived from them.
	void CloudKeyframer::LoadFromText(crossplatform::TextInput &in)
	{
		BaseKeyframer::LoadFromText(in);
		// The keyframe queries and the read-only names are not settings.
		sky::SetPropertiesFromText(*this, in, [](const char *name) {
			return IsKeyframeQuery(name) || NamesEqual(name, "Use3DNoise") || NamesEqual(name, "MeetHorizon");
		});
		// ExplicitOffsets has just been loaded itself. When it is set, the offsets from the text
		// stand; otherwise they are worked out anew.
		if (!ExplicitOffsets)
			RecalculateOffsets();
		// Taken after the settings are loaded, so the layer's part of each stored checksum
		// reflects the new values. The sum is formed unsigned because it may wrap.
		const int c = GetChecksum();
		for (size_t i = 0; i < keyframes.size(); ++i)
			keyframes[i]->checksum = int(uint32_t(keyframes[i]->GetChecksum()) + uint32_t(c));
		// The grid starts out from the first keyframe; with none loaded it keeps its present
		// state.
		if (!keyframes.empty())
			ApplyKeyframeToGrid(CloudKeyframeAt(0));
		if (in.HasArray("storms"))
		{
			// Text with a storms array replaces the present storms, while text without one leaves
			// them alone.
			DeleteAllStorms();
			const crossplatform::TextInput &constIn = in;
			for (crossplatform::TextInput *element : constIn.GetArray("storms"))
			{
				// The arguments are starting values for LoadFromText to overwrite. A null element
				// still yields a storm with these values, so the number of storms matches the
				// array.
				Storm *storm = AddStorm(0.0f, 1.0f, crossplatform::vec2(0.0f, 0.0f), 1.0f);
				if (element)
					storm->LoadFromText(*element);
			}
		}
	}
}
