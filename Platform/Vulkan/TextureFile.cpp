/*
 * Turns image files into four-channel texels and texels back into image files. Reading goes
 * through the engine's file loader into memory, is checked against a size limit from the image
 * header, and is then decoded to 8-bit or float channels by one shared template. Saving takes
 * three steps that the caller joins: pick the kind from the file name, encode the texels into a
 * byte vector, then write those bytes to disk. Failures come back as a false or empty result, with
 * a reason in words from the decoding and writing steps. The functions share no state of their
 * own.
 */
#include "Platform/Vulkan/TextureFile.h"

#include "Base/FileLoader.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "Platform/CrossPlatform/StbImageDecoder.h"
// The encoder, with internal linkage as the decoder has.
#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wunused-parameter"
#pragma GCC diagnostic ignored "-Wunused-function"
// (Its Radiance writer is compiled only with the file variants, which stay unused.)
#include <stb/stb_image_write.h>
#pragma GCC diagnostic pop

namespace vanto::vulkan
{
	namespace
	{
		// Decodes the file's texels to four channels of T (8-bit or float);
		// the caller frees them with StbImage::Free.
		template <typename T, typename Load>
		T *DecodeFile(const std::string &path, int &w, int &h, std::string *problem, Load load)
		{
			base::FileLoader *loader = base::GetFileLoader();
			void *contents = nullptr;
			unsigned int bytes = 0;
			loader->ReadFileContents(&contents, &bytes, path.c_str(), false);
			// The decoder takes the length as an int, so a larger file is turned away before the
			// casts below could make it negative.
			if (!contents || bytes == 0 || bytes > unsigned(INT_MAX))
			{
				if (contents)
					loader->FreeFileContents(contents);
				if (problem)
					*problem = contents ? "the file is empty or too large" : "the file cannot be read";
				return nullptr;
			}
			int channels = 0;
			// If the header cannot be read, the size check is skipped and the load below fails
			// with the decoder's own reason.
			w = h = 0;
			// The header first: a small file must not make the decoder allocate
			// more than any device could hold as one texture.
			if (crossplatform::StbImage::Info(static_cast<const uint8_t *>(contents), int(bytes), &w, &h, &channels) &&
				(w > kMaxTextureFileSize || h > kMaxTextureFileSize))
			{
				loader->FreeFileContents(contents);
				if (problem)
					*problem = "the image is " + std::to_string(w) + "x" + std::to_string(h) + ", more than " + std::to_string(kMaxTextureFileSize) +
							   " texels a side";
				return nullptr;
			}
			// The 4 asks for four channels whatever the file holds; channels receives the file's
			// own count and is not used further.
			T *texels = load(static_cast<const uint8_t *>(contents), int(bytes), &w, &h, &channels, 4);
			loader->FreeFileContents(contents);
			if (!texels || w <= 0 || h <= 0)
			{
				if (problem)
					*problem = texels ? "the image is empty" : crossplatform::StbImage::FailureReason();
				crossplatform::StbImage::Free(texels);
				return nullptr;
			}
			return texels;
		}

		template <typename Image, typename Load>
		bool DecodeInto(const std::string &path, Image &image, std::string *problem, Load load)
		{
			// Cleared first, so a failed decode leaves an empty image and not the previous one's
			// texels.
			image = {};
			int w = 0, h = 0;
			// The channel type comes from the image's texel vector, so load must return a pointer
			// to that same type.
			auto *texels = DecodeFile<typename decltype(image.texels)::value_type>(path, w, h, problem, load);
			if (!texels)
				return false;
			image.width = w;
			image.height = h;
			// Widened to size_t before multiplying, so the element count is not computed in int.
			image.texels.assign(texels, texels + size_t(w) * size_t(h) * 4);
			crossplatform::StbImage::Free(texels);
			return true;
		}
	}

	bool DecodeTextureFile(const std::string &path, TextureFileImage &image, std::string *problem)
	{
		return DecodeInto(path, image, problem, crossplatform::StbImage::Load);
	}

	bool DecodeFloatTextureFile(const std::string &path, FloatTextureFileImage &image, std::string *problem)
	{
		return DecodeInto(path, image, problem, crossplatform::StbImage::LoadFloat);
	}

	SavedImageKind SavedImageKindOf(const std::string &filename)
	{
		// Only the last extension counts, in any case: "shot.PNG" gives Png, while a file named
		// just ".png" has no extension and gives None.
		std::string extension = std::filesystem::path(filename).extension().string();
		for (char &c : extension)
			c = char(std::tolower(static_cast<unsigned char>(c)));
		return extension == ".hdr" ? SavedImageKind::Radiance : extension == ".png" ? SavedImageKind::Png : SavedImageKind::None;
	}

	bool IsSavableFormat(crossplatform::PixelFormat format)
	{
		using crossplatform::PixelFormat;
		// A format added here also needs a branch in ChannelsAsFloats, which reads whatever it
		// does not recognise as one byte per channel.
		return format == PixelFormat::RGBA_32_FLOAT || format == PixelFormat::RGBA_16_FLOAT || format == PixelFormat::RGBA_8_UNORM;
	}

