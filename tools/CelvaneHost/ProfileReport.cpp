#include "tools/CelvaneHost/ProfileReport.h"

#include <charconv>
#include <sstream>

namespace vanto::host
{
	namespace
	{
		// "  name 1.2345 (12.345%)" with its indentation; false for any other line.
		bool ParseScopeLine(const std::string &line, size_t &indent, ScopeTime &scope)
		{
			indent = line.find_first_not_of(' ');
			if (indent == std::string::npos)
				return false;
			std::string body = line.substr(indent);
			if (!body.empty() && body.back() == ')')
			{
				const size_t open = body.rfind(" (");
				if (open == std::string::npos)
					return false;
				body.resize(open);
			}
			const size_t space = body.rfind(' ');
			if (space == std::string::npos || space == 0)
				return false;
			const char *first = body.data() + space + 1, *last = body.data() + body.size();
			auto [end, error] = std::from_chars(first, last, scope.milliseconds);
			if (error != std::errc() || end != last)
				return false;
			scope.name = body.substr(0, body.find_last_not_of(' ', space) + 1);
			return !scope.name.empty();
		}

		// Depths from indentation: deeper than the line above is one level
		// down, and a shallower line returns to the level of its indentation.
		void AddScope(std::vector<ScopeTime> &scopes, std::vector<size_t> &indents, size_t indent, ScopeTime scope)
		{
			while (!indents.empty() && indents.back() >= indent)
				indents.pop_back();
			scope.depth = int(indents.size());
			indents.push_back(indent);
			// The parent is the last scope one level up; the report's TOTAL is no part of a path.
			scope.path = scope.name;
			for (auto s = scopes.rbegin(); s != scopes.rend() && scope.depth > 1; ++s)
				if (s->depth == scope.depth - 1)
				{
					scope.path = s->path + "/" + scope.name;
					break;
				}
			scopes.push_back(std::move(scope));
		}
	}

	ProfileReport ParseProfileReport(const std::string &text)
	{
		ProfileReport report;
		std::vector<ScopeTime> *section = &report.gpu;
		std::vector<size_t> indents;
		std::istringstream lines(text);
		std::string line;
		while (std::getline(lines, line))
		{
			if (line == "CPU")
			{
				section = &report.cpu;
				indents.clear();
				continue;
			}
			size_t indent = 0;
			ScopeTime scope;
			if (ParseScopeLine(line, indent, scope))
				AddScope(*section, indents, indent, std::move(scope));
		}
		return report;
	}

	const ScopeTime *FindScope(const std::vector<ScopeTime> &scopes, const std::string &name)
	{
		for (const ScopeTime &s : scopes)
			if (s.name == name)
				return &s;
		return nullptr;
	}

	const ScopeTime *FindScopeAt(const std::vector<ScopeTime> &scopes, const std::string &path)
	{
		for (const ScopeTime &s : scopes)
			if (s.path == path)
				return &s;
		return nullptr;
	}
}
