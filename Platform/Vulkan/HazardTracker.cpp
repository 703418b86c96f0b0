/*
 * Keeps a list of accesses that grows with Note and is compared pair by pair with new uses, until
 * a barrier allows Clear.
 */
#include "Platform/Vulkan/HazardTracker.h"

namespace vanto::vulkan
{
	namespace
	{
		bool Overlap(const HazardTracker::Use &a, const HazardTracker::Use &b)
		{
			if (a.resource != b.resource)
				return false;
			// Ranges are half open, so bytes 0 to 256 and 256 to 512 do not overlap. VK_WHOLE_SIZE
			// is the largest value, so as an end it lies past real offsets.
			const VkDeviceSize aEnd = a.size == VK_WHOLE_SIZE ? VK_WHOLE_SIZE : a.offset + a.size;
			const VkDeviceSize bEnd = b.size == VK_WHOLE_SIZE ? VK_WHOLE_SIZE : b.offset + b.size;
			return a.offset < bEnd && b.offset < aEnd;
		}
	}

	VkPipelineStageFlags HazardTracker::ConflictingStages(const std::vector<Use> &uses) const
	{
		VkPipelineStageFlags stages = 0;
		for (const Use &use : uses)
			for (const Access &earlier : accesses)
				if ((use.write || earlier.use.write) && Overlap(use, earlier.use))
					stages |= earlier.stage;
		return stages;
	}

	void HazardTracker::Note(const std::vector<Use> &uses, VkPipelineStageFlags stage)
	{
		for (const Use &use : uses)
			if (use.resource)
				accesses.push_back({use, stage});
		if (!uses.empty())
			trackedStages |= stage;
	}

	void HazardTracker::Clear()
	{
		accesses.clear();
		trackedStages = 0;
	}
}
