#pragma once
// The lens flare of a bright light: its artifacts (the ghosts that the
// lens's internal reflections throw) strung along the line from the light
// through the centre of the view. Position 0 on that line is the light, 1 /
// 4.215 the centre of the view; each artifact has a relative size and a
// type, whose name is also the name of its sprite texture.
#include "Math/Vector3.h"

#include <string>
#include <vector>

namespace vanto::sky
{
	class LensFlare
	{
	public:
		struct Artifact
		{
			math::Vector3 direction{0.0f, 0.0f, 1.0f}; // unit direction at the last update (w: its fourth float)
			float position = 0.0f; // place along the flare line
			float size = 0.0f;	   // relative sprite size
			int type = 0;		   // index into the type names
		};

		// The fifteen artifacts of the flare; the threshold cos(pi / 4).
		LensFlare();
		// The type is the index of the equal name, the name being added when missing.
		void AddArtifact(float position, float size, const char *typeName);
		// look: the camera's look direction; light: the direction to the light.
		// The flare shows (strength 1) while the light lies within 45 degrees
		// of the look direction.
		void UpdateCamera(const math::Vector3 &look, const math::Vector3 &light);
		float GetStrength() const { return visible; }
		int GetNumArtifacts() const { return int(artifacts.size()); }
		// Out-of-range indices give the light's direction, size 0 and type 0.
		const math::Vector3 &GetArtifactDirection(int i) const;
		float GetArtifactSize(int i) const;
		int GetArtifactType(int i) const;
		// One more than the largest type in use.
		int GetNumArtifactTypes() const;
		// Empty for an unknown index.
		const std::string &GetTypeName(int i) const;
		const math::Vector3 &GetLightPosition() const { return lightPosition; }

	private:
		bool IsArtifact(int i) const { return i >= 0 && i < int(artifacts.size()); }

		float visible = 0.0f;
		std::vector<Artifact> artifacts;
		std::vector<std::string> typeNames{"FlareRainbow", "FlarePentagon", "SunHalo"};
		math::Vector3 lightPosition{0.0f, 0.0f, 0.0f};
		float visibilityThreshold;
	};
}
