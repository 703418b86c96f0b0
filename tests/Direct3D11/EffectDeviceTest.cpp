// The back end's effects on a device: an effect of ours loaded through the
// compiled-effect cache, its groups and techniques, the apply counting, a
// constant buffer uploaded and bound by its slot, and the draw through the
// platform; samplers bound by name sampling the draw; the constant buffer's
// sizes.
#include "CapturedErrors.h"
#include "D3D11Device.h"
#include "MemoryFileLoader.h"
#include "PictureFile.h"
#include "support/ToneMapOracle.h"

#include "Base/MemoryInterface.h"
#include "Platform/CrossPlatform/ConstantBuffer.h"
#include "Platform/CrossPlatform/EffectLookups.h"
#include "Platform/CrossPlatform/HdrConstants.h"
#include "Platform/CrossPlatform/SamplerState.h"
#include "Platform/Direct3D11/CreateEffect.h"
#include "Platform/Direct3D11/Effect.h"
#include "Platform/Direct3D11/EffectCompile.h"
#include "Platform/Direct3D11/EffectSetters.h"
#include "Platform/Direct3D11/Effects11/FxoFile.h"
#include "Platform/Direct3D11/PlatformConstantBuffer.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <sstream>

using namespace vanto;
using namespace vanto::dx11;
using namespace vanto::dx11::test;

namespace
{
	class Dx11Effect : public D3D11PlatformTest
	{
	protected:
		std::unique_ptr<crossplatform::Effect> Load(const char *name, const std::vector<uint8_t> &fxo) { return LoadShippedEffect(name, fxo); }
		std::unique_ptr<crossplatform::Effect> LoadHdr(const std::vector<uint8_t> &fxo) { return Load("hdr", fxo); }
	};
}

TEST_F(Dx11Effect, LoadsTheCompiledEffectIntoGroupsTechniquesAndPasses)
{
	VANTO_REQUIRE_EFFECT(fxo, "hdr");
	std::unique_ptr<crossplatform::Effect> effect = LoadHdr(fxo);
	ASSERT_NE(effect, nullptr);
	auto *d3d = static_cast<Effect *>(effect.get());
	ASSERT_NE(d3d->Runtime(), nullptr);
	// Found nowhere, the source keeps its bare name.
	EXPECT_EQ(d3d->GetSourcePath(), "hdr.ekt");
	// Techniques outside any group are in the group with the empty name.
	ASSERT_EQ(effect->groups.count(""), 1u);
	crossplatform::EffectTechniqueGroup *group = effect->groups[""];
	ASSERT_EQ(group->techniques.count("exposure_gamma"), 1u);
	crossplatform::EffectTechnique *technique = group->techniques["exposure_gamma"];
	EXPECT_EQ(technique->NumPasses(), 2);
	EXPECT_NE(technique->GetPass("msaa"), nullptr);
	EXPECT_EQ(static_cast<EffectTechnique *>(technique)->GetPassCount(), 2);

	// Two pointers to equal text: each is served from the group and cached.
	char first[] = "exposure_gamma", second[] = "exposure_gamma";
	EXPECT_EQ(effect->GetTechniqueByName(first), technique);
	EXPECT_EQ(effect->GetTechniqueByName(second), technique);
	EXPECT_EQ(effect->techniqueCharMap.size(), 2u);
	EXPECT_EQ(effect->GetTechniqueByIndex(0), group->techniques_by_index[0]);
	{
		CapturedErrors errors;
		EXPECT_EQ(effect->GetTechniqueByName("no_such_technique"), nullptr);
		EXPECT_NE(errors.Text().find("Invalid Effect technique no_such_technique in effect hdr"), std::string::npos) << errors.Text();
		EXPECT_NE(errors.Text().find("hdr.ekt(0): warning B0001: See effect file."), std::string::npos) << errors.Text();
	}
	EXPECT_EQ(effect->GetTechniqueByIndex(100000), nullptr);

	// Names: a texture, and a name the effect lacks warns once per pointer.
	const crossplatform::ShaderResource image = effect->GetShaderResource("imageTexture");
	EXPECT_TRUE(image.valid);
	EXPECT_EQ(image.slot, 1);
	static const char *const missing = "noSuchTexture";
	CapturedErrors errors;
	effect->SetTexture(deviceContext, missing, nullptr);
	const std::string once = errors.Text();
	effect->SetTexture(deviceContext, missing, nullptr);
	EXPECT_NE(once.find("Invalid shader variable noSuchTexture"), std::string::npos) << once;
	EXPECT_EQ(errors.Text(), once);
}

