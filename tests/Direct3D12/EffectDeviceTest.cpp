// Effects on Direct3D 12 from the built DXBC: slot masks from the shaders'
// own resource definitions, pipeline states made once per key, and a compute
// dispatch and a full-screen draw through the resource binding.
#include "D3D12DeviceFixture.h"
#include "TextureRoundTrip.h"

#include "Platform/Direct3D12/Effect.h"
#include "Platform/Direct3D12/EffectPass.h"
#include "Platform/Direct3D12/Texture.h"

#include "Platform/CrossPlatform/EffectTechnique.h"

#include "support/StreamCapture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

namespace vanto::test
{
	using D3D12Effect = D3D12DeviceTest;
	using crossplatform::PixelFormat;

	namespace
	{
		dx12::EffectPass *PassOf(crossplatform::Effect &effect, const char *technique)
		{
			crossplatform::EffectTechnique *t = effect.GetTechniqueByName(technique);
			return t ? static_cast<dx12::EffectPass *>(t->GetPass(0)) : nullptr;
		}

		std::vector<uint8_t> Pattern(int texels)
		{
			std::vector<float> values(size_t(texels) * 4);
			for (size_t i = 0; i < values.size(); ++i)
				values[i] = float(i) * 0.25f - 3.0f;
			std::vector<uint8_t> bytes(values.size() * 4);
			std::memcpy(bytes.data(), values.data(), bytes.size());
			return bytes;
		}
	}

	TEST_F(D3D12Effect, TakesItsSlotMasksFromTheShaders)
	{
		std::unique_ptr<crossplatform::Effect> effect(platform.CreateEffect("copy"));
		ASSERT_NE(effect, nullptr);
		dx12::EffectPass *compute = PassOf(*effect, "copy_compute");
		dx12::EffectPass *graphics = PassOf(*effect, "copy");
		ASSERT_NE(compute, nullptr);
		ASSERT_NE(graphics, nullptr);
		EXPECT_EQ(compute->textureSlots, 1u);
		EXPECT_EQ(compute->rwTextureSlots, 1u);
		EXPECT_EQ(compute->constantBufferSlots, 0u);
		EXPECT_EQ(graphics->textureSlots, 1u);
		EXPECT_EQ(graphics->rwTextureSlots, 0u);
		ASSERT_NE(static_cast<dx12::Effect *>(effect.get())->GetSamplerHeap(), nullptr);
		EXPECT_EQ(static_cast<dx12::Effect *>(effect.get())->GetSamplerHeap()->GetName(), "copy_SamplersHeap");
	}

	class D3D12EffectCopy : public D3D12DeviceTest
	{
	protected:
		static constexpr int kSize = 8, kTexels = kSize * kSize;
		void SetUp() override
		{
			D3D12DeviceTest::SetUp();
			effect.reset(platform.CreateEffect("copy"));
			ASSERT_NE(effect, nullptr);
			ASSERT_TRUE(source.ensureTexture2DSizeAndFormat(&platform, kSize, kSize, PixelFormat::RGBA_32_FLOAT, false));
			source.setTexels(context, pattern.data(), 0, kTexels);
		}
		void TearDown() override
		{
			effect.reset();
			D3D12DeviceTest::TearDown();
		}
		// The source copied into the target by the compute pass.
		void DispatchCopy(dx12::Texture &target)
		{
			effect->SetTexture(context, "sourceTexture", &source);
			effect->SetUnorderedAccessView(context, "targetTexture", &target);
			effect->Apply(context, "copy_compute", 0);
			platform.DispatchCompute(context, 1, 1, 1);
			effect->Unapply(context);
		}
		// The source drawn into the active targets by the graphics pass.
		void DrawCopy()
		{
			effect->SetTexture(context, "sourceTexture", &source);
			effect->Apply(context, "copy", 0);
			platform.DrawQuad(context);
			effect->Unapply(context);
		}
		// After the copies into target through the technique: the effect let go
		// of its textures, nothing was reported on err, the pass holds the
		// number of pipeline states given and the target holds the source.
		void ExpectCopied(const StreamCapture &err, const char *technique, size_t states, dx12::Texture &target)
		{
			effect->UnbindTextures(context);
			EXPECT_EQ(CountOf(err.str(), "Resource binding error"), 0) << err.str();
			EXPECT_EQ(CountOf(err.str(), "Failed check"), 0) << err.str();
			EXPECT_EQ(PassOf(*effect, technique)->GetPipelineStateCount(), states);
			EXPECT_EQ(ReadTexels(device, context, target, kTexels, 16), pattern);
		}
		const std::vector<uint8_t> pattern = Pattern(kTexels);
		std::unique_ptr<crossplatform::Effect> effect;
		dx12::Texture source{"source"};
	};

