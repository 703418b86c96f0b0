#include "Platform/Direct3D11/BackEnd.h"
#include "Platform/Direct3D11/RenderPlatform.h"

#include "Platform/CrossPlatform/BaseFramebuffer.h"
#include "Platform/CrossPlatform/Texture.h"

namespace vanto::dx11
{
	namespace
	{
		// Shaders are written once, in GLSL; the effect compiler makes DXBC of them.
		constexpr const char *kShaderSourceFolders[] = {"Platform/Vulkan/GLSL"};

		class Direct3D11BackEnd final : public crossplatform::BackEnd
		{
		public:
			explicit Direct3D11BackEnd(bool save) : saveState(save) {}

			const char *GetName() const override { return "Direct3D 11"; }

			// The record is the device interface itself: nothing to look into.
			bool AcceptsDeviceRecord(const void *) const override { return true; }

			std::unique_ptr<crossplatform::RenderPlatform> CreateRenderPlatform() const override
			{
				auto platform = std::make_unique<RenderPlatform>();
				platform->SetCanSaveAndRestore(saveState);
				return platform;
			}

			// The device's immediate context when the host gives none. The device
			// holds the context: the reference taken here is given back at once.
			void *GetFrameContext(void *device, void *context) const override
			{
				if (context || !device)
					return context;
				ID3D11DeviceContext *immediate = nullptr;
				static_cast<ID3D11Device *>(device)->GetImmediateContext(&immediate);
				if (immediate)
					immediate->Release();
				return immediate;
			}

			// The host's target is its render-target view; without one, the
			// wrapper's own view of the host's texture.
			void SetDefaultTargets(void *hostColourTarget, crossplatform::Texture *colour, const crossplatform::Viewport &v) const override
			{
				void *target = hostColourTarget ? hostColourTarget : colour ? colour->AsD3D11RenderTargetView(0, 0) : nullptr;
				crossplatform::BaseFramebuffer::setDefaultRenderTargets(target, nullptr, v.x, v.y, v.x + v.w, v.y + v.h, &colour, 1, nullptr);
			}

			// Direct3D 11 tracks resource states itself.
			int GetOverlayColourState() const override { return 0; }

			std::span<const char *const> GetShaderSourceFolders() const override { return kShaderSourceFolders; }

		private:
			bool saveState;
		};
	}

	const crossplatform::BackEnd &GetBackEnd()
	{
		static const Direct3D11BackEnd backEnd(true);
		return backEnd;
	}

	const crossplatform::BackEnd &GetBackEndWithoutStateSave()
	{
		static const Direct3D11BackEnd backEnd(false);
		return backEnd;
	}
}
