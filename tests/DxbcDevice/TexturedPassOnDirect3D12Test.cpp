// A full-screen pixel pass of the "debug" effect's textured technique (its
// VS_Rect and PS_Textured: a texture sampled with the effect's linear clamp
// sampler, the constants' rectangle, multiplier, level and gamma), drawn from
// its DXBC on Direct3D 12 and by the Vulkan back end into 32-bit float
// targets: the pictures agree to 1e-5 relative.
#include "Vulkan/DeviceTestFixture.h"
#include "Vulkan/RendererDeviceFixture.h"
#include "BuiltShader.h"
#include "support/D3D12Runner.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>

using namespace vanto;
using crossplatform::PixelFormat;

namespace
{
	// Each source texel stretches over 8 by 8 target pixels, so most pixels take a filtered value.
	constexpr int kSource = 8, kTarget = 64;

	// Rows of RGBA floats, x running fastest. Each channel follows its own formula, so swapped
	// axes or channels would show: texel x 2, y 3 has red 0.2, green 0.05 * 9 = 0.45 and alpha
	// 0.125 * 5 = 0.625. Green reaches 2.45 in the last row, which a float format keeps unclamped.
	std::vector<float> SourceTexels()
	{
		std::vector<float> t;
		for (int y = 0; y < kSource; ++y)
			for (int x = 0; x < kSource; ++x)
				t.insert(t.end(), {0.1f * float(x), 0.05f * float(y * y), 0.5f + 0.3f * std::sin(float(x + 2 * y)), 0.125f * float(x + y)});
		return t;
	}

	// Both back ends fill their constants here, so a value changed here changes for both pictures.
	// Fields not set keep what the caller had in them.
	void FillConstants(crossplatform::DebugConstants &c)
	{
		c.rect = {-1.0f, -1.0f, 2.0f, 2.0f};
		c.multiplier = {1.5f, 0.75f, 2.0f, 1.0f};
		c.displayLod = 0.0f;
		c.gamma = 0.8f;
	}

