#include "Platform/Direct3D12/BackEnd.h"
#include "Platform/Direct3D12/RenderPlatform.h"

#include "Platform/CrossPlatform/BaseFramebuffer.h"
#include "Platform/CrossPlatform/Texture.h"

namespace vanto::dx12
{
	namespace
	{
		// Shaders are written once, in GLSL; the effect compiler makes DXBC of them.
		constexpr const char *kShaderSourceFolders[] = {"Platform/Vulkan/GLSL"};

		class Direct3D12BackEnd final : public crossplatform::BackEnd
		{
		public:
			const char *GetName() const override { return "Direct3D 12"; }

			// The record is the device interface itself: nothing to look into.
			bool AcceptsDeviceRecord(const void *) const override { return true; }

			std::unique_ptr<crossplatform::RenderPlatform> CreateRenderPlatform() const override
			{
				return std::make_unique<RenderPlatform>();
			}

			// The host's target is its D3D12_CPU_DESCRIPTOR_HANDLE; without one, the
			// wrapper's own render-target view of the host's texture.
			void SetDefaultTargets(void *hostColourTarget, crossplatform::Texture *colour, const crossplatform::Viewport &v) const override
			{
				void *target = hostColourTarget ? hostColourTarget : colour ? colour->AsD3D12RenderTargetView(0, 0) : nullptr;
				crossplatform::BaseFramebuffer::setDefaultRenderTargets(target, nullptr, v.x, v.y, v.x + v.w, v.y + v.h, &colour, 1, nullptr);
			}

			// Overlays draw into the colour target, which stays a render target.
			int GetOverlayColourState() const override { return D3D12_RESOURCE_STATE_RENDER_TARGET; }

			std::span<const char *const> GetShaderSourceFolders() const override { return kShaderSourceFolders; }
		};
	}

	const crossplatform::BackEnd &GetBackEnd()
	{
		static const Direct3D12BackEnd backEnd;
		return backEnd;
	}
}
