#pragma once
// Which shader accesses since the last barrier a new dispatch must wait for.
// Storage images and storage buffers are written in place, in a layout that
// does not change between uses, so no layout transition orders them: a read
// or write after a write, or a write after a read, of the same image or of
// overlapping buffer bytes needs a barrier; reads after reads and accesses
// to other resources need none. Sampled images are not tracked, as writing
// one always moves it out of its read layout.
#include <vulkan/vulkan.h>

#include <vector>

namespace vanto::vulkan
{
	class HazardTracker
	{
	public:
		// An image is named by its owner and covers all of it; a buffer by
		// its handle and a byte range.
		struct Use
		{
			const void *resource = nullptr;
			VkDeviceSize offset = 0;
			VkDeviceSize size = VK_WHOLE_SIZE;
			bool write = false;
		};

		// The stages of earlier accesses that one of the uses conflicts with;
		// 0 when none does.
		VkPipelineStageFlags ConflictingStages(const std::vector<Use> &uses) const;
		// Records the uses as made in the stage.
		void Note(const std::vector<Use> &uses, VkPipelineStageFlags stage);
		// The stages of every access recorded since the last Clear.
		VkPipelineStageFlags TrackedStages() const { return trackedStages; }
		// After a barrier whose first scope covers TrackedStages.
		void Clear();
		bool Empty() const { return accesses.empty(); }

	private:
		struct Access
		{
			Use use;
			VkPipelineStageFlags stage = 0;
		};
		std::vector<Access> accesses;
		VkPipelineStageFlags trackedStages = 0;
	};
}
