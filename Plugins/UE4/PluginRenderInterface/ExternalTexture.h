#pragma once
// A host texture as the C interface describes it: the host builds this record
// in its own memory, so its layout is a fixed contract.
#include <cstddef>
#include <cstdint>

namespace vanto
{
	struct ExternalTexture
	{
		// The resource state of the state word's high half that means "unknown: make
		// no transition".
		static constexpr uint32_t kUnknownState = 0xFFFFu;

		int version = 0;
		void *texture = nullptr; // ID3D11Texture2D, ID3D12Resource or VkImage, per renderer type
		int width = 0;
		int height = 0;
		int reserved = 0;
		int pixelFormat = 0; // the engine's PixelFormat value
		// Bits 16 to 31: the state the host leaves the texture in (Direct3D 12
		// resource-state bits); bits 0 to 15 are not read. Left as the creator writes
		// it.
		uint32_t stateWord;

		ExternalTexture() {}
		uint32_t GetHostState() const { return stateWord >> 16; }
		bool HasKnownState() const { return GetHostState() != kUnknownState; }
	};

	static_assert(sizeof(ExternalTexture) == 40);
	// Field offsets of the contract.
	static_assert(offsetof(ExternalTexture, texture) == 8 && offsetof(ExternalTexture, width) == 16 &&
	              offsetof(ExternalTexture, height) == 20 && offsetof(ExternalTexture, reserved) == 24 &&
	              offsetof(ExternalTexture, pixelFormat) == 28 && offsetof(ExternalTexture, stateWord) == 32);
} // namespace vanto
