// The host's own textures, given to the plug-in renderer by name: each name
// keeps one wrapper, which goes to the renderer part that reads it.
#include "Plugins/UE4/PluginRenderInterface/NamedSetters.h"
#include "Plugins/UE4/PluginRenderInterface/PluginCelvaneRenderer.h"
#include "Plugins/UE4/PluginRenderInterface/PluginRendererOwners.h"
#include "Plugins/UE4/PluginRenderInterface/PropertyNameMatching.h"

#include "Base/Reports.h"
#include "Platform/CrossPlatform/RenderPlatform.h"
#include "Platform/CrossPlatform/Texture.h"

namespace vanto
{
	using properties::Apply;
	using properties::IsOneOf;
	using properties::Owners;
	using properties::Setter;

	namespace
	{
		// Hands the texture (or null) to the part that reads the name.
		const Setter<crossplatform::Texture *> kHostTextures[] = {
			VANTO_SET(crossplatform::Texture *, "SceneTexture", weather, x->SetSceneTexture(value)),
			VANTO_SET(crossplatform::Texture *, "ESRAMCloudTexture", cloudRenderer, x->SetExternalCloudTexture(value)),
			VANTO_SET(crossplatform::Texture *, "RainDepthTexture", precipitation, x->SetRainDepthTexture(value)),
			VANTO_SET_OWN(crossplatform::Texture *, "SkylightCubemap", r.skylightCubemapTexture = value),
			VANTO_SET_OWN(crossplatform::Texture *, "Cubemap", r.cubemapTexture = value),
			VANTO_SET(crossplatform::Texture *, "Background", skyRenderer, x->SetBackgroundTexture(value)),
			VANTO_SET(crossplatform::Texture *, "Moon", skyRenderer, x->SetMoonTexture(value)),
			VANTO_SET_OWN(crossplatform::Texture *, "Inscatter2D", r.inscatter2DTexture = value),
			VANTO_SET_OWN(crossplatform::Texture *, "CloudVisibilityRT", r.cloudVisibilityTexture = value),
			VANTO_SET_OWN(crossplatform::Texture *, "CloudShadowRT", r.cloudShadowTexture = value),
			VANTO_SET_OWN(crossplatform::Texture *, "Loss2D", r.loss2DTexture = value),
		};
	}

	// hostTextures keeps one wrapper for each name. A new native texture sets up the same wrapper
	// again instead of making another, so a pointer the reader already holds stays valid. A null
	// native texture removes the name.
	void PluginCelvaneRenderer::SetTexture(const char *name, void *nativeTexture, int width, int height, int pixelFormat, int layout)
	{
		// Wrappers are created by the render platform, so without one the call does nothing, not
		// even for a removal.
		if (!renderPlatform)
			return;
		LockGuard guard(*this, "SetTexture");
		if (!name)
		{
			VANTO_WARN_ONCE << "PluginCelvaneRenderer::SetTexture: null name" << std::endl;
			return;
		}
		const Owners o(*this);
		auto found = hostTextures.find(name);
		if (!nativeTexture)
		{
			// The reader lets go of the wrapper before it is released.
			Apply(kHostTextures, *this, o, name, static_cast<crossplatform::Texture *>(nullptr));
			// A name that was never set has no wrapper; its reader has still been handed null
			// above.
			if (found != hostTextures.end())
			{
				// The wrapper is deleted while its entry still exists, and the erase then keeps
				// the dead pointer from being found by a later call.
				delete found->second;
				hostTextures.erase(found);
			}
			return;
		}
		// The wrappers for these names are set up as render targets; the others are not.
		const bool renderTarget = IsOneOf(name, "Inscatter2D|Loss2D|SkylightCubemap|CloudVisibilityRT|CloudShadowRT");
		if (found == hostTextures.end())
			found = hostTextures.emplace(name, renderPlatform->CreateTexture()).first;
		crossplatform::Texture *wrapper = found->second;
		// This name is set up as a 3D texture, and width, height and pixelFormat are not used for
		// it.
		if (IsOneOf(name, "ESRAMCloudTexture"))
			wrapper->InitFromExternalTexture3D(renderPlatform, nativeTexture, nullptr, renderTarget);
		else
			wrapper->InitFromExternalTexture2D(renderPlatform, nativeTexture, nullptr, renderTarget, width, height,
											   crossplatform::PixelFormat(pixelFormat), false);
		wrapper->SetImageLayout(layout);
		wrapper->SetName(name);
		// The wrapper is handed over last, once it is set up with its layout and name. An unknown
		// name only warns; its wrapper stays in hostTextures until a call with a null native
		// texture removes it.
		if (!Apply(kHostTextures, *this, o, name, wrapper))
			VANTO_WARN_ONCE << "Texture not known: " << name << std::endl;
	}
}
