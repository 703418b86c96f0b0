#pragma once
// The checksum of a DXBC container: MD5's rounds over everything after the
// checksum field, with the container's own padding of the last block (the
// bit count at its start, not its end). Both Direct3D runtimes refuse a
// shader whose checksum does not match.
#include <array>
#include <cstddef>
#include <cstdint>

namespace vanto::dxbc
{
	using Checksum = std::array<uint32_t, 4>;

	// The checksum of a container's bytes from offset 20 to the end.
	Checksum ComputeChecksum(const uint8_t *data, size_t size);

	// Plain MD5 of data (the same rounds with the standard padding), for
	// checking the rounds against the published test vectors.
	std::array<uint8_t, 16> Md5(const uint8_t *data, size_t size);
}
