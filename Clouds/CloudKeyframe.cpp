#include "Clouds/CloudKeyframe.h"
#include "Base/Reports.h"
#include "Math/Constants.h"
#include "Math/FloatHelpers.h"
#include "Platform/CrossPlatform/TextInput.h"
#include "Platform/CrossPlatform/TextOutput.h"
#include "Sky/PropertyNames.h"
#include "Sky/UniqueIds.h"

#include <cstdint>

namespace vanto::clouds
{
	using math::Bits;
	using sky::NamesEqual;

	namespace
	{

		// A float value with its text key and the property names that address it.
		struct FloatField
		{
			const char *textKey;
			float CloudKeyframe::*member;
			const char *names[2];
		};

		// In text order; "octaves" (an int) sits between lightAsymmetry and persistence.
		const FloatField Fields[] = {
			{"cloudiness", &CloudKeyframe::cloudiness, {"cloudiness", nullptr}},
			{"distributionBaseLayer", &CloudKeyframe::distributionBaseLayer, {"distributionBaseLayer", nullptr}},
			{"distributionTransition", &CloudKeyframe::distributionTransition, {"distributionTransition", nullptr}},
			{"upperDensity", &CloudKeyframe::upperDensity, {"upperDensity", "localDensity"}},
			{"wind_speed", &CloudKeyframe::windSpeed, {"windSpeed", nullptr}},
			{"wind_direction", &CloudKeyframe::windDirection, {"windDirection", "windHeading"}},
			{"cloud_base_km", &CloudKeyframe::cloudBase, {"cloudBase", nullptr}},
			{"cloud_height_km", &CloudKeyframe::cloudHeight, {"cloudHeight", nullptr}},
			{"cloud_width_km", &CloudKeyframe::cloudWidth, {"cloudWidth", "cloudWidthKm"}},
			{"direct_light", &CloudKeyframe::directLight, {"directLight", nullptr}},
			{"indirect_light", &CloudKeyframe::indirectLight, {"indirectLight", nullptr}},
			{"ambient_light", &CloudKeyframe::ambientLight, {"ambientLight", nullptr}},
			{"light_asymmetry", &CloudKeyframe::lightAsymmetry, {"lightAsymmetry", nullptr}},
			{"persistence", &CloudKeyframe::persistence, {"persistence", nullptr}},
			{"fractal_amplitude", &CloudKeyframe::fractalAmplitude, {"fractalAmplitude", nullptr}},
			{"fractal_wavelength", &CloudKeyframe::fractalWavelength, {"fractalWavelength", nullptr}},
			{"edgeSharpness", &CloudKeyframe::edgeSharpness, {"edgeSharpness", nullptr}},
			{"churn", &CloudKeyframe::churn, {"churn", nullptr}},
			{"extinction", &CloudKeyframe::extinction, {"extinction", nullptr}},
			{"precipitation", &CloudKeyframe::precipitation, {"precipitation", nullptr}},
			{"rain_to_snow", &CloudKeyframe::rainToSnow, {"rainToSnow", nullptr}},
			{"precipitation_wind_effect", &CloudKeyframe::precipitationWindEffect, {"precipitationWindEffect", nullptr}},
			{"precipitation_waver", &CloudKeyframe::precipitationWaver, {"precipitationWaver", nullptr}},
			{"diffusivity", &CloudKeyframe::diffusivity, {"diffusivity", nullptr}},
			{"godrayStrength", &CloudKeyframe::godrayStrength, {"godrayStrength", nullptr}},
			{"baseNoiseFactor", &CloudKeyframe::baseNoiseFactor, {"baseNoiseFactor", nullptr}},
			{"offsetx", &CloudKeyframe::offsetx, {"offsetx", nullptr}},
			{"offsety", &CloudKeyframe::offsety, {"offsety", nullptr}},
			{"simulation", &CloudKeyframe::simulation, {"simulation", nullptr}},
			{"WorleyNoise", &CloudKeyframe::WorleyNoise, {"WorleyNoise", nullptr}},
			{"WorleyScale", &CloudKeyframe::WorleyScale, {"WorleyScale", nullptr}},
			{"EdgeWorleyNoise", &CloudKeyframe::EdgeWorleyNoise, {"EdgeWorleyNoise", nullptr}},
			{"EdgeWorleyScale", &CloudKeyframe::EdgeWorleyScale, {"EdgeWorleyScale", nullptr}},
		};

		struct RegionField
		{
			const char *name;
			float PrecipitationRegion::*member;
		};

		const RegionField RegionFields[] = {
			{"rainCentreXKm", &PrecipitationRegion::rainCentreXKm},
			{"rainCentreYKm", &PrecipitationRegion::rainCentreYKm},
			{"rainRadiusKm", &PrecipitationRegion::rainRadiusKm},
			{"rainEffectStrength", &PrecipitationRegion::rainEffectStrength},
			{"rainEdge", &PrecipitationRegion::edge},
		};

