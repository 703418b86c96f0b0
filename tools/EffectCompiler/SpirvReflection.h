#pragma once
// Reads the descriptor bindings a SPIR-V module declares, so that the effect
// compiler can check them against the binding rules and write each pass's
// resource uses.
#include <cstdint>
#include <string>
#include <vector>

namespace vanto::vulkan
{
	enum class SpirvResourceKind
	{
		UniformBuffer,
		SampledImage,
		StorageImage,
		StorageBuffer,
		Sampler,
		CombinedImageSampler,
		Other
	};

	// Image dimensionality as SPIR-V numbers it (Dim operand of OpTypeImage).
	enum class SpirvImageDim : uint32_t
	{
		Dim1D = 0,
		Dim2D = 1,
		Dim3D = 2,
		Cube = 3,
		Rect = 4,
		Buffer = 5,
		SubpassData = 6,
		None = 0xffffffff
	};

	struct SpirvResource
	{
		std::string name; // the variable's name, or its block's name when the variable has none
		uint32_t set = 0;
		uint32_t binding = 0;
		SpirvResourceKind kind = SpirvResourceKind::Other;
		SpirvImageDim dim = SpirvImageDim::None;
		bool arrayed = false;
		bool multisampled = false;
		bool readOnly = false; // storage buffers: every member NonWritable
		bool used = false;     // referenced from a function body
	};

	struct SpirvReflection
	{
		std::vector<SpirvResource> resources;
		std::vector<std::string> entryPoints;
		// Storage images read without a declared format need a device feature
		// the system does not ask for.
		bool readsImagesWithoutFormat = false;
	};

	// Parses a module; false with a reason when the words are not SPIR-V.
	bool ReflectSpirv(const std::vector<uint32_t> &words, SpirvReflection &out, std::string &error);
}
