#pragma once
#include "Base/ProfileData.h"

#include <string>
#include <vector>

namespace vanto::base
{
	// The tree of scopes and the level bookkeeping shared by the CPU and GPU
	// profilers, and their common report.
	class ProfilerBase
	{
	public:
		enum ReportFormat
		{
			PlainText = 0,
			Html = 1,
			RichText = 2
		};

		virtual ProfileData *CreateProfileData() const = 0;
		// Deletes the whole tree.
		virtual ~ProfilerBase();
		virtual ProfileData *GetChild(ProfileData *parent, int index);
		// Levels 1 to maxLevel are recorded; 0 records nothing.
		virtual void SetMaxLevel(int level);
		virtual int GetMaxLevel() const;
		// Makes the root on first use and clears every node's per-frame values.
		virtual void StartFrame();

		// The report as plain text, HTML (format 1) or rich text with colour
		// tags (format 2). The text is valid until the calling thread makes
		// its next report with any profiler.
		const std::string &GetProfileReport(int format) const;
		// Deletes a node and its descendants (null: the root) and switches
		// recording off until the max level is set again.
		void DeleteProfileData(ProfileData *node);
		// Sets every scope's smoothed time to 0, as a new scope's: the times
		// after it are smoothed from the frames after it alone.
		void ForgetTimes();

		ProfileData *GetRoot() const { return root; }
		int GetLevel() const { return level; }

	protected:
		// Calls f on the root and every node below it.
		template <typename F>
		void ForEachNode(F f)
		{
			std::vector<ProfileData *> pending;
			if (root)
				pending.push_back(root);
			while (!pending.empty())
			{
				ProfileData *node = pending.back();
				pending.pop_back();
				f(node);
				for (auto &child : node->children)
					pending.push_back(child.second);
			}
		}

		std::vector<ProfileData *> profileStack; // open scopes, innermost last
		int maxLevel = 0;
		int deepestLevel = 0;	// GPU profiler: deepest level begun this frame
		int level = 0;			// nesting depth of Begin calls, recorded or not
		int recordedLevel = 0;	// depth counting recorded levels only
		ProfileData *root = nullptr;

	private:
		void DeleteTree(ProfileData *node);
		void AppendSubTree(std::string &report, const ProfileData *node, int level, float parentTime, int format) const;
	};

	// Text of one report line; exposed so the GPU profiler words its lines alike.
	std::string ProfileLine(const std::string &name, int level, float time, float parentTime, int format);
}