TEST_F(Dx11Effect, ModeTwoLoadsTheFxoTheBuildWroteWithoutCompiling)
{
	VANTO_REQUIRE_EFFECT(fxo, "hdr");
#ifdef VANTO_SOURCE_DIR
	// As a development setup has it: the sources on the shader paths, the
	// build's compiled effects as the binary folder, dates compared.
	int compiles = 0;
	SetEffectCompiler([&compiles](const EffectCompileRequest &, std::vector<uint8_t> &, std::string &) {
		++compiles;
		return false;
	});
	platform.PushShaderPath(VANTO_SOURCE_DIR "/Platform/CrossPlatform/EKT");
	platform.SetShaderBinaryPath(VANTO_D3D11_NATIVE_EFFECTS "/");
	platform.SetShaderBuildMode(2);
	std::unique_ptr<crossplatform::Effect> effect;
	std::string log;
	{
		CapturedErrors errors;
		effect.reset(platform.CreateEffect("hdr"));
		log = errors.Text();
	}
	SetEffectCompiler({});
	platform.PopShaderPath();
	ASSERT_NE(effect, nullptr);
	EXPECT_NE(static_cast<Effect *>(effect.get())->Runtime(), nullptr) << log;
	EXPECT_EQ(compiles, 0) << log;
	EXPECT_EQ(log.find("Rebuilding DX11 shader"), std::string::npos) << log;
	EXPECT_NE(static_cast<Effect *>(effect.get())->GetSourcePath().find("CrossPlatform/EKT/hdr.ekt"), std::string::npos);
	EXPECT_NE(effect->GetTechniqueByName("exposure_gamma"), nullptr);
#endif
}

TEST_F(Dx11Effect, AppliesCountAndWarnAsTheyPair)
{
	VANTO_REQUIRE_EFFECT(fxo, "hdr");
	std::unique_ptr<crossplatform::Effect> effect = LoadHdr(fxo);
	ASSERT_NE(effect, nullptr);
	// A technique of another effect's runtime it is not: one without a runtime technique.
	EffectTechnique invalid(&platform, effect.get());
	invalid.name = "broken";
	CapturedErrors errors;
	effect->Apply(deviceContext, &invalid, "main");
	EXPECT_EQ(effect->apply_count, 0);
	EXPECT_NE(errors.Text().find("Invalid technique broken of shader hdr"), std::string::npos);
	// Unapply has a current technique, so it counts down past zero and warns.
	effect->Unapply(deviceContext);
	EXPECT_EQ(effect->apply_count, -1);
	EXPECT_NE(errors.Text().find("Effect::Unapply without a corresponding Apply! Effect: hdr"), std::string::npos);
	// The next Apply warns and restarts the count.
	crossplatform::EffectTechnique *technique = effect->GetTechniqueByName("exposure_gamma");
	effect->Apply(deviceContext, technique, "main");
	EXPECT_EQ(effect->apply_count, 1);
	EXPECT_NE(errors.Text().find("Effect::Apply without a corresponding Unapply!"), std::string::npos);
	effect->Unapply(deviceContext);
	EXPECT_EQ(effect->apply_count, 0);
	effect->Reapply(deviceContext);
	EXPECT_NE(errors.Text().find("Effect::Reapply can only be called after Apply and before Unapply. Effect: hdr"), std::string::npos);
	// A null technique by index does nothing.
	effect->Apply(deviceContext, static_cast<crossplatform::EffectTechnique *>(nullptr), 0);
	EXPECT_EQ(effect->apply_count, 0);
}

