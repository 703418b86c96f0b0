// Textures of the back end on a device: every kind takes texels from the CPU
// and gives them back, the view tables answer by layer and mip, one layer and
// mip becomes the render target, and an effect of ours reads a texture bound
// by name and draws the texels its formula gives.
#include "CapturedErrors.h"
#include "D3D11Device.h"
#include "PictureFile.h"
#include "support/ToneMapOracle.h"

#include "Base/MemoryInterface.h"
#include "Platform/CrossPlatform/BaseFramebuffer.h"
#include "Platform/CrossPlatform/ConstantBuffer.h"
#include "Platform/CrossPlatform/HdrConstants.h"
#include "Platform/Direct3D11/Effects11/FxoFile.h"
#include "Platform/Direct3D11/Texture.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <functional>
#include <map>
#include <string>

using namespace vanto;
using namespace vanto::dx11;
using namespace vanto::dx11::test;
using crossplatform::PixelFormat;

namespace
{
	// Fixture for the texture tests: textures are made through the platform, filled with a known
	// pattern and read back as packed bytes, so results can be compared byte for byte.
	class Dx11Texture : public D3D11PlatformTest
	{
	protected:
		// Distinct bytes for every texel; for float formats whole numbers, so
		// that no bit pattern is a NaN that a copy might change.
		static std::vector<uint8_t> Pattern(int texels, int bytesPerTexel)
		{
			// Sixteen-byte texels are filled as four floats, 0.5, 1.5, 2.5 and so on, which are
			// exact at the sizes used here. Other sizes get bytes of i * 37 + i / 251: as 37 is
			// odd, the product takes all 256 values before it repeats, and the second term shifts
			// later stretches. Byte 256 becomes 1, for example, where the product alone would give
			// 0 again.
			std::vector<uint8_t> bytes(size_t(texels) * size_t(bytesPerTexel));
			if (bytesPerTexel == 16)
				for (size_t i = 0; i < bytes.size() / 4; ++i)
				{
					const float v = float(i) + 0.5f;
					std::memcpy(&bytes[i * 4], &v, 4);
				}
			else
				for (size_t i = 0; i < bytes.size(); ++i)
					bytes[i] = uint8_t(i * 37 + i / 251);
			return bytes;
		}

		// The caller owns the result. The name "t" comes back in the error text and in the memory
		// ledger's label that later tests expect.
		std::unique_ptr<Texture> Make() { return std::unique_ptr<Texture>(static_cast<Texture *>(platform.CreateTexture("t"))); }

		// One layer and mip of a 2D texture, rows packed.
		std::vector<uint8_t> ReadSubresource(Texture &t, int layer, int mip, int bytesPerTexel)
		{
			return ReadRows(static_cast<ID3D11Texture2D *>(t.AsD3D11Texture()), bytesPerTexel, layer, mip);
		}
	};
}

