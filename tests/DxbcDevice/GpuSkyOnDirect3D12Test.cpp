// The GPU sky generator's loss and inscatter techniques, translated to DXBC
// and run on Direct3D 12 (vkd3d over lavapipe), against the same techniques
// on the Vulkan back end from the same constants and atmosphere tables. The
// shaders bring their own inverse trigonometry (the drivers' built-ins differ
// by up to 1e-3), so both back ends run the same arithmetic and agree to
// 1e-5 relative; the error of each against the CPU twin is printed.
#define INITGUID
#include "Platform/Direct3D12/D3D12Api.h"

#include "Vulkan/DeviceTestFixture.h"
#include "BuiltShader.h"
#include "support/BytesAs.h"
#include "support/D3D12Runner.h"
#include "support/GpuSkySetUp.h"
#include "Sky/CpuSkyGenerator.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iostream>

using namespace vanto;
using sky::float4;

namespace
{
	constexpr int kAltitudes = 4, kElevations = 16, kDistances = 16;

	class GpuSkyOnDirect3D12 : public test::GpuSkyFixture<test::DeviceTest>
	{
	protected:
		// One table made from the DXBC of a technique's shader with the
		// constants and atmosphere tables the Vulkan pass had.
		std::vector<float4> RunOnDirect3D12(const std::string &shader, const sky::GpuSkyConstants &constants, const sky::AtmosphereTables &tables)
		{
			using R = test::D3D12Runner;
			test::D3D12Runner d;
			std::vector<float4> none;
			EXPECT_TRUE(d.IsValid()) << "no Direct3D 12 device through vkd3d";
			dxbc::Bytes blob = test::TranslatedShader(shader);
			if (!d.IsValid() || blob.empty())
				return none;
			ID3D12RootSignature *root = d.RootSignature({R::Range(D3D12_DESCRIPTOR_RANGE_TYPE_CBV, 1, sky::GpuSkyConstants::bindingIndex, 0),
														 R::Range(D3D12_DESCRIPTOR_RANGE_TYPE_SRV, 3, 0, 1), R::Range(D3D12_DESCRIPTOR_RANGE_TYPE_UAV, 1, 0, 4)});
			D3D12_COMPUTE_PIPELINE_STATE_DESC psoDesc = {};
			psoDesc.pRootSignature = root;
			psoDesc.CS = {blob.data(), blob.size()};
			ID3D12PipelineState *pso = nullptr;
			EXPECT_EQ(d.device->CreateComputePipelineState(&psoDesc, IID_ID3D12PipelineState, reinterpret_cast<void **>(&pso)), S_OK);
			if (!root || !pso)
				return none;
			d.Own(pso);

			const UINT n = UINT(tables.tableSize);
			ID3D12Resource *cb = d.Buffer(D3D12_HEAP_TYPE_UPLOAD, 1024, D3D12_RESOURCE_STATE_GENERIC_READ);
			std::vector<uint8_t> cbBytes(1024, 0);
			static_assert(sizeof(sky::GpuSkyConstants) <= 1024);
			std::memcpy(cbBytes.data(), &constants, sizeof(sky::GpuSkyConstants));
			R::Map(cb, cbBytes.data(), cbBytes.size(), true);
			ID3D12Resource *density = d.Texture(D3D12_RESOURCE_DIMENSION_TEXTURE2D, DXGI_FORMAT_R32G32B32A32_FLOAT, n, 1, 1, D3D12_RESOURCE_STATE_COPY_DEST);
			ID3D12Resource *lightPath = d.Texture(D3D12_RESOURCE_DIMENSION_TEXTURE2D, DXGI_FORMAT_R32G32B32A32_FLOAT, n, n, 1, D3D12_RESOURCE_STATE_COPY_DEST);
			ID3D12Resource *target = d.Texture(D3D12_RESOURCE_DIMENSION_TEXTURE3D, DXGI_FORMAT_R32G32B32A32_FLOAT, kAltitudes, kElevations, kDistances,
											   D3D12_RESOURCE_STATE_UNORDERED_ACCESS, D3D12_RESOURCE_FLAG_ALLOW_UNORDERED_ACCESS);
			d.Upload(density, tables.densityTable, 16);
			d.Upload(lightPath, tables.lightPathTable, 16);
			d.Transition(density, D3D12_RESOURCE_STATE_COPY_DEST, D3D12_RESOURCE_STATE_NON_PIXEL_SHADER_RESOURCE);
			d.Transition(lightPath, D3D12_RESOURCE_STATE_COPY_DEST, D3D12_RESOURCE_STATE_NON_PIXEL_SHADER_RESOURCE);

			ID3D12DescriptorHeap *heap = d.Heap(D3D12_DESCRIPTOR_HEAP_TYPE_CBV_SRV_UAV, 5);
			D3D12_CONSTANT_BUFFER_VIEW_DESC cbv = {cb->GetGPUVirtualAddress(), 1024};
			d.device->CreateConstantBufferView(&cbv, d.Cpu(heap, 0));
			d.device->CreateShaderResourceView(density, nullptr, d.Cpu(heap, 1));
			d.device->CreateShaderResourceView(lightPath, nullptr, d.Cpu(heap, 2));
			// The multiple-scattering volume, which these passes do not read.
			ID3D12Resource *volume = d.Texture(D3D12_RESOURCE_DIMENSION_TEXTURE3D, DXGI_FORMAT_R32G32B32A32_FLOAT, 1, 1, 1,
											   D3D12_RESOURCE_STATE_NON_PIXEL_SHADER_RESOURCE);
			d.device->CreateShaderResourceView(volume, nullptr, d.Cpu(heap, 3));
			d.device->CreateUnorderedAccessView(target, nullptr, nullptr, d.Cpu(heap, 4));

			d.list->SetPipelineState(pso);
			d.list->SetComputeRootSignature(root);
			d.list->SetDescriptorHeaps(1, &heap);
			d.list->SetComputeRootDescriptorTable(0, R::Gpu(heap));
			d.SetZeroRootConstant(true);
			d.list->Dispatch((kAltitudes * kElevations + 7) / 8, 1, 1);
			d.Transition(target, D3D12_RESOURCE_STATE_UNORDERED_ACCESS, D3D12_RESOURCE_STATE_COPY_SOURCE);
			R::ReadBack back = d.CopyOut(target, 16);
			EXPECT_TRUE(d.Execute());
			std::vector<uint8_t> bytes = R::Texels(back);
			std::vector<float4> texels(bytes.size() / sizeof(float4));
			std::memcpy(texels.data(), bytes.data(), texels.size() * sizeof(float4));
			return texels;
		}

	};
}

