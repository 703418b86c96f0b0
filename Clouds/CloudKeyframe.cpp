/*
 * Gives one cloud keyframe its access by name, its checksum and its text form. A single property
 * table ties names and text keys to fields. The float and int accessors, saving and loading all
 * consult it first, and names it lacks go to special cases or to BaseKeyframe. The named setters
 * and SetMask zero the shared checksum field, while GetChecksum computes a fresh sum from the
 * fields. Loading reads the table's keys, then the masks, then property names through the setters,
 * so a value set by name in that last pass replaces one read earlier.
 */
#include "Clouds/CloudKeyframe.h"
#include "Base/Reports.h"
#include "Math/Constants.h"
#include "Math/FloatHelpers.h"
#include "Platform/CrossPlatform/Values/TextInput.h"
#include "Platform/CrossPlatform/Values/TextOutput.h"
#include "Sky/PropertyTable.h"
#include "Sky/UniqueIds.h"

#include <cstdint>

namespace vanto::clouds
{
	using math::Bits;
	using sky::NamesEqual;

	namespace
	{
		// Names accepted without a field: they only mark the keyframe changed.
		bool IsMarkerName(const char *name)
		{
			return NamesEqual(name, "cache_built") || NamesEqual(name, "lightning");
		}
	}

	CloudKeyframe::CloudKeyframe() = default;

	// Adds raw bit patterns as unsigned numbers, which wrap on overflow where signed ones would be
	// undefined, and converts to int only at the end. The cloud base, the offsets and the light
	// strengths are not part of the sum, so changing them alone gives the same result. The sum is
	// returned without touching the checksum field; storing it is up to the caller.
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
		// The count matters for a mask with id 0 and all fields zero: its own terms add nothing,
		// so only the size shows that it exists.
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

