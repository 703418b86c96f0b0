// The Direct3D 11 platform on a device: the hand-over, clearing, a
// full-screen pass and a compute dispatch with their texels read back,
// debug names and event ranges.
#include "D3D11Device.h"
#include "PictureFile.h"

#include "Platform/Direct3D11/RenderPlatform.h"
#include "Platform/Direct3D11/Utilities.h"

#include <algorithm>
#include <cmath>
#include <cstring>

using namespace vanto;
using namespace vanto::dx11;
using namespace vanto::dx11::test;

namespace
{
	using Dx11Platform = D3D11PlatformTest;
}

TEST_F(Dx11Platform, TakesTheHostsDeviceOnceAndRestoresAfterInvalidating)
{
	EXPECT_STREQ(platform.GetName(), "DirectX 11");
	EXPECT_EQ(platform.AsD3D11Device(), device.Get());
	ASSERT_EQ(deviceContext.platform_context, static_cast<void *>(context.Get()));
	EXPECT_EQ(deviceContext.renderPlatform, &platform);
	ID3D11Buffer *cube = platform.GetCubeVertexBuffer();
	ASSERT_NE(cube, nullptr);
	ASSERT_NE(platform.GetAnnotation(), nullptr);
	D3D11_BUFFER_DESC d = {};
	cube->GetDesc(&d);
	EXPECT_EQ(d.ByteWidth, 432u);
	EXPECT_EQ(d.BindFlags, UINT(D3D11_BIND_VERTEX_BUFFER));

	// The same device again keeps everything.
	platform.RestoreDeviceObjects(device.Get());
	// An unchanged pointer shows that the buffer was kept and not rebuilt.
	EXPECT_EQ(platform.GetCubeVertexBuffer(), cube);

	// Invalidating has to drop the device pointer along with the objects. Otherwise the restore
	// below would take the same device as already set up and rebuild nothing.
	platform.InvalidateDeviceObjects();
	EXPECT_EQ(platform.AsD3D11Device(), nullptr);
	EXPECT_EQ(platform.GetCubeVertexBuffer(), nullptr);
	EXPECT_EQ(platform.GetAnnotation(), nullptr);
	EXPECT_EQ(platform.GetImmediateContext().platform_context, nullptr);
	platform.RestoreDeviceObjects(device.Get());
	EXPECT_NE(platform.GetCubeVertexBuffer(), nullptr);
	EXPECT_NE(platform.GetAnnotation(), nullptr);
	// The standard states belong to the device as well, so they have to come back with the buffer
	// and the annotation.
	EXPECT_NE(platform.GetStandardRenderState(crossplatform::STANDARD_ALPHA_BLENDING), nullptr);
}

TEST_F(Dx11Platform, ClearsTheBoundTarget)
{
	Target target;
	MakeTarget(target, 64, 64, DXGI_FORMAT_R8G8B8A8_UNORM, D3D11_BIND_RENDER_TARGET);
	BindTarget(target);
	// Half intensity is 127.5 in a byte and may round either way, hence the tolerance of 1 on
	// green. The other channels are exact.
	platform.Clear(deviceContext, {1.0f, 0.5f, 0.0f, 1.0f});
	// The second argument is the size of a texel in bytes: 4 for this format, 16 for the
	// four-float target of the compute test.
	const std::vector<uint8_t> texels = ReadBack(target, 4);
	ASSERT_EQ(texels.size(), 64u * 64u * 4u);
	for (size_t i = 0; i < texels.size(); i += 4)
	{
		ASSERT_EQ(texels[i], 255) << "texel " << i / 4;
		ASSERT_NEAR(texels[i + 1], 128, 1) << "texel " << i / 4;
		ASSERT_EQ(texels[i + 2], 0) << "texel " << i / 4;
	}
}

