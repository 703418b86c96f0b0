#pragma once
// What a run of a mesh is drawn with: four channels (the third is diffuse)
// and the effect they are bound to. Apply binds the diffuse texture and the
// scene's diffuse cubemap; what the other channels mean is the scene's choice.
#include "Base/NonCopyable.h"
#include "Platform/CrossPlatform/Forward.h"
#include "Platform/CrossPlatform/SceneLightRecord.h"
#include "Platform/CrossPlatform/Values/ShaderValueTypes.h"

namespace vanto::crossplatform
{
	struct MaterialChannel
	{
		Texture *texture = nullptr; // not owned
		vec3 colour = {0.0f, 0.0f, 0.0f};
		float value = 1.0f;
	};

	class Material : public base::NonCopyable
	{
	public:
		static constexpr int kDiffuseChannel = 2;

		// Forgets the effect; it belongs to whoever set it.
		virtual ~Material();
		virtual void Apply(DeviceContext &deviceContext, const SceneLightRecord &light);

		void SetEffect(Effect *e) { effect = e; }
		Effect *GetEffect() const { return effect; }
		MaterialChannel &Diffuse() { return channels[kDiffuseChannel]; }

		MaterialChannel channels[4];
		int sceneValue = 0; // copied from the scene description
		Effect *effect = nullptr;
	};
}
