#include "Sky/ScatteringVolume.h"

#include "Platform/CrossPlatform/RenderPlatform.h"
#include "Platform/CrossPlatform/Texture.h"
#include "Sky/InvalidateAndDelete.h"

namespace vanto::sky
{
	void ScatteringVolume::RestoreDeviceObjects(crossplatform::RenderPlatform *renderPlatform)
	{
		InvalidateDeviceObjects();
		valid = false;
		filledFrame = -1;
		amortization = crossplatform::AmortizationPattern();
		if (!renderPlatform)
			return;
		worldspaceInscatterTexture = renderPlatform->CreateTexture("worldspaceInscatterTexture");
		lightspaceGodraysTexture = renderPlatform->CreateTexture("lightspaceGodraysTexture");
		tempTexture = renderPlatform->CreateTexture("tempTexture");
		worldspaceLossTexture = renderPlatform->CreateTexture("worldspaceLossTexture");
	}

	void ScatteringVolume::InvalidateDeviceObjects()
	{
		InvalidateAndDelete(worldspaceInscatterTexture, lightspaceGodraysTexture, tempTexture, worldspaceLossTexture);
	}
}