TEST_P(GpuSkyOnDirect3D12, LossAndInscatterAgreeWithVulkanAndTheCpu)
{
	test::GpuSkyInputs in(kAltitudes, kElevations, kDistances);
	targets.Restore(platform, generator);
	const test::GpuSkyKeyframe keyframe = {"sun 2 degrees up", 2.0f, -40.0f, 2.0f};
	sky::SkyGeneratorParameters p = in.Parameters(keyframe, 100, 0.0f);
	device.Begin();
	generator.MakeSkyTables(&context, in.wavelengths, 0, &in.Atmosphere(), p, in.tables, in.infrared);
	ASSERT_TRUE(device.SubmitAndWait());
	ASSERT_EQ(generator.GetProgress(0), p.fillLimit);
	sky::CpuSkyGenerator cpu(nullptr);
	cpu.SetOvercast(p.overcast);
	cpu.MakeSkyTables(nullptr, in.wavelengths, 0, &in.Atmosphere(), p, in.tables, in.infrared);
	const sky::Texture3D4 *cpuTables[2] = {&cpu.GetLossTable(0), &cpu.GetInscatterTable(0)};
	int tableIndex = 0;

	// The constants of the loss and inscatter passes: every column from the first.
	sky::GpuSkyConstants constants = generator.GetConstants();
	constants.threadOffset = crossplatform::uint3(0, 0, 0);
	constants.tableDimensions = crossplatform::uint3(kAltitudes, kElevations, kDistances);

	struct Table
	{
		const char *shader;
		crossplatform::Texture *vulkan;
	} tables[] = {{"vanto_gpu_sky_vanto_gpu_sky_CS_Loss_comp.spv", targets.loss[0].get()},
				  {"vanto_gpu_sky_vanto_gpu_sky_CS_Inscatter_comp.spv", targets.insc[0].get()}};
	for (const Table &t : tables)
	{
		SCOPED_TRACE(t.shader);
		const std::vector<float4> vk = ReadTable(t.vulkan), dx = RunOnDirect3D12(t.shader, constants, in.tables);
		ASSERT_EQ(vk.size(), size_t(kAltitudes * kElevations * kDistances));
		ASSERT_EQ(dx.size(), vk.size());
		float largest = 0.0f;
		for (const float4 &v : vk)
			largest = std::max({largest, std::fabs(v.x), std::fabs(v.y), std::fabs(v.z), std::fabs(v.w)});
		EXPECT_GT(largest, 0.0f);
		// The worst relative errors over the texels above a thousandth of the
		// largest value: each against the CPU, and between the two.
		const float4 *cells = cpuTables[tableIndex++]->GetDataPointer();
		double vulkanError = 0.0, direct3DError = 0.0, between = 0.0;
		for (int a = 0; a < kAltitudes; a++)
			for (int e = 0; e < kElevations; e++)
				for (int d = 0; d < kDistances; d++)
					for (int c = 0; c < 4; c++)
					{
						const size_t g = size_t((d * kElevations + e) * kAltitudes + a);
						const float ref = static_cast<const float *>(cells[size_t((a * kElevations + e) * kDistances + d)])[c];
						const float v = static_cast<const float *>(vk[g])[c], x = static_cast<const float *>(dx[g])[c];
						if (!std::isfinite(x))
							direct3DError = 1e30;
						if (std::fabs(ref) < 1e-3f * largest)
							continue;
						vulkanError = std::max(vulkanError, double(std::fabs(v - ref) / std::fabs(ref)));
						direct3DError = std::max(direct3DError, double(std::fabs(x - ref) / std::fabs(ref)));
						between = std::max(between, double(std::fabs(x - v) / std::fabs(v)));
					}
		std::cout << t.shader << ": worst relative error against the CPU: Vulkan " << vulkanError << ", Direct3D 12 " << direct3DError
				  << "; between the two " << between << std::endl;
		EXPECT_LT(direct3DError, 0.01);
		EXPECT_LE(between, 1e-5);
	}
}

// The Vulkan side of the comparison: this program builds the Vulkan row alone.
VANTO_DEVICE_SUITE(GpuSkyOnDirect3D12, test::kDrawing);