	TEST_F(D3D12EffectCopy, CopiesByDispatchWithOnePipelineState)
	{
		dx12::Texture computed("computed");
		ASSERT_TRUE(computed.ensureTexture2DSizeAndFormat(&platform, kSize, kSize, PixelFormat::RGBA_32_FLOAT, true));
		StreamCapture err(std::cerr);
		for (int i = 0; i < 2; ++i)
		{
			DispatchCopy(computed);
		}
		ExpectCopied(err, "copy_compute", 1, computed);
		EXPECT_TRUE(PassOf(*effect, "copy_compute")->IsCompute());
	}

	// An effect that goes while its dispatch still waits in the list leaves
	// its pipeline state (and sampler heap) to the platform: the list runs and
	// copies.
	TEST_F(D3D12EffectCopy, APipelineStateOutlivesItsEffectWhileTheListWaits)
	{
		dx12::Texture computed("computed");
		ASSERT_TRUE(computed.ensureTexture2DSizeAndFormat(&platform, kSize, kSize, PixelFormat::RGBA_32_FLOAT, true));
		DispatchCopy(computed);
		effect->UnbindTextures(context);
		ASSERT_EQ(PassOf(*effect, "copy_compute")->GetPipelineStateCount(), 1u);
		const size_t before = platform.GetReleaseListSize();
		effect.reset();
		EXPECT_EQ(platform.GetReleaseListSize(), before + 2);
		EXPECT_EQ(ReadTexels(device, context, computed, kTexels, 16), pattern);
	}

	TEST_F(D3D12EffectCopy, CopiesByDrawWithOnePipelineState)
	{
		dx12::Texture drawn("drawn");
		ASSERT_TRUE(drawn.ensureTexture2DSizeAndFormat(&platform, kSize, kSize, PixelFormat::RGBA_32_FLOAT, false, true));
		StreamCapture err(std::cerr);
		crossplatform::Texture *targets[] = {&drawn};
		platform.ActivateRenderTargets(context, 1, targets, nullptr);
		for (int i = 0; i < 2; ++i)
		{
			DrawCopy();
		}
		platform.DeactivateRenderTargets(context);
		ExpectCopied(err, "copy", 1, drawn);
		EXPECT_FALSE(PassOf(*effect, "copy")->IsCompute());
	}

	// A pipeline state names the depth format it is drawn with: the same pass
	// drawn with a depth target and then without takes a state for each.
	TEST_F(D3D12EffectCopy, APassDrawnWithAndWithoutADepthTargetTakesAStateForEach)
	{
		dx12::Texture drawn("drawn"), depth("depth");
		ASSERT_TRUE(drawn.ensureTexture2DSizeAndFormat(&platform, kSize, kSize, PixelFormat::RGBA_32_FLOAT, false, true));
		ASSERT_TRUE(depth.ensureTexture2DSizeAndFormat(&platform, kSize, kSize, PixelFormat::D_32_FLOAT, false, false, true));
		StreamCapture err(std::cerr);
		crossplatform::Texture *targets[] = {&drawn};
		for (crossplatform::Texture *d : {static_cast<crossplatform::Texture *>(&depth), static_cast<crossplatform::Texture *>(nullptr)})
		{
			platform.ActivateRenderTargets(context, 1, targets, d);
			DrawCopy();
			platform.DeactivateRenderTargets(context);
		}
		ExpectCopied(err, "copy", 2, drawn);
	}
}

// The pipeline key's format part: format i shifted by 8 i bits, XOR the count.
TEST(D3D12RenderTargetFormats, HashFollowsFormatsAndCount)
{
	vanto::dx12::D3D12_RENDER_TARGET_FORMAT_DESC two;
	two.count = 2;
	two.formats[0] = DXGI_FORMAT_R8G8B8A8_UNORM;
	two.formats[1] = DXGI_FORMAT_R16G16B16A16_FLOAT;
	EXPECT_EQ(vanto::dx12::HashRenderTargetFormats(two), (28u | (10u << 8)) ^ 2u);
	vanto::dx12::D3D12_RENDER_TARGET_FORMAT_DESC none;
	EXPECT_EQ(vanto::dx12::HashRenderTargetFormats(none), 0u);
}
