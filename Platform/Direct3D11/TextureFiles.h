#pragma once
// Texture files on Direct3D 11: image files decoded through the Windows
// Imaging Component only (no DDS) into shader-readable 2D textures, and
// textures saved as PNG files of 24-bit BGR pixels, through our DirectXTex
// layer. A load that gives nothing writes one line with the name and why.
#include "Platform/Direct3D11/D3D11Api.h"
#include "Platform/Direct3D11/DirectXTex/DirectXTex.h"

#include <string>
#include <vector>

namespace vanto::dx11
{
	// The first image of a file found in the search paths (or under its own
	// name) and read through the file loader, as 8-bit RGBA; false, with the
	// line "Failed to load texture: ", the name and why, when it is not found
	// or does not decode.
	bool DecodeTextureFile(const char *name, const std::vector<std::string> &paths, directxtex::TexMetadata &metadata,
						   directxtex::ScratchImage &image);

	// One file, found in the search paths (or under its own name) and read
	// through the file loader, as the view of a new texture; null when it
	// is not found or does not decode.
	ID3D11ShaderResourceView *LoadTexture(ID3D11Device *device, const char *name, const std::vector<std::string> &paths);

	// One file tried under each search path in order ("/" between a path
	// and the name, none after an empty path), the first that loads being
	// the result; null with the line "Failed to load texture: " and the name
	// when none does (also for an empty list).
	ID3D11Texture2D *LoadTextureFromPaths(ID3D11Device *device, const char *name, const std::vector<std::string> &paths);

	// The mips of a 2D texture array loaded from files: 5, or the whole
	// chain of a smaller image.
	UINT ArrayMipCount(UINT width, UINT height);

	// The files, each through LoadTextureFromPaths, as one 2D texture array
	// bound as shader resource and render target, slice i's top mip being
	// file i and the other mips generated (ArrayMipCount of them), and its
	// default view. False, with nothing made and one line saying why, when a
	// file does not load or the files differ in size or format.
	bool LoadTextureArrayFromPaths(ID3D11Device *device, const std::vector<std::string> &names, const std::vector<std::string> &paths,
								   ID3D11Texture2D **array, ID3D11ShaderResourceView **view);

	// Decodes the file at the path into a new texture; the result code, and
	// the reason in problem when it fails.
	HRESULT CreateTextureFromFile(ID3D11Device *device, const wchar_t *path, ID3D11Texture2D **texture, std::string *problem = nullptr);

	// Mip 0 of slice 0 of the resource as a PNG of 24-bit BGR pixels, whatever
	// the name's extension; a capture or a save that fails writes
	// "Failed to save texture " with the name and why, and leaves no file.
	void SaveTexture(ID3D11Device *device, ID3D11Resource *resource, const char *fileName);
}
