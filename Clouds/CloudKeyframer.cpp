// Construction, layer settings, properties by name, defaults and settings text.
#include "Clouds/CloudKeyframer.h"
#include "Base/Reports.h"
#include "Clouds/DefaultHumidityCallback.h"
#include "Math/RandomNumberGenerator.h"
#include "Platform/CrossPlatform/TextInput.h"
#include "Platform/CrossPlatform/TextOutput.h"
#include "Sky/PropertyNames.h"

#include <algorithm>
#include <cmath>

namespace vanto::clouds
{
	using sky::NamesEqual;

	namespace
	{
		constexpr float NoLimit = NAN;

		// A float setting: its name (also its text key), member and clamp.
		struct FloatSetting
		{
			const char *name;
			float CloudKeyframer::*member;
			float lowest, highest;
			bool saved;
		};

		float Clamp(float value, float lowest, float highest)
		{
			if (!std::isnan(lowest) && value < lowest)
				return lowest;
			if (!std::isnan(highest) && value > highest)
				return highest;
			return value;
		}

		bool IsKeyframeQuery(const char *name)
		{
			return NamesEqual(name, "KeyframeByIndex") || NamesEqual(name, "NextKeyframeAfterTime") ||
				   NamesEqual(name, "PreviousKeyframeBeforeTime");
		}
	}

	// Defined here so the table can name private members.
	struct CloudKeyframerSettings
	{
		static const FloatSetting *Find(const char *name);
		static const FloatSetting Floats[];
	};

	const FloatSetting CloudKeyframerSettings::Floats[] = {
		{"windSpeed", &CloudKeyframer::windSpeed, NoLimit, NoLimit, false},
		{"windHeadingDegrees", &CloudKeyframer::windHeadingDegrees, NoLimit, NoLimit, false},
		{"EdgeNoisePersistence", &CloudKeyframer::EdgeNoisePersistence, NoLimit, NoLimit, true},
		{"CloudShadowStrength", &CloudKeyframer::CloudShadowStrength, 0.0f, 1.0f, true},
		{"CloudShadowRange", &CloudKeyframer::CloudShadowRange, 1.0f, 200.0f, true},
		{"MaxCloudDistanceKm", &CloudKeyframer::MaxCloudDistanceKm, 1.0f, 1000.0f, true},
		{"PrecipitationRadiusMetres", &CloudKeyframer::PrecipitationRadiusMetres, 1.0f, 1000.0f, true},
		{"PrecipitationThresholdKm", &CloudKeyframer::PrecipitationThresholdKm, 0.0f, 100.0f, true},
		{"RainFallSpeedMS", &CloudKeyframer::RainFallSpeedMS, 0.0f, 1000.0f, true},
		{"SnowFallSpeedMS", &CloudKeyframer::SnowFallSpeedMS, 0.0f, 6.0f, true},
		{"RainDropSizeMm", &CloudKeyframer::RainDropSizeMm, 2.5f, 1000.0f, true},
		{"SnowFlakeSizeMm", &CloudKeyframer::SnowFlakeSizeMm, 0.0f, 100.0f, true},
		{"VorticityConfinement", &CloudKeyframer::VorticityConfinement, 0.0f, 1.0f, true},
		{"Viscosity", &CloudKeyframer::Viscosity, 0.0f, 1.0f, true},
	};