TEST_F(Dx11Texture, EveryKindRoundTripsItsTexels)
{
	// One format of 16 bytes a texel and one of 4, matching the two branches of Pattern.
	constexpr auto F32 = PixelFormat::RGBA_32_FLOAT;
	constexpr auto U8 = PixelFormat::RGBA_8_UNORM;
	Com<ID3D11Texture3D> hostVolume;
	{
		// The fields in order are width 6, height 3, depth 4 and one mip, then format, usage and
		// binding, with no CPU access and no misc flags.
		D3D11_TEXTURE3D_DESC d = {6, 3, 4, 1, DXGI_FORMAT_R8G8B8A8_UNORM, D3D11_USAGE_DEFAULT, D3D11_BIND_SHADER_RESOURCE, 0, 0};
		ASSERT_TRUE(SUCCEEDED(device->CreateTexture3D(&d, nullptr, &hostVolume)));
	}
	const std::vector<uint8_t> hostTexels = Pattern(11 * 5, 4);
	// Readable only as a copy: the host made it without the shader-resource binding.
	Com<ID3D11Texture2D> hostTarget;
	HostTexture2D(hostTarget, 11, 5, D3D11_BIND_RENDER_TARGET, hostTexels.data(), 4, DXGI_FORMAT_R8G8B8A8_UNORM);
	// Both layers follow each other without a gap: texels 0 to 53 are layer 0 and 54 to 107 are
	// layer 1.
	const std::vector<uint8_t> decoded = Pattern(9 * 6 * 2, 4);

	struct Row
	{
		const char *what;
		std::function<void(Texture &)> make;
		// Counts the top mip of all layers or slices and no lower mips. The array of 3 has 8 * 4 *
		// 3 = 96 texels despite its second mip, and the two cubes have 4 * 4 * 12 = 192, six faces
		// each.
		int texels, bytesPerTexel;
		const std::vector<uint8_t> *given; // the texels it holds when made; null: written by setTexels
	};
	// Width and height differ wherever the kind allows it, so that a wrong row length would
	// misplace texels.
	const Row rows[] = {
		// 13 texels of 16 bytes: the mapped rows are padded past 208 bytes.
		{"2D, dynamic", [&](Texture &t) { t.ensureTexture2DSizeAndFormat(&platform, 13, 7, F32); }, 13 * 7, 16, nullptr},
		{"2D render target", [&](Texture &t) { t.ensureTexture2DSizeAndFormat(&platform, 13, 7, U8, false, true); }, 13 * 7, 4, nullptr},
		{"2D computable", [&](Texture &t) { t.ensureTexture2DSizeAndFormat(&platform, 13, 7, F32, true); }, 13 * 7, 16, nullptr},
		{"array of 3 with 2 mips", [&](Texture &t) { t.ensureTextureArraySizeAndFormat(&platform, 8, 4, 3, 2, U8, true, true); }, 8 * 4 * 3, 4,
		 nullptr},
		{"cubemap array of 2", [&](Texture &t) { t.ensureTextureArraySizeAndFormat(&platform, 4, 4, 2, 1, U8, false, true, true); }, 4 * 4 * 12,
		 4, nullptr},
		{"volume, dynamic", [&](Texture &t) { t.ensureTexture3DSizeAndFormat(&platform, 5, 4, 3, F32); }, 5 * 4 * 3, 16, nullptr},
		{"volume, computable, 2 mips", [&](Texture &t) { t.ensureTexture3DSizeAndFormat(&platform, 6, 4, 4, U8, true, 2); }, 6 * 4 * 4, 4,
		 nullptr},
		{"1D", [&](Texture &t) { t.ensureTexture1DSizeAndFormat(device, 37, F32); }, 37, 16, nullptr},
		{"1D computable", [&](Texture &t) { t.ensureTexture1DSizeAndFormat(device, 37, U8, true); }, 37, 4, nullptr},
		{"host volume", [&](Texture &t) { t.InitFromExternalTexture3D(&platform, hostVolume.Get(), nullptr); }, 6 * 3 * 4, 4, nullptr},
		{"host target, copied", [&](Texture &t) { t.InitFromExternalTexture2D(&platform, hostTarget.Get(), nullptr); }, 11 * 5, 4, &hostTexels},
		{"decoded pixels, 2 layers",
		 [&](Texture &t) { ASSERT_TRUE(t.InitFromTexels(&platform, 9, 6, 2, DXGI_FORMAT_R8G8B8A8_UNORM, decoded.data(), true)); }, 9 * 6 * 2, 4,
		 &decoded},
	};
	for (const Row &row : rows)
	{
		SCOPED_TRACE(row.what);
		std::unique_ptr<Texture> t = Make();
		row.make(*t);
		// An ASSERT inside a make callback ends only that callback, so the texture is checked
		// again here before use.
		ASSERT_TRUE(t->IsValid());
		std::vector<uint8_t> want = row.given ? *row.given : Pattern(row.texels, row.bytesPerTexel);
		if (!row.given)
		{
			// Two runs that meet in the middle of a row: one write-discard covers both.
			const int split = row.texels / 3 + 1;
			// The runs are counted in texels across rows, slices and layers. For 13 × 7 the split
			// is 91 / 3 + 1 = 31, which is column 5 of row 2. A write-discard map loses the old
			// contents, so a second map between the two runs would lose the first 31 texels.
			t->setTexels(deviceContext, want.data(), 0, split);
			t->setTexels(deviceContext, want.data() + size_t(split * row.bytesPerTexel), split, row.texels - split);
			// Once the run that ends at the last texel is in, the texture must not be left mapped,
			// or the GPU could not use it.
			EXPECT_FALSE(t->isMapped());
		}
		// The filler makes texels that the copy skipped stand out against the pattern.
		std::vector<uint8_t> got(want.size(), 0xcd);
		t->copyToMemory(deviceContext, got.data(), 0, row.texels);
		ASSERT_EQ(got, want);
		// A run from the middle lands at its own place in the target.
		std::vector<uint8_t> part(want.size(), 0);
		// The middle run often crosses a boundary. The cube array gives first = 192 / 2 - 1 = 95,
		// so texels 95 to 99 are the last of face 5 and the first four of face 6; the two decoded
		// layers give 53 to 57, again across the layer boundary.
		const int first = row.texels / 2 - 1, count = 5;
		t->copyToMemory(deviceContext, part.data(), first, count);
		// Texel first is expected at the very start of the target, not at the offset it has in the
		// texture.
		EXPECT_TRUE(std::equal(part.begin(), part.begin() + count * row.bytesPerTexel, want.begin() + first * row.bytesPerTexel));
	}
}

