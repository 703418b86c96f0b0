#pragma once
// The plug-in's profiling text as a host reads it: a GPU report, then a line
// "CPU" and the CPU report. Each report is a tree of scopes, one a line,
// indented by depth: "name milliseconds (percent of the parent)".
#include <string>
#include <vector>

namespace vanto::host
{
	struct ScopeTime
	{
		std::string name;
		int depth = 0; // 0 for the report's TOTAL line
		float milliseconds = 0.0f;
		std::string path; // the names from the top scope down to this one, joined by '/'
	};

	struct ProfileReport
	{
		std::vector<ScopeTime> gpu, cpu;
	};

	// Lines that do not read as a scope (the query wait line, blank lines) are skipped.
	ProfileReport ParseProfileReport(const std::string &text);
	// The first scope of that name, or null.
	const ScopeTime *FindScope(const std::vector<ScopeTime> &scopes, const std::string &name);
	// The scope at that path, or null: names repeat under different parents.
	const ScopeTime *FindScopeAt(const std::vector<ScopeTime> &scopes, const std::string &path);
}
