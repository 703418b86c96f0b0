#include "Sky/ScatteringVolume.h"

#include "Platform/CrossPlatform/RenderPlatform.h"
#include "Platform/CrossPlatform/Texture.h"

namespace vanto::sky
{
	namespace
	{
		void DeleteTexture(crossplatform::Texture *&t)
		{
			if (t)
				t->InvalidateDeviceObjects();
			delete t;
			t = nullptr;
		}
	}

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
		DeleteTexture(worldspaceInscatterTexture);
		DeleteTexture(lightspaceGodraysTexture);
		DeleteTexture(tempTexture);
		DeleteTexture(worldspaceLossTexture);
	}
}
