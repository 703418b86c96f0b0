// The resource helpers that work on a bare Direct3D 11 device: a mipmapped
// texture array from image files or empty, an unsigned-integer texture, and
// the strip draws.
#include "Direct3D11/CapturedErrors.h"
#include "Direct3D11/D3D11Device.h"
#include "Direct3D11/PngFile.h"
#include "Direct3D11/ScratchFolder.h"
#include "Platform/Direct3D11/StripDraws.h"
#include "Platform/Direct3D11/TextureArrayResource.h"
#include "Platform/Direct3D11/UintTextureResource.h"

#include <cstring>

namespace vanto::dx11::test
{
	class Dx11TextureHelpers : public D3D11DeviceTest
	{
	protected:
		// The first texel of one subresource of an RGBA8 texture, through a
		// one-texel staging copy.
		std::array<uint8_t, 4> FirstTexel(ID3D11Texture2D *texture, UINT subresource)
		{
			// The zeros are returned when a step fails. They match none of the test colours, which
			// all have alpha 255, so a failed read cannot pass as a good one.
			std::array<uint8_t, 4> texel = {};
			D3D11_TEXTURE2D_DESC d = {};
			texture->GetDesc(&d);
			// The copy keeps the source's format, which CopySubresourceRegion needs to match, and
			// shrinks everything else to a single texel.
			d.Width = d.Height = d.MipLevels = d.ArraySize = 1;
			d = dx11::ReadBackDesc(d);
			Com<ID3D11Texture2D> staging;
			if (FAILED(device->CreateTexture2D(&d, nullptr, &staging)))
				return texel;
			// Left, top, front, then right, bottom, back; the last three are exclusive, so the box
			// holds just texel (0, 0).
			const D3D11_BOX one = {0, 0, 0, 1, 1, 1};
			context->CopySubresourceRegion(staging, 0, 0, 0, 0, texture, subresource, &one);
			D3D11_MAPPED_SUBRESOURCE mapped = {};
			// Without the do-not-wait flag, Map blocks until the GPU has finished the copy.
			if (SUCCEEDED(context->Map(staging, 0, D3D11_MAP_READ, 0, &mapped)))
			{
				std::memcpy(texel.data(), mapped.pData, 4);
				context->Unmap(staging, 0);
			}
			return texel;
		}
	};

	TEST_F(Dx11TextureHelpers, AnArrayFromFilesHoldsEachFileInItsSliceWithGeneratedMips)
	{
		const ScratchFolder scratch("celvane-dx11-array-files");
		const std::filesystem::path &folder = scratch.Path();
		const std::array<uint8_t, 4> colours[] = {{200, 10, 30, 255}, {0, 150, 250, 255}, {90, 90, 0, 255}};
		const std::vector<std::string> names = {"a.png", "b.png", "c.png"};
		for (size_t i = 0; i < 3; ++i)
		{
			std::vector<uint8_t> texels;
			for (int t = 0; t < 32 * 32; ++t)
				texels.insert(texels.end(), colours[i].begin(), colours[i].end());
			ASSERT_TRUE(WritePng((folder / names[i]).string(), texels, 32, 32));
		}
		// Only the second refused case uses this file: its 16x16 does not fit a first file of
		// 32x32.
		ASSERT_TRUE(WritePng((folder / "small.png").string(), std::vector<uint8_t>(16 * 16 * 4, 1), 16, 16));

		TextureArrayResource array;
		ASSERT_TRUE(array.CreateFromFiles(device, names, {folder.string()}));
		ASSERT_TRUE(array.texture && array.shaderResourceView);
		D3D11_TEXTURE2D_DESC d = {};
		array.texture->GetDesc(&d);
		EXPECT_EQ(d.Width, 32u);
		EXPECT_EQ(d.ArraySize, 3u);
		EXPECT_EQ(d.MipLevels, TextureArrayResource::kMipCount);
		// A subresource index is mip + slice * levels, so the texture's real level count must be
		// passed: with 5 levels, mip 4 of slice 2 is 4 + 2 * 5 = 14. Mip 4 of a 32x32 image is
		// 2x2.
		for (UINT slice = 0; slice < 3; ++slice)
			for (UINT mip : {0u, 4u}) // a file of one colour keeps it in its generated mips
				EXPECT_EQ(FirstTexel(array.texture, D3D11CalcSubresource(mip, slice, d.MipLevels)), colours[slice])
					<< "slice " << slice << ", mip " << mip;

		struct Case
		{
			std::vector<std::string> names;
			const char *line;
		} refused[] = {
			{{"a.png", "missing.png", "c.png"}, "Failed to load texture: missing.png"},
			{{"a.png", "small.png"}, "small.png is 16x16"},
		};
		for (const Case &c : refused)
		{
			CapturedErrors errors;
			// The same object is used again after a good load, so the first failure also shows
			// that the old texture and view are let go.
			EXPECT_FALSE(array.CreateFromFiles(device, c.names, {folder.string()}));
			EXPECT_FALSE(array.texture || array.shaderResourceView);
			EXPECT_NE(errors.Text().find(c.line), std::string::npos) << errors.Text();
		}
	}

