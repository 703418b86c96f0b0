#pragma once
// The plug-in's process-wide state and its life cycle: the device that the
// host hands over, the render platform made for the host's renderer type, the
// one renderer, the render lock and the search paths queued until a platform
// exists. Nothing here runs when the library is loaded. What a device record
// and a context are is the back end's to say (BackEndTable.h).
#include "Base/MemoryInterface.h"
#include "Base/NonCopyable.h"
#include "Base/RenderLock.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace vanto
{
	namespace crossplatform
	{
		class BackEnd;
		class RenderPlatform;
	}

	class PluginCelvaneRenderer;

	// What the life cycle needs of the renderer it owns.
	class LifeCycleRenderer
	{
	public:
		virtual ~LifeCycleRenderer() = default;
		// The plug-in renderer behind it, when it is one.
		virtual PluginCelvaneRenderer *GetPluginRenderer() { return nullptr; }
		virtual void SetMemoryInterface(base::MemoryInterface *memoryInterface) = 0;
		virtual void RestoreDeviceObjects(crossplatform::RenderPlatform *renderPlatform) = 0;
		virtual void InvalidateDeviceObjects() = 0;
	};

	class PluginLifeCycle : base::NonCopyable
	{
	public:
		// Makes the renderer once a render platform exists; without one, no
		// renderer is ever made and initialisation fails.
		using RendererFactory = std::function<std::unique_ptr<LifeCycleRenderer>()>;

		explicit PluginLifeCycle(RendererFactory rendererFactory = {});
		// Shuts down: the renderer and the platform let their device objects go.
		~PluginLifeCycle();

		// Events of the device hand-over.
		static constexpr int kDeviceInitialise = 0;
		static constexpr int kDeviceShutdown = 1;

		// The host's allocator, borrowed; the renderer gets it at once, the
		// platform at its next (re-)creation.
		void SetMemoryInterface(base::MemoryInterface *memoryInterface);
		// Event 0 stores the device, context and renderer type (a different
		// device takes effect at the next initialisation or frame); event 1
		// shuts down and forgets the device.
		void SetGraphicsDeviceAndContext(void *device, void *context, int rendererType, int event);
		// 0 when a renderer exists afterwards, else 100.
		int InitInterface();
		// Releases the renderer, the platform and the lock; keeps the device,
		// renderer type and queued paths for the next initialisation. 0.
		int ShutDownInterface();
		// Queues a search path of a kind ("TexturePath", "ShaderPath" or
		// "ShaderBinaryPath", in any case) and hands it to the platform when
		// one exists; PopPath removes the platform's last path of a kind.
		void PushPath(const char *kind, const char *path);
		void PopPath(const char *kind);

		// Chooses the platform for the renderer type and gives it the memory
		// interface, the build settings and the queued paths. Device objects
		// made on an earlier device are released first.
		void RecreatePlatform(void *device, void *context);
		// Makes the platform's and the renderer's device objects when they are
		// not ready, first re-creating the platform when the device changed
		// (device is what a frame brings; null keeps the stored one). False
		// when there is nothing to make them on.
		bool EnsureDeviceObjects(void *device, void *context);
		void ApplyPendingPaths();

		crossplatform::RenderPlatform *GetRenderPlatform() const { return renderPlatform; }
		// The back end of the current platform, null while there is none.
		const crossplatform::BackEnd *GetBackEnd() const { return renderPlatform ? backEnd : nullptr; }
		LifeCycleRenderer *GetRenderer() const { return renderer.get(); }
		base::RenderLock *GetRenderLock() const { return renderLock.get(); }
		base::MemoryInterface *GetMemoryInterface() const { return memoryInterface; }
		int GetRendererType() const { return rendererType; }
		void *GetDevice() const { return device; }
		void *GetContext() const { return context; }
		bool IsDeviceChanged() const { return deviceChanged; }
		bool AreDeviceObjectsReady() const { return deviceObjectsReady; }

	private:
		crossplatform::RenderPlatform *SelectPlatform(void *device);
		void ApplyBuildSettings();
		void InvalidateDeviceObjects();

		RendererFactory rendererFactory;
		std::unique_ptr<LifeCycleRenderer> renderer;
		crossplatform::RenderPlatform *renderPlatform = nullptr;
		// The platform made for the renderer type and the back end it came from.
		std::unique_ptr<crossplatform::RenderPlatform> ownedPlatform;
		const crossplatform::BackEnd *backEnd = nullptr;
		std::unique_ptr<base::RenderLock> renderLock;
		base::MemoryInterface *memoryInterface = nullptr;
		void *device = nullptr;
		void *context = nullptr;
		bool deviceChanged = true;
		int rendererType = -1;
		bool deviceObjectsReady = false;
		// Every search path the host pushed, of which the current platform has
		// the first `applied`: a platform made anew receives them all again.
		struct PathList
		{
			std::vector<std::string> paths;
			size_t applied = 0;
		};
		PathList texturePaths, shaderPaths;
		std::string shaderBinaryPath;
	};

	// Makes the plug-in renderer for a life cycle.
	PluginLifeCycle::RendererFactory PluginRendererFactory();

	// The library's one state, made on first use and never destroyed: at
	// process exit the host's device may be gone already.
	PluginLifeCycle &GetPluginLifeCycle();

	// The library's plug-in renderer, or null while there is none.
	inline PluginCelvaneRenderer *GetPluginRenderer()
	{
		LifeCycleRenderer *renderer = GetPluginLifeCycle().GetRenderer();
		return renderer ? renderer->GetPluginRenderer() : nullptr;
	}
}
