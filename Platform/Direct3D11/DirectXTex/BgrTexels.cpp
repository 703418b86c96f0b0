/*
 * Converts an image texel by texel into tightly packed blue, green and red bytes. One table,
 * FormOf, gives each readable format its layout and texel size, and both the public query and the
 * conversion ask it, so their answers agree. ToBgr24 checks the image once and then hands every
 * texel to Texel, which trusts those checks. A new format needs an entry in the table and, if its
 * layout is new, a case in Texel.
 */
#include "Platform/Direct3D11/DirectXTex/BgrTexels.h"

#include <cmath>
#include <cstring>

namespace vanto::dx11::directxtex
{
	namespace
	{
		// Bit 15 is the sign, the next five the exponent, the last ten the mantissa. Exponent 0
		// has no implied leading bit and counts in steps of 2^-24; the others add 0x400. For
		// 0x3800 the exponent is 14 and the mantissa 0, giving 1024 * 2^-11 = 0.5.
		float HalfToFloat(uint16_t h)
		{
			const int exponent = (h >> 10) & 0x1f;
			const int mantissa = h & 0x3ff;
			float value;
			if (exponent == 0)
				value = std::ldexp(float(mantissa), -24);
			else if (exponent == 31)
				value = mantissa ? NAN : INFINITY;
			else
				value = std::ldexp(float(mantissa | 0x400), exponent - 25);
			return (h & 0x8000) ? -value : value;
		}

		// NaN writes as 0.
		uint8_t UnitToByte(float v)
		{
			// Written as a negation because comparisons with NaN are false: v <= 0 would let NaN
			// through to the rounding.
			if (!(v > 0.0f))
				return 0;
			if (v >= 1.0f)
				return 255;
			return uint8_t(std::lround(v * 255.0f));
		}

		// Adding half the divisor rounds to nearest: 32768 gives 8388607 / 65535 = 128. The
		// largest sum, 16744192, is far inside 32 bits.
		uint8_t Unorm16ToByte(uint16_t v) { return uint8_t((uint32_t(v) * 255u + 32767u) / 65535u); }

		// How one texel becomes red, green and blue bytes.
		enum class Layout
		{
			None,
			Rgba8,
			Bgra8,
			R8,
			Rgba16Unorm,
			Rgba16Float,
			R16Float,
			Rgba32Float,
			Rgb32Float,
			R32Float,
			Rgb10A2
		};

		struct Form
		{
			Layout layout;
			// The step from one texel to the next, which may exceed what Texel reads, as alpha is
			// skipped.
			size_t bytes;
		};

		Form FormOf(DXGI_FORMAT format)
		{
			switch (format)
			{
			case DXGI_FORMAT_R8G8B8A8_UNORM:
			case DXGI_FORMAT_R8G8B8A8_UNORM_SRGB:
			case DXGI_FORMAT_R8G8B8A8_UINT:
				return {Layout::Rgba8, 4};
			case DXGI_FORMAT_B8G8R8A8_UNORM:
			case DXGI_FORMAT_B8G8R8A8_UNORM_SRGB:
			case DXGI_FORMAT_B8G8R8X8_UNORM:
			case DXGI_FORMAT_B8G8R8X8_UNORM_SRGB:
				return {Layout::Bgra8, 4};
			case DXGI_FORMAT_R8_UNORM:
			case DXGI_FORMAT_A8_UNORM:
				return {Layout::R8, 1};
			case DXGI_FORMAT_R16G16B16A16_UNORM:
				return {Layout::Rgba16Unorm, 8};
			case DXGI_FORMAT_R16G16B16A16_FLOAT:
				return {Layout::Rgba16Float, 8};
			case DXGI_FORMAT_R16_FLOAT:
				return {Layout::R16Float, 2};
			case DXGI_FORMAT_R32G32B32A32_FLOAT:
				return {Layout::Rgba32Float, 16};
			case DXGI_FORMAT_R32G32B32_FLOAT:
				return {Layout::Rgb32Float, 12};
			case DXGI_FORMAT_R32_FLOAT:
				return {Layout::R32Float, 4};
			case DXGI_FORMAT_R10G10B10A2_UNORM:
				return {Layout::Rgb10A2, 4};
			default:
				return {Layout::None, 0};
			}
		}

