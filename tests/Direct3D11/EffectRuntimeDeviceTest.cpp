// Our effect runtime on a device: a real effect (the HDR composite) made
// from its ".fxo", its variables found by name and register, bound by name
// and drawn, with the texels read back against the shader's formula.
#include "D3D11Device.h"
#include "PictureFile.h"

#include "Platform/Direct3D11/EffectSetters.h"
#include "Platform/Direct3D11/Effects11/Effects11.h"
#include "Platform/Direct3D11/Effects11/FxoFile.h"

#include <algorithm>
#include <cmath>
#include <cstring>

using namespace vanto;
using namespace vanto::dx11;
using namespace vanto::dx11::test;

namespace
{
	// Makes effects from compiled bytes on a real device and checks what comes back: refusals,
	// lookups, setters and the state that a pass puts on the context. Each test that needs an
	// effect loads its own, so only the device and context come from the fixture. Values travel
	// one way: a setter stores them in the effect's variable, and the pass's Apply hands them to
	// the context, so every set must come before the Apply that is to show it. A failed lookup
	// gives an object whose IsValid is false, not a null pointer, which is why the calls can be
	// chained unchecked.
	class Dx11EffectRuntime : public D3D11DeviceTest
	{
	};
}

TEST_F(Dx11EffectRuntime, RefusesBytesThatAreNotACompiledEffect)
{
	// The description names a shader that the contents do not hold, so these bytes are well formed
	// and fail only when that shader is looked up. The other damaged inputs are copies of them
	// with one thing changed each.
	FxoContents contents;
	contents.description = "{\n\ttechnique t\n\t{\n\t\tpass p\n\t\t{\n\t\t\tpixel: missing.dxbc(main)\n\t\t}\n\t}\n}\n";
	const std::vector<uint8_t> lacksShader = WriteFxo(contents);
	std::vector<uint8_t> cut = lacksShader;
	cut.resize(cut.size() - 3);
	std::vector<uint8_t> otherKind = lacksShader;
	otherKind[0] = 'X';
	std::vector<uint8_t> lengthPastEnd = lacksShader;
	// With both bytes at 0xff the count is at least 65535, while the description is 69 bytes long,
	// so a reader that trusted it would run off the end of the buffer.
	lengthPastEnd[16] = 0xff; // the description's byte count
	lengthPastEnd[17] = 0xff;
	struct Row
	{
		const char *what;
		const std::vector<uint8_t> *bytes;
	};
	const std::vector<uint8_t> empty;
	const Row rows[] = {{"empty", &empty},
						{"another kind", &otherKind},
						{"cut short", &cut},
						{"a length past the end", &lengthPastEnd},
						{"a shader it lacks", &lacksShader}};
	for (const Row &row : rows)
	{
		// Starts as a bad non-null pointer, so that the null check below proves that a failed
		// creation writes the output itself. It must not be released.
		ID3DX11Effect *effect = reinterpret_cast<ID3DX11Effect *>(1);
		EXPECT_EQ(D3DX11CreateEffectFromMemory(row.bytes->data(), row.bytes->size(), 0, device, &effect), E_FAIL) << row.what;
		EXPECT_EQ(effect, nullptr) << row.what;
	}
	ID3DX11Effect *effect = nullptr;
	// These bytes gave E_FAIL with a device, so E_INVALIDARG here shows that the missing device is
	// reported ahead of the bad contents.
	EXPECT_EQ(D3DX11CreateEffectFromMemory(lacksShader.data(), lacksShader.size(), 0, nullptr, &effect), E_INVALIDARG);
}

