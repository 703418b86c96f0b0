// The glow blur ("gaussian" effect) on lavapipe with validation on: a column
// pass and a row pass of three box filters each spread one bright texel into
// the separable kernel, packed as RGB9E5 in an R_32_UINT texture.
#include "DeviceTestFixture.h"


#include "Platform/CrossPlatform/ConstantBuffer.h"
#include "Platform/CrossPlatform/Effect.h"
#include "Platform/CrossPlatform/HdrConstants.h"
#include "Platform/CrossPlatform/HdrRenderer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>

using namespace vanto;
using crossplatform::PixelFormat;

namespace
{
	using GaussianDevice = test::DeviceTest;

	// Red is the low nine bits, scaled by the shared exponent in the top five, which has a bias of
	// 15. The further 9 turns the mantissa into a fraction: mantissa 256 with exponent 16 gives
	// 256 * 2^(16 - 24) = 1.
	float UnpackRgb9e5Red(uint32_t p)
	{
		return float(p & 511u) * std::ldexp(1.0f, int(p >> 27) - 15 - 9);
	}

	// The 1D kernel of three box filters of the blur's fractional width.
	std::vector<double> BoxKernel(const crossplatform::HdrExtraConstants &c, int n, int centre)
	{
		std::vector<double> line(size_t(n), 0.0);
		line[size_t(centre)] = 1.0;
		// Offsets from -r + 1 to r - 1 count in full and the two at -r and r by the fraction. A
		// half width of 2.3 gives r = 2: three full texels and two partial ones.
		const int r = int(std::floor(c.halfBoxFilterWidth + 0.5f));
		for (int pass = 0; pass <= c.boxPassesMinusOne; ++pass)
		{
			std::vector<double> next(size_t(n), 0.0);
			// Reads beyond the ends repeat the edge texel.
			auto at = [&](int i) { return line[size_t(std::clamp(i, 0, n - 1))]; };
			for (int i = 0; i < n; ++i)
			{
				double sum = 0.0;
				for (int k = -r + 1; k < r; ++k)
					sum += at(i + k);
				sum += c.fracHalfBoxFilterWidth * (at(i - r) + at(i + r));
				next[size_t(i)] = sum * c.rcpBoxFilterWidth;
			}
			// Each pass filters the finished result of the one before. Writing into the same line
			// would mix filtered values into the sums still to come.
			line = next;
		}
		return line;
	}
}

