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

	// One member of a uniform block as the std140 layout places it.
	struct SpirvBlockMember
	{
		std::string name;
		uint32_t offset = 0;
		uint32_t size = 0; // bytes the member occupies (arrays and matrices by their strides)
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
		// Uniform blocks: the members in declaration order, and the block's
		// size up to the end of its last member.
		std::vector<SpirvBlockMember> members;
		uint32_t blockSize = 0;
	};

	struct SpirvReflection
	{
		std::vector<SpirvResource> resources;
		std::vector<std::string> entryPoints;
		// Storage images read without a declared format need a device feature
		// the system does not ask for.
		bool readsImagesWithoutFormat = false;
		// Compute modules: the thread-group size (LocalSize), 0 elsewhere.
		uint32_t localSize[3] = {0, 0, 0};
		// Input variables at a location: a vertex module's vertex attributes.
		uint32_t inputLocations = 0;
	};

	// Parses a module; false with a reason when the words are not SPIR-V.
	bool ReflectSpirv(const std::vector<uint32_t> &words, SpirvReflection &out, std::string &error);
}
