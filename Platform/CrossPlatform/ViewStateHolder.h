#pragma once
// What a renderer implements when it keeps objects of its own for a view,
// under the view's id (framebuffers, fade textures, volumes, particle
// stores, wrappers of the host's targets). The view cache, which owns the
// views, names every holder and tells each one when a view goes, so removing
// a view releases everything kept for it at once, wherever it is kept.
namespace vanto::crossplatform
{
	class ViewStateHolder
	{
	public:
		// Deletes what the holder keeps for the view; an id it keeps nothing
		// for changes nothing.
		virtual void ReleaseView(int viewId) = 0;

	protected:
		~ViewStateHolder() = default;
	};
}
