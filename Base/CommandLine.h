#pragma once
// Command lines as Windows programs read them, so that one command line means
// the same arguments on every system.
#include <string>
#include <vector>

namespace vanto::os
{
	// Splits a command line the way Windows programs split theirs: blanks and
	// tabs separate, double quotes group, backslashes are literal except
	// before a double quote, where 2n of them give n and 2n+1 give n and a quote.
	std::vector<std::string> SplitCommandLine(const std::string &commandLine);

	// The inverse: a command line that SplitCommandLine turns back into
	// exactly these arguments (quoted only where an argument needs it).
	std::string JoinCommandLine(const std::vector<std::string> &arguments);
}
