/*
 * Holds the scope tree that profilers record into and turns it into a report. Nodes live on from
 * frame to frame: StartFrame clears only their per-frame values, while the smoothed time stays
 * until ForgetTimes. DeleteProfileData also resets the level bookkeeping, since open scopes may
 * point into what it deletes. The report goes down from the root and leaves the wording of each
 * line to ProfileLine.
 */
#include "Base/ProfilerBase.h"
#include "Base/StringFormat.h"

#include <algorithm>
#include <cmath>

namespace vanto::base
{
	ProfilerBase::~ProfilerBase()
	{
		DeleteProfileData(nullptr);
	}

	ProfileData *ProfilerBase::GetChild(ProfileData *, int)
	{
		return nullptr;
	}

	void ProfilerBase::SetMaxLevel(int newLevel)
	{
		maxLevel = newLevel;
	}

	int ProfilerBase::GetMaxLevel() const
	{
		return maxLevel;
	}

	void ProfilerBase::StartFrame()
	{
		if (!root)
			root = CreateProfileData();
		ForEachNode([](ProfileData *node) {
			node->frameTime = 0.0f;
			node->overhead = 0.0f;
			node->updated = false;
			node->counter = 0;
		});
		level = 0;
		recordedLevel = 0;
		deepestLevel = 0;
		// Scopes still open from the last frame are forgotten here; their nodes stay in the tree.
		profileStack.clear();
	}

	// Frees the descendants before the node itself. It does not unlink the node from its parent,
	// which the caller has to do first.
	void ProfilerBase::DeleteTree(ProfileData *node)
	{
		for (auto &child : node->children)
			DeleteTree(child.second);
		node->children.clear();
		delete node;
	}

	void ProfilerBase::DeleteProfileData(ProfileData *node)
	{
		if (!node)
			node = root;
		if (!node)
			return;
		maxLevel = 0;
		deepestLevel = 0;
		level = 0;
		// Open scopes may be among the deleted nodes.
		profileStack.clear();
		recordedLevel = 0;
		// A deleted inner node must not stay behind in its parent's children.
		if (node != root && node->parent)
		{
			auto &siblings = node->parent->children;
			for (auto it = siblings.begin(); it != siblings.end(); ++it)
				if (it->second == node)
				{
					siblings.erase(it);
					break;
				}
		}
		// Noted before the deletion, since root must be cleared if its node is the one that goes.
		bool wasRoot = node == root;
		DeleteTree(node);
		if (wasRoot)
			root = nullptr;
	}

	void ProfilerBase::ForgetTimes()
	{
		ForEachNode([](ProfileData *node) { node->time = 0.0f; });
	}

	std::string ProfileLine(const std::string &name, int level, float time, float parentTime, int format)
	{
		// Without a parent time there is no share: the line gets no percentage and stays white.
		float fraction = parentTime > 0.0f ? time / parentTime : 0.0f;
		std::string line;
		if (format != ProfilerBase::Html)
			for (int i = 0; i < level; i++)
				line += "  ";
		std::string body = name + " " + stringFormat("%4.4f", double(time));
		if (parentTime > 0.0f)
			body += stringFormat(" (%3.3f%%)", double(100.0f * fraction));
		// White for none of the parent's time, down to green and blue 80 for all
		// of it; children longer than their parent stay at the strongest red
		// (capped as a float: under a parent measured as next to nothing the
		// scaled share is past any int).
		float scaled = 175.0f * fraction;
		// A quarter of the parent's time gives 175 * 0.25 = 43.75, cut to 43, so green and blue
		// are 212 and the colour is #ffd4d4. A share that is not finite gets full red.
		int greenBlue = std::isfinite(scaled) ? 255 - int(std::clamp(scaled, 0.0f, 255.0f)) : 0;
		unsigned colour = 0xFF0000u | unsigned(greenBlue) << 8 | unsigned(greenBlue);
		if (format == ProfilerBase::Html)
			return line + stringFormat("<div style=\"color:#%06x;margin-left:%d;\">%s</div>", colour, 12 * level, body.c_str());
		if (format == ProfilerBase::RichText)
			body = stringFormat("<color=#%06x>%s</color>", colour, body.c_str());
		return line + body + "\n";
	}

	void ProfilerBase::AppendSubTree(std::string &report, const ProfileData *node, int atLevel, float parentTime, int format) const
	{
		if (atLevel >= maxLevel)
			return;
		for (const auto &entry : node->children)
		{
			const ProfileData *child = entry.second;
			for (int i = 0; i < atLevel; i++)
				report += "  ";
			// A scope not opened this frame is listed with time 0 here, whereas directly below the
			// root it is left out.
			report += ProfileLine(child->unqualifiedName, atLevel, child->updated ? child->time : 0.0f, parentTime, format);
			AppendSubTree(report, child, atLevel + 1, child->time, format);
		}
	}

	const std::string &ProfilerBase::GetProfileReport(int format) const
	{
		thread_local std::string report;
		report.clear();
		if (!root)
			return report;
		report += ProfileLine("TOTAL", 0, root->time, 0.0f, format);
		// The children are in an unordered map keyed by address, so lines on one level come in no
		// particular order.
		for (const auto &entry : root->children)
		{
			const ProfileData *child = entry.second;
			if (!child->updated)
				continue;
			report += ProfileLine(child->unqualifiedName, 1, child->time, root->time, format);
			AppendSubTree(report, child, 2, child->time, format);
		}
		report += format == Html ? "<br/>" : "\n";
		return report;
	}
}