		const FloatField *FindField(const char *name)
		{
			for (const FloatField &field : Fields)
				for (const char *alias : field.names)
					if (alias && NamesEqual(name, alias))
						return &field;
			return nullptr;
		}

		const RegionField *FindRegionField(const char *name)
		{
			for (const RegionField &field : RegionFields)
				if (NamesEqual(name, field.name))
					return &field;
			return nullptr;
		}

		bool IsIdName(const char *name)
		{
			return NamesEqual(name, "uid") || NamesEqual(name, "uniqueid") || NamesEqual(name, "unique_id");
		}

		// Names accepted without a field: they only mark the keyframe changed.
		bool IsMarkerName(const char *name)
		{
			return NamesEqual(name, "cache_built") || NamesEqual(name, "lightning");
		}
	}

	CloudKeyframe::CloudKeyframe() = default;

	int CloudKeyframe::GetChecksum() const
	{
		uint32_t sum = 0;
		sum += Bits(time);
		sum += Bits(cloudiness);
		sum += uint32_t(octaves);
		sum += Bits(persistence);
		sum += Bits(windSpeed);
		sum += Bits(windDirection);
		sum += Bits(extinction);
		sum += Bits(diffusivity);
		sum += Bits(cloudHeight);
		sum += Bits(cloudWidth);
		sum += Bits(distributionBaseLayer);
		sum += Bits(distributionTransition);
		sum += Bits(upperDensity);
		sum += Bits(WorleyNoise);
		sum += Bits(WorleyScale);
		sum += uint32_t(masks.size());
		for (const auto &[id, mask] : masks)
		{
			sum += uint32_t(id);
			sum += Bits(mask.x);
			sum += Bits(mask.y);
			sum += Bits(mask.radius);
			sum += Bits(mask.thickness);
		}
		return int(sum);
	}

	bool CloudKeyframe::HasFloat(const char *name) const
	{
		return FindField(name) || FindRegionField(name) || IsMarkerName(name) || NamesEqual(name, "windHeadingDegrees") ||
			   NamesEqual(name, "cloudWidthMetres") || BaseKeyframe::HasFloat(name);
	}

	float CloudKeyframe::GetFloat(const char *name) const
	{
		if (const FloatField *field = FindField(name))
			return this->*(field->member);
		if (const RegionField *field = FindRegionField(name))
			return precipitationRegion.*(field->member);
		if (NamesEqual(name, "windHeadingDegrees"))
			return windDirection * 180.0f / math::kPiF;
		if (NamesEqual(name, "cloudWidthMetres"))
			return 1000.0f * cloudWidth;
		return BaseKeyframe::GetFloat(name);
	}

	void CloudKeyframe::SetFloat(const char *name, float value)
	{
		if (const FloatField *field = FindField(name))
		{
			this->*(field->member) = value;
			if (field->member == &CloudKeyframe::cloudHeight && cloudHeight <= 0.0f)
				cloudHeight = 0.1f;
		}
		else if (const RegionField *region = FindRegionField(name))
			precipitationRegion.*(region->member) = value;
		else if (NamesEqual(name, "windHeadingDegrees"))
			windDirection = value * math::kPiF / 180.0f;
		else if (NamesEqual(name, "cloudWidthMetres"))
			cloudWidth = value / 1000.0f;
		// The offsets are held in metres: the "km" names convert.
		else if (NamesEqual(name, "offsetxkm"))
			offsetx = value * 1000.0f;
		else if (NamesEqual(name, "offsetykm"))
			offsety = value * 1000.0f;
		BaseKeyframe::SetFloat(name, value);
		checksum = 0;
	}

	bool CloudKeyframe::HasInt(const char *name) const
	{
		return NamesEqual(name, "octaves") || NamesEqual(name, "regionalPrecipitation") ||
			   NamesEqual(name, "lockRainToClouds") || IsIdName(name);
	}

	int CloudKeyframe::GetInt(const char *name) const
	{
		if (NamesEqual(name, "octaves"))
			return octaves;
		if (NamesEqual(name, "regionalPrecipitation"))
			return precipitationRegion.regional ? 1 : 0;
		if (NamesEqual(name, "lockRainToClouds"))
			return precipitationRegion.lockToClouds ? 1 : 0;
		if (IsIdName(name))
			return BaseKeyframe::GetInt(name);
		VANTO_WARN << "Unknown int property " << (name ? name : "(null)") << std::endl;
		return 0;
	}