// The ensure functions return true when they make a texture and false when the one at hand still
// fits. The test pairs that answer with the views, which must survive a false.
TEST_F(Dx11Texture, ViewsAnswerByLayerAndMipAndTexturesRemakeOnlyForChanges)
{
	std::unique_ptr<Texture> flat = Make();
	ASSERT_TRUE(flat->ensureTexture2DSizeAndFormat(&platform, 16, 8, PixelFormat::RGBA_8_UNORM, false, true));
	void *view = flat->AsD3D11ShaderResourceView();
	// Only the last two arguments differ from the first call, and these alone do not cause a
	// remake: the answer is false and the view pointer stays the same.
	EXPECT_FALSE(flat->ensureTexture2DSizeAndFormat(&platform, 16, 8, PixelFormat::RGBA_8_UNORM, false, true, true, 4));
	EXPECT_EQ(flat->AsD3D11ShaderResourceView(), view);
	// Asking for a computable texture is a change that counts, because the unordered-access
	// binding is fixed when a texture is created.
	EXPECT_TRUE(flat->ensureTexture2DSizeAndFormat(&platform, 16, 8, PixelFormat::RGBA_8_UNORM, true, true));
	EXPECT_NE(flat->AsD3D11UnorderedAccessView(), nullptr);
	EXPECT_EQ(flat->GetMemorySize(), 16 * 8 * 4);

	// Depth is made typeless, read as a colour and written through its depth view.
	std::unique_ptr<Texture> depth = Make();
	ASSERT_TRUE(depth->ensureTexture2DSizeAndFormat(&platform, 16, 8, PixelFormat::D_32_FLOAT, false, false, true));
	D3D11_TEXTURE2D_DESC dd = {};
	static_cast<ID3D11Texture2D *>(depth->AsD3D11Texture())->GetDesc(&dd);
	// Direct3D 11 does not allow a shader-resource view on a texture created as D32_FLOAT. A
	// typeless resource lets the colour view read it as R32_FLOAT and the depth view write it as
	// D32_FLOAT.
	EXPECT_EQ(dd.Format, DXGI_FORMAT_R32_TYPELESS);
	D3D11_SHADER_RESOURCE_VIEW_DESC sd = {};
	static_cast<ID3D11ShaderResourceView *>(depth->AsD3D11ShaderResourceView())->GetDesc(&sd);
	EXPECT_EQ(sd.Format, DXGI_FORMAT_R32_FLOAT);
	D3D11_DEPTH_STENCIL_VIEW_DESC dsd = {};
	ASSERT_NE(depth->AsD3D11DepthStencilView(), nullptr);
	static_cast<ID3D11DepthStencilView *>(depth->AsD3D11DepthStencilView())->GetDesc(&dsd);
	EXPECT_EQ(dsd.Format, DXGI_FORMAT_D32_FLOAT);
	{
		CapturedErrors errors;
		const float texel = 1.0f;
		// A depth texture takes no texels from the CPU; the attempt is reported with the texture's
		// name.
		depth->setTexels(deviceContext, &texel, 0, 1);
		EXPECT_NE(errors.Text().find("Failed to set texels on texture t"), std::string::npos);
	}

	// Two cubes as render targets: twelve faces, each with its own views.
	std::unique_ptr<Texture> cubes = Make();
	// Here the layer argument counts cubes, so 2 becomes 2 * 6 = 12 layers, each with its own row
	// of views.
	ASSERT_TRUE(cubes->ensureTextureArraySizeAndFormat(&platform, 8, 8, 2, 2, PixelFormat::RGBA_8_UNORM, false, true, true));
	EXPECT_EQ(cubes->GetLayerCount(), 12);
	EXPECT_EQ(cubes->GetLayerViewCount(), 12u);
	EXPECT_EQ(cubes->GetRenderTargetRowCount(), 12u);
	// Both mips of all faces are counted: (64 + 16) * 12 * 4 = 3840 bytes.
	EXPECT_EQ(cubes->GetMemorySize(), (8 * 8 + 4 * 4) * 12 * 4);
	static_cast<ID3D11ShaderResourceView *>(cubes->AsD3D11ShaderResourceView())->GetDesc(&sd);
	EXPECT_EQ(sd.ViewDimension, D3D11_SRV_DIMENSION_TEXTURECUBEARRAY);
	ASSERT_NE(cubes->GetCubeAsArrayView(), nullptr);
	// Layer -1 and mip -1 ask for the whole texture. The type argument then selects the view that
	// shows the cubes as a plain array of 12 slices.
	EXPECT_EQ(cubes->AsD3D11ShaderResourceView(Texture::kTexture2DArrayType, -1, -1), cubes->GetCubeAsArrayView());
	cubes->GetCubeAsArrayView()->GetDesc(&sd);
	EXPECT_EQ(sd.Texture2DArray.ArraySize, 12u);
	// Layer 7 is face 1 of the second cube, as 7 - 6 = 1. A view of one face has to be a 2D array
	// view that starts at that slice.
	static_cast<ID3D11ShaderResourceView *>(cubes->AsD3D11ShaderResourceView(0, 7, 1))->GetDesc(&sd);
	EXPECT_EQ(sd.Texture2DArray.FirstArraySlice, 7u);
	EXPECT_EQ(sd.Texture2DArray.MostDetailedMip, 1u);
	{
		CapturedErrors errors;
		// Valid layers are 0 to 11 and valid mips 0 and 1, so each call goes just one past the
		// end. Null comes back, and each of the three has its own message.
		EXPECT_EQ(cubes->AsD3D11ShaderResourceView(0, 12, 0), nullptr);
		EXPECT_EQ(cubes->AsD3D11RenderTargetView(0, 2), nullptr);
		EXPECT_EQ(cubes->AsD3D11RenderTargetView(12, 0), nullptr);
		EXPECT_NE(errors.Text().find("AsD3D11ShaderResourceView: mip or index out of range"), std::string::npos);
		EXPECT_NE(errors.Text().find("AsD3D11RenderTargetView: mip out of range"), std::string::npos);
		EXPECT_NE(errors.Text().find("AsD3D11RenderTargetView: layer index out of range"), std::string::npos);
	}
	EXPECT_FALSE(cubes->ensureTextureArraySizeAndFormat(&platform, 8, 8, 2, 2, PixelFormat::RGBA_8_UNORM, false, true, true));

	// Bad input makes nothing and says why.
	struct Bad
	{
		const char *what;
		int w, l, layers;
		const void *texels;
	};
	// One texel is enough even for the oversized rows, because they must be refused before any
	// texel is read.
	const uint8_t texel[4] = {};
	// Direct3D 11 allows 16384 texels a side and 2048 layers, so the first two rows are one over
	// each limit.
	const Bad bad[] = {{"too wide", 16385, 1, 1, texel}, {"too many layers", 1, 1, 2049, texel}, {"no area", 0, 4, 1, texel}, {"no pixels", 4, 4, 1, nullptr}};
	for (const Bad &b : bad)
	{
		CapturedErrors errors;
		std::unique_ptr<Texture> t = Make();
		EXPECT_FALSE(t->InitFromTexels(&platform, b.w, b.l, b.layers, DXGI_FORMAT_R8G8B8A8_UNORM, b.texels)) << b.what;
		EXPECT_EQ(t->AsD3D11Texture(), nullptr) << b.what;
		EXPECT_NE(errors.Text().find("nothing is made"), std::string::npos) << b.what;
	}
}

