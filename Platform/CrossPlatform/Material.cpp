#include "Platform/CrossPlatform/Material.h"

#include "Platform/CrossPlatform/Effect.h"

namespace vanto::crossplatform
{
	Material::~Material()
	{
		effect = nullptr;
	}

	void Material::Apply(DeviceContext &deviceContext, const SceneLightRecord &light)
	{
		if (!effect)
			return;
		if (Texture *diffuse = channels[kDiffuseChannel].texture)
			effect->SetTexture(deviceContext, "diffuseTexture", diffuse, -1, -1);
		// Set even when null, so no earlier cubemap stays bound.
		effect->SetTexture(deviceContext, "diffuseCubemap", light.cubemap, -1, -1);
	}
}