	void CloudKeyframe::SetInt(const char *name, int value)
	{
		if (NamesEqual(name, "octaves"))
			octaves = value;
		else if (NamesEqual(name, "regionalPrecipitation"))
			precipitationRegion.regional = value != 0;
		else if (NamesEqual(name, "lockRainToClouds"))
			precipitationRegion.lockToClouds = value != 0;
		else if (IsIdName(name))
			BaseKeyframe::SetInt(name, value);
		else
			VANTO_WARN << "Unknown int property " << (name ? name : "(null)") << std::endl;
		checksum = 0;
	}

	void CloudKeyframe::SetMask(int id, const Mask &mask)
	{
		masks[id] = mask;
		checksum = 0;
	}

	const Mask *CloudKeyframe::GetMask(int id) const
	{
		auto found = masks.find(id);
		return found == masks.end() ? nullptr : &found->second;
	}

	crossplatform::vec2 CloudKeyframe::GetRainCentreKm() const
	{
		crossplatform::vec2 centre(precipitationRegion.rainCentreXKm, precipitationRegion.rainCentreYKm);
		if (precipitationRegion.lockToClouds)
		{
			centre.x += 0.001f * offsetx;
			centre.y += 0.001f * offsety;
		}
		return centre;
	}

	void CloudKeyframe::SaveToText(crossplatform::TextOutput &out) const
	{
		out.Set("time", time);
		for (const FloatField &field : Fields)
			out.Set(field.textKey, this->*(field.member));
		out.Set("octaves", octaves);
		if (!masks.empty())
		{
			std::vector<crossplatform::TextOutput *> &array = out.GetArray("masks", int(masks.size()));
			size_t index = 0;
			for (const auto &[id, mask] : masks)
			{
				crossplatform::TextOutput *element = array[index++];
				element->Set("id", id);
				element->Set("x", mask.x);
				element->Set("y", mask.y);
				element->Set("radius", mask.radius);
				element->Set("thickness", mask.thickness);
			}
		}
		out.Set("precipitationRegion.regional", precipitationRegion.regional);
		out.Set("precipitationRegion.lockToClouds", precipitationRegion.lockToClouds);
		out.Set("precipitationRegion.rainCentreXKm", precipitationRegion.rainCentreXKm);
		out.Set("precipitationRegion.rainCentreYKm", precipitationRegion.rainCentreYKm);
		out.Set("precipitationRegion.rainRadiusKm", precipitationRegion.rainRadiusKm);
		out.Set("precipitationRegion.edge", precipitationRegion.edge);
		out.Set("precipitationRegion.rainEffectStrength", precipitationRegion.rainEffectStrength);
	}

	void CloudKeyframe::LoadFromText(crossplatform::TextInput &in)
	{
		time = in.Get("time", time);
		for (const FloatField &field : Fields)
			this->*(field.member) = in.Get(field.textKey, this->*(field.member));
		octaves = in.Get("octaves", octaves);

		if (in.HasArray("masks"))
		{
			const crossplatform::TextInput &constIn = in;
			for (const crossplatform::TextInput *element : constIn.GetArray("masks"))
			{
				if (!element)
					continue;
				Mask &mask = masks[element->Get("id", 0)];
				mask.x = element->Get("x", 0.0f);
				mask.y = element->Get("y", 0.0f);
				mask.radius = element->Get("radius", 0.0f);
				mask.thickness = element->Get("thickness", 0.0f);
			}
		}

		PrecipitationRegion &r = precipitationRegion;
		r.regional = in.Get("precipitationRegion.regional", r.regional);
		r.lockToClouds = in.Get("precipitationRegion.lockToClouds", r.lockToClouds);
		r.rainCentreXKm = in.Get("precipitationRegion.rainCentreXKm", r.rainCentreXKm);
		r.rainCentreYKm = in.Get("precipitationRegion.rainCentreYKm", r.rainCentreYKm);
		r.rainRadiusKm = in.Get("precipitationRegion.rainRadiusKm", r.rainRadiusKm);
		r.edge = in.Get("precipitationRegion.edge", r.edge);
		r.rainEffectStrength = in.Get("precipitationRegion.rainEffectStrength", r.rainEffectStrength);

		// Every key that is also a property name goes through its setter, so the
		// derived names ("cloudWidthMetres", "windHeadingDegrees") load too.
		for (int index = 0;; ++index)
		{
			const char *name = in.GetNameAt(index);
			if (!name)
				break;
			if (HasFloat(name))
				SetFloat(name, in.Get(name, GetFloat(name)));
			if (!HasInt(name))
				continue;
			const int value = in.Get(name, GetInt(name));
			// A stored id moves the shared counter past it, so ids handed out
			// later cannot repeat it; a damaged id is refused.
			if (IsIdName(name) && !sky::ReserveStoredUniqueId(value))
			{
				VANTO_WARN << "Unique id " << value << " in cloud keyframe text is out of range; the keyframe keeps id "
						   << uniqueId << "." << std::endl;
				continue;
			}
			SetInt(name, value);
		}
	}
}
