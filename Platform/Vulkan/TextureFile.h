#pragma once
// Image files for textures, decoded and encoded.
#include "Platform/CrossPlatform/PixelFormat.h"
#include "Platform/CrossPlatform/TextureFileName.h"

#include <cstdint>
#include <string>
#include <vector>

namespace vanto::vulkan
{
	// Decoded texels: width x height texels of four 8-bit channels (RGBA).
	struct TextureFileImage
	{
		int width = 0;
		int height = 0;
		std::vector<uint8_t> texels;
	};

	// Names are looked up as every back end does.
	using crossplatform::FindTextureFile;
	using crossplatform::IsSafeTextureFileName;

	// The largest width or height of an image file: the 2D limit of common devices.
	constexpr int kMaxTextureFileSize = 16384;

	// Reads the file through the process-wide file loader and decodes any image
	// format stb_image reads to 8-bit RGBA. False, with the reason in *problem,
	// when it cannot be read or decoded, or is larger than kMaxTextureFileSize a side.
	bool DecodeTextureFile(const std::string &path, TextureFileImage &image, std::string *problem);

	// The same for radiance: texels of four floats (RGBA), as stb_image reads
	// a Radiance (.hdr) file, alpha 1.
	struct FloatTextureFileImage
	{
		int width = 0;
		int height = 0;
		std::vector<float> texels;
	};
	bool DecodeFloatTextureFile(const std::string &path, FloatTextureFileImage &image, std::string *problem);

	// The kind of file a saved texture's name asks for, by its extension in
	// any case: ".hdr" (Radiance RGBE) or ".png" (8-bit RGBA, values clamped
	// to 0..1 as they stand).
	enum class SavedImageKind
	{
		None,
		Radiance,
		Png
	};
	SavedImageKind SavedImageKindOf(const std::string &filename);
	// The texel formats a texture is saved from: RGBA of 32-bit or 16-bit
	// floats, or of 8-bit unsigned norms.
	bool IsSavableFormat(crossplatform::PixelFormat format);
	// Encodes width x height texels of a savable format, tightly packed, as a
	// file of the kind. False when the encoder refuses.
	bool EncodeSavedImage(SavedImageKind kind, crossplatform::PixelFormat format, int width, int height, const void *texels,
						  std::vector<uint8_t> &file);
	// Writes the bytes to the path through a temporary file beside it that
	// replaces the path only when complete, so a failed write leaves what was
	// there; no folder is made. False with the reason otherwise.
	bool WriteImageFile(const std::string &path, const std::vector<uint8_t> &bytes, std::string &problem);
}
