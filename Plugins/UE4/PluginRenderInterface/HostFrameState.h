#pragma once
// What the frame exports keep for a host between calls: the wrappers of each
// view's depth and colour textures, the wrappers of the overlays' colour
// targets, the host's view keys and the last frame number seen. The plug-in
// renderer owns it and registers it with its view cache, so a view's wrappers
// and keys go whenever the view goes.
#include "Platform/CrossPlatform/ViewStateHolder.h"

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>

namespace vanto
{
	namespace crossplatform
	{
		class RenderPlatform;
		class Texture;
	}

	class HostFrameState : public crossplatform::ViewStateHolder
	{
	public:
		// The colour targets a view wraps: one per export and half of a frame.
		enum class ColourRole
		{
			Frame,
			PostTranslucent,
			Overlays,
			PostTranslucentOverlays,
			Count
		};

		HostFrameState();
		~HostFrameState();

		// A view's wrappers, made with the platform on first use.
		crossplatform::Texture *GetDepth(crossplatform::RenderPlatform *platform, int viewId);
		crossplatform::Texture *GetColour(crossplatform::RenderPlatform *platform, int viewId, ColourRole role);
		// The overlays' wrapper of a host colour texture, by the host's handle.
		crossplatform::Texture *GetOverlayColour(crossplatform::RenderPlatform *platform, uintptr_t hostTexture);
		// Number of views that have wrappers.
		size_t GetViewCount() const { return views.size(); }

		// The view id of a host's view key; -1 when the key has none.
		int FindViewKey(const void *key) const;
		// Gives the key the id, which no other key keeps.
		void SetViewKey(const void *key, int viewId);
		void ForgetViewKey(const void *key);

		// Drops the view's wrappers and the keys of the view.
		void ReleaseView(int viewId) override;
		// Drops everything and forgets the last frame.
		void Clear();

		// The frame number of the last frame whose boundary ran; -1 before any.
		int lastFrameNumber = -1;
		// The last fault found in a frame record, reported once until another comes.
		std::string lastRecordFault;
		// The view ids frames came for that the renderer has no view of, each
		// reported once while it has none (a stereo host sends two in turn).
		std::set<int> reportedUnknownViews;

	private:
		struct ViewTextures;

		std::map<int, std::unique_ptr<ViewTextures>> views;
		std::map<uintptr_t, std::unique_ptr<crossplatform::Texture>> overlayColours;
		std::map<const void *, int> viewKeys;
	};
}
