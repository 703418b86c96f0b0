#include "Plugins/UE4/PluginRenderInterface/BackEndTable.h"
#include "Plugins/UE4/PluginRenderInterface/InterfaceCodes.h"

#if VANTO_WITH_VULKAN
#include "Platform/Vulkan/BackEnd.h"
#endif
#if VANTO_WITH_D3D11
#include "Platform/Direct3D11/BackEnd.h"
#endif
#if VANTO_WITH_D3D12
#include "Platform/Direct3D12/BackEnd.h"
#endif

namespace vanto
{
	namespace
	{
		using BackEndGetter = const crossplatform::BackEnd &(*)();

		// The getters of the back ends this build has; null for an API it leaves out.
		struct BackEndGetters
		{
			BackEndGetter d3d11 = nullptr;
			BackEndGetter d3d11WithoutStateSave = nullptr;
			BackEndGetter d3d12 = nullptr;
			BackEndGetter vulkan = nullptr;
		};
		constexpr BackEndGetters kGetters = {
#if VANTO_WITH_D3D11
			.d3d11 = &dx11::GetBackEnd,
			.d3d11WithoutStateSave = &dx11::GetBackEndWithoutStateSave,
#endif
#if VANTO_WITH_D3D12
			.d3d12 = &dx12::GetBackEnd,
#endif
#if VANTO_WITH_VULKAN
			.vulkan = &vulkan::GetBackEnd,
#endif
		};

		// A back end in the table; an API of the interface that this build
		// leaves out has a row without a getter. Adding a back end is its
		// folder, its CMake option, its getter above and its row.
		struct BackEndRow
		{
			RendererType type;
			const char *api;
			BackEndGetter get;
		};

		constexpr BackEndRow kBackEnds[] = {
			{RENDERER_D3D11, "Direct3D 11", kGetters.d3d11},
			{RENDERER_D3D11_NO_STATE_SAVE, "Direct3D 11", kGetters.d3d11WithoutStateSave},
			{RENDERER_D3D12, "Direct3D 12", kGetters.d3d12},
			{RENDERER_D3D12_ALTERNATE, "Direct3D 12", kGetters.d3d12},
			{RENDERER_VULKAN, "Vulkan", kGetters.vulkan},
		};

		// Whether a renderer type draws at all. The switch names every type of
		// the enum, so a type added there fails the build until it is placed
		// here, and drawing types must then have their row.
		constexpr bool Draws(RendererType type)
		{
			switch (type)
			{
			case RENDERER_NONE:
			case RENDERER_UNITY_NULL:
				return false;
			case RENDERER_D3D11:
			case RENDERER_D3D11_NO_STATE_SAVE:
			case RENDERER_D3D12:
			case RENDERER_D3D12_ALTERNATE:
			case RENDERER_VULKAN:
				return true;
			}
			return false;
		}

		constexpr int RowCount(RendererType type)
		{
			int n = 0;
			for (const BackEndRow &row : kBackEnds)
				n += row.type == type;
			return n;
		}

		constexpr bool RowsMatchTheEnum()
		{
			for (const BackEndRow &row : kBackEnds)
				if (!Draws(row.type) || RowCount(row.type) != 1)
					return false;
			// The codes are sparse, all below this bound.
			for (int code = RENDERER_NONE; code < 4096; ++code)
				if (RowCount(RendererType(code)) != int(Draws(RendererType(code))))
					return false;
			return true;
		}
		static_assert(RowsMatchTheEnum(), "every drawing renderer type has exactly one row, and only those");

		const BackEndRow *FindRow(int rendererType)
		{
			for (const BackEndRow &row : kBackEnds)
				if (row.type == rendererType)
					return &row;
			return nullptr;
		}
	}

	const crossplatform::BackEnd *FindBackEnd(int rendererType)
	{
		const BackEndRow *row = FindRow(rendererType);
		return row && row->get ? &row->get() : nullptr;
	}

	const char *RendererTypeApiName(int rendererType)
	{
		const BackEndRow *row = FindRow(rendererType);
		return row ? row->api : nullptr;
	}
}
