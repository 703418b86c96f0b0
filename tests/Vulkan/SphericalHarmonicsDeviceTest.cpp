// The spherical-harmonics renderer on lavapipe: a cubemap with known
// band-limited content is projected by the "spherical_harmonics" effect and
// the coefficients read back match the CPU texel-by-texel projection.
#include "RendererDeviceFixture.h"

#include "Platform/CrossPlatform/SphericalHarmonics.h"
#include "Platform/CrossPlatform/SphericalHarmonicsRenderer.h"

#include <cmath>
#include <memory>

using namespace vanto;
using crossplatform::vec3;
using crossplatform::vec4;

namespace
{
	constexpr int kShFaceSize = 32;

	// Every coefficient of the content set to a distinct, sizeable value in
	// each channel, so a wrong sign, index or face shows in the result.
	std::vector<vec4> ContentCoefficients()
	{
		std::vector<vec4> c(16);
		for (int i = 0; i < 16; i++)
		{
			const float s = (i % 3 == 1) ? -1.0f : 1.0f;
			c[size_t(i)] = vec4(s * (0.3f + 0.05f * float(i)), -s * (0.6f - 0.03f * float(i)), 0.25f + 0.02f * float(i * i % 7), 0.0f);
		}
		c[0] = vec4(4.0f, 3.0f, 2.0f, 3.5449077f); // alpha: 1 everywhere
		return c;
	}

	class ShDevice : public test::RendererDeviceTest
	{
	protected:
		// The coefficients evaluated at texel centres, faces in order, rows from the top.
		std::unique_ptr<crossplatform::Texture> MakeCubemap(const std::vector<vec4> &coefficients)
		{
			std::unique_ptr<crossplatform::Texture> cube(platform.CreateTexture("sh source"));
			cube->ensureTextureArraySizeAndFormat(&platform, kShFaceSize, kShFaceSize, 1, 1, crossplatform::PixelFormat::RGBA_32_FLOAT, false, false,
												  true);
			texels.resize(size_t(6 * kShFaceSize * kShFaceSize));
			for (int face = 0; face < 6; face++)
				for (int y = 0; y < kShFaceSize; y++)
					for (int x = 0; x < kShFaceSize; x++)
						texels[size_t((face * kShFaceSize + y) * kShFaceSize + x)] =
							crossplatform::EvaluateSh(coefficients, crossplatform::CubeTexelDirection(face, x, y, kShFaceSize));
			cube->setTexels(context, texels.data(), 0, int(texels.size()));
			return cube;
		}

		std::vector<vec4> CpuProjection(int bands) const
		{
			return crossplatform::ProjectCubemapOntoSh(bands, kShFaceSize, [this](int face, int x, int y) {
				return texels[size_t((face * kShFaceSize + y) * kShFaceSize + x)];
			});
		}

		// The renderer restored and the content's cubemap recorded in a new frame, for the caller to submit.
		std::unique_ptr<crossplatform::Texture> StartWithCubemap()
		{
			sh.RestoreDeviceObjects(&platform);
			device.Begin();
			return MakeCubemap(content);
		}

		std::vector<vec4> texels;
		const std::vector<vec4> content = ContentCoefficients();
		crossplatform::SphericalHarmonicsRenderer sh;
	};

	float Component(const vec4 &v, int i)
	{
		return i == 0 ? v.x : i == 1 ? v.y : i == 2 ? v.z : v.w;
	}
}