TEST_F(Dx11Effect, AConstantBufferUploadsAndBindsBySlotForTheDraw)
{
	VANTO_REQUIRE_EFFECT(fxo, "hdr");
	std::unique_ptr<crossplatform::Effect> effect = LoadHdr(fxo);
	ASSERT_NE(effect, nullptr);
	auto *d3d = static_cast<Effect *>(effect.get());

	// The ramp the Vulkan device test draws through the same pass, checked
	// against the same formula.
	constexpr int size = 16;
	constexpr float exposure = 0.8f, gamma = 1.0f / 2.2f;
	const std::vector<float> image = vanto::test::ToneMapRamp(size);
	Com<ID3D11Texture2D> input;
	Com<ID3D11ShaderResourceView> view;
	ASSERT_NO_FATAL_FAILURE(MakeImageTexture(image, size, size, input, view));
	ASSERT_TRUE(setTexture(d3d->Runtime(), "imageTexture", view));

	Target target;
	MakeTarget(target, size, size, DXGI_FORMAT_R8G8B8A8_UNORM, D3D11_BIND_RENDER_TARGET);
	BindTarget(target);

	crossplatform::ConstantBuffer<crossplatform::HdrConstants> constants;
	constants.RestoreDeviceObjects(&platform);
	constants.exposure = exposure;
	constants.gamma = gamma;
	EXPECT_NE(d3d->GetConstantBufferBySlot(12), nullptr);
	EXPECT_EQ(d3d->GetConstantBufferBySlot(3), nullptr);

	crossplatform::EffectTechnique *technique = effect->GetTechniqueByName("exposure_gamma");
	effect->Apply(deviceContext, technique, "main");
	// After Apply a constant buffer takes effect at once: it re-applies the pass.
	effect->SetConstantBuffer(deviceContext, &constants);
	platform.DrawQuad(deviceContext);
	effect->Unapply(deviceContext);
	ID3D11PixelShader *pixelShader = nullptr;
	context->PSGetShader(&pixelShader, nullptr, nullptr);
	EXPECT_EQ(pixelShader, nullptr) << "Unapply clears the shaders";
	SafeRelease(pixelShader);

	const std::vector<uint8_t> texels = ReadBack(target, 4);
	ASSERT_EQ(texels.size(), size_t(size * size * 4));
	EXPECT_TRUE(WritePicture("dx11-effect-constant-buffer.png", texels, size, size));
	ASSERT_NO_FATAL_FAILURE(vanto::test::ExpectToneMapped(texels, image, exposure, gamma));

	// UnbindTextures leaves constant buffers bound.
	effect->Apply(deviceContext, technique, "main");
	effect->UnbindTextures(deviceContext);
	ID3D11Buffer *bound = nullptr;
	context->PSGetConstantBuffers(12, 1, &bound);
	EXPECT_NE(bound, nullptr);
	SafeRelease(bound);
	ID3D11ShaderResourceView *srv = nullptr;
	context->PSGetShaderResources(0, 1, &srv);
	EXPECT_EQ(srv, nullptr);
	SafeRelease(srv);
	effect->Unapply(deviceContext);
}

namespace
{
	// What a 2D sampler returns at a place, after the Direct3D 11 rules:
	// point takes the texel the place falls in, linear blends the four
	// whose centres surround it; the address mode brings indices past an
	// edge back into the texture.
	struct SamplerOracle
	{
		const std::vector<float> &texels; // RGBA
		int width, height;

		static int Address(int i, int n, crossplatform::AddressMode mode)
		{
			return mode == crossplatform::WRAP ? ((i % n) + n) % n : std::clamp(i, 0, n - 1);
		}
		float Texel(int x, int y, int c, crossplatform::AddressMode mode) const
		{
			return texels[size_t(Address(y, height, mode) * width + Address(x, width, mode)) * 4 + size_t(c)];
		}
		float Sample(float u, float v, int c, const crossplatform::SamplerStateDesc &d) const
		{
			const float x = u * float(width), y = v * float(height);
			if (d.filtering == crossplatform::POINT)
				return Texel(int(std::floor(x)), int(std::floor(y)), c, d.addressU);
			const float fx = x - 0.5f, fy = y - 0.5f;
			const int x0 = int(std::floor(fx)), y0 = int(std::floor(fy));
			const float ax = fx - float(x0), ay = fy - float(y0);
			const auto row = [&](int ty) { return (1 - ax) * Texel(x0, ty, c, d.addressU) + ax * Texel(x0 + 1, ty, c, d.addressU); };
			return (1 - ay) * row(y0) + ay * row(y0 + 1);
		}
	};
}

