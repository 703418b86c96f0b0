// Structured buffers on a device: a compute pass of ours (the spherical-
// harmonics effect's jitter) writes one, bound by name, and the read-back
// ring hands the CPU each copy four copies after it was made, checked
// against the pass's formula; CPU writes, the buffer kinds and bad sizes.
#include "CapturedErrors.h"
#include "D3D11Device.h"

#include "Platform/CrossPlatform/ConstantBuffer.h"
#include "Platform/CrossPlatform/LightProbeConstants.h"
#include "Platform/Direct3D11/PlatformStructuredBuffer.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <numeric>

using namespace vanto;
using namespace vanto::dx11;
using namespace vanto::dx11::test;

namespace
{
	using Sample = crossplatform::SphericalHarmonicsSample;
	static_assert(sizeof(Sample) == 96);
	constexpr int kSqrtSamples = 4, kSamples = kSqrtSamples * kSqrtSamples, kElements = kSamples + 4;

	float Hash(uint32_t n)
	{
		n = (n << 13u) ^ n;
		n = n * (n * n * 15731u + 789221u) + 1376312589u;
		return float(n & 0x7fffffffu) / float(0x7fffffff);
	}

	// The jitter pass's direction of sample i for a seed, on the CPU.
	std::array<float, 3> JitterDirection(uint32_t i, int seed)
	{
		const uint32_t a = i % uint32_t(kSqrtSamples), b = i / uint32_t(kSqrtSamples);
		const float u = (float(a) + Hash(i * 2u + uint32_t(seed) * 7919u)) / float(kSqrtSamples);
		const float v = (float(b) + Hash(i * 2u + 1u + uint32_t(seed) * 7919u)) / float(kSqrtSamples);
		const float cosTheta = 1.0f - 2.0f * v;
		const float sinTheta = std::sqrt(std::max(0.0f, 1.0f - cosTheta * cosTheta));
		const float phi = 6.28318531f * u;
		return {sinTheta * std::cos(phi), sinTheta * std::sin(phi), cosTheta};
	}

	// The samples as the pass writes them for a seed; those past its count keep the initial value.
	void ExpectJitter(const void *data, int seed, float untouched)
	{
		ASSERT_NE(data, nullptr);
		const auto *samples = static_cast<const Sample *>(data);
		for (int i = 0; i < kElements; ++i)
		{
			SCOPED_TRACE("sample " + std::to_string(i) + ", seed " + std::to_string(seed));
			const Sample &s = samples[i];
			if (i >= kSamples)
			{
				EXPECT_EQ(s.coefficients[0], untouched);
				continue;
			}
			const std::array<float, 3> d = JitterDirection(uint32_t(i), seed);
			EXPECT_NEAR(s.direction.x, d[0], 1e-4f);
			EXPECT_NEAR(s.direction.y, d[1], 1e-4f);
			EXPECT_NEAR(s.direction.z, d[2], 1e-4f);
			EXPECT_NEAR(s.coefficients[0], 0.28209479f, 1e-6f);
			EXPECT_NEAR(s.coefficients[1], 0.48860251f * d[1], 1e-4f);
			EXPECT_NEAR(s.coefficients[2], 0.48860251f * d[2], 1e-4f);
			EXPECT_NEAR(s.coefficients[3], 0.48860251f * d[0], 1e-4f);
		}
	}

	class Dx11StructuredBuffer : public D3D11PlatformTest
	{
	};
}

