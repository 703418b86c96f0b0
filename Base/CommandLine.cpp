/*
 * Splits a command line into arguments and joins arguments back into one, as two halves of one
 * quoting scheme. The splitter walks the text once with two flags: quoted, and inArgument, which
 * tells an empty argument from no argument. The joiner must write just what the splitter undoes,
 * so change them together.
 */
#include "Base/CommandLine.h"

namespace vanto::os
{
	std::vector<std::string> SplitCommandLine(const std::string &commandLine)
	{
		std::vector<std::string> arguments;
		std::string current;
		bool inArgument = false, quoted = false;
		size_t i = 0, n = commandLine.size();
		while (i < n)
		{
			char c = commandLine[i];
			if (c == '\\')
			{
				size_t count = 0;
				while (i < n && commandLine[i] == '\\')
				{
					count++;
					i++;
				}
				inArgument = true;
				if (i < n && commandLine[i] == '"')
				{
					// Three backslashes and a quote give one backslash and a literal quote; after
					// two, the quote stays for the next pass to toggle grouping.
					current.append(count / 2, '\\');
					if (count % 2)
					{
						current += '"';
						i++;
					}
				}
				else
					current.append(count, '\\');
				continue;
			}
			if (c == '"')
			{
				inArgument = true;
				// Inside quotes, "a""b" gives a"b and grouping goes on.
				if (quoted && i + 1 < n && commandLine[i + 1] == '"')
				{
					current += '"';
					i += 2;
					continue;
				}
				quoted = !quoted;
				i++;
				continue;
			}
			if ((c == ' ' || c == '\t') && !quoted)
			{
				if (inArgument)
					arguments.push_back(current);
				current.clear();
				inArgument = false;
				i++;
				continue;
			}
			current += c;
			inArgument = true;
			i++;
		}
		if (inArgument)
			arguments.push_back(current);
		return arguments;
	}

	std::string JoinCommandLine(const std::vector<std::string> &arguments)
	{
		std::string line;
		for (const std::string &argument : arguments)
		{
			if (!line.empty())
				line += ' ';
			if (!argument.empty() && argument.find_first_of(" \t\"") == std::string::npos)
			{
				line += argument;
				continue;
			}
			// Backslashes double only where a quote follows them: an escaped
			// quote inside, or the closing quote.
			line += '"';
			size_t backslashes = 0;
			for (char c : argument)
			{
				if (c == '\\')
				{
					backslashes++;
					continue;
				}
				if (c == '"')
					line.append(backslashes * 2 + 1, '\\');
				else
					line.append(backslashes, '\\');
				backslashes = 0;
				line += c;
			}
			line.append(backslashes * 2, '\\');
			line += '"';
		}
		return line;
	}
}