TEST_F(Dx11EffectRuntime, FindsTechniquesPassesAndVariablesByNameAndRegister)
{
	VANTO_REQUIRE_EFFECT(fxo, "hdr");
	Com<ID3DX11Effect> effect;
	ASSERT_EQ(D3DX11CreateEffectFromMemory(fxo.data(), fxo.size(), 0, device, &effect), S_OK);
	ASSERT_TRUE(effect->IsValid());
	D3DX11_EFFECT_DESC desc = {};
	ASSERT_EQ(effect->GetDesc(&desc), S_OK);
	// The counts are lower bounds, so the effect may gain techniques without breaking the test;
	// the exact counts are used below only as the first index past the end.
	EXPECT_GE(desc.Techniques, 5u);
	ASSERT_GE(desc.Groups, 1u);

	ID3DX11EffectTechnique *technique = effect->GetTechniqueByName("exposure_gamma");
	ASSERT_TRUE(technique->IsValid());
	D3DX11_TECHNIQUE_DESC td = {};
	ASSERT_EQ(technique->GetDesc(&td), S_OK);
	EXPECT_STREQ(td.Name, "exposure_gamma");
	EXPECT_EQ(td.Passes, 2u);
	EXPECT_TRUE(technique->GetPassByName("msaa")->IsValid());
	EXPECT_FALSE(technique->GetPassByName("none")->IsValid());
	// Two passes take indices 0 and 1, so 2 is the first past the end. The object returned still
	// takes calls, and its Apply answers E_FAIL.
	EXPECT_FALSE(technique->GetPassByIndex(2)->IsValid());
	EXPECT_EQ(technique->GetPassByIndex(2)->Apply(0, context), E_FAIL);
	EXPECT_FALSE(effect->GetTechniqueByName("no_such_technique")->IsValid());
	EXPECT_FALSE(effect->GetTechniqueByIndex(desc.Techniques)->IsValid());
	EXPECT_FALSE(effect->GetGroupByIndex(desc.Groups)->IsValid());

	// The kinds, and invalid objects for the wrong kind or an unknown name.
	EXPECT_TRUE(effect->GetVariableByName("imageTexture")->AsShaderResource()->IsValid());
	EXPECT_FALSE(effect->GetVariableByName("imageTexture")->AsSampler()->IsValid());
	EXPECT_TRUE(effect->GetVariableByName("clampSamplerState")->AsSampler()->IsValid());
	EXPECT_TRUE(effect->GetVariableByName("exposure")->AsScalar()->IsValid());
	EXPECT_FALSE(effect->GetVariableByName("exposure")->AsVector()->IsValid());
	EXPECT_TRUE(effect->GetVariableByName("invViewProj")->AsMatrix()->IsValid());
	EXPECT_FALSE(effect->GetVariableByName("noSuchVariable")->IsValid());
	// A texture the effect declares but no shader reads (the DXBC binds only
	// what its code uses) is still a variable, of its declared shape.
	ID3DX11EffectVariable *unread = effect->GetVariableByName("godraysVolumeTexture");
	ASSERT_TRUE(unread->AsShaderResource()->IsValid());
	D3DX11_EFFECT_TYPE_DESC unreadType = {};
	ASSERT_EQ(unread->GetType()->GetDesc(&unreadType), S_OK);
	EXPECT_EQ(unreadType.Type, D3D_SVT_TEXTURE3D);
	EXPECT_TRUE(setTexture(effect, "godraysVolumeTexture", nullptr));
	EXPECT_EQ(effect->GetVariableByName("noSuchVariable")->AsScalar()->SetFloat(1.0f), E_FAIL);

	// Constant buffers by register: HdrConstants sits at b12.
	ID3DX11EffectConstantBuffer *atTwelve = nullptr;
	// Indices past the last buffer give invalid objects, so the loop can probe a fixed range
	// without knowing the count. IsValid is asked before GetDesc, and the bind point is compared
	// only once the description has been filled.
	for (UINT i = 0; i < 32; ++i)
	{
		ID3DX11EffectConstantBuffer *cb = effect->GetConstantBufferByIndex(i);
		D3DX11_EFFECT_VARIABLE_DESC vd = {};
		if (cb->IsValid() && cb->GetDesc(&vd) == S_OK && vd.ExplicitBindPoint == 12)
			atTwelve = cb;
	}
	ASSERT_NE(atTwelve, nullptr);
	// The addresses are compared: looking a buffer up by index or by name must give the same
	// object.
	EXPECT_EQ(atTwelve, effect->GetConstantBufferByName("HdrConstants"));
	D3DX11_EFFECT_VARIABLE_DESC exposure = {};
	ASSERT_EQ(effect->GetVariableByName("exposure")->GetDesc(&exposure), S_OK);
	// The offset is in bytes: 200 = 12 * 16 + 8, the third float of the buffer's thirteenth
	// 16-byte register.
	EXPECT_EQ(exposure.BufferOffset, 200u);

	// The setters: a constant is no texture; a null view on a valid variable clears it.
	EXPECT_FALSE(setTexture(effect, "exposure", nullptr));
	EXPECT_TRUE(setTexture(effect, "imageTexture", nullptr));
	EXPECT_FALSE(setTexture(nullptr, "imageTexture", nullptr));
	// A texture that shaders read is a shader resource variable, so it is refused as an unordered
	// access view even when the view is null.
	EXPECT_FALSE(setUnorderedAccessView(effect, "imageTexture", nullptr));

	// The effect keeps the device while it lives.
	effect->AddRef();
	// AddRef made the count two, so one is left for the Com holder. This also shows that none of
	// the lookups above kept a reference.
	EXPECT_EQ(effect->Release(), 1u);
}

