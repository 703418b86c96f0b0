// A mesh on lavapipe: the built-in cube drawn through the platform's "solid"
// effect with the model matrix and light of SetModelMatrix, checked on every
// pixel against the lighting of its interpolated normals.
#include "RendererDeviceFixture.h"

#include "Platform/CrossPlatform/Effect.h"
#include "Platform/CrossPlatform/Mesh.h"
#include "Platform/CrossPlatform/ProjectionMatrices.h"
#include "Platform/CrossPlatform/SceneLightRecord.h"

#include <algorithm>
#include <cmath>
#include <memory>

using namespace vanto;
using crossplatform::PixelFormat;
using crossplatform::vec3;
using crossplatform::vec4;

namespace
{
	class MeshDevice : public test::RendererDeviceTest
	{
	};

	vec3 Normalised(vec3 v)
	{
		const float l = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
		return vec3(v.x / l, v.y / l, v.z / l);
	}
}

TEST_P(MeshDevice, TheBuiltInCubeIsLitByItsInterpolatedVertexNormals)
{
	constexpr int kSize = 48;
	constexpr float kFov = 1.2f, kDistance = 3000.0f, kHalf = 1000.0f;
	std::unique_ptr<crossplatform::Mesh> cube(platform.CreateMesh());
	ASSERT_NE(cube, nullptr);
	cube->InitializeShape(&platform, 1);
	ASSERT_TRUE(cube->SetSubMesh(0, 0, 36, nullptr));
	crossplatform::Effect *solid = platform.GetEffect("solid");
	ASSERT_NE(solid, nullptr);
	std::unique_ptr<crossplatform::Texture> target(platform.CreateTexture("mesh target"));
	target->ensureTexture2DSizeAndFormat(&platform, kSize, kSize, PixelFormat::RGBA_8_UNORM, false, true);

	// The camera looks down the z axis at the cube's +z face from outside;
	// the side faces turn away from it and are culled. The cube's normals are
	// its corner vectors, so the interpolated normal at a point of the face
	// is the direction of that point from the centre.
	context.viewStruct.view = math::Matrix4x4::IdentityMatrix();
	context.viewStruct.view.m[14] = -kDistance;
	context.viewStruct.proj = math::Matrix4x4(crossplatform::MakeDepthReversedProjectionMatrix(kFov, kFov, 1.0f, 0.0f));
	crossplatform::ViewStruct::Init(context.viewStruct);
	crossplatform::SceneLightRecord light;
	light.lightDir = Normalised(vec3(0.5f, 0.3f, 1.0f));
	light.lightIrradiance = vec3(0.9f, 0.6f, 0.3f);
	const double identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
	const vec4 background(1.0f, 0.0f, 1.0f, 1.0f);

	// The order of the scene renderer: begin, apply the run's effect, draw.
	device.Begin();
	target->activateRenderTarget(context);
	platform.Clear(context, background);
	platform.SetModelMatrix(context, identity, light);
	cube->BeginDraw(context, 0);
	solid->Apply(context, "solid", 0);
	cube->Draw(context, 0);
	solid->Unapply(context);
	cube->EndDraw(context);
	target->deactivateRenderTarget(context);
	ASSERT_TRUE(device.SubmitAndWait());
	std::vector<unsigned char> pixels = Read(target.get());
	ASSERT_EQ(pixels.size(), size_t(kSize * kSize * 4));
	test::WritePng("vulkan-mesh-cube.png", kSize, kSize, pixels);

	const float t = std::tan(kFov / 2.0f);
	int wrong = 0, onFace = 0;
	for (int y = 0; y < kSize; y++)
		for (int x = 0; x < kSize; x++)
		{
			const vec3 ray((2.0f * (float(x) + 0.5f) / kSize - 1.0f) * t, (1.0f - 2.0f * (float(y) + 0.5f) / kSize) * t, -1.0f);
			const float along = kDistance - kHalf; // to the face's plane
			const vec3 hit(ray.x * along, ray.y * along, kHalf);
			const float edge = std::max(std::abs(hit.x), std::abs(hit.y));
			if (std::abs(edge - kHalf) < 40.0f)
				continue; // pixels the face's edge cuts
			float want[4] = {background.x, background.y, background.z, background.w};
			if (edge < kHalf)
			{
				onFace++;
				const vec3 n = Normalised(hit);
				const float lambert = std::max(n.x * light.lightDir.x + n.y * light.lightDir.y + n.z * light.lightDir.z, 0.0f);
				want[0] = light.lightIrradiance.x * lambert + 0.05f;
				want[1] = light.lightIrradiance.y * lambert + 0.05f;
				want[2] = light.lightIrradiance.z * lambert + 0.05f;
				want[3] = 1.0f;
			}
			const unsigned char *p = &pixels[size_t(y * kSize + x) * 4];
			for (int i = 0; i < 4; i++)
			{
				const int expected = int(std::lround(std::clamp(want[i], 0.0f, 1.0f) * 255.0f));
				if (std::abs(int(p[i]) - expected) > 2 && wrong++ < 8)
					ADD_FAILURE() << "pixel (" << x << ", " << y << ") channel " << i << ": " << int(p[i]) << ", want " << expected;
			}
		}
	EXPECT_GT(onFace, kSize * kSize / 3);
	EXPECT_EQ(wrong, 0);
}

VANTO_DEVICE_SUITE(MeshDevice, test::kDrawing);