	const FloatSetting *CloudKeyframerSettings::Find(const char *name)
	{
		for (const FloatSetting &s : Floats)
			if (NamesEqual(name, s.name))
				return &s;
		return nullptr;
	}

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
		clearKeyframe = defaultKeyframe;
		clearKeyframe.cloudiness = 0.0f;
		SetDefaults();
	}

	CloudKeyframer::~CloudKeyframer()
	{
		ClearKeyframes();
		DeleteAllStorms();
		base::DeleteWithMemoryInterface(random, memoryInterface);
	}

	CloudKeyframer &CloudKeyframer::operator=(const CloudKeyframer &other)
	{
		if (this == &other)
			return *this;
		ClearKeyframes();
		for (int i = 0; i < other.GetNumKeyframes(); ++i)
		{
			const CloudKeyframe *source = other.GetKeyframe(i);
			CloudKeyframe *copy = CreateKeyframe(source->time);
			*copy = *source;
		}
		CopyLoopSettings(other);
		cloudGrid = other.cloudGrid;
		return *this;
	}

	void CloudKeyframer::ClearKeyframes()
	{
		DeleteAllKeyframes();
	}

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
		if (seconds == secondsPerDay)
			return;
		secondsPerDay = seconds;
		CheckWindOffsets();
	}

	// ---- Clamped setters (float limits live in the settings table) ----

	void CloudKeyframer::SetEdgeNoiseOctaves(int v)
	{
		EdgeNoiseOctaves = std::clamp(v, 1, 4);
	}
	void CloudKeyframer::SetCloudShadowStrength(float v)
	{
		SetFloat("CloudShadowStrength", v);
	}
	void CloudKeyframer::SetCloudShadowRange(float v)
	{
		SetFloat("CloudShadowRange", v);
	}
	void CloudKeyframer::SetMaxCloudDistanceKm(float v)
	{
		SetFloat("MaxCloudDistanceKm", v);
	}
	void CloudKeyframer::SetMaxPrecipitationParticles(int v)
	{
		MaxPrecipitationParticles = std::clamp(v, 0, 1000000);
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
		return CloudKeyframerSettings::Find(name) || NamesEqual(name, "NoisePeriod") || NamesEqual(name, "CloudWidth") ||
			   NamesEqual(name, "CloudWidthKm") || NamesEqual(name, "CloudWidthMetres");
	}

	float CloudKeyframer::GetFloat(const char *name) const
	{
		if (const FloatSetting *s = CloudKeyframerSettings::Find(name))
			return this->*(s->member);
		if (NamesEqual(name, "NoisePeriod"))
			return cloudGrid.GetNoisePeriod();
		const float width = keyframes.empty() ? 0.0f : CloudKeyframeAt(0)->cloudWidth;
		if (NamesEqual(name, "CloudWidth") || NamesEqual(name, "CloudWidthKm"))
			return width;
		if (NamesEqual(name, "CloudWidthMetres"))
			return 1000.0f * width;
		return 0.0f;
	}

	void CloudKeyframer::SetFloat(const char *name, float value)
	{
		if (const FloatSetting *s = CloudKeyframerSettings::Find(name))
			this->*(s->member) = Clamp(value, s->lowest, s->highest);
		else if (NamesEqual(name, "NoisePeriod"))
			cloudGrid.SetNoisePeriod(value);
		else if (NamesEqual(name, "CloudWidth") || NamesEqual(name, "CloudWidthKm") || NamesEqual(name, "CloudWidthMetres"))
		{
			const float km = NamesEqual(name, "CloudWidthMetres") ? value / 1000.0f : value;
			for (size_t i = 0; i < keyframes.size(); ++i)
				CloudKeyframeAt(i)->cloudWidth = km;
		}
		else
			VANTO_WARN << "SetFloat " << (name ? name : "(null)") << " not found." << std::endl;
	}

	namespace
	{
		const char *const LayerInts[] = {"GridWidth",			 "GridHeight",	  "Use3DNoise",		  "Wrap",
										 "NoiseResolution",		 "OverrideWind",  "EdgeNoiseOctaves", "EdgeNoiseFrequency",
										 "EdgeNoiseTextureSize", "EdgeNoiseResolution", "ExplicitOffsets", "ShadowTextureSize",
										 "GodraysSteps",		 "DefaultNumSlices", "Visible",			  "MeetHorizon",
										 "RenderMode",			 "MaxPrecipitationParticles"};
	}

	bool CloudKeyframer::HasInt(const char *name) const
	{
		for (const char *known : LayerInts)
			if (NamesEqual(name, known))
				return true;
		return BaseKeyframer::HasInt(name);
	}

	int CloudKeyframer::GetInt(const char *name, const float *params) const
	{
		if (NamesEqual(name, "GridWidth"))
			return cloudGrid.GetGridWidth();
		if (NamesEqual(name, "GridHeight"))
			return cloudGrid.GetGridHeight();
		if (NamesEqual(name, "NoiseResolution"))
			return cloudGrid.GetNoiseResolution();
		if (NamesEqual(name, "Wrap"))
			return cloudGrid.GetWrap() ? 1 : 0;
		if (NamesEqual(name, "Use3DNoise"))
			return 1;
		if (NamesEqual(name, "OverrideWind"))
			return OverrideWind ? 1 : 0;
		if (NamesEqual(name, "EdgeNoiseOctaves"))
			return EdgeNoiseOctaves;
		if (NamesEqual(name, "EdgeNoiseFrequency"))
			return EdgeNoiseFrequency;
		if (NamesEqual(name, "EdgeNoiseTextureSize") || NamesEqual(name, "EdgeNoiseResolution"))
			return EdgeNoiseTextureSize;
		if (NamesEqual(name, "ExplicitOffsets"))
			return ExplicitOffsets ? 1 : 0;
		if (NamesEqual(name, "ShadowTextureSize"))
			return ShadowTextureSize;
		if (NamesEqual(name, "GodraysSteps"))
			return GodraysSteps;
		if (NamesEqual(name, "DefaultNumSlices"))
			return DefaultNumSlices;
		if (NamesEqual(name, "Visible"))
			return Visible ? 1 : 0;
		if (NamesEqual(name, "RenderMode"))
			return RenderMode;
		if (NamesEqual(name, "MaxPrecipitationParticles"))
			return MaxPrecipitationParticles;
		// Listed but never stored: the base would ask it for a parameter instead.
		if (NamesEqual(name, "MeetHorizon"))
		{
			VANTO_WARN << "GetInt " << name << " not found." << std::endl;
			return 0;
		}
		return BaseKeyframer::GetInt(name, params);
	}

	void CloudKeyframer::SetInt(const char *name, int value)
	{
		if (NamesEqual(name, "GridWidth"))
		{
			cloudGrid.SetGridWidth(value);
			cloudGrid.SetGridLength(value);
		}
		else if (NamesEqual(name, "GridHeight"))
			cloudGrid.SetGridHeight(value);
		else if (NamesEqual(name, "NoiseResolution"))
			cloudGrid.SetNoiseResolution(value);
		else if (NamesEqual(name, "Wrap"))
			cloudGrid.SetWrap(value != 0);
		else if (NamesEqual(name, "OverrideWind"))
			OverrideWind = value != 0;
		else if (NamesEqual(name, "EdgeNoiseOctaves"))
			SetEdgeNoiseOctaves(value);
		else if (NamesEqual(name, "EdgeNoiseFrequency"))
			EdgeNoiseFrequency = value;
		else if (NamesEqual(name, "EdgeNoiseTextureSize") || NamesEqual(name, "EdgeNoiseResolution"))
			EdgeNoiseTextureSize = value;
		else if (NamesEqual(name, "ExplicitOffsets"))
			ExplicitOffsets = value != 0;
		else if (NamesEqual(name, "ShadowTextureSize"))
			ShadowTextureSize = value;
		else if (NamesEqual(name, "GodraysSteps"))
			GodraysSteps = value;
		else if (NamesEqual(name, "DefaultNumSlices"))
			DefaultNumSlices = value;
		else if (NamesEqual(name, "Visible"))
			Visible = value != 0;
		else if (NamesEqual(name, "RenderMode"))
			RenderMode = value;
		else if (NamesEqual(name, "MaxPrecipitationParticles"))
			SetMaxPrecipitationParticles(value);
		else
			VANTO_WARN << "SetInt " << (name ? name : "(null)") << " not found." << std::endl;
	}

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
		return defaultKeyframe.HasInt(name) ? defaultKeyframe.GetInt(name) : 0;
	}

	// ---- Settings text ----

	void CloudKeyframer::SaveToText(crossplatform::TextOutput &out, bool withKeyframes) const
	{
		BaseKeyframer::SaveToText(out, withKeyframes);
		std::vector<crossplatform::TextOutput *> &array = out.GetArray("storms", int(storms.size()));
		for (size_t i = 0; i < storms.size() && i < array.size(); ++i)
			if (array[i])
				storms[i]->SaveToText(*array[i]);
		out.Set("Visible", Visible);
		out.Set("Wrap", cloudGrid.GetWrap());
		out.Set("OverrideWind", OverrideWind);
		out.Set("ExplicitOffsets", ExplicitOffsets);
		out.Set("RenderMode", RenderMode);
		out.Set("GridWidth", cloudGrid.GetGridWidth());
		out.Set("GridHeight", cloudGrid.GetGridHeight());
		out.Set("NoiseResolution", cloudGrid.GetNoiseResolution());
		out.Set("EdgeNoiseOctaves", EdgeNoiseOctaves);
		out.Set("EdgeNoiseFrequency", EdgeNoiseFrequency);
		out.Set("EdgeNoiseTextureSize", EdgeNoiseTextureSize);
		out.Set("ShadowTextureSize", ShadowTextureSize);
		out.Set("GodraysSteps", GodraysSteps);
		out.Set("DefaultNumSlices", DefaultNumSlices);
		out.Set("MaxPrecipitationParticles", MaxPrecipitationParticles);
		out.Set("NoisePeriod", cloudGrid.GetNoisePeriod());
		for (const FloatSetting &s : CloudKeyframerSettings::Floats)
			if (s.saved)
				out.Set(s.name, this->*(s.member));
	}

	void CloudKeyframer::LoadFromText(crossplatform::TextInput &in)
	{
		BaseKeyframer::LoadFromText(in);
		for (int index = 0;; ++index)
		{
			const char *name = in.GetNameAt(index);
			if (!name)
				break;
			if (HasFloat(name))
				SetFloat(name, in.Get(name, GetFloat(name)));
			if (HasInt(name) && !IsKeyframeQuery(name) && !NamesEqual(name, "Use3DNoise") && !NamesEqual(name, "MeetHorizon"))
				SetInt(name, in.Get(name, GetInt(name)));
		}
		if (!ExplicitOffsets)
			RecalculateOffsets();
		const int c = GetChecksum();
		for (size_t i = 0; i < keyframes.size(); ++i)
			keyframes[i]->checksum = int(uint32_t(keyframes[i]->GetChecksum()) + uint32_t(c));
		if (!keyframes.empty())
			ApplyKeyframeToGrid(CloudKeyframeAt(0));
		if (in.HasArray("storms"))
		{
			DeleteAllStorms();
			const crossplatform::TextInput &constIn = in;
			for (crossplatform::TextInput *element : constIn.GetArray("storms"))
			{
				Storm *storm = AddStorm(0.0f, 1.0f, crossplatform::vec2(0.0f, 0.0f), 1.0f);
				if (element)
					storm->LoadFromText(*element);
			}
		}
	}
}
