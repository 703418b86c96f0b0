/*
 * Makes and drops the four textures of a view's scattering volume, and resets the state that would
 * otherwise claim the new textures already hold a finished fill.
 */
#include "Sky/ScatteringVolume.h"

#include "Platform/CrossPlatform/InvalidateAndDelete.h"
#include "Platform/CrossPlatform/RenderPlatform.h"
#include "Platform/CrossPlatform/Texture.h"

namespace vanto::sky
{
	void ScatteringVolume::RestoreDeviceObjects(crossplatform::RenderPlatform *renderPlatform)
	{
		InvalidateDeviceObjects();
		// Reset ahead of the null check, so that a call without a platform also leaves the volume
		// marked as unfilled.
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
		crossplatform::InvalidateAndDelete(worldspaceInscatterTexture, lightspaceGodraysTexture, tempTexture, worldspaceLossTexture);
	}
}
