// The host's own textures, given to the plug-in renderer by name: each name
// keeps one wrapper, which goes to the renderer part that reads it.
#include "Plugins/UE4/PluginRenderInterface/PluginCelvaneRenderer.h"
#include "Plugins/UE4/PluginRenderInterface/PluginRendererOwners.h"
#include "Plugins/UE4/PluginRenderInterface/PropertyNameMatching.h"

#include "Base/Reports.h"
#include "Platform/CrossPlatform/RenderPlatform.h"
#include "Platform/CrossPlatform/Texture.h"

namespace vanto
{
	using properties::IsOneOf;
	using properties::Owners;

	namespace
	{
		// Hands the texture (or null) to the part that reads the name; false for an unknown name.
		bool HandOn(PluginCelvaneRenderer &r, const Owners &o, const char *name, crossplatform::Texture *t)
		{
			if (IsOneOf(name, "SceneTexture"))
			{
				if (o.weather)
					o.weather->SetSceneTexture(t);
			}
			else if (IsOneOf(name, "ESRAMCloudTexture"))
			{
				if (o.cloudRenderer)
					o.cloudRenderer->SetExternalCloudTexture(t);
			}
			else if (IsOneOf(name, "RainDepthTexture"))
			{
				if (o.precipitation)
					o.precipitation->SetRainDepthTexture(t);
			}
			else if (IsOneOf(name, "SkylightCubemap"))
				r.skylightCubemapTexture = t;
			else if (IsOneOf(name, "Cubemap"))
				r.cubemapTexture = t;
			else if (IsOneOf(name, "Background"))
			{
				if (o.skyRenderer)
					o.skyRenderer->SetBackgroundTexture(t);
			}
			else if (IsOneOf(name, "Moon"))
			{
				if (o.skyRenderer)
					o.skyRenderer->SetMoonTexture(t);
			}
			else if (IsOneOf(name, "Inscatter2D"))
				r.inscatter2DTexture = t;
			else if (IsOneOf(name, "CloudVisibilityRT"))
				r.cloudVisibilityTexture = t;
			else if (IsOneOf(name, "CloudShadowRT"))
				r.cloudShadowTexture = t;
			else if (IsOneOf(name, "Loss2D"))
				r.loss2DTexture = t;
			else
				return false;
			return true;
		}
	}

	void PluginCelvaneRenderer::SetTexture(const char *name, void *nativeTexture, int width, int height, int pixelFormat, int layout)
	{
		if (!renderPlatform)
			return;
		LockGuard lock(*this, "SetTexture");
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
			HandOn(*this, o, name, nullptr);
			if (found != hostTextures.end())
			{
				delete found->second;
				hostTextures.erase(found);
			}
			return;
		}
		const bool renderTarget = IsOneOf(name, "Inscatter2D|Loss2D|SkylightCubemap|CloudVisibilityRT|CloudShadowRT");
		if (found == hostTextures.end())
			found = hostTextures.emplace(name, renderPlatform->CreateTexture()).first;
		crossplatform::Texture *wrapper = found->second;
		if (IsOneOf(name, "ESRAMCloudTexture"))
			wrapper->InitFromExternalTexture3D(renderPlatform, nativeTexture, nullptr, renderTarget);
		else
			wrapper->InitFromExternalTexture2D(renderPlatform, nativeTexture, nullptr, renderTarget, width, height,
											   crossplatform::PixelFormat(pixelFormat), false);
		wrapper->SetImageLayout(layout);
		wrapper->SetName(name);
		if (!HandOn(*this, o, name, wrapper))
			VANTO_WARN_ONCE << "Texture not known: " << name << std::endl;
	}
}
