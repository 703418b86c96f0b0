/*
 * Keeps the plug-in's device, render platform and renderer, and makes or releases them as the
 * host's calls require. A hand-over stores the device and marks it as changed; InitInterface or a
 * later EnsureDeviceObjects then makes the platform through RecreatePlatform. InitInterface alone
 * makes the renderer, once there is a platform. The flags deviceChanged and deviceObjectsReady
 * decide how much of this a call has to repeat. Search paths are kept in lists that outlive the
 * platform, so a new platform receives them all. Release runs in the opposite order, the renderer
 * before the platform.
 */
#include "Plugins/UE4/PluginRenderInterface/PluginLifeCycle.h"
#include "Plugins/UE4/PluginRenderInterface/BackEndTable.h"
#include "Plugins/UE4/PluginRenderInterface/FrameExports.h"
#include "Plugins/UE4/PluginRenderInterface/InterfaceCodes.h"
#include "Plugins/UE4/PluginRenderInterface/PluginEntry.h"
#include "Plugins/UE4/PluginRenderInterface/VideoMemoryTracker.h"

#include "Base/EnvironmentVariables.h"
#include "Base/Reports.h"
#include "Platform/CrossPlatform/BackEnd.h"
#include "Platform/CrossPlatform/GpuProfilingInterface.h"
#include "Platform/CrossPlatform/RenderPlatform.h"

#include <cerrno>
#include <strings.h>

namespace vanto
{
	namespace
	{
		// The shader build mode that rebuilds effects from the engine's sources.
		constexpr uint32_t kBuildFromSources = 2 | 4 | 8;

		// A null kind matches nothing, so callers can pass the host's pointer on unchecked.
		bool IsKind(const char *kind, const char *name) { return kind && strcasecmp(kind, name) == 0; }

		// The kind "FontPath" gives "'FontPath' is no path kind that it takes", a null kind just
		// "no path kind that it takes".
		void ReportUnknownKind(const char *exportName, const char *kind)
		{
			VANTO_WARN << exportName << ": " << (kind ? "'" + std::string(kind) + "' is no" : std::string("no"))
					   << " path kind that it takes; nothing changed" << std::endl;
		}
	}

	PluginLifeCycle::PluginLifeCycle(RendererFactory factory) : rendererFactory(std::move(factory)) {}

	PluginLifeCycle::~PluginLifeCycle() { ShutDownInterface(); }

	void PluginLifeCycle::SetMemoryInterface(base::MemoryInterface *m)
	{
		memoryInterface = m;
		if (renderer)
			renderer->SetMemoryInterface(m);
	}

	void PluginLifeCycle::SetGraphicsDeviceAndContext(void *newDevice, void *newContext, int type, int event)
	{
		if (event != kDeviceInitialise && event != kDeviceShutdown)
		{
			VANTO_WARN << "StaticSetGraphicsDeviceAndContext: " << event
					   << " is no device event (0 hands the device over, 1 withdraws it); nothing changed" << std::endl;
			return;
		}
		// A hand-over for another API than the running platform's: what was
		// made for that platform cannot draw on it, so the renderer goes.
		if (event == kDeviceInitialise && backEnd && FindBackEnd(type) != backEnd)
		{
			VANTO_WARN << "StaticSetGraphicsDeviceAndContext: renderer type " << type << " is not that of the running "
					   << (RendererTypeApiName(rendererType) ? RendererTypeApiName(rendererType) : "renderer") << " platform: it is shut down"
					   << std::endl;
			ShutDownInterface();
		}
		// Made only after the shutdown above, which destroys the lock.
		if (!renderLock)
			renderLock = std::make_unique<base::RenderLock>();
		{
			base::RenderLockGuard lock(renderLock.get(), "SetGraphicsDeviceAndContext");
			if (event == kDeviceInitialise)
			{
				// The flag is sticky: when device B follows A and is then handed over again, the
				// second call compares equal but must not clear the change. RecreatePlatform
				// clears it.
				deviceChanged = deviceChanged || newDevice != device || type != rendererType;
				device = newDevice;
				context = newContext;
				rendererType = type;
				ApplyPendingPaths();
			}
		}
		// Outside the block above, because ShutDownInterface destroys the lock that the guard
		// there holds.
		if (event == kDeviceShutdown)
		{
			ShutDownInterface();
			device = nullptr;
			context = nullptr;
			rendererType = RENDERER_NONE;
		}
	}