TEST_F(Dx11Effect, ASamplerSetByNameIsTheOneThePassSamplesWith)
{
	VANTO_REQUIRE_EFFECT(fxo, "hdr");
	std::unique_ptr<crossplatform::Effect> effect = LoadHdr(fxo);
	ASSERT_NE(effect, nullptr);
	auto *d3d = static_cast<Effect *>(effect.get());
	ASSERT_NE(d3d->Runtime(), nullptr);

	// A 4 x 4 texture magnified to 16 x 16: red grows across, green down,
	// blue a checker, so point and linear filtering differ inside and
	// clamp and wrap along the edges.
	constexpr int texSize = 4, size = 16;
	std::vector<float> image;
	for (int y = 0; y < texSize; ++y)
		for (int x = 0; x < texSize; ++x)
			for (float v : {float(x) / 3.0f, float(y) / 3.0f, float((x + y) % 2), 1.0f})
				image.push_back(v);
	Com<ID3D11Texture2D> input;
	Com<ID3D11ShaderResourceView> view;
	ASSERT_NO_FATAL_FAILURE(MakeImageTexture(image, texSize, texSize, input, view));
	ASSERT_TRUE(setTexture(d3d->Runtime(), "imageTexture", view));
	// Exposure and gamma of one: the target holds what the sampler returned.
	setParameter(d3d->Runtime(), "exposure", 1.0f);
	setParameter(d3d->Runtime(), "gamma", 1.0f);

	Target target;
	MakeTarget(target, size, size, DXGI_FORMAT_R8G8B8A8_UNORM, D3D11_BIND_RENDER_TARGET);
	BindTarget(target);

	const auto descOf = [](crossplatform::Filtering filtering, crossplatform::AddressMode address) {
		crossplatform::SamplerStateDesc desc;
		desc.filtering = filtering;
		desc.addressU = desc.addressV = desc.addressW = address;
		return desc;
	};
	const crossplatform::SamplerStateDesc declared = descOf(crossplatform::LINEAR, crossplatform::CLAMP); // clampSamplerState's
	const crossplatform::SamplerStateDesc pointClampDesc = descOf(crossplatform::POINT, crossplatform::CLAMP);
	const crossplatform::SamplerStateDesc linearWrapDesc = descOf(crossplatform::LINEAR, crossplatform::WRAP);
	const crossplatform::SamplerStateDesc pointWrapDesc = descOf(crossplatform::POINT, crossplatform::WRAP);
	const std::unique_ptr<crossplatform::SamplerState> pointClamp(platform.CreateSamplerState(&pointClampDesc));
	const std::unique_ptr<crossplatform::SamplerState> linearWrap(platform.CreateSamplerState(&linearWrapDesc));
	const std::unique_ptr<crossplatform::SamplerState> pointWrap(platform.CreateSamplerState(&pointWrapDesc));
	static const char *const samplerName = "clampSamplerState";
	const crossplatform::ShaderResource record = effect->GetShaderResource(samplerName);
	ASSERT_TRUE(record.valid);

	enum class Way
	{
		None,
		ByName,
		ByRecord,
		BySetterAfterApply // the runtime setter between Apply and Reapply
	};
	struct Row
	{
		const char *what;
		Way way;
		crossplatform::SamplerState *sampler;
		crossplatform::SamplerStateDesc expected;
	};
	// One effect through all rows: each sampler differs from the one before,
	// so a row passes only if its own sampler replaced the last.
	const Row rows[] = {
		{"the declared sampler", Way::None, nullptr, declared},
		{"point clamp by name", Way::ByName, pointClamp.get(), pointClampDesc},
		{"linear wrap by record", Way::ByRecord, linearWrap.get(), linearWrapDesc},
		{"a null sampler by name keeps the last", Way::ByName, nullptr, linearWrapDesc},
		{"point wrap after Apply, reapplied", Way::BySetterAfterApply, pointWrap.get(), pointWrapDesc},
	};
	const SamplerOracle oracle{image, texSize, texSize};
	crossplatform::EffectTechnique *technique = effect->GetTechniqueByName("exposure_gamma");
	for (const Row &row : rows)
	{
		if (row.way == Way::ByName)
			effect->SetSamplerState(deviceContext, samplerName, row.sampler);
		else if (row.way == Way::ByRecord)
			effect->SetSamplerState(deviceContext, record, row.sampler);
		effect->Apply(deviceContext, technique, "main");
		if (row.way == Way::BySetterAfterApply)
		{
			EXPECT_EQ(setSamplerState(d3d->Runtime(), samplerName, static_cast<ID3D11SamplerState *>(row.sampler->AsD3D11SamplerState())), S_OK);
			effect->Reapply(deviceContext);
		}
		platform.DrawQuad(deviceContext);
		effect->Unapply(deviceContext);

		const std::vector<uint8_t> texels = ReadBack(target, 4);
		ASSERT_EQ(texels.size(), size_t(size * size * 4)) << row.what;
		EXPECT_TRUE(WritePicture(std::string("dx11-effect-sampler-") + std::to_string(&row - rows) + ".png", texels, size, size));
		int wrong = 0;
		std::ostringstream first;
		for (int y = 0; y < size; ++y)
			for (int x = 0; x < size; ++x)
				for (int c = 0; c < 4; ++c)
				{
					const float u = (float(x) + 0.5f) / float(size), v = (float(y) + 0.5f) / float(size);
					const int want = vanto::test::ToUnormByte(oracle.Sample(u, v, c, row.expected));
					const int got = texels[size_t(y * size + x) * 4 + size_t(c)];
					if (std::abs(got - want) > 1 && wrong++ == 0)
						first << " first at " << x << ", " << y << " channel " << c << ": " << got << " for " << want;
				}
		EXPECT_EQ(wrong, 0) << row.what << first.str();
	}

	// UnbindTextures leaves the sampler bound at its register.
	D3DX11_EFFECT_VARIABLE_DESC samplerDesc = {};
	ASSERT_EQ(d3d->Runtime()->GetVariableByName(samplerName)->GetDesc(&samplerDesc), S_OK);
	effect->Apply(deviceContext, technique, "main");
	effect->UnbindTextures(deviceContext);
	ID3D11SamplerState *bound = nullptr;
	context->PSGetSamplers(samplerDesc.ExplicitBindPoint, 1, &bound);
	EXPECT_EQ(bound, pointWrap->AsD3D11SamplerState());
	SafeRelease(bound);
	effect->Unapply(deviceContext);
}

