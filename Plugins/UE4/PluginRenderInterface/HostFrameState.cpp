/*
 * Keeps texture wrappers in maps, by view id or by the host's texture handle, beside a map from
 * host view keys to view ids. A view's entry starts empty and gains its depth and colour wrappers
 * one at a time, as each is first asked for. ReleaseView drops one view's wrappers and keys but
 * leaves the overlay wrappers, which stay until Clear.
 */
#include "Plugins/UE4/PluginRenderInterface/HostFrameState.h"

#include "Platform/CrossPlatform/RenderPlatform.h"
#include "Platform/CrossPlatform/Texture.h"

#include <iterator>

namespace vanto
{
	using crossplatform::RenderPlatform;
	using crossplatform::Texture;

	namespace
	{
		Texture *Ensure(std::unique_ptr<Texture> &wrapper, RenderPlatform *platform, const char *name)
		{
			// An existing wrapper is returned as it is; platform and name matter only on the first
			// call.
			if (!wrapper)
				wrapper.reset(platform->CreateTexture(name));
			return wrapper.get();
		}
	}

	struct HostFrameState::ViewTextures
	{
		std::unique_ptr<Texture> depth;
		std::unique_ptr<Texture> colour[size_t(ColourRole::Count)];
	};

	HostFrameState::HostFrameState() = default;
	// Defined here, where ViewTextures and Texture are complete types, because the maps'
	// unique_ptrs must be able to delete them.
	HostFrameState::~HostFrameState() = default;

	Texture *HostFrameState::GetDepth(RenderPlatform *platform, int viewId)
	{
		std::unique_ptr<ViewTextures> &view = views[viewId];
		if (!view)
			view = std::make_unique<ViewTextures>();
		return Ensure(view->depth, platform, "external_depth");
	}

	Texture *HostFrameState::GetColour(RenderPlatform *platform, int viewId, ColourRole role)
	{
		std::unique_ptr<ViewTextures> &view = views[viewId];
		if (!view)
			view = std::make_unique<ViewTextures>();
		return Ensure(view->colour[size_t(role)], platform, "external_colour");
	}

	Texture *HostFrameState::GetOverlayColour(RenderPlatform *platform, uintptr_t hostTexture)
	{
		return Ensure(overlayColours[hostTexture], platform, "external_colour");
	}

	int HostFrameState::FindViewKey(const void *key) const
	{
		auto it = viewKeys.find(key);
		return it == viewKeys.end() ? -1 : it->second;
	}

	void HostFrameState::SetViewKey(const void *key, int viewId)
	{
		// Keeps each id under one key: if key A holds 3 and B is then given 3, A goes first and
		// FindViewKey(A) answers -1.
		std::erase_if(viewKeys, [viewId](const auto &k) { return k.second == viewId; });
		viewKeys[key] = viewId;
	}

	void HostFrameState::ForgetViewKey(const void *key)
	{
		viewKeys.erase(key);
	}

	void HostFrameState::ReleaseView(int viewId)
	{
		views.erase(viewId);
		std::erase_if(viewKeys, [viewId](const auto &k) { return k.second == viewId; });
	}

	void HostFrameState::Clear()
	{
		views.clear();
		overlayColours.clear();
		viewKeys.clear();
		lastFrameNumber = -1;
		lastRecordFault.clear();
		reportedUnknownViews.clear();
	}
}
