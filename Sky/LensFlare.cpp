/*
 * Spreads flare sprites along a line from the light through the view centre and gives them
 * directions from the camera. The constructor fills the list through AddArtifact. UpdateCamera
 * then sets the directions and the on-or-off strength for one view, so it has to run before the
 * getters are read for that view.
 */
#include "Sky/LensFlare.h"

#include <algorithm>
#include <cmath>

namespace vanto::sky
{
	namespace
	{
		// The flare line's scale: position 1 / 4.215 is the centre of the view.
		constexpr float kLineScale = 4.215f;
		constexpr float kLightDistance = 10000.0f;

		struct ArtifactRow
		{
			float position, size;
			const char *type;
		};
		constexpr ArtifactRow kArtifacts[] = {
			{-0.005f, 0.125f, "FlareRainbow"}, {-0.0175f, 0.25f, "FlarePentagon"}, {-0.025f, 0.125f, "FlareRainbow"},
			{-0.03f, 0.2f, "FlarePentagon"},   {0.05f, 0.125f, "FlarePentagon"},	{0.1f, 0.125f, "SunHalo"},
			{0.125f, 0.3f, "FlareRainbow"},	   {0.2f, 0.2f, "FlarePentagon"},		{0.25f, 0.125f, "SunHalo"},
			{0.375f, 0.35f, "FlarePentagon"},  {0.75f, 0.125f, "FlareRainbow"},		{0.8f, 0.2f, "FlarePentagon"},
			{0.875f, 0.25f, "FlareRainbow"},   {0.9f, 0.4f, "SunHalo"},				{0.95f, 0.15f, "FlarePentagon"},
		};
		const std::string kNoName;
	}

	LensFlare::LensFlare() : visibilityThreshold(std::cos(3.14159265f / 4.0f))
	{
		for (const ArtifactRow &row : kArtifacts)
			AddArtifact(row.position, row.size, row.type);
	}

	void LensFlare::AddArtifact(float position, float size, const char *typeName)
	{
		const std::string name = typeName ? typeName : "";
		auto it = std::find(typeNames.begin(), typeNames.end(), name);
		// A new name goes at the end, so indices handed out earlier stay valid; the built-in names
		// come first, which gives "SunHalo" type 2.
		if (it == typeNames.end())
			it = typeNames.insert(typeNames.end(), name);
		Artifact a;
		a.position = position;
		a.size = size;
		a.type = int(it - typeNames.begin());
		artifacts.push_back(a);
	}

	void LensFlare::UpdateCamera(const math::Vector3 &look, const math::Vector3 &light)
	{
		lightPosition = light * kLightDistance;
		// The dot product is the cosine of the angle only for unit vectors, so both inputs need
		// length 1 for the 45-degree test to hold.
		visible = look.x * light.x + look.y * light.y + look.z * light.z < visibilityThreshold ? 0.0f : 1.0f;
		const math::Vector3 s = (look * kLightDistance - lightPosition) * kLineScale;
		for (Artifact &a : artifacts)
		{
			// This equals 10000 * (light + (look - light) * 4.215 * position): position 0.1 mixes
			// 0.5785 light with 0.4215 look, and 0.8 gives 3.372 look - 2.372 light, beyond the
			// centre.
			math::Vector3 d = lightPosition + s * a.position;
			// A point at the camera has no direction: the artifact keeps its last one.
			if (d.Normalise())
				a.direction = d;
		}
	}

	const math::Vector3 &LensFlare::GetArtifactDirection(int i) const
	{
		return IsArtifact(i) ? artifacts[size_t(i)].direction : lightPosition;
	}

	float LensFlare::GetArtifactSize(int i) const
	{
		return IsArtifact(i) ? artifacts[size_t(i)].size : 0.0f;
	}

	int LensFlare::GetArtifactType(int i) const
	{
		return IsArtifact(i) ? artifacts[size_t(i)].type : 0;
	}

	int LensFlare::GetNumArtifactTypes() const
	{
		// With the built-in table the result is 3, which OpticsRenderer uses to size its texture
		// list.
		int n = 0;
		for (const Artifact &a : artifacts)
			n = std::max(n, a.type + 1);
		return n;
	}

	const std::string &LensFlare::GetTypeName(int i) const
	{
		return i >= 0 && i < int(typeNames.size()) ? typeNames[size_t(i)] : kNoName;
	}
}