TEST_P(GaussianDevice, ColumnThenRowPassesGiveTheSeparableKernelOfOneBrightTexel)
{
	std::unique_ptr<crossplatform::Effect> gaussian(platform.CreateEffect("gaussian", {}));
	ASSERT_NE(gaussian, nullptr);
	// The sides differ and the bright texel is off the centre, so swapped axes or a mirrored blur
	// would miss the expected kernel.
	const int W = 32, L = 20, cx = 12, cy = 9;
	std::unique_ptr<crossplatform::Texture> bright(platform.CreateTexture("bright"));
	std::unique_ptr<crossplatform::Texture> glow(platform.CreateTexture("glow"));
	bright->ensureTexture2DSizeAndFormat(&platform, W, L, PixelFormat::RGBA_32_FLOAT, false, true);
	glow->ensureTexture2DSizeAndFormat(&platform, W, L, PixelFormat::R_32_UINT, true, false);
	std::vector<float> texels(size_t(W * L * 4), 0.0f);
	for (int k = 0; k < 4; ++k)
		texels[size_t((cy * W + cx) * 4 + k)] = 1.0f;
	crossplatform::ConstantBuffer<crossplatform::HdrExtraConstants> constants;
	constants.RestoreDeviceObjects(&platform);

	device.Begin();
	bright->setTexels(context, texels.data(), 0, W * L);
	const char *techniques[2] = {"vanto_gaussian_col", "vanto_gaussian_row"};
	for (int pass = 0; pass < 2; ++pass)
	{
		// The cast assigns the constants alone and leaves the buffer object around them, with its
		// device state, as it is.
		static_cast<crossplatform::HdrExtraConstants &>(constants) = crossplatform::MakeGlowBlurConstants(W, L, pass == 0);
		gaussian->SetTexture(context, "g_texInput", bright.get(), -1, -1);
		// Both passes bind the same glow texture as output. The product of two kernels expected
		// below comes out only if the row pass builds on what the column pass left there.
		gaussian->SetUnorderedAccessView(context, "g_rwtOutput", glow.get(), -1, -1);
		gaussian->SetConstantBuffer(context, &constants);
		gaussian->Apply(context, techniques[pass], 0);
		// The group count is the size across the blur: 32 for the columns, 20 for the rows.
		platform.DispatchCompute(context, pass == 0 ? W : L, 1, 1);
		gaussian->UnbindTextures(context);
		gaussian->SetUnorderedAccessView(context, "g_rwtOutput", nullptr, -1, -1);
		gaussian->Unapply(context);
	}
	ASSERT_TRUE(device.SubmitAndWait());

	std::vector<unsigned char> bytes = device.ReadTexture(glow.get());
	ASSERT_EQ(bytes.size(), size_t(W * L * 4));
	// The column pass's constants serve both kernels here, so the check relies on the box width
	// being the same in both directions.
	const crossplatform::HdrExtraConstants c = crossplatform::MakeGlowBlurConstants(W, L, true);
	const std::vector<double> column = BoxKernel(c, L, cy), row = BoxKernel(c, W, cx);
	double total = 0.0;
	for (int y = 0; y < L; ++y)
		for (int x = 0; x < W; ++x)
		{
			uint32_t packed;
			// Copying the bytes avoids reading them through a pointer of another type.
			std::memcpy(&packed, &bytes[size_t(y * W + x) * 4], 4);
			const float value = UnpackRgb9e5Red(packed);
			const double want = column[size_t(y)] * row[size_t(x)];
			// Nine mantissa bits per stored value.
			EXPECT_NEAR(value, want, 0.01 * want + 1e-5) << "texel " << x << "," << y;
			total += value;
		}
	// The sum catches a small bias in one direction that the tolerance of single texels would let
	// through.
	EXPECT_NEAR(total, 1.0, 0.01) << "the blur keeps the light";

	// The hdr effect adds the packed glow to the image texel for texel.
	std::unique_ptr<crossplatform::Effect> hdr(platform.CreateEffect("hdr", {}));
	ASSERT_NE(hdr, nullptr);
	std::unique_ptr<crossplatform::Texture> target(platform.CreateTexture("target"));
	target->ensureTexture2DSizeAndFormat(&platform, W, L, PixelFormat::RGBA_32_FLOAT, false, true);
	crossplatform::ConstantBuffer<crossplatform::HdrConstants> hdrConstants;
	hdrConstants.RestoreDeviceObjects(&platform);
	// Exposure and gamma of 1 leave the values unscaled, so the target can be compared with the
	// plain sum of image and glow.
	hdrConstants.exposure = 1.0f;
	hdrConstants.gamma = 1.0f;
	device.Begin();
	target->activateRenderTarget(context, 0, 0);
	hdr->SetConstantBuffer(context, &hdrConstants);
	hdr->SetTexture(context, "imageTexture", bright.get(), -1, -1);
	hdr->SetTexture(context, "glowTexture", glow.get(), -1, -1);
	hdr->Apply(context, "glow_exposure_gamma", "main");
	platform.DrawQuad(context);
	hdr->UnbindTextures(context);
	hdr->Unapply(context);
	target->deactivateRenderTarget(context);
	ASSERT_TRUE(device.SubmitAndWait());
	std::vector<unsigned char> shown = device.ReadTexture(target.get());
	// Four 32-bit floats make 16 bytes a texel.
	ASSERT_EQ(shown.size(), size_t(W * L * 16));
	// The bright texel and one on either side, at unequal distances, all in the bright row.
	for (int x : {cx - 3, cx, cx + 2})
	{
		float red;
		std::memcpy(&red, &shown[size_t(cy * W + x) * 16], 4);
		// The image adds its 1 at the bright texel alone; at columns 9 and 14 the glow is all
		// there is.
		const double want = column[size_t(cy)] * row[size_t(x)] + (x == cx ? 1.0 : 0.0);
		EXPECT_NEAR(red, want, 0.01 * want + 1e-4) << "shown texel " << x << "," << cy;
	}
}

VANTO_DEVICE_SUITE(GaussianDevice, test::kDrawing);