TEST_F(Dx11Platform, DrawsAFullScreenPass)
{
	VANTO_REQUIRE_SHADER(vs, "fullscreen_vert");
	VANTO_REQUIRE_SHADER(ps, "gradient_frag");
	Target target;
	MakeTarget(target, 64, 32, DXGI_FORMAT_R8G8B8A8_UNORM, D3D11_BIND_RENDER_TARGET);
	BindTarget(target);
	// Cleared to zero alpha, so the alpha of 255 checked below proves that the pass wrote the
	// texel.
	platform.Clear(deviceContext, {0.0f, 0.0f, 0.0f, 0.0f});
	// A fatal assertion inside a helper returns only from that helper. This wrapper ends the test
	// as well, so nothing is drawn without shaders.
	ASSERT_NO_FATAL_FAILURE(UseShaders(vs, ps));
	// With depth testing off and no blending, the target holds just what the pixel shader
	// returned.
	platform.SetStandardRenderState(deviceContext, crossplatform::STANDARD_DEPTH_DISABLE);
	platform.SetStandardRenderState(deviceContext, crossplatform::STANDARD_OPAQUE_BLENDING);
	platform.DrawQuad(deviceContext);

	const std::vector<uint8_t> texels = ReadBack(target, 4);
	ASSERT_EQ(texels.size(), 64u * 32u * 4u);
	EXPECT_TRUE(WritePicture("dx11-fullscreen-pass.png", texels, 64, 32));
	// Every texel drawn, red across, green down the picture (texture
	// coordinate y grows with the row, as the translated stage flips it).
	for (int y = 0; y < 32; ++y)
		for (int x = 0; x < 64; ++x)
		{
			const uint8_t *t = &texels[size_t(y * 64 + x) * 4];
			// Interpolated coordinates are sampled at texel centres: column 0 gives 0.5 / 64,
			// about 2 of 255, and column 63 gives 63.5 / 64, about 253. Neither end of the
			// gradient reaches 0 or 255.
			const float u = (float(x) + 0.5f) / 64.0f, v = (float(y) + 0.5f) / 32.0f;
			ASSERT_NEAR(t[0], std::lround(u * 255.0f), 2) << x << ", " << y;
			ASSERT_NEAR(t[1], std::lround(v * 255.0f), 2) << x << ", " << y;
			ASSERT_NEAR(t[2], 128, 1) << x << ", " << y;
			ASSERT_EQ(t[3], 255) << x << ", " << y;
		}
}

TEST_F(Dx11Platform, DispatchesACompute)
{
	VANTO_REQUIRE_SHADER(cs, "texels_comp");
	Com<ID3D11ComputeShader> computeShader;
	ASSERT_TRUE(SUCCEEDED(device->CreateComputeShader(cs.data(), cs.size(), nullptr, &computeShader)));
	Target target;
	MakeTarget(target, 64, 64, DXGI_FORMAT_R32G32B32A32_FLOAT, D3D11_BIND_UNORDERED_ACCESS);
	context->CSSetShader(computeShader, nullptr, 0);
	ID3D11UnorderedAccessView *uav = target.uav;
	context->CSSetUnorderedAccessViews(0, 1, &uav, nullptr);
	// The 8 by 8 groups have to fill 64 by 64 texels, so each one must cover 8 by 8. A change to
	// the group size in the shader needs a matching change here.
	platform.DispatchCompute(deviceContext, 8, 8, 1);

	const std::vector<uint8_t> bytes = ReadBack(target, 16);
	ASSERT_EQ(bytes.size(), 64u * 64u * 16u);
	std::vector<uint8_t> picture(64 * 64 * 4);
	// The loop runs over components, not texels: output byte i comes from the float at byte i * 4.
	// Values are clamped before scaling, so 0.25 becomes 63.75 and is stored as 64.
	for (size_t i = 0; i < picture.size(); ++i)
	{
		float v;
		std::memcpy(&v, &bytes[i * 4], sizeof(v));
		picture[i] = uint8_t(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f));
	}
	EXPECT_TRUE(WritePicture("dx11-compute.png", picture, 64, 64));
	for (int y = 0; y < 64; ++y)
		for (int x = 0; x < 64; ++x)
		{
			float t[4];
			std::memcpy(t, &bytes[size_t(y * 64 + x) * 16], sizeof(t));
			// Exact comparison works because the coordinate is the texel index over 64, a power of
			// two, which a float holds without rounding. Unlike the full-screen pass there is no
			// half-texel offset.
			ASSERT_EQ(t[0], float(x) / 64.0f) << x << ", " << y;
			ASSERT_EQ(t[1], float(y) / 64.0f) << x << ", " << y;
			ASSERT_EQ(t[2], 0.25f) << x << ", " << y;
			ASSERT_EQ(t[3], 1.0f) << x << ", " << y;
		}
}

TEST_F(Dx11Platform, NamesObjectsAndMarksEvents)
{
	char name[64] = {};
	// On entry this is the room in the array, and on return the number of bytes stored. The string
	// is built from that length, so a terminator counted in the stored name would fail the
	// comparison.
	UINT size = sizeof(name);
	ID3D11Buffer *cube = platform.GetCubeVertexBuffer();
	ASSERT_TRUE(SUCCEEDED(cube->GetPrivateData(WKPDID_D3DDebugObjectName, &size, name)));
	// The object's address in decimal is appended to the name, which tells apart objects that were
	// named alike.
	EXPECT_EQ(std::string(name, size), "cubeVertexBuffer" + std::to_string(reinterpret_cast<intptr_t>(cube)));
	// A null object must be accepted without a crash.
	SetDebugObjectName(nullptr, "nothing");

	// Ranges nest and close; without an annotation they do nothing.
	platform.BeginEvent(deviceContext, "Sky");
	platform.BeginEvent(deviceContext, "Clouds");
	platform.EndEvent(deviceContext);
	platform.EndEvent(deviceContext);
	// This platform was never given a device, so it has no annotation even though the context
	// passed in is a real one.
	RenderPlatform withoutDevice;
	withoutDevice.BeginEvent(deviceContext, "Sky");
	withoutDevice.EndEvent(deviceContext);
}