	int PluginLifeCycle::InitInterface()
	{
		errno = 0;
		if (!renderLock)
			renderLock = std::make_unique<base::RenderLock>();
		// Without a device no platform is made, hence no renderer, and the call fails.
		if (!renderPlatform && device)
			RecreatePlatform(device, context);
		if (!renderer && renderPlatform && rendererFactory)
		{
			// The platform comes first because RecreatePlatform also puts the video memory tracker
			// in place when the host gave no memory interface; the new renderer then gets the same
			// one.
			renderer = rendererFactory();
			if (renderer)
				renderer->SetMemoryInterface(memoryInterface);
		}
		// The result is not used: success means that a renderer exists, and a later frame can
		// still make the device objects.
		if (renderer)
			EnsureDeviceObjects(device, context);
		return renderer ? RESULT_DONE : RESULT_FAILED;
	}

	int PluginLifeCycle::ShutDownInterface()
	{
		crossplatform::ReleaseGpuProfilers();
		renderLock.reset();
		// The renderer lets go while the platform that its objects were made on still exists.
		if (renderer)
			renderer->InvalidateDeviceObjects();
		renderer.reset();
		if (renderPlatform)
			renderPlatform->InvalidateDeviceObjects();
		// This pointer refers to the object that ownedPlatform holds, so it is cleared before that
		// object is destroyed. The counts of applied paths may stay as they are: SelectPlatform
		// zeroes them when it makes the next platform.
		renderPlatform = nullptr;
		ownedPlatform.reset();
		backEnd = nullptr;
		// Nothing is left that was made on the device.
		deviceObjectsReady = false;
		return RESULT_DONE;
	}

	// Texture and shader paths add up in their lists; a shader binary path replaces the one before
	// it.
	void PluginLifeCycle::PushPath(const char *kind, const char *path)
	{
		base::RenderLockGuard lock(renderLock.get(), "PushPath");
		if (!path)
		{
			VANTO_WARN << "StaticPushPath: no path given" << std::endl;
			return;
		}
		if (IsKind(kind, "TexturePath"))
			texturePaths.paths.push_back(path);
		else if (IsKind(kind, "ShaderPath"))
			shaderPaths.paths.push_back(path);
		else if (IsKind(kind, "ShaderBinaryPath"))
			shaderBinaryPath = path;
		else
			ReportUnknownKind("StaticPushPath", kind);
		ApplyPendingPaths();
	}

	// Only texture and shader paths can be popped; with a platform present, any other kind,
	// "ShaderBinaryPath" included, is reported.
	void PluginLifeCycle::PopPath(const char *kind)
	{
		base::RenderLockGuard lock(renderLock.get(), "PopPath");
		// The counts of applied paths survive a shutdown, so without this test a pop could reach
		// for a platform that is gone.
		if (!renderPlatform)
			return;
		// Removes the last path that the platform has, not one still waiting behind it. With three
		// paths of which two are applied, index 1 goes and one stays applied. False means that the
		// platform has none from the list, and its own pop is skipped.
		auto pop = [](PathList &list) {
			if (list.applied == 0)
				return false;
			list.paths.erase(list.paths.begin() + ptrdiff_t(--list.applied));
			return true;
		};
		if (IsKind(kind, "TexturePath"))
		{
			if (pop(texturePaths))
				renderPlatform->PopTexturePath();
		}
		else if (IsKind(kind, "ShaderPath"))
		{
			if (pop(shaderPaths))
				renderPlatform->PopShaderPath();
		}
		else
			ReportUnknownKind("StaticPopPath", kind);
	}

	void PluginLifeCycle::ApplyPendingPaths()
	{
		if (!renderPlatform)
			return;
		// Continues where the last call stopped: with three paths and one applied, indices 1 and 2
		// are pushed and the count ends at 3. Repeated calls therefore push nothing twice.
		for (; texturePaths.applied < texturePaths.paths.size(); ++texturePaths.applied)
			renderPlatform->PushTexturePath(texturePaths.paths[texturePaths.applied].c_str());
		for (; shaderPaths.applied < shaderPaths.paths.size(); ++shaderPaths.applied)
			renderPlatform->PushShaderPath(shaderPaths.paths[shaderPaths.applied].c_str());
		// Has no count of its own and is set again on each call.
		if (!shaderBinaryPath.empty())
			renderPlatform->SetShaderBinaryPath(shaderBinaryPath.c_str());
	}