	// Gives the target's pixels as RGBA floats, row by row, or an empty vector when a step fails.
	// The checks are EXPECTs because gtest's ASSERTs need a function returning void; hence the
	// explicit returns, and the caller must check the size.
	std::vector<float> DrawOnDirect3D12(const std::vector<float> &texels)
	{
		using R = test::D3D12Runner;
		test::D3D12Runner d;
		std::vector<float> none;
		EXPECT_TRUE(d.IsValid()) << "no Direct3D 12 device through vkd3d";
		const dxbc::Bytes vs = test::TranslatedShader("debug_debug_VS_Rect_vert.spv"), ps = test::TranslatedShader("debug_debug_PS_Textured_frag.spv");
		if (!d.IsValid() || vs.empty() || ps.empty())
			return none;
		// The last argument of each range is its place in the table and must match the heap slot
		// its view is written to below. Samplers have a table of their own because Direct3D 12
		// does not let them share one with other views.
		ID3D12RootSignature *root = d.RootSignature({R::Range(D3D12_DESCRIPTOR_RANGE_TYPE_CBV, 1, crossplatform::DebugConstants::bindingIndex, 0),
													 R::Range(D3D12_DESCRIPTOR_RANGE_TYPE_SRV, 1, 0, 1)},
													{R::Range(D3D12_DESCRIPTOR_RANGE_TYPE_SAMPLER, 1, 1, 0)});
		if (!root)
			return none;
		D3D12_GRAPHICS_PIPELINE_STATE_DESC desc = {};
		desc.pRootSignature = root;
		desc.VS = {vs.data(), vs.size()};
		desc.PS = {ps.data(), ps.size()};
		// In a zeroed description this mask would write no channel and the sample mask below would
		// drop every sample, leaving the target untouched.
		desc.BlendState.RenderTarget[0].RenderTargetWriteMask = D3D12_COLOR_WRITE_ENABLE_ALL;
		desc.SampleMask = ~0u;
		desc.RasterizerState.FillMode = D3D12_FILL_MODE_SOLID;
		// With no culling, the winding of the strip's triangles does not matter.
		desc.RasterizerState.CullMode = D3D12_CULL_MODE_NONE;
		desc.RasterizerState.DepthClipEnable = TRUE;
		desc.PrimitiveTopologyType = D3D12_PRIMITIVE_TOPOLOGY_TYPE_TRIANGLE;
		desc.NumRenderTargets = 1;
		desc.RTVFormats[0] = DXGI_FORMAT_R32G32B32A32_FLOAT;
		desc.SampleDesc.Count = 1;
		ID3D12PipelineState *pso = nullptr;
		EXPECT_EQ(d.device->CreateGraphicsPipelineState(&desc, IID_ID3D12PipelineState, reinterpret_cast<void **>(&pso)), S_OK);
		if (!pso)
			return none;
		d.Own(pso);

		// A constant-buffer view's size must be a multiple of 256 bytes, so the struct is padded
		// with zeros up to that.
		ID3D12Resource *cb = d.Buffer(D3D12_HEAP_TYPE_UPLOAD, 256, D3D12_RESOURCE_STATE_GENERIC_READ);
		crossplatform::DebugConstants constants = {};
		FillConstants(constants);
		std::vector<uint8_t> cbBytes(256, 0);
		static_assert(sizeof(crossplatform::DebugConstants) <= 256);
		std::memcpy(cbBytes.data(), &constants, sizeof(constants));
		R::Map(cb, cbBytes.data(), cbBytes.size(), true);
		ID3D12Resource *source = d.Texture(D3D12_RESOURCE_DIMENSION_TEXTURE2D, DXGI_FORMAT_R32G32B32A32_FLOAT, kSource, kSource, 1, D3D12_RESOURCE_STATE_COPY_DEST);
		d.Upload(source, texels.data(), 16);
		// The upload needs the texture in the copy state it was created in, and the draw needs it
		// readable by the pixel shader.
		d.Transition(source, D3D12_RESOURCE_STATE_COPY_DEST, D3D12_RESOURCE_STATE_PIXEL_SHADER_RESOURCE);
		ID3D12Resource *target = d.Texture(D3D12_RESOURCE_DIMENSION_TEXTURE2D, DXGI_FORMAT_R32G32B32A32_FLOAT, kTarget, kTarget, 1,
										   D3D12_RESOURCE_STATE_RENDER_TARGET, D3D12_RESOURCE_FLAG_ALLOW_RENDER_TARGET);

		ID3D12DescriptorHeap *heap = d.Heap(D3D12_DESCRIPTOR_HEAP_TYPE_CBV_SRV_UAV, 2);
		ID3D12DescriptorHeap *samplers = d.Heap(D3D12_DESCRIPTOR_HEAP_TYPE_SAMPLER, 1);
		ID3D12DescriptorHeap *targets = d.Heap(D3D12_DESCRIPTOR_HEAP_TYPE_RTV, 1, false);
		D3D12_CONSTANT_BUFFER_VIEW_DESC cbv = {cb->GetGPUVirtualAddress(), 256};
		d.device->CreateConstantBufferView(&cbv, d.Cpu(heap, 0));
		d.device->CreateShaderResourceView(source, nullptr, d.Cpu(heap, 1));
		D3D12_SAMPLER_DESC clamp = {};
		clamp.Filter = D3D12_FILTER_MIN_MAG_MIP_LINEAR;
		// Clamping shows at the borders: the first pixel's centre falls at 0.5 / 8 - 0.5 = -0.4375
		// texels, outside the first texel's centre.
		clamp.AddressU = clamp.AddressV = clamp.AddressW = D3D12_TEXTURE_ADDRESS_MODE_CLAMP;
		clamp.MaxAnisotropy = 1;
		clamp.MaxLOD = FLT_MAX;
		d.device->CreateSampler(&clamp, d.Cpu(samplers, 0));
		const D3D12_CPU_DESCRIPTOR_HANDLE rtv = d.Cpu(targets, 0);
		d.device->CreateRenderTargetView(target, nullptr, rtv);

		ID3D12DescriptorHeap *heaps[] = {heap, samplers};
		d.list->SetPipelineState(pso);
		d.list->SetGraphicsRootSignature(root);
		// The heaps must be set before the tables that point into them, and the root signature
		// before either table.
		d.list->SetDescriptorHeaps(2, heaps);
		d.list->SetGraphicsRootDescriptorTable(0, R::Gpu(heap));
		d.list->SetGraphicsRootDescriptorTable(1, R::Gpu(samplers));
		d.SetZeroRootConstant(false, {R::Range(D3D12_DESCRIPTOR_RANGE_TYPE_SAMPLER, 1, 1, 0)});
		d.list->OMSetRenderTargets(1, &rtv, FALSE, nullptr);
		const D3D12_VIEWPORT viewport = {0.0f, 0.0f, float(kTarget), float(kTarget), 0.0f, 1.0f};
		// Direct3D 12 has no switch for the scissor test, so without a rectangle nothing would be
		// drawn.
		const D3D12_RECT scissor = {0, 0, kTarget, kTarget};
		d.list->RSSetViewports(1, &viewport);
		d.list->RSSetScissorRects(1, &scissor);
		d.list->IASetPrimitiveTopology(D3D_PRIMITIVE_TOPOLOGY_TRIANGLESTRIP);
		// No input layout or vertex buffer is bound: the vertex shader makes the four corners
		// without vertex data.
		d.list->DrawInstanced(4, 1, 0, 0);
		d.Transition(target, D3D12_RESOURCE_STATE_RENDER_TARGET, D3D12_RESOURCE_STATE_COPY_SOURCE);
		R::ReadBack back = d.CopyOut(target, 16);
		// Everything above is only recorded until here, so the texels are read back after this
		// call.
		EXPECT_TRUE(d.Execute());
		std::vector<uint8_t> bytes = R::Texels(back);
		std::vector<float> pixels(bytes.size() / 4);
		std::memcpy(pixels.data(), bytes.data(), pixels.size() * 4);
		return pixels;
	}
}

