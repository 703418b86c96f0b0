#include "Platform/CrossPlatform/MixedResolutionViewCache.h"
#include "Base/Reports.h"
#include "Platform/CrossPlatform/ViewStateHolder.h"

#include <algorithm>
#include <limits>

namespace vanto::crossplatform
{
	void MixedResolutionViewCache::RestoreDeviceObjects(RenderPlatform *platform)
	{
		renderPlatform = platform;
		for (auto &entry : views)
			entry.second->RestoreDeviceObjects(renderPlatform);
	}

	void MixedResolutionViewCache::InvalidateDeviceObjects()
	{
		renderPlatform = nullptr;
		for (auto &entry : views)
			entry.second->InvalidateDeviceObjects();
	}

	MixedResolutionView *MixedResolutionViewCache::GetView(int id)
	{
		auto it = views.find(id);
		return it == views.end() ? nullptr : it->second.get();
	}

	const MixedResolutionView *MixedResolutionViewCache::GetView(int id) const
	{
		auto it = views.find(id);
		return it == views.end() ? nullptr : it->second.get();
	}

	int MixedResolutionViewCache::AddView(bool external, int64_t frameNumber)
	{
		// An idle view may still belong to a host view that simply was not
		// drawn for a while, so it is never handed to a second id.
		if (lastViewId == std::numeric_limits<int>::max())
		{
			VANTO_WARN << "No view ids left: the view was not added." << std::endl;
			return -1;
		}
		int id = ++lastViewId;
		auto view = std::make_unique<MixedResolutionView>();
		view->SetUseExternalFramebuffer(external);
		view->RestoreDeviceObjects(renderPlatform);
		// Stamped now, so a clean-up before its first draw does not drop it.
		view->lastUsedFrame = frameNumber;
		views[id] = std::move(view);
		return id;
	}

	void MixedResolutionViewCache::RemoveView(int id)
	{
		// Holders may keep state for an id the cache never held (a
		// framebuffer made for an amortization setting, say): it goes too.
		views.erase(id);
		ReleaseHeldState(id);
	}

	void MixedResolutionViewCache::Release(ViewMap::iterator view)
	{
		const int id = view->first;
		views.erase(view);
		ReleaseHeldState(id);
	}

	void MixedResolutionViewCache::ReleaseHeldState(int id)
	{
		for (ViewStateHolder *holder : holders)
			holder->ReleaseView(id);
	}

	void MixedResolutionViewCache::CleanUp(int64_t frameNumber, int64_t maximumAge)
	{
		for (auto it = views.begin(); it != views.end(); ++it)
			if (frameNumber - it->second->lastUsedFrame > maximumAge)
			{
				Release(it);
				return;
			}
	}

	void MixedResolutionViewCache::Clear()
	{
		while (!views.empty())
			Release(views.begin());
	}

	void MixedResolutionViewCache::AddStateHolder(ViewStateHolder *holder)
	{
		if (holder && std::find(holders.begin(), holders.end(), holder) == holders.end())
			holders.push_back(holder);
	}

	void MixedResolutionViewCache::RemoveStateHolder(ViewStateHolder *holder)
	{
		std::erase(holders, holder);
	}
}