	namespace
	{
		float HalfToFloat(uint16_t h)
		{
			// Five exponent bits and ten mantissa bits. Exponent 0 holds zero and subnormals, in
			// steps of 2^-24; 31 holds infinity or NaN; the rest gain the implicit leading bit,
			// 1024. For example 0x3C00 has exponent 15 and mantissa 0, giving 1024 * 2^(15-25) =
			// 1.
			const int exponent = (h >> 10) & 31, mantissa = h & 1023;
			const float magnitude = exponent == 0	 ? std::ldexp(float(mantissa), -24)
									: exponent == 31 ? (mantissa ? NAN : INFINITY)
													 : std::ldexp(float(mantissa | 1024), exponent - 25);
			return (h & 0x8000u) ? -magnitude : magnitude;
		}

		// The texels' channels as floats.
		std::vector<float> ChannelsAsFloats(crossplatform::PixelFormat format, const void *texels, size_t channels)
		{
			std::vector<float> out(channels);
			if (format == crossplatform::PixelFormat::RGBA_32_FLOAT)
				std::memcpy(out.data(), texels, channels * sizeof(float));
			else if (format == crossplatform::PixelFormat::RGBA_16_FLOAT)
				for (size_t i = 0; i < channels; ++i)
				{
					uint16_t h;
					// Copied bytewise because the texel pointer carries no promise of 16-bit
					// alignment.
					std::memcpy(&h, static_cast<const uint8_t *>(texels) + 2 * i, 2);
					out[i] = HalfToFloat(h);
				}
			else
				for (size_t i = 0; i < channels; ++i)
					out[i] = float(static_cast<const uint8_t *>(texels)[i]) / 255.0f;
			return out;
		}
	}

	bool EncodeSavedImage(SavedImageKind kind, crossplatform::PixelFormat format, int width, int height, const void *texels,
						  std::vector<uint8_t> &file)
	{
		file.clear();
		if (!texels || width <= 0 || height <= 0 || !IsSavableFormat(format) || kind == SavedImageKind::None)
			return false;
		// The encoder may deliver its output in several pieces, so each is added at the end of the
		// vector passed as context.
		auto append = [](void *context, void *data, int size) {
			auto *out = static_cast<std::vector<uint8_t> *>(context);
			out->insert(out->end(), static_cast<const uint8_t *>(data), static_cast<const uint8_t *>(data) + size);
		};
		const size_t channels = size_t(width) * size_t(height) * 4;
		int written = 0;
		// 8-bit texels are already what PNG stores, so they skip the trip through floats.
		if (kind == SavedImageKind::Png && format == crossplatform::PixelFormat::RGBA_8_UNORM)
			written = stbi_write_png_to_func(append, &file, width, height, 4, texels, width * 4);
		else
		{
			const std::vector<float> values = ChannelsAsFloats(format, texels, channels);
			// Radiance keeps values above 1, but the encoder drops the alpha channel.
			if (kind == SavedImageKind::Radiance)
				written = stbi_write_hdr_to_func(append, &file, width, height, 4, values.data());
			else
			{
				std::vector<uint8_t> bytes(channels);
				// PNG holds only 0 to 1 here: 0.5 becomes 127.5 and rounds to 128, and infinity
				// becomes 255. NaN is replaced first because clamp would let it through and lround
				// has no defined result for it.
				for (size_t i = 0; i < channels; ++i)
					bytes[i] = uint8_t(std::lround(std::clamp(std::isnan(values[i]) ? 0.0f : values[i], 0.0f, 1.0f) * 255.0f));
				written = stbi_write_png_to_func(append, &file, width, height, 4, bytes.data(), width * 4);
			}
		}
		return written != 0 && !file.empty();
	}

	bool WriteImageFile(const std::string &path, const std::vector<uint8_t> &bytes, std::string &problem)
	{
		namespace fs = std::filesystem;
		std::error_code error;
		const fs::path target(path);
		// A bare file name has no parent path, so the current folder is checked instead.
		const fs::path folder = target.parent_path().empty() ? fs::path(".") : target.parent_path();
		if (target.filename().empty() || !fs::is_directory(folder, error))
		{
			problem = "its folder does not exist";
			return false;
		}
		if (fs::is_directory(target, error))
		{
			problem = "a folder of that name is in the way";
			return false;
		}
		// Written beside the target, so the rename stays within one folder and an existing image
		// is replaced only once the new bytes are complete.
		const fs::path temporary = target.string() + ".part";
		bool written = false;
		if (FILE *file = std::fopen(temporary.c_str(), "wbe"))
		{
			written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
			// fclose comes first in the condition so the file is closed even after a short write;
			// its result matters because buffered bytes may fail only when flushed here.
			written = std::fclose(file) == 0 && written;
		}
		if (written)
		{
			fs::rename(temporary, target, error);
			written = !error;
		}
		if (!written)
		{
			// Clears away a partial file; the outcome is already settled, so an error from this
			// removal is ignored.
			fs::remove(temporary, error);
			problem = "the file cannot be written";
		}
		return written;
	}
}