TEST_F(Dx11Texture, OneLayerAndMipBecomesTheRenderTargetUntilDeactivated)
{
	crossplatform::RenderTargetStack &stack = crossplatform::BaseFramebuffer::GetFrameBufferStack();
	// The stack is reached through a static call and not through this test's platform, so sizes
	// are compared with the count found here and not with zero.
	const size_t before = stack.size();
	std::unique_ptr<Texture> t = Make();
	ASSERT_TRUE(t->ensureTextureArraySizeAndFormat(&platform, 64, 32, 3, 2, PixelFormat::RGBA_8_UNORM, false, true));
	// Mip 1 of 64 × 32 is 32 × 16, and the viewport pushed with it must have that size, not the
	// size of the top mip.
	t->activateRenderTarget(deviceContext, 2, 1);
	ASSERT_EQ(stack.size(), before + 1);
	EXPECT_EQ(stack.top()->viewport.w, 32);
	EXPECT_EQ(stack.top()->viewport.h, 16);
	ID3D11RenderTargetView *bound = nullptr;
	context->OMGetRenderTargets(1, &bound, nullptr);
	EXPECT_EQ(bound, t->AsD3D11RenderTargetView(2, 1));
	// OMGetRenderTargets added a reference, which has to be given back after each such query.
	SafeRelease(bound);
	D3D11_VIEWPORT viewport = {};
	// Goes in as the room in the array and comes back as the number of viewports bound, which is
	// why it is set again before the next query.
	UINT viewports = 1;
	context->RSGetViewports(&viewports, &viewport);
	EXPECT_EQ(viewport.Width, 32.0f);
	// Clears just the bound layer 2, mip 1. The end of this test reads that green back through a
	// copy.
	platform.Clear(deviceContext, {0.0f, 1.0f, 0.0f, 1.0f});
	t->deactivateRenderTarget(deviceContext);
	EXPECT_EQ(stack.size(), before);
	// With two mips the valid ones are 0 and 1. As nothing is pushed for mip 2, no deactivate
	// follows; one here would pop a record that belongs to somebody else.
	t->activateRenderTarget(deviceContext, 0, 2);
	EXPECT_EQ(stack.size(), before) << "a mip past the last pushes nothing";

	// Two targets of different sizes: both viewports take the first's size, and
	// popping brings back the record beneath.
	std::unique_ptr<Texture> a = Make(), b = Make();
	a->ensureTexture2DSizeAndFormat(&platform, 24, 12, PixelFormat::RGBA_8_UNORM, false, true);
	b->ensureTexture2DSizeAndFormat(&platform, 8, 8, PixelFormat::RGBA_8_UNORM, false, true);
	// This target stays active beneath the pair pushed next, so that the pop has something to
	// bring back.
	t->activateRenderTarget(deviceContext, 1, 0);
	crossplatform::Texture *targets[] = {a.get(), b.get()};
	platform.ActivateRenderTargets(deviceContext, 2, targets, nullptr);
	D3D11_VIEWPORT two[2] = {};
	viewports = 2;
	context->RSGetViewports(&viewports, two);
	ASSERT_EQ(viewports, 2u);
	// The second target is 8 × 8, yet its viewport is 24 × 12 like the first one's.
	EXPECT_EQ(two[1].Width, 24.0f);
	EXPECT_EQ(two[1].Height, 12.0f);
	platform.PopRenderTargets(deviceContext);
	context->OMGetRenderTargets(1, &bound, nullptr);
	EXPECT_EQ(bound, t->AsD3D11RenderTargetView(1, 0));
	SafeRelease(bound);
	t->deactivateRenderTarget(deviceContext);
	EXPECT_EQ(stack.size(), before);

	// The cleared layer 2, mip 1, copied whole into another texture: green.
	std::unique_ptr<Texture> copy = Make();
	// Made with the same arguments as the source, so that each layer and mip has a counterpart to
	// be copied into.
	copy->ensureTextureArraySizeAndFormat(&platform, 64, 32, 3, 2, PixelFormat::RGBA_8_UNORM, false, true);
	platform.CopyTexture(deviceContext, copy.get(), t.get());
	{
		CapturedErrors errors;
		platform.CopyTexture(deviceContext, copy.get(), nullptr);
		EXPECT_NE(errors.Text().find("Can't copy null texture"), std::string::npos);
	}
	const std::vector<uint8_t> texels = ReadSubresource(*copy, 2, 1, 4);
	ASSERT_EQ(texels.size(), 32u * 16u * 4u);
	EXPECT_EQ(texels[0], 0);
	EXPECT_EQ(texels[1], 255);
	// The green byte of the last texel: (15 * 32 + 31) * 4 + 1 = 2045 of 2048. With the first
	// texel checked too, both ends of the mip are covered.
	EXPECT_EQ(texels[(15 * 32 + 31) * 4 + 1], 255);
}

