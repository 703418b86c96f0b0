/*
 * Decides whether a block of words may be given to the driver as a shader module. A cheap walk
 * over the header and instruction lengths comes first, then a lookup among the modules accepted
 * earlier, and the SPIR-V Tools validator runs for what is left. The order matters: the later
 * steps read the version word and hash the whole block, which the first step has shown to be
 * there.
 */
#include "Platform/Vulkan/SpirvValidation.h"

#include <spirv-tools/libspirv.h>

#include <algorithm>
#include <mutex>
#include <unordered_map>
#include <vector>

namespace vanto::vulkan
{
	namespace
	{
		constexpr uint32_t kMagic = 0x07230203;
		constexpr size_t kHeaderWords = 5;
		// The largest id bound any SPIR-V consumer must accept.
		constexpr uint32_t kMaxIdBound = 0x3FFFFF;

		uint32_t MinorVersion(uint32_t versionWord)
		{
			// The minor version is the second lowest byte: 0x00010500 gives 0x105 after the shift
			// and 5 after the mask.
			return (versionWord >> 8) & 0xFF;
		}

		spv_target_env VulkanEnvironment(uint32_t minor)
		{
			switch (minor)
			{
			case 0:
				return SPV_ENV_VULKAN_1_0;
			case 1:
			case 2:
			case 3:
				return SPV_ENV_VULKAN_1_1;
			case 4:
				return SPV_ENV_VULKAN_1_1_SPIRV_1_4;
			case 5:
				return SPV_ENV_VULKAN_1_2;
			default:
				return SPV_ENV_VULKAN_1_3;
			}
		}

		// 64-bit FNV-1a over the words.
		uint64_t ContentHash(const uint32_t *words, size_t count)
		{
			uint64_t h = 0xcbf29ce484222325ull;
			for (size_t i = 0; i < count; ++i)
			{
				h ^= words[i];
				h *= 0x100000001b3ull;
			}
			return h;
		}

		// The modules the validator accepted in this process, kept whole: every
		// effect loads the same modules again, and the validator is most of
		// their cost. A module is known by its whole content, not a hash a
		// crafted file could share. A rejected module is not kept, so it is
		// validated and reported each time.
		class ValidatedModules
		{
		public:
			bool Contains(uint64_t hash, const uint32_t *words, size_t count)
			{
				std::lock_guard<std::mutex> guard(mutex);
				auto [begin, end] = modules.equal_range(hash);
				// The hash only narrows the search; a match needs the same length and the same
				// words.
				for (auto i = begin; i != end; ++i)
					if (i->second.size() == count && std::equal(words, words + count, i->second.begin()))
						return true;
				return false;
			}
			void Add(uint64_t hash, const uint32_t *words, size_t count)
			{
				std::lock_guard<std::mutex> guard(mutex);
				modules.emplace(hash, std::vector<uint32_t>(words, words + count));
			}

		private:
			std::mutex mutex;
			std::unordered_multimap<uint64_t, std::vector<uint32_t>> modules;
		};

		ValidatedModules &Validated()
		{
			static ValidatedModules modules;
			return modules;
		}
	}

	bool CheckSpirvStructure(const uint32_t *words, size_t count, std::string &error)
	{
		if (!words || count < kHeaderWords)
		{
			error = "shorter than a SPIR-V header";
			return false;
		}
		if (words[0] != kMagic)
		{
			error = "no SPIR-V magic number";
			return false;
		}
		const uint32_t version = words[1];
		// The top and bottom bytes must be 0 and the major version 1: 0x00010600 passes,
		// 0x00010700 fails on its minor version and 0x00020000 on its major one.
		if ((version & 0xFF0000FF) != 0 || (version >> 16) != 1 || MinorVersion(version) > 6)
		{
			error = "unknown SPIR-V version " + std::to_string(version);
			return false;
		}
		if (words[3] == 0 || words[3] > kMaxIdBound)
		{
			error = "id bound " + std::to_string(words[3]) + " outside 1 to " + std::to_string(kMaxIdBound);
			return false;
		}
		if (words[4] != 0)
		{
			error = "reserved schema word is not 0";
			return false;
		}
		size_t at = kHeaderWords;
		while (at < count)
		{
			const size_t length = words[at] >> 16;
			// at is below count here, so the subtraction cannot wrap. With 10 words, an
			// instruction of length 3 at word 8 is refused because 3 is more than the 2 left.
			// Refusing length 0 also keeps the loop moving.
			if (length == 0 || length > count - at)
			{
				error = "the instruction at word " + std::to_string(at) + (length == 0 ? " has no length" : " runs past the end");
				return false;
			}
			at += length;
		}
		// A bare header of five words skips the loop, so it is caught here.
		if (count == kHeaderWords)
		{
			error = "no instructions";
			return false;
		}
		return true;
	}

	bool ValidateSpirv(const uint32_t *words, size_t count, std::string &error)
	{
		if (!CheckSpirvStructure(words, count, error))
			return false;
		const uint64_t hash = ContentHash(words, count);
		if (Validated().Contains(hash, words, count))
			return true;
		spv_context context = spvContextCreate(VulkanEnvironment(MinorVersion(words[1])));
		spv_const_binary_t binary{words, count};
		spv_diagnostic diagnostic = nullptr;
		const spv_result_t result = spvValidate(context, &binary, &diagnostic);
		if (result != SPV_SUCCESS)
			error = diagnostic && diagnostic->error ? diagnostic->error : "rejected by the SPIR-V validator";
		// The message belongs to the diagnostic, so it has been copied into error before this.
		spvDiagnosticDestroy(diagnostic);
		spvContextDestroy(context);
		if (result != SPV_SUCCESS)
			return false;
		// Lookup and insertion take the lock separately, so two threads may validate the same
		// module at once and both store it. The second copy costs memory but changes no answer.
		Validated().Add(hash, words, count);
		return true;
	}
}