		void Texel(Layout layout, const uint8_t *in, uint8_t *bgr)
		{
			uint8_t r = 0, g = 0, b = 0;
			switch (layout)
			{
			case Layout::Rgba8:
				r = in[0], g = in[1], b = in[2];
				break;
			case Layout::Bgra8:
				b = in[0], g = in[1], r = in[2];
				break;
			case Layout::R8:
				r = g = b = in[0];
				break;
			case Layout::Rgba16Unorm:
			case Layout::Rgba16Float:
			case Layout::R16Float:
			{
				uint16_t c[3] = {};
				// Copied rather than cast, as the bytes need not be aligned. A single-channel
				// texel has only two bytes, so reading six would run past the end of the last one.
				std::memcpy(c, in, layout == Layout::R16Float ? 2 : 6);
				if (layout == Layout::Rgba16Unorm)
					r = Unorm16ToByte(c[0]), g = Unorm16ToByte(c[1]), b = Unorm16ToByte(c[2]);
				else if (layout == Layout::Rgba16Float)
					r = UnitToByte(HalfToFloat(c[0])), g = UnitToByte(HalfToFloat(c[1])), b = UnitToByte(HalfToFloat(c[2]));
				else
					r = g = b = UnitToByte(HalfToFloat(c[0]));
				break;
			}
			case Layout::Rgba32Float:
			case Layout::Rgb32Float:
			case Layout::R32Float:
			{
				float c[3] = {};
				std::memcpy(c, in, layout == Layout::R32Float ? 4 : 12);
				if (layout == Layout::R32Float)
					c[1] = c[2] = c[0];
				r = UnitToByte(c[0]), g = UnitToByte(c[1]), b = UnitToByte(c[2]);
				break;
			}
			case Layout::Rgb10A2:
			{
				uint32_t v;
				std::memcpy(&v, in, 4);
				// The mask drops the neighbouring channels left by the shift; 512 becomes 131071 /
				// 1023 = 128.
				auto ten = [](uint32_t x) { return uint8_t(((x & 0x3ffu) * 255u + 511u) / 1023u); };
				r = ten(v), g = ten(v >> 10), b = ten(v >> 20);
				break;
			}
			case Layout::None:
				break;
			}
			bgr[0] = b;
			bgr[1] = g;
			bgr[2] = r;
		}
	}

	bool HasBgr24Form(DXGI_FORMAT format)
	{
		return FormOf(format).layout != Layout::None;
	}

	bool ToBgr24(const Image &image, std::vector<uint8_t> &bgr, std::string &problem)
	{
		// Emptied first, so a refused image leaves no old pixels behind.
		bgr.clear();
		const Form form = FormOf(image.format);
		if (form.layout == Layout::None)
		{
			problem = "its format (DXGI " + std::to_string(int(image.format)) + ") has no 24-bit BGR form here";
			return false;
		}
		if (!image.pixels || image.width == 0 || image.height == 0 || image.rowPitch < image.width * form.bytes)
		{
			problem = "the image has no texels";
			return false;
		}
		bgr.resize(image.width * image.height * 3);
		for (size_t y = 0; y < image.height; ++y)
		{
			// Source rows may be padded, output rows are not: with five RGBA8 texels and a pitch
			// of 32, the second row is read from byte 32 and written at byte 15.
			const uint8_t *row = image.pixels + y * image.rowPitch;
			uint8_t *out = bgr.data() + y * image.width * 3;
			for (size_t x = 0; x < image.width; ++x)
				Texel(form.layout, row + x * form.bytes, out + x * 3);
		}
		return true;
	}
}