TEST_F(Dx11EffectRuntime, TheHdrCompositeBindsByNameAndDrawsItsFormula)
{
	VANTO_REQUIRE_EFFECT(fxo, "hdr");
	Com<ID3DX11Effect> effect;
	ASSERT_EQ(D3DX11CreateEffectFromMemory(fxo.data(), fxo.size(), 0, device, &effect), S_OK);

	// An input image with red growing across and green down, blue from both.
	constexpr int size = 32;
	std::vector<float> image(size_t(size * size * 4));
	for (int y = 0; y < size; ++y)
		for (int x = 0; x < size; ++x)
		{
			// Rows run top to bottom with four floats a texel: x = 3, y = 2 starts at (2 * 32 + 3)
			// * 4 = 268.
			float *t = &image[size_t(y * size + x) * 4];
			t[0] = float(x) / float(size);
			t[1] = float(y) / float(size);
			t[2] = float(x + y) / float(4 * size);
			t[3] = 1.0f;
		}
	Com<ID3D11Texture2D> input;
	Com<ID3D11ShaderResourceView> inputView;
	ASSERT_NO_FATAL_FAILURE(MakeImageTexture(image, size, size, input, inputView));

	Target target;
	// The target has the input's size, so each pixel drawn matches one input texel and the check
	// needs no filtering.
	MakeTarget(target, size, size, DXGI_FORMAT_R8G8B8A8_UNORM, D3D11_BIND_RENDER_TARGET);
	BindTarget(target);

	const float exposure = 1.5f, gamma = 1.0f / 2.2f;
	ASSERT_TRUE(setTexture(effect, "imageTexture", inputView));
	setParameter(effect, "exposure", exposure);
	setParameter(effect, "gamma", gamma);
	setParameter(effect, "offset", 0.0f, 0.0f);
	ID3DX11EffectPass *pass = effect->GetTechniqueByName("exposure_gamma")->GetPassByName("main");
	ASSERT_EQ(pass->Apply(0, context), S_OK);
	// No vertex data is bound: the vertex shader has to place the strip's four corners from the
	// vertex number alone.
	context->IASetInputLayout(nullptr);
	context->IASetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY_TRIANGLESTRIP);
	context->Draw(4, 0);

	const std::vector<uint8_t> texels = ReadBack(target, 4);
	ASSERT_EQ(texels.size(), size_t(size * size * 4));
	// Written before the texels are compared, so the picture is there to look at when a comparison
	// fails.
	EXPECT_TRUE(WritePicture("dx11-effect-hdr-exposure-gamma.png", texels, size, size));
	// The same texels as the Vulkan back end draws: the input's texel at each
	// place, times the exposure, to the power gamma, within one 8-bit step.
	for (int y = 0; y < size; ++y)
		for (int x = 0; x < size; ++x)
		{
			const uint8_t *t = &texels[size_t(y * size + x) * 4];
			const float *in = &image[size_t(y * size + x) * 4];
			for (int c = 0; c < 3; ++c)
			{
				// Red at x = 16 is 0.5, times 1.5 is 0.75, to the power 1 / 2.2 is about 0.877, so
				// 224 is expected. From x = 22 on the product is above 1 and the clamp gives 255.
				const float expected = std::pow(std::max(in[c] * exposure, 0.0f), gamma);
				ASSERT_NEAR(t[c], std::lround(std::clamp(expected, 0.0f, 1.0f) * 255.0f), 1) << x << ", " << y << " channel " << c;
			}
			ASSERT_EQ(t[3], 255) << x << ", " << y;
		}
}

TEST_F(Dx11EffectRuntime, ADepthStencilStateSetByNameIsWhatItsPassesApply)
{
	VANTO_REQUIRE_EFFECT(fxo, "copy");
	Com<ID3DX11Effect> effect;
	ASSERT_EQ(D3DX11CreateEffectFromMemory(fxo.data(), fxo.size(), 0, device, &effect), S_OK);
	ID3DX11EffectVariable *declared = effect->GetVariableByName("DisableDepth")->AsDepthStencil();
	ASSERT_TRUE(declared->IsValid());
	EXPECT_FALSE(effect->GetVariableByName("sourceTexture")->AsDepthStencil()->IsValid());
	ID3DX11EffectPass *pass = effect->GetTechniqueByName("copy")->GetPassByIndex(0);

	// Applies the pass and reads back what the context then holds, so the checks see the bound
	// state and not the effect's own record. OMGetDepthStencilState adds a reference, which is
	// released here.
	const auto applied = [&]() {
		EXPECT_EQ(pass->Apply(0, context), S_OK);
		ID3D11DepthStencilState *state = nullptr;
		UINT ref = 0;
		context->OMGetDepthStencilState(&state, &ref);
		D3D11_DEPTH_STENCIL_DESC d = {};
		if (state)
			state->GetDesc(&d);
		SafeRelease(state);
		return d;
	};
	EXPECT_FALSE(applied().DepthEnable) << "the declared state";
	D3D11_DEPTH_STENCIL_DESC greater = {};
	greater.DepthEnable = TRUE;
	greater.DepthWriteMask = D3D11_DEPTH_WRITE_MASK_ALL;
	// GREATER differs from Direct3D's default of LESS, so finding it later shows that this very
	// state was bound.
	greater.DepthFunc = D3D11_COMPARISON_GREATER;
	Com<ID3D11DepthStencilState> replacement;
	ASSERT_TRUE(SUCCEEDED(device->CreateDepthStencilState(&greater, &replacement)));
	EXPECT_EQ(setDepthStencilState(effect, "DisableDepth", replacement), S_OK);
	// The pass is applied again because the replacement reaches the context only through an Apply.
	const D3D11_DEPTH_STENCIL_DESC now = applied();
	EXPECT_TRUE(now.DepthEnable);
	EXPECT_EQ(now.DepthFunc, D3D11_COMPARISON_GREATER);
	// The name exists but is a texture, so the setter refuses it by kind.
	EXPECT_EQ(setDepthStencilState(effect, "sourceTexture", replacement), E_FAIL);
}