	TEST_F(Dx11TextureHelpers, EmptyArraysAndUintTexturesComeWithTheirViews)
	{
		struct Case
		{
			int width, height;
			// The level count is capped: 64x64 could have 7 levels but gets 5, while 8x4 ends
			// earlier with its full chain of 8x4, 4x2, 2x1 and 1x1.
			UINT mips;
		} arrays[] = {{64, 64, 5}, {8, 4, 4}};
		for (const Case &c : arrays)
		{
			TextureArrayResource array;
			ASSERT_TRUE(array.Create(device, c.width, c.height, 2, DXGI_FORMAT_R8G8B8A8_UNORM));
			EXPECT_TRUE(array.shaderResourceView && array.unorderedAccessView);
			D3D11_TEXTURE2D_DESC d = {};
			array.texture->GetDesc(&d);
			EXPECT_EQ(d.ArraySize, 2u);
			EXPECT_EQ(d.MipLevels, c.mips) << c.width << "x" << c.height;
			// Compared as a whole, so any further flag would fail the test too.
			EXPECT_EQ(d.MiscFlags, UINT(D3D11_RESOURCE_MISC_GENERATE_MIPS));
		}
		UintTextureResource uints;
		ASSERT_TRUE(uints.Create(device, 16, 8));
		EXPECT_TRUE(uints.unorderedAccessView && uints.shaderResourceView);
		D3D11_TEXTURE2D_DESC d = {};
		uints.texture->GetDesc(&d);
		EXPECT_EQ(d.Format, DXGI_FORMAT_R32_UINT);
		EXPECT_EQ(d.Width, 16u);

		CapturedErrors errors;
		TextureArrayResource none;
		EXPECT_FALSE(none.Create(device, 0, 4, 1, DXGI_FORMAT_R8G8B8A8_UNORM));
		// uints already holds a texture, so this also checks that a refused size clears the old
		// one.
		EXPECT_FALSE(uints.Create(device, 4, -1));
		EXPECT_FALSE(uints.texture);
		EXPECT_NE(errors.Text().find("no array of 0x4"), std::string::npos) << errors.Text();
	}

	TEST_F(Dx11TextureHelpers, StripDrawsIssueTheirVertexCounts)
	{
		VANTO_REQUIRE_SHADER(vs, "fullscreen_vert");
		VANTO_REQUIRE_SHADER(ps, "gradient_frag");
		Target target;
		MakeTarget(target, 16, 16, DXGI_FORMAT_R8G8B8A8_UNORM, D3D11_BIND_RENDER_TARGET);
		BindTarget(target);
		// A fatal failure inside a helper ends only that helper; this wrapper makes it end the
		// test as well.
		ASSERT_NO_FATAL_FAILURE(UseShaders(vs, ps));

		D3D11_QUERY_DESC q = {D3D11_QUERY_PIPELINE_STATISTICS, 0};
		Com<ID3D11Query> statistics;
		const bool counted = SUCCEEDED(device->CreateQuery(&q, &statistics));
		auto verticesOf = [&](auto draw) -> UINT64
		{
			if (!counted)
				return 0;
			// Begin and End enclose a single draw, so the vertex count belongs to that draw alone.
			context->Begin(statistics);
			draw();
			context->End(statistics);
			D3D11_QUERY_DATA_PIPELINE_STATISTICS data = {};
			// GetData does not return S_OK until the GPU is done, so it is polled with a short
			// sleep, up to 10000 times. If no result arrives, data stays zero.
			for (int tries = 0; tries < 10000 && context->GetData(statistics, &data, sizeof(data), 0) != S_OK; ++tries)
				Sleep(1);
			return data.IAVertices;
		};

		const UINT64 quad = verticesOf([&] { DrawQuadStrip(context); });
		D3D11_PRIMITIVE_TOPOLOGY topology = D3D11_PRIMITIVE_TOPOLOGY_UNDEFINED;
		context->IAGetPrimitiveTopology(&topology);
		EXPECT_EQ(topology, D3D11_PRIMITIVE_TOPOLOGY_TRIANGLESTRIP);
		// The quad covers the target: every texel was shaded (blue 0.5).
		const std::vector<uint8_t> texels = ReadBack(target, 4);
		ASSERT_EQ(texels.size(), 16u * 16u * 4u);
		// Byte 2 of each texel is blue, and 0.5 * 255 = 127.5 is stored as 128.
		for (size_t i = 2; i < texels.size(); i += 4)
			ASSERT_EQ(texels[i], 128) << "texel " << i / 4;

		const UINT64 grid = verticesOf([&] { DrawGridStrip(context, 3, 2); });
		const UINT64 nothing = verticesOf([&] { DrawGridStrip(context, -1, 2); });
		// The skip comes after the checks of topology and texels, so those still count on a device
		// that reports no vertices.
		if (!counted || quad == 0)
			GTEST_SKIP() << "the device counts no input-assembler vertices";
		EXPECT_EQ(quad, 4u);
		// For 3 and 2 the count is 2 * (3 + 1) * (2 + 1) = 24; with -1 in place of 3 the same
		// product is 0.
		EXPECT_EQ(grid, 2u * 4u * 3u);
		EXPECT_EQ(nothing, 0u);
	}
}