TEST_F(Dx11Effect, AConstantBufferRoundsItsSizeUpTo16Bytes)
{
	const std::pair<size_t, unsigned> rows[] = {{1, 16}, {16, 16}, {17, 32}, {348, 352}};
	for (const auto &[dataSize, bytes] : rows)
	{
		PlatformConstantBuffer buffer;
		buffer.RestoreDeviceObjects(&platform, dataSize, nullptr);
		ASSERT_NE(buffer.GetD3D11Buffer(), nullptr) << dataSize;
		D3D11_BUFFER_DESC desc = {};
		buffer.GetD3D11Buffer()->GetDesc(&desc);
		EXPECT_EQ(desc.ByteWidth, bytes) << dataSize;
		EXPECT_EQ(desc.Usage, D3D11_USAGE_DYNAMIC) << dataSize;
		// A null platform releases the buffer and leaves it empty.
		buffer.RestoreDeviceObjects(nullptr, dataSize, nullptr);
		EXPECT_EQ(buffer.GetD3D11Buffer(), nullptr);
		CapturedErrors errors;
		const float data[4] = {};
		buffer.Apply(deviceContext, sizeof(data), data);
		EXPECT_NE(errors.Text().find("Attempting to apply an uninitialized Constant Buffer"), std::string::npos);
	}
	// Without state saving the buffer has default usage and is written by an update.
	platform.SetCanSaveAndRestore(false);
	PlatformConstantBuffer buffer;
	buffer.RestoreDeviceObjects(&platform, 20, nullptr);
	ASSERT_NE(buffer.GetD3D11Buffer(), nullptr);
	D3D11_BUFFER_DESC desc = {};
	buffer.GetD3D11Buffer()->GetDesc(&desc);
	EXPECT_EQ(desc.Usage, D3D11_USAGE_DEFAULT);
	const float data[5] = {1, 2, 3, 4, 5};
	buffer.Apply(deviceContext, sizeof(data), data);
	platform.SetCanSaveAndRestore(true);
}

namespace
{
	// The host's memory interface as a test sees it: what is booked now, by resource.
	struct VideoLedger : base::DefaultMemoryInterface
	{
		std::map<void *, int> live;
		void RecordVideoAllocation(void *resource, int bytes, const char *) override { live[resource] = bytes; }
		void RecordVideoDeallocation(void *resource) override { live.erase(resource); }
	};
}

TEST_F(Dx11Effect, AConstantBufferIsBookedWithTheHostWithOrWithoutItsContents)
{
	VideoLedger ledger;
	platform.SetMemoryInterface(&ledger);
	const float contents[8] = {1, 2, 3, 4, 5, 6, 7, 8};
	for (const void *initial : {static_cast<const void *>(nullptr), static_cast<const void *>(contents)})
	{
		PlatformConstantBuffer buffer;
		buffer.RestoreDeviceObjects(&platform, sizeof(contents), nullptr);
		// Made again, with or without its contents: the first buffer's booking goes with it.
		buffer.CreateBuffers(&platform, initial);
		ASSERT_NE(buffer.GetD3D11Buffer(), nullptr);
		EXPECT_EQ(ledger.live.size(), 1u);
		ASSERT_EQ(ledger.live.count(buffer.GetD3D11Buffer()), 1u) << (initial ? "with contents" : "without");
		EXPECT_EQ(ledger.live[buffer.GetD3D11Buffer()], int(sizeof(contents)));
		buffer.InvalidateDeviceObjects();
		EXPECT_TRUE(ledger.live.empty());
	}
	platform.SetMemoryInterface(nullptr);
}

