#pragma once
// The Windows Imaging Component as both Direct3D back ends of the Windows
// build use it: decoding an image file's first frame to straight 8-bit RGBA,
// and encoding 24-bit BGR pixels as a PNG. Both work on bytes in memory; the
// callers read and write the files through the engine's file loader.
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <objbase.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace vanto::wic
{
	struct DecodedImage
	{
		uint32_t width = 0;
		uint32_t height = 0;
		// width * 4 bytes a row, rows top first.
		std::vector<uint8_t> rgba;
		// The frame's own pixel format, before the conversion to RGBA.
		GUID fileFormat = {};
	};

	// Empty when an image of this size fits a 2D texture whose sides reach
	// maxDimension, else the reason.
	std::string ImageSizeProblem(uint64_t width, uint64_t height, uint32_t maxDimension);

	// False, with the reason in problem and the image left empty, for bytes
	// that do not decode or an image beyond maxDimension on a side; the size
	// is checked before any texel is decoded.
	bool DecodeImage(const uint8_t *bytes, size_t size, uint32_t maxDimension, DecodedImage &image, std::string &problem);

	// A PNG of 24-bit BGR pixels; rowPitch is the bytes from one row of the
	// input to the next (at least width * 3). False with the reason.
	bool EncodePngBgr24(const uint8_t *bgr, uint32_t width, uint32_t height, size_t rowPitch, std::vector<uint8_t> &png, std::string &problem);
}