class TexturedPassOnDirect3D12 : public test::DeviceTest
{
};

TEST_P(TexturedPassOnDirect3D12, MatchesTheVulkanPass)
{
	const std::vector<float> texels = SourceTexels();
	std::unique_ptr<crossplatform::Effect> debug;
	crossplatform::ConstantBuffer<crossplatform::DebugConstants> constants;
	ASSERT_NO_FATAL_FAILURE(MakeDebugEffect(debug, constants));
	std::unique_ptr<crossplatform::Texture> source(platform.CreateTexture("source")), target(platform.CreateTexture("target"));
	source->ensureTexture2DSizeAndFormat(&platform, kSource, kSource, PixelFormat::RGBA_32_FLOAT);
	target->ensureTexture2DSizeAndFormat(&platform, kTarget, kTarget, PixelFormat::RGBA_32_FLOAT, false, true);
	device.Begin();
	source->setTexels(context, texels.data(), 0, kSource * kSource);
	target->activateRenderTarget(context);
	FillConstants(constants);
	debug->SetTexture(context, "imageTexture", source.get());
	DrawDebugQuad(*debug, constants, "textured", "noblend");
	target->deactivateRenderTarget(context);
	ASSERT_TRUE(device.SubmitAndWait());
	std::vector<unsigned char> bytes = device.ReadTexture(target.get());
	std::vector<float> vk(bytes.size() / 4);
	std::memcpy(vk.data(), bytes.data(), vk.size() * 4);
	// The pixels are already copied into vk, so the Vulkan objects can go before Direct3D 12
	// draws.
	debug.reset();
	constants.InvalidateDeviceObjects();
	source.reset();
	target.reset();

	const std::vector<float> dx = DrawOnDirect3D12(texels);
	ASSERT_EQ(vk.size(), size_t(kTarget * kTarget * 4));
	// Also stops the test when the Direct3D 12 drawing came back empty, before the loop indexes dx
	// by vk's size.
	ASSERT_EQ(dx.size(), vk.size());
	int differing = 0;
	float largest = 0.0f;
	for (size_t i = 0; i < vk.size(); ++i)
	{
		largest = std::max(largest, std::fabs(vk[i]));
		// Written as a negated <= so that a NaN on either side counts as differing. The tolerance
		// is relative down to 1e-3 and fixed at 1e-8 below that; a value of 2 may be off by 2e-5.
		// Every mismatch is counted but only the first five are printed. Index 1030 is pixel 257,
		// which is x 1, y 4, channel 2.
		if (!(std::fabs(vk[i] - dx[i]) <= 1e-5f * std::max(std::fabs(vk[i]), 1e-3f)) && differing++ < 5)
			ADD_FAILURE() << "pixel " << i / 4 % kTarget << ", " << i / 4 / kTarget << " channel " << i % 4 << ": Vulkan " << vk[i]
						  << ", Direct3D 12 " << dx[i];
	}
	// Two black pictures would agree as well, so the Vulkan one must hold something bright.
	EXPECT_GT(largest, 0.5f);
	EXPECT_EQ(differing, 0);
	// The checks above do not end the test, so both pictures are written on a mismatch too.
	for (const auto &[name, picture] : {std::pair<const char *, const std::vector<float> *>{"dxbc-textured-vulkan.png", &vk}, {"dxbc-textured-direct3d12.png", &dx}})
	{
		std::vector<unsigned char> rgba;
		// Values above 1 all become 255, so differences among them do not show in the files;
		// adding 0.5 rounds to nearest, and 0.5 gives 128.
		for (float f : *picture)
			rgba.push_back((unsigned char)(255.0f * std::clamp(f, 0.0f, 1.0f) + 0.5f));
		EXPECT_TRUE(test::WritePng(name, kTarget, kTarget, rgba)) << name;
	}
}

// The Vulkan side of the comparison: this program builds the Vulkan row alone.
VANTO_DEVICE_SUITE(TexturedPassOnDirect3D12, test::kDrawing);