	// One entry covers each value's names, accessors and text key, so a new field added here is
	// reachable by name and by text without further code. The entries at the end convert on each
	// access and hold nothing themselves: setting windHeadingDegrees to 90 stores about 1.571
	// radians in windDirection, and a cloudWidth of 50 km reads as 50000 through cloudWidthMetres.
	const sky::PropertyTable<CloudKeyframe> &CloudKeyframe::Properties()
	{
		using Table = sky::PropertyTable<CloudKeyframe>;
		using K = CloudKeyframe;
		using R = PrecipitationRegion;
		// Built on the first call and shared by every keyframe after that.
		static const Table table{
			Table::Float<&K::cloudiness>({"cloudiness"}),
			Table::Float<&K::distributionBaseLayer>({"distributionBaseLayer"}),
			Table::Float<&K::distributionTransition>({"distributionTransition"}),
			Table::Float<&K::upperDensity>({"upperDensity", "localDensity"}),
			Table::Float<&K::windSpeed>({"windSpeed"}, Table::OwnKey("wind_speed")),
			Table::Float<&K::windDirection>({"windDirection", "windHeading"}, Table::OwnKey("wind_direction")),
			Table::Float<&K::cloudBase>({"cloudBase"}, Table::OwnKey("cloud_base_km")),
			Table::Float<&K::cloudHeight>({"cloudHeight"}, Table::OwnKey("cloud_height_km")),
			Table::Float<&K::cloudWidth>({"cloudWidth", "cloudWidthKm"}, Table::OwnKey("cloud_width_km")),
			Table::Float<&K::directLight>({"directLight"}, Table::OwnKey("direct_light")),
			Table::Float<&K::indirectLight>({"indirectLight"}, Table::OwnKey("indirect_light")),
			Table::Float<&K::ambientLight>({"ambientLight"}, Table::OwnKey("ambient_light")),
			Table::Float<&K::lightAsymmetry>({"lightAsymmetry"}, Table::OwnKey("light_asymmetry")),
			Table::Float<&K::persistence>({"persistence"}),
			Table::Float<&K::fractalAmplitude>({"fractalAmplitude"}, Table::OwnKey("fractal_amplitude")),
			Table::Float<&K::fractalWavelength>({"fractalWavelength"}, Table::OwnKey("fractal_wavelength")),
			Table::Float<&K::edgeSharpness>({"edgeSharpness"}),
			Table::Float<&K::churn>({"churn"}),
			Table::Float<&K::extinction>({"extinction"}),
			Table::Float<&K::precipitation>({"precipitation"}),
			Table::Float<&K::rainToSnow>({"rainToSnow"}, Table::OwnKey("rain_to_snow")),
			Table::Float<&K::precipitationWindEffect>({"precipitationWindEffect"}, Table::OwnKey("precipitation_wind_effect")),
			Table::Float<&K::precipitationWaver>({"precipitationWaver"}, Table::OwnKey("precipitation_waver")),
			Table::Float<&K::diffusivity>({"diffusivity"}),
			Table::Float<&K::godrayStrength>({"godrayStrength"}),
			Table::Float<&K::baseNoiseFactor>({"baseNoiseFactor"}),
			Table::Float<&K::offsetx>({"offsetx"}),
			Table::Float<&K::offsety>({"offsety"}),
			Table::Float<&K::simulation>({"simulation"}),
			Table::Float<&K::WorleyNoise>({"WorleyNoise"}),
			Table::Float<&K::WorleyScale>({"WorleyScale"}),
			Table::Float<&K::EdgeWorleyNoise>({"EdgeWorleyNoise"}),
			Table::Float<&K::EdgeWorleyScale>({"EdgeWorleyScale"}),
			Table::Int<&K::octaves>({"octaves"}),
			Table::Float<&K::precipitationRegion, &R::rainCentreXKm>({"rainCentreXKm"},
																	 Table::OwnKey("precipitationRegion.rainCentreXKm")),
			Table::Float<&K::precipitationRegion, &R::rainCentreYKm>({"rainCentreYKm"},
																	 Table::OwnKey("precipitationRegion.rainCentreYKm")),
			Table::Float<&K::precipitationRegion, &R::rainRadiusKm>({"rainRadiusKm"},
																	Table::OwnKey("precipitationRegion.rainRadiusKm")),
			Table::Float<&K::precipitationRegion, &R::rainEffectStrength>(
				{"rainEffectStrength"}, Table::OwnKey("precipitationRegion.rainEffectStrength")),
			Table::Float<&K::precipitationRegion, &R::edge>({"rainEdge"}, Table::OwnKey("precipitationRegion.edge")),
			Table::Bool<&K::precipitationRegion, &R::regional>({"regionalPrecipitation"},
															   Table::OwnKey("precipitationRegion.regional")),
			Table::Bool<&K::precipitationRegion, &R::lockToClouds>({"lockRainToClouds"},
																   Table::OwnKey("precipitationRegion.lockToClouds")),
			// Other units of stored values.
			Table::Float(
				{"windHeadingDegrees"}, [](const K &k) { return k.windDirection * 180.0f / math::kPiF; },
				[](K &k, float v) { k.windDirection = v * math::kPiF / 180.0f; }, Table::kWithinOther),
			Table::Float(
				{"cloudWidthMetres"}, [](const K &k) { return 1000.0f * k.cloudWidth; },
				[](K &k, float v) { k.cloudWidth = v / 1000.0f; }, Table::kWithinOther),
		};
		return table;
	}

	bool CloudKeyframe::HasFloat(const char *name) const
	{
		// The marker names count as present although no field backs them; reading one goes on to
		// the base class.
		return Properties().FindFloat(name) || IsMarkerName(name) || BaseKeyframe::HasFloat(name);
	}

	float CloudKeyframe::GetFloat(const char *name) const
	{
		if (const auto *p = Properties().FindFloat(name))
			return p->getFloat(*this);
		return BaseKeyframe::GetFloat(name);
	}

	void CloudKeyframe::SetFloat(const char *name, float value)
	{
		if (Properties().SetFloat(*this, name, value))
		{
			// Checks the stored field after the write, so zero or a negative height, such as -2,
			// becomes 0.1 km and the layer keeps some thickness.
			if (NamesEqual(name, "cloudHeight") && cloudHeight <= 0.0f)
				cloudHeight = 0.1f;
		}
		// The offsets are held in metres: the "km" names convert.
		else if (NamesEqual(name, "offsetxkm"))
			offsetx = value * 1000.0f;
		else if (NamesEqual(name, "offsetykm"))
			offsety = value * 1000.0f;
		// Runs for every name, including those stored above, so that the base class can act on the
		// ones it knows.
		BaseKeyframe::SetFloat(name, value);
		checksum = 0;
	}

