#pragma once
// A SPIR-V file comes from outside: a driver given a module that is not
// valid SPIR-V may crash or allocate without bound, so every module is
// checked before it reaches the device.
#include <cstddef>
#include <cstdint>
#include <string>

namespace vanto::vulkan
{
	// The structure of a module: at least a header of five words, the magic
	// number, a SPIR-V version 1.0 to 1.6, an id bound within SPIR-V's limit,
	// schema 0, and instructions whose word counts are non-zero and end
	// exactly at the last word. False with the fault in error otherwise.
	bool CheckSpirvStructure(const uint32_t *words, size_t count, std::string &error);

	// The structure, then the SPIR-V validator for the Vulkan environment of
	// the module's SPIR-V version. False with the first fault in error. A
	// module whose very words the validator accepted before in this process
	// is not given to it again; the structure is checked every time. Safe to
	// call from any thread.
	bool ValidateSpirv(const uint32_t *words, size_t count, std::string &error);
}