// Takes a float ramp through the effect by names alone: the texture is bound by name, the quad
// drawn into an 8-bit target, and the result compared with the same tone mapping worked out on the
// CPU.
TEST_F(Dx11Texture, TheHdrEffectDrawsATextureBoundByNameIntoATexture)
{
	VANTO_REQUIRE_EFFECT(fxo, "hdr");
	std::unique_ptr<crossplatform::Effect> effect = LoadShippedEffect("hdr", fxo);
	ASSERT_NE(effect, nullptr);

	constexpr int size = 16;
	// The gamma is given as the exponent itself, about 0.4545, and the same value goes to the
	// shader and to the check.
	constexpr float exposure = 1.25f, gamma = 1.0f / 2.2f;
	const std::vector<float> image = vanto::test::ToneMapRamp(size);
	std::unique_ptr<Texture> input = Make(), target = Make();
	ASSERT_TRUE(input->InitFromTexels(&platform, size, size, 1, DXGI_FORMAT_R32G32B32A32_FLOAT, image.data()));
	ASSERT_TRUE(target->ensureTexture2DSizeAndFormat(&platform, size, size, PixelFormat::RGBA_8_UNORM, false, true));

	crossplatform::ConstantBuffer<crossplatform::HdrConstants> constants;
	constants.RestoreDeviceObjects(&platform);
	constants.exposure = exposure;
	constants.gamma = gamma;
	crossplatform::EffectTechnique *technique = effect->GetTechniqueByName("exposure_gamma");
	// The target is active before the draw and deactivated before the read-back. In between, the
	// texture is bound by name ahead of Apply and the constants are set after it, before the quad
	// is drawn.
	target->activateRenderTarget(deviceContext);
	effect->SetTexture(deviceContext, "imageTexture", input.get());
	effect->Apply(deviceContext, technique, "main");
	effect->SetConstantBuffer(deviceContext, &constants);
	platform.DrawQuad(deviceContext);
	effect->Unapply(deviceContext);
	target->deactivateRenderTarget(deviceContext);

	std::vector<uint8_t> texels(size_t(size * size * 4));
	target->copyToMemory(deviceContext, texels.data(), 0, size * size);
	EXPECT_TRUE(WritePicture("dx11-texture-hdr-by-name.png", texels, size, size));
	ASSERT_NO_FATAL_FAILURE(vanto::test::ExpectToneMapped(texels, image, exposure, gamma));
	constants.InvalidateDeviceObjects();
}

