#pragma once
// The pattern of most exports: with the plug-in renderer, run the body on it
// and answer its result; without one, answer the fallback and do nothing
// else. Nothing thrown leaves the export (GuardExport).
#include "Plugins/UE4/PluginRenderInterface/ExportGuard.h"
#include "Plugins/UE4/PluginRenderInterface/PluginCelvaneRenderer.h"
#include "Plugins/UE4/PluginRenderInterface/PluginLifeCycle.h"

#include "Base/Reports.h"

namespace vanto
{
	template <typename Result, typename Body>
	Result RendererExport(const char *exportName, Result fallback, Body &&body) noexcept
	{
		return GuardExport(exportName, fallback, [&]() -> Result {
			PluginCelvaneRenderer *renderer = GetPluginRenderer();
			return renderer ? Result(body(*renderer)) : fallback;
		});
	}

	// The form for exports that answer nothing.
	template <typename Body>
	void RendererExport(const char *exportName, Body &&body) noexcept
	{
		GuardExport(exportName, [&] {
			if (PluginCelvaneRenderer *renderer = GetPluginRenderer())
				body(*renderer);
		});
	}

	// A host's null name is refused with a report rather than read.
	inline bool IsNamed(const char *exportName, const char *name)
	{
		if (!name)
			VANTO_WARN << exportName << ": no name given" << std::endl;
		return name != nullptr;
	}

	// The forms for exports that take a name: a null name answers the fallback.
	template <typename Result, typename Body>
	Result NamedRendererExport(const char *exportName, const char *name, Result fallback, Body &&body) noexcept
	{
		return RendererExport(exportName, fallback,
							  [&](PluginCelvaneRenderer &renderer) { return IsNamed(exportName, name) ? Result(body(renderer)) : fallback; });
	}

	template <typename Body>
	void NamedRendererExport(const char *exportName, const char *name, Body &&body) noexcept
	{
		RendererExport(exportName, [&](PluginCelvaneRenderer &renderer) {
			if (IsNamed(exportName, name))
				body(renderer);
		});
	}
}