TEST_F(Dx11StructuredBuffer, ReadBackReturnsWhatAComputePassWroteFourCopiesLater)
{
	VANTO_REQUIRE_EFFECT(fxo, "spherical_harmonics");
	std::unique_ptr<crossplatform::Effect> effect = LoadShippedEffect("spherical_harmonics", fxo);
	ASSERT_NE(effect, nullptr);
	crossplatform::EffectTechnique *jitter = effect->GetTechniqueByName("jitter");
	ASSERT_NE(jitter, nullptr);

	std::vector<Sample> initial(kElements);
	for (Sample &s : initial)
		std::fill(std::begin(s.coefficients), std::end(s.coefficients), -1.0f);
	PlatformStructuredBuffer buffer;
	buffer.RestoreDeviceObjects(&platform, kElements, int(sizeof(Sample)), true, true, initial.data());
	ASSERT_NE(buffer.GetD3D11Buffer(), nullptr);
	ASSERT_TRUE(buffer.HasStagingBuffers());
	ASSERT_NE(buffer.AsD3D11UnorderedAccessView(), nullptr);

	crossplatform::ConstantBuffer<crossplatform::SphericalHarmonicsConstants> constants;
	constants.RestoreDeviceObjects(&platform);
	const auto dispatch = [&](int seed) {
		constants.sqrtJitterSamples = kSqrtSamples;
		constants.numJitterSamples = kSamples;
		constants.randomSeed = seed;
		buffer.ApplyAsUnorderedAccessView(deviceContext, effect.get(), "samplesBufferRW");
		effect->Apply(deviceContext, jitter, 0);
		effect->SetConstantBuffer(deviceContext, &constants);
		// Two groups of 16: the second group's threads are past the count and write nothing.
		platform.DispatchCompute(deviceContext, 2, 1, 1);
		effect->Unapply(deviceContext);
	};

	// Copy 1 holds seed 3's samples, copies 2 to 4 seed 5's.
	dispatch(3);
	buffer.CopyToReadBuffer(deviceContext);
	EXPECT_EQ(buffer.OpenReadBuffer(deviceContext), nullptr) << "one copy";
	buffer.CloseReadBuffer(deviceContext);
	dispatch(5);
	for (int copies = 2; copies <= 3; ++copies)
	{
		buffer.CopyToReadBuffer(deviceContext);
		EXPECT_EQ(buffer.OpenReadBuffer(deviceContext), nullptr) << copies << " copies";
		buffer.CloseReadBuffer(deviceContext);
	}
	buffer.CopyToReadBuffer(deviceContext);
	ExpectJitter(buffer.OpenReadBuffer(deviceContext), 3, -1.0f);
	buffer.CloseReadBuffer(deviceContext);
	buffer.CopyToReadBuffer(deviceContext);
	ExpectJitter(buffer.OpenReadBuffer(deviceContext), 5, -1.0f);
	buffer.CloseReadBuffer(deviceContext);

	// A name the effect lacks warns; the buffer is left as it was.
	CapturedErrors errors;
	buffer.Apply(deviceContext, effect.get(), "noSuchBuffer");
	EXPECT_NE(errors.Text().find("Constant Buffer not found: noSuchBuffer, in effect spherical_harmonics"), std::string::npos) << errors.Text();
	constants.InvalidateDeviceObjects();
}

TEST_F(Dx11StructuredBuffer, CpuWritesMapOnceAndBadSizesMakeNothing)
{
	// CPU-readable but not computable: dynamic, written by the CPU, no staging ring.
	PlatformStructuredBuffer buffer;
	std::vector<float> values(32);
	std::iota(values.begin(), values.end(), 1.0f);
	buffer.RestoreDeviceObjects(&platform, 8, 16, false, true, nullptr);
	ASSERT_NE(buffer.GetD3D11Buffer(), nullptr);
	EXPECT_FALSE(buffer.HasStagingBuffers());
	EXPECT_EQ(buffer.AsD3D11UnorderedAccessView(), nullptr);
	D3D11_BUFFER_DESC desc = {};
	buffer.GetD3D11Buffer()->GetDesc(&desc);
	EXPECT_EQ(desc.ByteWidth, 128u);
	EXPECT_EQ(desc.Usage, D3D11_USAGE_DYNAMIC);
	EXPECT_EQ(desc.StructureByteStride, 16u);
	EXPECT_EQ(desc.MiscFlags, UINT(D3D11_RESOURCE_MISC_BUFFER_STRUCTURED));
	void *first = buffer.GetBuffer(deviceContext);
	ASSERT_NE(first, nullptr);
	EXPECT_EQ(buffer.GetBuffer(deviceContext), first) << "mapped once until the next Apply";
	std::memcpy(first, values.data(), 128);
	buffer.Apply(deviceContext, nullptr, "unused");
	buffer.CopyToReadBuffer(deviceContext); // nowhere to copy to: nothing happens
	EXPECT_EQ(buffer.OpenReadBuffer(deviceContext), nullptr);
	buffer.SetData(deviceContext, values.data());

	// The written bytes, through a staging copy of our own.
	desc.Usage = D3D11_USAGE_STAGING;
	desc.BindFlags = 0;
	desc.CPUAccessFlags = D3D11_CPU_ACCESS_READ;
	Com<ID3D11Buffer> staging;
	ASSERT_TRUE(SUCCEEDED(device->CreateBuffer(&desc, nullptr, &staging)));
	context->CopyResource(staging, buffer.GetD3D11Buffer());
	D3D11_MAPPED_SUBRESOURCE mapped = {};
	ASSERT_TRUE(SUCCEEDED(context->Map(staging, 0, D3D11_MAP_READ, 0, &mapped)));
	EXPECT_EQ(std::memcmp(mapped.pData, values.data(), 128), 0);
	context->Unmap(staging, 0);

	for (const auto &[count, size] : {std::pair{0, 16}, std::pair{8, 0}, std::pair{-1, 16}, std::pair{1 << 20, 1 << 13}})
	{
		CapturedErrors errors;
		PlatformStructuredBuffer bad;
		bad.RestoreDeviceObjects(&platform, count, size, true, true, nullptr);
		EXPECT_EQ(bad.GetD3D11Buffer(), nullptr) << count << " x " << size;
		EXPECT_NE(errors.Text().find("nothing to make"), std::string::npos) << errors.Text();
	}
}