	void PluginLifeCycle::InvalidateDeviceObjects()
	{
		if (renderer)
			renderer->InvalidateDeviceObjects();
		if (renderPlatform)
			renderPlatform->InvalidateDeviceObjects();
		deviceObjectsReady = false;
	}

	crossplatform::RenderPlatform *PluginLifeCycle::SelectPlatform(void *newDevice)
	{
		const crossplatform::BackEnd *chosen = FindBackEnd(rendererType);
		if (!chosen)
		{
			// A type without an API keeps what there is; an API left out of
			// this build has no platform.
			if (const char *api = RendererTypeApiName(rendererType))
			{
				VANTO_WARN_ONCE << "No " << api << " back end in this build: no render platform" << std::endl;
				return nullptr;
			}
			return renderPlatform;
		}
		if (!chosen->AcceptsDeviceRecord(newDevice))
			return nullptr;
		// A platform is kept across devices as long as its back end stays the same. A new one
		// starts without paths, so both counts return to 0 and ApplyPendingPaths hands over the
		// whole lists.
		if (!ownedPlatform || backEnd != chosen)
		{
			ownedPlatform = chosen->CreateRenderPlatform();
			backEnd = chosen;
			texturePaths.applied = shaderPaths.applied = 0;
		}
		return ownedPlatform.get();
	}

	void PluginLifeCycle::ApplyBuildSettings()
	{
		using base::EnvironmentVariables;
		// Any non-empty value selects building from sources, and with it diagnostic mode, which
		// lets the host's callback receive the debug output.
		if (EnvironmentVariables::GetVantoEnvironmentVariable("VANTO_BUILD").empty())
		{
			renderPlatform->SetShaderBuildMode(0);
			return;
		}
		SetDiagnosticMode(true);
		const std::string root = EnvironmentVariables::GetVantoEnvironmentVariable("VANTO");
		if (!root.empty())
		{
			for (const char *folder : backEnd->GetShaderSourceFolders())
				renderPlatform->PushShaderPath((root + "/" + folder).c_str());
			renderPlatform->PushShaderPath((root + "/Platform/CrossPlatform/EKT").c_str());
		}
		renderPlatform->SetShaderBuildMode(kBuildFromSources);
	}

	void PluginLifeCycle::RecreatePlatform(void *newDevice, void *newContext)
	{
		if (!memoryInterface)
			memoryInterface = GetVideoMemoryTracker();
		// What was made on the old device goes before the platform changes.
		if (deviceObjectsReady || !newDevice)
			InvalidateDeviceObjects();
		renderPlatform = SelectPlatform(newDevice);
		if (renderPlatform && memoryInterface)
			renderPlatform->SetMemoryInterface(memoryInterface);
		if (newDevice)
		{
			if (renderPlatform)
				ApplyBuildSettings();
			device = newDevice;
			context = newContext;
		}
		else
			device = nullptr;
		// Comes after the build settings, so on a new platform the host's paths are pushed behind
		// the engine's source folders.
		ApplyPendingPaths();
		deviceObjectsReady = false;
		deviceChanged = false;
	}

	bool PluginLifeCycle::EnsureDeviceObjects(void *frameDevice, void *frameContext)
	{
		// A frame may bring another device than the stored one; its context is taken only together
		// with a new device.
		if (frameDevice && frameDevice != device)
		{
			device = frameDevice;
			context = frameContext;
			deviceChanged = true;
		}
		// The usual path of a frame: nothing changed and everything is made.
		if (deviceObjectsReady && !deviceChanged)
			return true;
		if (deviceChanged || !renderPlatform)
			RecreatePlatform(device, context);
		if (!renderPlatform || !device)
			return false;
		// The platform first, since the renderer makes its objects on it.
		renderPlatform->RestoreDeviceObjects(device);
		if (renderer)
			renderer->RestoreDeviceObjects(renderPlatform);
		deviceObjectsReady = true;
		return true;
	}

	PluginLifeCycle &GetPluginLifeCycle()
	{
		static PluginLifeCycle *state = new PluginLifeCycle(PluginRendererFactory());
		return *state;
	}
}
