#pragma once
// The compiled effect of this back end, ".fxo": our own container holding the
// effect description (the ".ekto" text) and the DXBC blob of every shader it
// names. The effect compiler's output folder is packed into it after a
// compile, and the effect runtime reads it back from memory. The input is a
// file, so every length is checked before use.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace vanto::dx11
{
	struct FxoContents
	{
		std::string description;						// the ".ekto" text
		std::map<std::string, std::vector<uint8_t>> shaders; // blob by the file name the description uses
	};

	// "CVFX", version 1, the entry count, then per entry: name length, name,
	// byte count, bytes (little-endian 32-bit numbers). The first entry is
	// the description under the name ".ekto".
	std::vector<uint8_t> WriteFxo(const FxoContents &contents);
	// False with a reason for a container that is short, of another kind or
	// version, or whose lengths run past its end.
	bool ReadFxo(const uint8_t *data, size_t size, FxoContents &out, std::string &error);

	// Packs an effect compiler output: the ".ekto" file and every shader file
	// its shader lines name, read from the same folder. False with a reason
	// when a file is missing.
	bool PackFxo(const std::string &ektoPath, FxoContents &out, std::string &error);
}