	bool CloudKeyframe::HasInt(const char *name) const
	{
		return Properties().FindInt(name) || IsUniqueIdName(name);
	}

	int CloudKeyframe::GetInt(const char *name) const
	{
		if (const auto *p = Properties().FindInt(name))
			return p->getInt(*this);
		// Only the unique id is passed on; any other unknown name, null included, is reported and
		// reads as 0.
		if (IsUniqueIdName(name))
			return BaseKeyframe::GetInt(name);
		VANTO_WARN << "Unknown int property " << (name ? name : "(null)") << std::endl;
		return 0;
	}

	void CloudKeyframe::SetInt(const char *name, int value)
	{
		if (!Properties().SetInt(*this, name, value))
		{
			if (IsUniqueIdName(name))
				BaseKeyframe::SetInt(name, value);
			else
				VANTO_WARN << "Unknown int property " << (name ? name : "(null)") << std::endl;
		}
		checksum = 0;
	}

	void CloudKeyframe::SetMask(int id, const Mask &mask)
	{
		// Adds the mask, or replaces the one already held under this id.
		masks[id] = mask;
		checksum = 0;
	}

	const Mask *CloudKeyframe::GetMask(int id) const
	{
		// The pointer leads into the map, so it stays valid while other masks are added, and a
		// later SetMask with the same id changes what it points to. An unknown id gives null.
		auto found = masks.find(id);
		return found == masks.end() ? nullptr : &found->second;
	}

	crossplatform::vec2 CloudKeyframe::GetRainCentreKm() const
	{
		crossplatform::vec2 centre(precipitationRegion.rainCentreXKm, precipitationRegion.rainCentreYKm);
		if (precipitationRegion.lockToClouds)
		{
			// The offsets are in metres and the centre in km: with rainCentreXKm at 10 and offsetx
			// at 2500, the result is 12.5.
			centre.x += 0.001f * offsetx;
			centre.y += 0.001f * offsety;
		}
		return centre;
	}

	void CloudKeyframe::SaveToText(crossplatform::TextOutput &out) const
	{
		out.Set("time", time);
		Properties().Save(*this, out);
		// Without masks no array is written at all. Otherwise the elements follow the map's order,
		// by ascending id.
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
	}

	void CloudKeyframe::LoadFromText(crossplatform::TextInput &in)
	{
		time = in.Get("time", time);
		Properties().LoadKeys(*this, in);

		if (in.HasArray("masks"))
		{
			const crossplatform::TextInput &constIn = in;
			for (const crossplatform::TextInput *element : constIn.GetArray("masks"))
			{
				if (!element)
					continue;
				// Entries merge by id into the masks already held, and those with other ids stay.
				// An entry without an id counts as id 0, so of several such entries the last one
				// wins.
				Mask &mask = masks[element->Get("id", 0)];
				mask.x = element->Get("x", 0.0f);
				mask.y = element->Get("y", 0.0f);
				mask.radius = element->Get("radius", 0.0f);
				mask.thickness = element->Get("thickness", 0.0f);
			}
		}

		// Every key that is also a property name goes through its setter, so the
		// derived names ("cloudWidthMetres", "windHeadingDegrees") load too.
		sky::SetPropertiesFromText(*this, in, [&](const char *name) {
			// Returning false leaves the name to the ordinary setter; returning true marks it as
			// dealt with here.
			if (!IsUniqueIdName(name))
				return false;
			// A stored id moves the shared counter past it, so ids handed out
			// later cannot repeat it; a damaged id is refused.
			const int value = in.Get(name, GetInt(name));
			if (sky::ReserveStoredUniqueId(value))
				SetInt(name, value);
			else
				VANTO_WARN << "Unique id " << value << " in cloud keyframe text is out of range; the keyframe keeps id "
						   << uniqueId << "." << std::endl;
			return true;
		});
	}
}
