#pragma once
// How one graphics API takes what a host hands over: the host's device
// record, the context a frame records into, the default targets of a frame
// and the folders of its shader sources. Each back end says this once, in its
// own folder; the render plug-in finds it by renderer type in its table and
// names no API of its own.
#include <memory>
#include <span>

namespace vanto::crossplatform
{
	class RenderPlatform;
	class Texture;
	struct Viewport;

	class BackEnd
	{
	public:
		virtual ~BackEnd() = default;

		// The API's name, as reports and the platform give it.
		virtual const char *GetName() const = 0;
		// Whether a host's device record holds everything a platform is made
		// on; reports what is missing when it does not. A null record (no
		// device yet) is accepted: the platform waits for one.
		virtual bool AcceptsDeviceRecord(const void *device) const = 0;
		// A new platform of this API, without device objects.
		virtual std::unique_ptr<RenderPlatform> CreateRenderPlatform() const = 0;
		// The platform context a frame records into: the host's command buffer
		// or command list; an API with an immediate context answers that
		// context when the host gives none. Null when there is nothing to
		// record into.
		virtual void *GetFrameContext(void *device, void *context) const
		{
			(void)device;
			return context;
		}
		// Makes a frame's host colour target (a render-target view, or null)
		// and the plug-in's wrapper of the host's colour texture (or null) the
		// default render targets, over viewport.
		virtual void SetDefaultTargets(void *hostColourTarget, Texture *colour, const Viewport &viewport) const = 0;
		// The longest side of a 2D texture the platform's device takes.
		virtual int GetMaxTextureSide(const RenderPlatform &platform) const
		{
			(void)platform;
			return 16384;
		}
		// The host state (resource-state bits of a texture record's state
		// word) that overlays leave the colour target in.
		virtual int GetOverlayColourState() const = 0;
		// The folders of the API's own shader sources below the engine's
		// source root, searched before the shared effect sources when effects
		// are rebuilt from sources.
		virtual std::span<const char *const> GetShaderSourceFolders() const = 0;
	};
}