TEST_F(Dx11Effect, TheEffectsOwnConstantBuffersAreBookedWithTheHostWhileItLives)
{
	VANTO_REQUIRE_EFFECT(fxo, "hdr");
	VideoLedger ledger;
	platform.SetMemoryInterface(&ledger);
	{
		std::unique_ptr<crossplatform::Effect> effect = LoadHdr(fxo);
		ID3DX11Effect *runtime = static_cast<Effect *>(effect.get())->Runtime();
		ASSERT_NE(runtime, nullptr);
		ASSERT_FALSE(runtime->constantBuffers.empty());
		EXPECT_EQ(ledger.live.size(), runtime->constantBuffers.size());
		for (ID3DX11EffectVariable *cb : runtime->constantBuffers)
		{
			ASSERT_EQ(ledger.live.count(cb->ownBuffer), 1u) << cb->name;
			D3D11_BUFFER_DESC desc = {};
			cb->ownBuffer->GetDesc(&desc);
			EXPECT_EQ(ledger.live[cb->ownBuffer], int(desc.ByteWidth)) << cb->name;
		}
		// Loaded again, the first runtime's buffers are booked back with it.
		effect->Load(&platform, "hdr", {});
		EXPECT_EQ(ledger.live.size(), static_cast<Effect *>(effect.get())->Runtime()->constantBuffers.size());
	}
	EXPECT_TRUE(ledger.live.empty());
	platform.SetMemoryInterface(nullptr);
}

namespace
{
	struct AtSlotTen
	{
		static constexpr int bindingIndex = 10;
		float values[4];
	};
	struct AtSlotTwelve
	{
		static constexpr int bindingIndex = 12;
		float values[4];
	};
	struct AtSlotThree
	{
		static constexpr int bindingIndex = 3;
		float values[4];
	};
}

TEST_F(Dx11Effect, ConstantBuffersAreFoundByRegisterElseByName)
{
	// The lightning effect has two constant buffers, at b8 and b10.
	VANTO_REQUIRE_EFFECT(fxo, "lightning");
	std::unique_ptr<crossplatform::Effect> effect = Load("lightning", fxo);
	ASSERT_NE(effect, nullptr);
	auto *d3d = static_cast<Effect *>(effect.get());
	ASSERT_NE(d3d->Runtime(), nullptr);
	ID3DX11EffectConstantBuffer *perView = d3d->Runtime()->GetConstantBufferByName("LightningPerViewConstants");
	ID3DX11EffectConstantBuffer *lightning = d3d->Runtime()->GetConstantBufferByName("LightningConstants");
	ASSERT_TRUE(perView->IsValid());
	ASSERT_TRUE(lightning->IsValid());

	// A slot that matches no register: found by the name it was linked with.
	crossplatform::ConstantBuffer<AtSlotThree> byName;
	byName.RestoreDeviceObjects(&platform);
	byName.LinkToEffect(effect.get(), "LightningConstants");
	for (int i = 0; i < 2; ++i)
	{
		lightning->SetConstantBuffer(nullptr);
		effect->SetConstantBuffer(deviceContext, &byName);
		EXPECT_EQ(lightning->boundBuffer, static_cast<PlatformConstantBuffer *>(byName.GetPlatformConstantBuffer())->GetD3D11Buffer());
	}

	// Two buffers at one register: both warnings on every lookup, nothing
	// kept for the slot, and the buffer found by its name instead.
	perView->bindPoint = 10;
	crossplatform::ConstantBuffer<AtSlotTen> twice;
	twice.RestoreDeviceObjects(&platform);
	twice.LinkToEffect(effect.get(), "LightningConstants");
	for (int i = 0; i < 2; ++i)
	{
		CapturedErrors errors;
		lightning->SetConstantBuffer(nullptr);
		effect->SetConstantBuffer(deviceContext, &twice);
		EXPECT_NE(errors.Text().find("Constant buffer slot 10 used twice in effect lightning, for LightningConstants and LightningPerViewConstants"),
				  std::string::npos)
			<< errors.Text();
		EXPECT_NE(errors.Text().find("Constant buffer slot used more than once"), std::string::npos) << errors.Text();
		EXPECT_EQ(lightning->boundBuffer, static_cast<PlatformConstantBuffer *>(twice.GetPlatformConstantBuffer())->GetD3D11Buffer());
	}
}

