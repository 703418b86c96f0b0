#pragma once
// Maps the host's view ids to their MixedResolutionView. Ids are handed out
// in increasing order from 0 and never given to a second view, so two host
// views never share a framebuffer; views that fall idle are dropped by
// CleanUp or RemoveView. The renderer stamps a view with the frame number
// whenever it draws it and serialises every call.
// The cache is the one owner of a view: what other renderers keep for it is
// held by the state holders registered here, and every way a view goes
// (RemoveView, CleanUp, Clear) releases it in each of them.
#include "Platform/CrossPlatform/MixedResolutionView.h"

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

namespace vanto::crossplatform
{
	class ViewStateHolder;

	class MixedResolutionViewCache
	{
	public:
		using ViewMap = std::map<int, std::unique_ptr<MixedResolutionView>>;

		void RestoreDeviceObjects(RenderPlatform *renderPlatform);
		// The views and their ids stay; only their device objects go.
		void InvalidateDeviceObjects();

		MixedResolutionView *GetView(int id);
		const MixedResolutionView *GetView(int id) const;
		const ViewMap &GetViews() const { return views; }

		// A new view under a new id, restored with the cache's platform and
		// stamped as used in this frame; -1 (and a report) once ids run out.
		int AddView(bool external, int64_t frameNumber);
		// Deletes the view, and what every holder keeps under the id even
		// when the cache holds no view of it.
		void RemoveView(int id);
		// Removes the lowest-numbered view idle for more than maximumAge frames;
		// at most one per call.
		void CleanUp(int64_t frameNumber, int64_t maximumAge);
		void Clear();

		// A holder told of every view that goes, until it is removed again;
		// each is named once however often it is added.
		void AddStateHolder(ViewStateHolder *holder);
		void RemoveStateHolder(ViewStateHolder *holder);

	private:
		// Deletes the view and what every holder keeps for it.
		void Release(ViewMap::iterator view);
		void ReleaseHeldState(int id);

		RenderPlatform *renderPlatform = nullptr;
		ViewMap views;
		std::vector<ViewStateHolder *> holders;
		int lastViewId = -1;
	};
}