TEST_P(ShDevice, CoefficientsOfAKnownCubemapMatchTheCpuProjectionWithinThreePercent)
{
	std::unique_ptr<crossplatform::Texture> cube = StartWithCubemap();
	ASSERT_TRUE(device.SubmitAndWait());

	// Four bands, then two: the order change recreates the coefficient buffer
	// with four elements and the encode pass runs one group for each.
	int64_t frame = 0;
	for (int bands : {4, 2})
	{
		SCOPED_TRACE(bands);
		sh.SetOrder(bands);
		const int n = bands * bands;
		const std::vector<vec4> reference = CpuProjection(bands);
		// The copy queued in the first of three frames is the one read back in
		// the fourth, when the three frames in flight have certainly finished it.
		for (int i = 0; i < 3; i++)
		{
			context.frameNumber = ++frame;
			device.Begin();
			sh.CalcSphericalHarmonics(context, cube.get());
			ASSERT_TRUE(device.SubmitAndWait()) << "frame " << frame;
		}
		context.frameNumber = ++frame;
		const vec4 *read = sh.GetProbeResultsBuffer().OpenReadBuffer(context);
		ASSERT_NE(read, nullptr);
		ASSERT_EQ(sh.GetProbeResultsBuffer().GetCount(), n);
		for (int i = 0; i < n; i++)
		{
			for (int c = 0; c < 3; c++)
			{
				const float want = Component(reference[size_t(i)], c);
				const float got = Component(read[i], c);
				EXPECT_NEAR(got, want, 0.03f * std::fabs(want) + 1e-3f) << "coefficient " << i << " channel " << c;
			}
			EXPECT_EQ(read[i].w, 35.0f) << "coefficient " << i << " carries the written mark";
		}
		// The content is band-limited, so the projection gives its coefficients back.
		EXPECT_NEAR(read[n - 1].y, content[size_t(n - 1)].y, 0.03f * std::fabs(content[size_t(n - 1)].y));
		sh.GetProbeResultsBuffer().CloseReadBuffer(context);
	}
	sh.InvalidateDeviceObjects();
}

TEST_P(ShDevice, ProbeQueriesReadTheTexelsOfOneFace)
{
	std::unique_ptr<crossplatform::Texture> cube = StartWithCubemap();
	sh.RecompileShaders(); // registers the effect the queries use
	ASSERT_TRUE(device.SubmitAndWait());

	// Each query reads back the copy made the back end's read-back frames
	// before it (three on Vulkan); until frame 1's comes back there are none,
	// as frame 0 never ran.
	const int lag = GetParam()->bufferReadBackFrames;
	const int face = 3;
	const crossplatform::int2 start(5, 9), grid(4, 3);
	std::vector<vec4> results(12, vec4(-7.0f, -7.0f, -7.0f, -7.0f));
	for (int frame = 1; frame <= 1 + lag; frame++)
	{
		context.frameNumber = frame;
		device.Begin();
		const bool read = sh.RenderProbes(context, cube.get(), 0, face, start, grid, results.data());
		EXPECT_EQ(read, frame >= 1 + lag) << "frame " << frame;
		ASSERT_TRUE(device.SubmitAndWait()) << "frame " << frame;
	}
	// The last call returned the texels queried in frame 1.
	for (int j = 0; j < grid.y; j++)
		for (int i = 0; i < grid.x; i++)
		{
			const vec4 want = texels[size_t((face * kShFaceSize + start.y + j) * kShFaceSize + start.x + i)];
			const vec4 &got = results[size_t(j * grid.x + i)];
			for (int c = 0; c < 4; c++)
				EXPECT_FLOAT_EQ(Component(got, c), Component(want, c)) << "probe (" << i << ", " << j << ") channel " << c;
		}
	// A host's query that reaches past the face or the layers reads nothing
	// there and is refused when it comes back.
	struct Case
	{
		int layer;
		crossplatform::int2 start;
	};
	int frame = 2 + lag;
	for (const Case &c : {Case{face, crossplatform::int2(kShFaceSize - 2, 0)}, Case{face, crossplatform::int2(0, -1)}, Case{6, crossplatform::int2(0, 0)}})
	{
		SCOPED_TRACE(c.layer);
		// The query outside, then queries inside until its copy comes back.
		for (int k = 0; k <= lag; k++, frame++)
		{
			context.frameNumber = frame;
			device.Begin();
			const bool outside = k == 0;
			const bool read = sh.RenderProbes(context, cube.get(), 0, outside ? c.layer : face, outside ? c.start : start, grid, results.data());
			EXPECT_EQ(read, k != lag) << "frame " << frame;
			ASSERT_TRUE(device.SubmitAndWait()) << "frame " << frame;
		}
	}
	sh.InvalidateDeviceObjects();
}

VANTO_DEVICE_SUITE(ShDevice, test::kDrawing);