// What the effect declares and no shader reads (the DXBC holds only what its
// code reads) is still the effect's, as on the other back ends: a texture set
// by name, not made yet or not at all, and a constant buffer found by its
// register take what is set without a warning, and the pass binds neither.
TEST_F(Dx11Effect, WhatNoShaderReadsIsStillTheEffectsToSet)
{
	VANTO_REQUIRE_SHADER(cs, "texels_comp");
	FxoContents contents;
	contents.description = "texture unreadVolume 3d read 9\ntexture unreadLayers 2d read_write 1002 array\nConstantBuffer UnreadConstants 12\n"
						   "texture target 2d read_write 1000\n{\n\ttechnique texels\n\t{\n\t\tpass p0\n\t\t{\n"
						   "\t\t\tcompute: texels_comp.dxbc(main)\n\t\t}\n\t}\n}\n";
	contents.shaders["texels_comp.dxbc"].assign(cs.begin(), cs.end());
	std::unique_ptr<crossplatform::Effect> effect = LoadShippedEffect("unread", WriteFxo(contents));
	ASSERT_NE(effect, nullptr);
	auto *d3d = static_cast<Effect *>(effect.get());
	ASSERT_NE(d3d->Runtime(), nullptr);

	struct Row
	{
		const char *name;
		int slot, dimensions;
		D3D_SHADER_VARIABLE_TYPE type;
	};
	const Row rows[] = {{"unreadVolume", 9, 3, D3D_SVT_TEXTURE3D}, {"unreadLayers", 1002, 2, D3D_SVT_RWTEXTURE2DARRAY}, {"target", 1000, 2, D3D_SVT_RWTEXTURE2D}};
	for (const Row &row : rows)
	{
		const crossplatform::ShaderResource *declared = effect->GetTextureDetails(row.name);
		ASSERT_NE(declared, nullptr) << row.name;
		EXPECT_EQ(declared->slot, row.slot) << row.name;
		EXPECT_EQ(declared->dimensions, row.dimensions) << row.name;
		D3DX11_EFFECT_TYPE_DESC type = {};
		d3d->Runtime()->GetVariableByName(row.name)->GetType()->GetDesc(&type);
		EXPECT_EQ(type.Type, row.type) << row.name;
	}
	// The shader's own resource is not declared a second time.
	D3DX11_EFFECT_DESC desc = {};
	d3d->Runtime()->GetDesc(&desc);
	EXPECT_EQ(desc.GlobalVariables, 4u);

	ID3DX11EffectConstantBuffer *unreadConstants = d3d->GetConstantBufferBySlot(12);
	ASSERT_NE(unreadConstants, nullptr);
	EXPECT_EQ(unreadConstants->name, "UnreadConstants");
	crossplatform::ConstantBuffer<AtSlotTwelve> buffer;
	buffer.RestoreDeviceObjects(&platform);
	std::unique_ptr<crossplatform::Texture> unmade(platform.CreateTexture("unmade"));
	{
		CapturedErrors errors;
		effect->SetTexture(deviceContext, "unreadVolume", unmade.get());
		effect->SetConstantBuffer(deviceContext, &buffer);
		effect->Apply(deviceContext, effect->GetTechniqueByName("texels"), 0);
		effect->Unapply(deviceContext);
		EXPECT_EQ(errors.Text(), "");
	}
	EXPECT_EQ(d3d->Runtime()->GetVariableByName("unreadVolume")->resource, nullptr);
	EXPECT_EQ(unreadConstants->boundBuffer, static_cast<PlatformConstantBuffer *>(buffer.GetPlatformConstantBuffer())->GetD3D11Buffer());
	ID3D11Buffer *atTwelve = nullptr;
	context->CSGetConstantBuffers(12, 1, &atTwelve);
	EXPECT_EQ(atTwelve, nullptr);
	SafeRelease(atTwelve);
}

// Building is compiling: a mode that only loads builds nothing (loading each
// variant asked for ".fxo" files no build writes, and warned of each); a mode
// that compiles builds each variant with its defines.
TEST_F(Dx11Effect, EnsureEffectIsBuiltCompilesTheVariantsOnlyInAModeThatCompiles)
{
	VANTO_REQUIRE_EFFECT(fxo, "hdr");
	MemoryFileLoader files;
	files.Put("shaders//gaussian.ekt", "source\n", 1);
	std::vector<std::string> compiled;
	SetEffectCompiler([&](const EffectCompileRequest &request, std::vector<uint8_t> &code, std::string &) {
		std::string defines;
		for (const auto &[name, value] : request.defines)
			defines += name + "=" + value + " ";
		compiled.push_back(defines);
		code = fxo;
		return true;
	});
	struct Restore
	{
		~Restore() { SetEffectCompiler({}); }
	} restore;
	crossplatform::RenderPlatform &r = platform;
	r.PushShaderPath("shaders");
	r.SetShaderBinaryPath("bin");
	const std::vector<crossplatform::EffectDefineOptions> options = {crossplatform::CreateDefineOptions("SCAN_SMEM_SIZE", "1920"),
																	 crossplatform::CreateDefineOptions("THREADS_PER_GROUP", "128")};
	r.SetShaderBuildMode(0);
	{
		CapturedErrors errors;
		r.EnsureEffectIsBuilt("gaussian", options);
		EXPECT_EQ(errors.Text(), "");
	}
	EXPECT_TRUE(files.reads.empty());
	r.SetShaderBuildMode(1);
	r.EnsureEffectIsBuilt("gaussian", options);
	r.PopShaderPath();
	EXPECT_EQ(compiled, std::vector<std::string>{"SCAN_SMEM_SIZE=1920 THREADS_PER_GROUP=128 "});
	EXPECT_EQ(files.written, std::vector<std::string>{"bin/gaussianSCAN_SMEM_SIZE1920THREADS_PER_GROUP128.fxo"});
}