TEST_F(Dx11Texture, TheCopyEffectReadsATextureAndWritesAReadWriteTextureBoundByName)
{
	VANTO_REQUIRE_EFFECT(fxo, "copy");
	std::unique_ptr<crossplatform::Effect> effect = LoadShippedEffect("copy", fxo);
	ASSERT_NE(effect, nullptr);
	// Not a multiple of the 8 × 8 groups: the threads past the edge write nothing.
	constexpr int w = 20, l = 12;
	// The copy is compared byte for byte, which works because the pattern holds only ordinary
	// float values.
	const std::vector<uint8_t> texels = Pattern(w * l, 16);
	std::unique_ptr<Texture> source = Make(), target = Make();
	ASSERT_TRUE(source->InitFromTexels(&platform, w, l, 1, DXGI_FORMAT_R32G32B32A32_FLOAT, texels.data()));
	ASSERT_TRUE(target->ensureTexture2DSizeAndFormat(&platform, w, l, PixelFormat::RGBA_32_FLOAT, true));
	{
		CapturedErrors errors;
		// The source was made from texels without the computable flag, so it has no view to write
		// through. The effect reports this, and the proper target is bound to the same name
		// further down.
		effect->SetUnorderedAccessView(deviceContext, "targetTexture", source.get());
		EXPECT_NE(errors.Text().find("Unordered access view not found."), std::string::npos);
	}
	effect->SetTexture(deviceContext, "sourceTexture", source.get());
	effect->SetUnorderedAccessView(deviceContext, "targetTexture", target.get());
	effect->Apply(deviceContext, effect->GetTechniqueByName("copy_compute"), 0);
	// The group counts are rounded up: 20 / 8 gives 3 and 12 / 8 gives 2, which covers 24 × 16
	// texels. Rounding down would leave the right and bottom edges unwritten.
	platform.DispatchCompute(deviceContext, 3, 2, 1);
	effect->Unapply(deviceContext);
	// Takes both textures out of the shader slots before the target is read back.
	effect->UnbindTextures(deviceContext);
	std::vector<uint8_t> got(texels.size(), 0);
	target->copyToMemory(deviceContext, got.data(), 0, w * l);
	EXPECT_EQ(got, texels);
}

// Builds a small effect from two compiled shaders, draws once with a colour target and a
// read-write texture bound together, and then checks both outputs.
TEST_F(Dx11Texture, APixelShaderWritesAReadWriteTextureBesideItsTarget)
{
	VANTO_REQUIRE_SHADER(vs, "fullscreen_vert");
	VANTO_REQUIRE_SHADER(ps, "marks_frag");
	FxoContents contents;
	// The shader names in this text must match the keys under which the two blobs are stored
	// below.
	contents.description = "{\n\ttechnique marks\n\t{\n\t\tpass p0\n\t\t{\n\t\t\tvertex: fullscreen_vert.dxbc(main)\n"
						   "\t\t\tpixel: marks_frag.dxbc(main)\n\t\t}\n\t}\n}\n";
	contents.shaders["fullscreen_vert.dxbc"].assign(vs.begin(), vs.end());
	contents.shaders["marks_frag.dxbc"].assign(ps.begin(), ps.end());
	std::unique_ptr<crossplatform::Effect> effect = LoadShippedEffect("marks", WriteFxo(contents));
	ASSERT_NE(effect, nullptr);

	constexpr int size = 16;
	std::unique_ptr<Texture> colour = Make(), marks = Make();
	ASSERT_TRUE(colour->ensureTexture2DSizeAndFormat(&platform, size, size, PixelFormat::RGBA_8_UNORM, false, true));
	ASSERT_TRUE(marks->ensureTexture2DSizeAndFormat(&platform, size, size, PixelFormat::RGBA_32_FLOAT, true));
	// Activated before the read-write view is bound, because in Direct3D 11 render targets and
	// pixel-shader read-write views share one range of output slots. The target holds slot 0, so
	// the view goes to slot 1.
	colour->activateRenderTarget(deviceContext);
	// The read-write view takes the slot after the one target.
	effect->SetUnorderedAccessView(deviceContext, "marks", marks.get());
	effect->Apply(deviceContext, effect->GetTechniqueByName("marks"), 0);
	platform.DrawQuad(deviceContext);
	effect->Unapply(deviceContext);
	// Unbinding takes the read-write view out of the output merger and leaves the target.
	effect->UnbindTextures(deviceContext);
	ID3D11RenderTargetView *target = nullptr;
	ID3D11UnorderedAccessView *view = nullptr;
	// Asks for one target from slot 0 and one read-write view from slot 1. The target must still
	// be there and the view must be gone.
	context->OMGetRenderTargetsAndUnorderedAccessViews(1, &target, nullptr, 1, 1, &view);
	EXPECT_EQ(target, colour->AsD3D11RenderTargetView());
	EXPECT_EQ(view, nullptr);
	SafeRelease(target);
	SafeRelease(view);
	colour->deactivateRenderTarget(deviceContext);

	// The shader writes x, y and 2, none of them negative, so -1 marks texels it never reached.
	std::vector<float> got(size_t(size * size * 4), -1.0f);
	marks->copyToMemory(deviceContext, got.data(), 0, size * size);
	for (int y = 0; y < size; ++y)
		for (int x = 0; x < size; ++x)
		{
			// Rows are packed, four floats a texel: texel (3, 2) starts at (2 * 16 + 3) * 4 = 140.
			const float *t = &got[size_t(y * size + x) * 4];
			ASSERT_EQ(t[0], float(x)) << x << ", " << y;
			ASSERT_EQ(t[1], float(y)) << x << ", " << y;
			ASSERT_EQ(t[2], 2.0f) << x << ", " << y;
		}
	// The target stayed bound for the draw: the gradient is there too.
	std::vector<uint8_t> drawn(size_t(size * size * 4), 0);
	colour->copyToMemory(deviceContext, drawn.data(), 0, size * size);
	EXPECT_TRUE(WritePicture("dx11-texture-pixel-shader-marks.png", drawn, size, size));
	EXPECT_EQ(drawn[2], 128);
	EXPECT_EQ(drawn[3], 255);
}

