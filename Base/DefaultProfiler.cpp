/*
 * Builds a tree of named scopes and smooths their times. Begin finds or makes a node under the
 * innermost open scope and pushes it; End pops it and adds the elapsed time to frameTime; EndFrame
 * blends the frame times into time. Begin and End must pair up, since both counters and the stack
 * depend on it.
 */
#include "Base/DefaultProfiler.h"
#include "Base/Reports.h"

#include <cmath>

namespace vanto::base
{
	namespace
	{
		constexpr float smoothing = 0.005f;

		void ReportMismatch()
		{
			VANTO_WARN << "Profiler level out of whack! Do you have a mismatched begin/end pair?" << std::endl;
		}
	}

	DefaultProfiler::DefaultProfiler()
	{
		root = CreateProfileData();
	}

	DefaultProfiler::~DefaultProfiler()
	{
		DeleteProfileData(nullptr);
	}

	ProfileData *DefaultProfiler::CreateProfileData() const
	{
		return new ProfileData;
	}

	ProfileData *DefaultProfiler::GetChild(ProfileData *parent, int index)
	{
		if (!parent)
			return root;
		if (index < 0)
			return nullptr;
		// Children have no index of their own, so they are counted off in container order.
		int position = 0;
		for (auto &entry : parent->children)
		{
			if (position++ == index)
			{
				entry.second->name = entry.second->unqualifiedName;
				return entry.second;
			}
		}
		return nullptr;
	}

	void DefaultProfiler::Begin(const char *name)
	{
		// Read before the bookkeeping, so Begin's own work counts towards the scope.
		float now = timer.GetTime();
		level++;
		if (level > maxLevel)
			return;
		recordedLevel++;
		if (!root)
			return;
		if (recordedLevel != level)
			ReportMismatch();
		if (!name)
			name = "";
		ProfileData *parent = profileStack.empty() ? root : profileStack.back();
		// A reference into the parent's children, so the new node is stored by assigning to slot.
		ProfileData *&slot = parent->children[name];
		if (!slot)
		{
			slot = CreateProfileData();
			slot->unqualifiedName = name;
			slot->time = 0.0f;
			slot->frameTime = 0.0f;
		}
		ProfileData *node = slot;
		profileStack.push_back(node);
		node->updated = true;
		node->start = now;
		node->name = name;
		node->counter = 0;
		node->parent = parent;
		parent->updated = true;
	}

	void DefaultProfiler::End()
	{
		level--;
		// Mirrors the test in Begin: with maxLevel 2, a third Begin reaches level 3 and is
		// skipped, and its End comes back to 2 and is skipped too.
		if (level >= maxLevel)
			return;
		recordedLevel--;
		if (recordedLevel != level)
			ReportMismatch();
		if (!root || profileStack.empty())
			return;
		ProfileData *node = profileStack.back();
		profileStack.pop_back();
		if (!node)
			return;
		node->overhead += overheadPerScope;
		float elapsed = timer.GetTime() - node->start;
		node->frameTime += elapsed > 0.0f ? elapsed : 0.0f;
	}

	void DefaultProfiler::Smooth(ProfileData *node, int atLevel)
	{
		if (atLevel >= maxLevel)
			return;
		float overheadSum = node->overhead;
		for (auto &entry : node->children)
		{
			Smooth(entry.second, atLevel + 1);
			overheadSum += entry.second->overhead;
		}
		if (std::isnan(overheadSum))
			overheadSum = 0.0f;
		if (std::isnan(node->frameTime))
			node->frameTime = 0.0f;
		float own = node->frameTime - overheadSum;
		// Moves 0.5% of the way each frame: from 10, an own time of 20 gives 10.05.
		node->time = node->time * (1.0f - smoothing) + smoothing * own;
		// A NaN would survive every later blend, so the average restarts from this frame.
		if (std::isnan(node->time))
			node->time = own;
	}

	void DefaultProfiler::EndFrame()
	{
		if (!root || !root->updated)
			return;
		root->time = 0.0f;
		Smooth(root, 0);
		float total = 0.0f;
		for (auto &entry : root->children)
			total += entry.second->time;
		// Replaces what Smooth computed for the root with the sum over the top-level scopes.
		root->time = total;
	}
}