TEST_F(Dx11Effect, FindsItsSourceAsFxElseEktOnTheShaderPaths)
{
	VANTO_REQUIRE_EFFECT(fxo, "hdr");
	struct Row
	{
		const char *name;
		std::vector<const char *> sources; // on the shader path "shaders"
		const char *sourcePath;
	};
	const Row rows[] = {
		{"sky", {"sky.fx", "sky.ekt"}, "shaders/sky.fx"},
		{"sky", {"sky.ekt"}, "shaders/sky.ekt"},
		{"sky.ekt", {"sky.ekt"}, "shaders/sky.ekt"},
		{"sky.fx", {"sky.ekt"}, "sky.fx"}, // with its extension: looked up twice unchanged
		{"sky", {}, "sky.ekt"},
	};
	for (const Row &row : rows)
	{
		MemoryFileLoader files;
		for (const char *source : row.sources)
			files.Put(std::string("shaders//") + source, "source\n", 1);
		files.Put("bin/sky.fxo", std::string(fxo.begin(), fxo.end()), 2);
		crossplatform::RenderPlatform &r = platform;
		r.PushShaderPath("shaders");
		r.SetShaderBinaryPath("bin");
		r.SetShaderBuildMode(0);
		Effect effect;
		effect.name = row.name;
		effect.Load(&platform, row.name);
		r.PopShaderPath();
		EXPECT_EQ(effect.GetSourcePath(), row.sourcePath) << row.name;
		EXPECT_NE(effect.Runtime(), nullptr) << row.name;
	}
	// The two sources that must not be optimised, and one that only ends like them.
	EXPECT_EQ(Effect::CompileFlagsFor("atmospherics_far.fx"), kSkipOptimization);
	EXPECT_EQ(Effect::CompileFlagsFor("spherical_harmonics.ekt"), kSkipOptimization);
	EXPECT_EQ(Effect::CompileFlagsFor("my_atmospherics.fx"), kOptimizationLevel3);
}

TEST(Dx11FormatSizes, BytesPerTexelFollowsTheFormatNumbers)
{
	const std::pair<unsigned, int> rows[] = {{0, 0},  {1, 16}, {4, 16}, {6, 12}, {10, 8},	{22, 8},  {23, 4}, {28, 4}, {47, 4}, {49, 2},
											 {59, 2}, {61, 1}, {65, 1}, {66, 8}, {67, 4},	{71, 8},  {74, 16}, {80, 8}, {83, 16}, {85, 2},
											 {86, 2}, {87, 4}, {88, 4}, {89, 0}, {98, 0}};
	for (const auto &[format, bytes] : rows)
		EXPECT_EQ(BytesPerTexel(format), bytes) << format;
}

// The renderers find their textures and read-write views among the effect's
// declared resources (DeclaredResource) before they bind them: an effect
// that declared none bound nothing at all, and the whole sky drew one colour.
TEST_F(Dx11Effect, DeclaresItsTexturesAndReadWriteViewsWithTheFilesSlots)
{
	struct Row
	{
		const char *effect, *name;
		int slot, dimensions;
	};
	const Row rows[] = {
		{"hdr", "imageTexture", 0, 2},
		{"hdr", "inscatterVolumeTexture", 8, 3},
		{"hdr", "godraysVolumeTexture", 9, 3}, // read by no shader
		{"atmospherics", "lossTexture", 2, 2},
		{"atmospherics", "targetVolume", 1000, 3},
		{"atmospherics", "lossVolume", 1001, 3},
		{"atmospherics", "targetTexture", 1002, 2},
	};
	for (const Row &row : rows)
	{
		VANTO_REQUIRE_EFFECT(fxo, row.effect);
		std::unique_ptr<crossplatform::Effect> effect = Load(row.effect, fxo);
		ASSERT_NE(effect, nullptr) << row.effect;
		const crossplatform::ShaderResource *declared = effect->GetTextureDetails(row.name);
		ASSERT_NE(declared, nullptr) << row.effect << " " << row.name;
		EXPECT_EQ(declared->slot, row.slot) << row.name;
		EXPECT_EQ(declared->dimensions, row.dimensions) << row.name;
		EXPECT_TRUE(crossplatform::DeclaredResource(*effect, row.name).valid) << row.name;
		if (row.slot < 32)
		{
			EXPECT_EQ(effect->GetTextureDetailsForSlot(row.slot), declared) << row.name;
		}
		EXPECT_EQ(effect->GetTextureDetails("noSuchTexture"), nullptr);
		EXPECT_FALSE(crossplatform::DeclaredResource(*effect, "noSuchTexture").valid);
	}
}