TEST_F(Dx11Texture, MipsComeFromTheTopSamplesResolveAndSingleTexelsReadBack)
{
	// Two colours in halves: the 1 × 1 mip is their mean.
	std::unique_ptr<Texture> t = Make();
	ASSERT_TRUE(t->ensureTextureArraySizeAndFormat(&platform, 4, 4, 1, 3, PixelFormat::RGBA_8_UNORM, false, true));
	std::vector<uint8_t> top;
	// Columns 0 and 1 are (200, 0, 0) and columns 2 and 3 are (0, 100, 0), eight texels of each,
	// so the mean is 200 / 2 = 100 red and 100 / 2 = 50 green.
	for (int i = 0; i < 16; ++i)
		for (uint8_t c : (i % 4 < 2 ? std::array<uint8_t, 4>{200, 0, 0, 255} : std::array<uint8_t, 4>{0, 100, 0, 255}))
			top.push_back(c);
	// The 16 texels fill the top mip only; the two below are left to GenerateMips.
	t->setTexels(deviceContext, top.data(), 0, 16);
	t->GenerateMips(deviceContext);
	// Mip 2 of a 4 × 4 texture is a single texel, hence four bytes.
	const std::vector<uint8_t> last = ReadSubresource(*t, 0, 2, 4);
	ASSERT_EQ(last.size(), 4u);
	// One step either way is allowed, because the mean is rounded on its way through the 2 × 2
	// mip.
	EXPECT_NEAR(last[0], 100, 1);
	EXPECT_NEAR(last[1], 50, 1);
	EXPECT_EQ(last[3], 255);
	std::unique_ptr<Texture> plain = Make();
	plain->ensureTexture2DSizeAndFormat(&platform, 4, 4, PixelFormat::RGBA_32_FLOAT);
	{
		CapturedErrors errors;
		// Direct3D 11 generates mips only for textures that can also be render targets, which this
		// one is not, so the call must report it.
		plain->GenerateMips(deviceContext);
		EXPECT_NE(errors.Text().find("Can't use GenerateMips on texture "), std::string::npos);
	}

	// GetTexel wraps (1.25, -0.25) to (0.25, 0.75): texel (2, 3) of 8 × 4.
	std::vector<float> values;
	// Each texel holds its own coordinates, so the value read tells which texel was picked.
	for (int y = 0; y < 4; ++y)
		for (int x = 0; x < 8; ++x)
			for (float v : {float(x), float(y), 0.0f, 1.0f})
				values.push_back(v);
	std::unique_ptr<Texture> single = Make();
	single->ensureTexture2DSizeAndFormat(&platform, 8, 4, PixelFormat::RGBA_32_FLOAT);
	single->setTexels(deviceContext, values.data(), 0, 32);
	// Wrapped, u is 0.25 and 0.25 * 8 = 2, while v is 0.75 and 0.75 * 4 = 3.
	const crossplatform::vec4 texel = single->GetTexel(deviceContext, {1.25f, -0.25f}, true);
	EXPECT_EQ(texel.x, 2.0f);
	EXPECT_EQ(texel.y, 3.0f);
	// Without wrapping, -0.25 is held at the top edge, which is row 0.
	EXPECT_EQ(single->GetTexel(deviceContext, {1.25f, -0.25f}, false).y, 0.0f);

	// Four samples cleared green resolve into one.
	std::unique_ptr<Texture> multi = Make(), resolved = Make();
	// A multisampled texture cannot be read by the CPU directly, so its contents are checked
	// through the single-sample one. Direct3D 11 needs the same size and a compatible format on
	// both sides of a resolve.
	ASSERT_TRUE(multi->ensureTexture2DSizeAndFormat(&platform, 8, 8, PixelFormat::RGBA_8_UNORM, false, true, false, 4));
	EXPECT_EQ(multi->GetSampleCount(), 4);
	resolved->ensureTexture2DSizeAndFormat(&platform, 8, 8, PixelFormat::RGBA_8_UNORM, false, true);
	multi->activateRenderTarget(deviceContext);
	platform.Clear(deviceContext, {0.0f, 1.0f, 0.0f, 1.0f});
	multi->deactivateRenderTarget(deviceContext);
	platform.Resolve(deviceContext, resolved.get(), multi.get());
	std::vector<uint8_t> got(8 * 8 * 4, 0);
	resolved->copyToMemory(deviceContext, got.data(), 0, 64);
	for (size_t i = 0; i < got.size(); i += 4)
		ASSERT_EQ((std::array<uint8_t, 4>{got[i], got[i + 1], got[i + 2], got[i + 3]}), (std::array<uint8_t, 4>{0, 255, 0, 255})) << i / 4;
}

