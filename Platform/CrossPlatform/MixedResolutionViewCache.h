#pragma once
// Maps the host's view ids to their MixedResolutionView. Ids are handed out
// in increasing order from 0 and never given to a second view, so two host
// views never share a framebuffer; views that fall idle are dropped by
// CleanUp or RemoveView. The renderer stamps a view with the frame number
// whenever it draws it and serialises every call.
#include "Platform/CrossPlatform/MixedResolutionView.h"

#include <cstdint>
#include <map>
#include <memory>

namespace vanto::crossplatform
{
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
		void RemoveView(int id);
		// Removes the lowest-numbered view idle for more than maximumAge frames;
		// at most one per call.
		void CleanUp(int64_t frameNumber, int64_t maximumAge);
		void Clear();

	private:
		RenderPlatform *renderPlatform = nullptr;
		ViewMap views;
		int lastViewId = -1;
	};
}
