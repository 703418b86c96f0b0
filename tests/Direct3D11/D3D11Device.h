#pragma once
// A Direct3D 11 device of the hardware driver for the device tests (under
// Wine: its Direct3D on Vulkan, lavapipe here), with small render targets
// and read-back of their texels.
#include "Direct3D11/ScratchFolder.h"
#include "Platform/Direct3D11/D3D11Api.h"
#include "Platform/CrossPlatform/Effect.h"
#include "Platform/CrossPlatform/Texture.h"
#include "Platform/Direct3D11/RenderPlatform.h"
#include "Platform/Direct3D11/TextureDescs.h"
#include "Platform/Dxgi/ComReference.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vanto::dx11::test
{
	// The back ends' COM reference, spelt as the tests call the API with it:
	// &c where the call returns an object, c where it takes one.
	template <typename T>
	struct Com : dxgi::ComReference<T>
	{
		T **operator&() { return this->Out(); }
		operator T *() const { return this->Get(); }
	};

	// A texture and its views; RGBA8 render targets, RGBA32F compute targets.
	struct Target
	{
		Com<ID3D11Texture2D> texture;
		Com<ID3D11RenderTargetView> rtv;
		Com<ID3D11UnorderedAccessView> uav;
		int width = 0, height = 0;
		DXGI_FORMAT format = DXGI_FORMAT_UNKNOWN;
	};

	// The program's one device, made for the first test that asks for it and
	// released after the last test: making a device took about a second on
	// Wine's OpenGL renderer, most of each test's time there. Left for the
	// process's end to take, it crashed Wine's OpenGL renderer now and then as
	// the process went ("double free or corruption" after every test passed).
	class SharedDevice : public ::testing::Environment
	{
	public:
		static ID3D11Device *Get()
		{
			if (!Device())
			{
				const D3D_FEATURE_LEVEL levels[] = {D3D_FEATURE_LEVEL_11_0};
				D3D11CreateDevice(nullptr, D3D_DRIVER_TYPE_HARDWARE, nullptr, 0, levels, 1, D3D11_SDK_VERSION, &Device(), nullptr, nullptr);
			}
			return Device();
		}
		void TearDown() override
		{
			if (!Device())
				return;
			Com<ID3D11DeviceContext> context;
			Device()->GetImmediateContext(&context);
			context->ClearState();
			context->Flush();
			SafeRelease(Device());
		}

	private:
		static ID3D11Device *&Device()
		{
			static ID3D11Device *device = nullptr;
			return device;
		}
	};
	inline ::testing::Environment *const kSharedDevice = ::testing::AddGlobalTestEnvironment(new SharedDevice);

	class D3D11DeviceTest : public ::testing::Test
	{
	protected:
		// Every test borrows the program's one device, its immediate context
		// cleared of the last test's state.
		void SetUp() override
		{
			ID3D11Device *shared = SharedDevice::Get();
			ASSERT_NE(shared, nullptr) << "no Direct3D 11 device (under Wine it needs an X display and WINE_D3D_CONFIG=renderer=vulkan)";
			shared->AddRef();
			device.Adopt(shared);
			device->GetImmediateContext(&context);
			context->ClearState();
		}

		void MakeTarget(Target &t, int width, int height, DXGI_FORMAT format, UINT bind)
		{
			const D3D11_TEXTURE2D_DESC d = dx11::Texture2DDesc(width, height, format, bind);
			ASSERT_TRUE(SUCCEEDED(device->CreateTexture2D(&d, nullptr, &t.texture)));
			if (bind & D3D11_BIND_RENDER_TARGET)
			{
				ASSERT_TRUE(SUCCEEDED(device->CreateRenderTargetView(t.texture, nullptr, &t.rtv)));
			}
			if (bind & D3D11_BIND_UNORDERED_ACCESS)
			{
				ASSERT_TRUE(SUCCEEDED(device->CreateUnorderedAccessView(t.texture, nullptr, &t.uav)));
			}
			t.width = width;
			t.height = height;
			t.format = format;
		}

		// The vertex and pixel shaders of the blobs, set on the context.
		void UseShaders(const std::string &vs, const std::string &ps)
		{
			Com<ID3D11VertexShader> vertexShader;
			Com<ID3D11PixelShader> pixelShader;
			ASSERT_TRUE(SUCCEEDED(device->CreateVertexShader(vs.data(), vs.size(), nullptr, &vertexShader)));
			ASSERT_TRUE(SUCCEEDED(device->CreatePixelShader(ps.data(), ps.size(), nullptr, &pixelShader)));
			context->VSSetShader(vertexShader, nullptr, 0);
			context->PSSetShader(pixelShader, nullptr, 0);
		}

		// The target alone, with a viewport over all of it.
		void BindTarget(const Target &t)
		{
			ID3D11RenderTargetView *rtv = t.rtv;
			context->OMSetRenderTargets(1, &rtv, nullptr);
			const D3D11_VIEWPORT viewport = {0, 0, FLOAT(t.width), FLOAT(t.height), 0, 1};
			context->RSSetViewports(1, &viewport);
		}

		// A 2D texture of one mip and layer, holding the texels (rows packed) when given.
		void HostTexture2D(Com<ID3D11Texture2D> &t, int w, int h, UINT bind, const void *texels, int bytesPerTexel, DXGI_FORMAT format)
		{
			const D3D11_TEXTURE2D_DESC d = dx11::Texture2DDesc(w, h, format, bind);
			const D3D11_SUBRESOURCE_DATA initial = {texels, UINT(w * bytesPerTexel), 0};
			EXPECT_TRUE(SUCCEEDED(device->CreateTexture2D(&d, texels ? &initial : nullptr, &t)));
		}

		// A shader-readable RGBA32F texture of width x height texels, row after row.
		void MakeImageTexture(const std::vector<float> &rgba, int width, int height, Com<ID3D11Texture2D> &texture,
							  Com<ID3D11ShaderResourceView> &view)
		{
			HostTexture2D(texture, width, height, D3D11_BIND_SHADER_RESOURCE, rgba.data(), 16, DXGI_FORMAT_R32G32B32A32_FLOAT);
			ASSERT_NE(texture.Get(), nullptr);
			ASSERT_TRUE(SUCCEEDED(device->CreateShaderResourceView(texture, nullptr, &view)));
		}

		// A CPU-readable copy of the whole resource, d its description.
		bool CopyToStaging(ID3D11Texture2D *resource, Com<ID3D11Texture2D> &staging, D3D11_TEXTURE2D_DESC &d)
		{
			resource->GetDesc(&d);
			d = dx11::ReadBackDesc(d);
			if (FAILED(device->CreateTexture2D(&d, nullptr, &staging)))
				return false;
			context->CopyResource(staging, resource);
			return true;
		}

		// The texels of one mip of one layer, row after row, bytesPerTexel each.
		std::vector<uint8_t> ReadRows(ID3D11Texture2D *resource, int bytesPerTexel, int layer = 0, int mip = 0)
		{
			std::vector<uint8_t> texels;
			D3D11_TEXTURE2D_DESC d = {};
			Com<ID3D11Texture2D> staging;
			if (!CopyToStaging(resource, staging, d))
				return texels;
			const UINT sub = D3D11CalcSubresource(UINT(mip), UINT(layer), d.MipLevels);
			D3D11_MAPPED_SUBRESOURCE mapped = {};
			if (FAILED(context->Map(staging, sub, D3D11_MAP_READ, 0, &mapped)))
				return texels;
			const size_t w = std::max(d.Width >> mip, 1u), h = std::max(d.Height >> mip, 1u), row = w * size_t(bytesPerTexel);
			texels.resize(row * h);
			for (size_t y = 0; y < h; ++y)
				std::copy_n(static_cast<const uint8_t *>(mapped.pData) + y * mapped.RowPitch, row, texels.data() + y * row);
			context->Unmap(staging, sub);
			return texels;
		}

		// The texels of the target, row after row, bytesPerTexel each.
		std::vector<uint8_t> ReadBack(const Target &t, int bytesPerTexel) { return ReadRows(t.texture, bytesPerTexel); }

		// The RGBA8 texels of mip 0 of a platform texture, row after row.
		std::vector<uint8_t> ReadTexels(crossplatform::Texture *texture)
		{
			return ReadRows(static_cast<ID3D11Texture2D *>(texture->AsD3D11Texture()), 4);
		}

		// A blob that the build translated from the GLSL of tests/Direct3D11/shaders.
		static std::string ShaderBlob(const char *name)
		{
#ifdef VANTO_D3D11_TEST_SHADERS
			std::ifstream in(std::string(VANTO_D3D11_TEST_SHADERS) + "/" + name + ".dxbc", std::ios::binary);
			return std::string(std::istreambuf_iterator<char>(in), {});
#else
			(void)name;
			return {};
#endif
		}

		// The ".fxo" of one of our effects as the native build's effect
		// compiler wrote it beside its DXBC effects (empty when the build has none).
		static std::vector<uint8_t> NativeEffect(const char *name)
		{
#ifdef VANTO_D3D11_NATIVE_EFFECTS
			std::ifstream in(std::string(VANTO_D3D11_NATIVE_EFFECTS) + "/" + name + ".fxo", std::ios::binary);
			return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
#else
			(void)name;
			return {};
#endif
		}

		Com<ID3D11Device> device;
		Com<ID3D11DeviceContext> context;
	};

	// The platform on the test's device, its immediate context the one to record on.
	class D3D11PlatformTest : public D3D11DeviceTest
	{
	protected:
		void SetUp() override
		{
			D3D11DeviceTest::SetUp();
			if (HasFatalFailure())
				return;
			platform.RestoreDeviceObjects(device.Get());
			deviceContext = platform.GetImmediateContext();
		}
		void TearDown() override { platform.InvalidateDeviceObjects(); }

		// An effect as a shipped system has it: only its ".fxo", loaded in mode 0.
		std::unique_ptr<crossplatform::Effect> LoadShippedEffect(const char *name, const std::vector<uint8_t> &fxo)
		{
			if (!effectFolder)
				effectFolder.emplace("celvane-dx11-effects");
			const std::filesystem::path &folder = effectFolder->Path();
			std::ofstream(folder / (std::string(name) + ".fxo"), std::ios::binary)
				.write(reinterpret_cast<const char *>(fxo.data()), std::streamsize(fxo.size()));
			platform.SetShaderBinaryPath(folder.string().c_str());
			platform.SetShaderBuildMode(0);
			return std::unique_ptr<crossplatform::Effect>(platform.CreateEffect(name));
		}

		RenderPlatform platform;
		crossplatform::DeviceContext deviceContext;
		std::optional<ScratchFolder> effectFolder; // where LoadShippedEffect puts the ".fxo" files
	};

	// The platform with its own effects ("debug", "solid") loaded from the
	// native build's ".fxo" files, as a shipped system loads them (mode 0);
	// the tests skip without them.
	class D3D11ShippedEffectsTest : public D3D11PlatformTest
	{
	protected:
		void SetUp() override
		{
			D3D11DeviceTest::SetUp();
			if (HasFatalFailure())
				return;
#ifdef VANTO_D3D11_NATIVE_EFFECTS
			if (!NativeEffect("debug").empty() && !NativeEffect("solid").empty())
			{
				platform.SetShaderBinaryPath(VANTO_D3D11_NATIVE_EFFECTS);
				platform.SetShaderBuildMode(0);
				platform.RestoreDeviceObjects(device.Get());
				deviceContext = platform.GetImmediateContext();
				return;
			}
#endif
			GTEST_SKIP() << "no compiled debug and solid effects: the Windows build needs a native build (VANTO_NATIVE_TOOLS_DIR)";
		}
	};
}

// Skips a test that needs the translated shaders when the build has none.
#define VANTO_REQUIRE_SHADER(blob, name) \
	const std::string blob = ShaderBlob(name); \
	if (blob.empty()) \
		GTEST_SKIP() << "no DXBC of " << name << ": the Windows build needs the native tools (VANTO_NATIVE_TOOLS_DIR)";
// Skips a test that needs one of our compiled effects when the build has none.
#define VANTO_REQUIRE_EFFECT(fxo, name) \
	const std::vector<uint8_t> fxo = NativeEffect(name); \
	if (fxo.empty()) \
		GTEST_SKIP() << "no compiled effect " << name << ": the Windows build needs a native build (VANTO_NATIVE_TOOLS_DIR)";