TEST_F(Dx11Texture, RecordsTheVideoMemoryOfWhatItMakesAndCopiesAHostTextureAgain)
{
	// Keeps the allocations that are still live, keyed by resource. An entry appears when a
	// resource is recorded and goes when it is released, so an empty map means nothing is
	// outstanding.
	struct Ledger : base::DefaultMemoryInterface
	{
		std::map<void *, std::pair<int, std::string>> live;
		void RecordVideoAllocation(void *resource, int bytes, const char *label) override { live[resource] = {bytes, label ? label : ""}; }
		void RecordVideoDeallocation(void *resource) override { live.erase(resource); }
	} ledger;
	// Installed before the first texture is made, so that no allocation goes by unrecorded.
	platform.SetMemoryInterface(&ledger);
	{
		// The inner block destroys the texture before the final check that the ledger is empty.
		std::unique_ptr<Texture> t = Make();
		t->ensureTextureArraySizeAndFormat(&platform, 8, 4, 3, 2, PixelFormat::RGBA_8_UNORM);
		ASSERT_EQ(ledger.live.size(), 1u);
		EXPECT_EQ(ledger.live.begin()->first, t->AsD3D11Texture());
		// Both mips of all three layers: (32 + 8) * 3 * 4 = 480 bytes under the texture's name.
		EXPECT_EQ(ledger.live.begin()->second, std::make_pair((8 * 4 + 4 * 2) * 3 * 4, std::string("t")));
		t->ensureTexture3DSizeAndFormat(&platform, 4, 4, 4, PixelFormat::RGBA_32_FLOAT);
		ASSERT_EQ(ledger.live.size(), 1u) << "the array is released as the volume replaces it";
		// 64 texels of 16 bytes are 1024 bytes. The label is not looked at here, only the size.
		EXPECT_EQ(ledger.live.begin()->second.first, 4 * 4 * 4 * 16);
		std::vector<uint8_t> texels(4 * 4 * 4 * 16);
		// Reading back needs a resource the CPU can map, and that staging copy is recorded as well
		// and kept after the call.
		t->copyToMemory(deviceContext, texels.data(), 0, 64);
		EXPECT_EQ(ledger.live.size(), 2u) << "with its staging copy";

		// A host texture that shaders cannot read is copied, and copied again
		// when it is handed over again; what the host owns is not recorded.
		std::vector<uint8_t> host = Pattern(6 * 2, 4);
		Com<ID3D11Texture2D> hostTarget;
		HostTexture2D(hostTarget, 6, 2, D3D11_BIND_RENDER_TARGET, host.data(), 4, DXGI_FORMAT_R8G8B8A8_UNORM);
		t->InitFromExternalTexture2D(&platform, hostTarget.Get(), nullptr);
		// Taking over the host's texture must release both the volume and its staging copy.
		EXPECT_TRUE(ledger.live.empty());
		EXPECT_TRUE(t->IsExternal());
		// Kept to tell apart the texture's own copy, the host's original and a possible remake on
		// the second hand-over.
		void *own = t->AsD3D11Texture();
		ASSERT_NE(own, nullptr);
		EXPECT_NE(own, static_cast<void *>(hostTarget.Get()));
		// Reversing the bytes gives the host's texture new contents, so a copy left over from the
		// first hand-over would not match.
		std::reverse(host.begin(), host.end());
		// A null box updates the whole texture; a row is 6 * 4 = 24 bytes.
		context->UpdateSubresource(hostTarget, 0, nullptr, host.data(), 6 * 4, 0);
		t->InitFromExternalTexture2D(&platform, hostTarget.Get(), nullptr);
		// The second hand-over refreshes the existing copy and does not make another one.
		EXPECT_EQ(t->AsD3D11Texture(), own);
		std::vector<uint8_t> got(host.size(), 0);
		t->copyToMemory(deviceContext, got.data(), 0, 12);
		EXPECT_EQ(got, host);
	}
	EXPECT_TRUE(ledger.live.empty());
	// The ledger is a local of this test while the platform belongs to the fixture, so the pointer
	// must be taken back before the ledger goes out of scope.
	platform.SetMemoryInterface(nullptr);
}
