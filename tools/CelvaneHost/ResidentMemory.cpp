/*
 * Reads this process's memory figures from Linux's /proc/self files, each call opening its file
 * afresh. The three functions share no state and answer in bytes, from sources that count in
 * pages, kilobytes and address ranges. A file that cannot be opened gives 0.
 */
#include "tools/CelvaneHost/ResidentMemory.h"

#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

namespace vanto::host
{
	size_t ReadResidentBytes()
	{
		std::ifstream statm("/proc/self/statm");
		size_t pages = 0, resident = 0;
		// The second field is the resident count, in pages: 1000 pages of 4096 bytes make 4096000.
		if (!(statm >> pages >> resident))
			return 0;
		return resident * size_t(sysconf(_SC_PAGESIZE));
	}

	size_t ReadAnonymousBytes()
	{
		std::ifstream status("/proc/self/status");
		size_t kilobytes = 0;
		// Swapped-out pages are added, so the sum does not fall when memory is moved to swap.
		// stoull skips the blanks and stops before "kB".
		for (std::string line; std::getline(status, line);)
			if (line.rfind("RssAnon:", 0) == 0 || line.rfind("VmSwap:", 0) == 0)
				kilobytes += std::stoull(line.substr(line.find(':') + 1));
		return kilobytes * 1024;
	}

	size_t ReadAnonymousCodeBytes()
	{
		std::ifstream maps("/proc/self/maps");
		size_t bytes = 0;
		for (std::string line; std::getline(maps, line);)
		{
			// start-end perms offset device inode [path]
			std::istringstream fields(line);
			std::string range, perms, offset, device, path;
			// Stays -1 on a line too short to hold an inode, which the test below then rejects.
			long inode = -1;
			fields >> range >> perms >> offset >> device >> inode >> path;
			const size_t dash = range.find('-');
			// Keeps executable mappings with no file and no name; labelled ones such as [vdso]
			// have a path and are left out.
			if (perms.size() < 3 || perms[2] != 'x' || inode != 0 || !path.empty() || dash == std::string::npos)
				continue;
			bytes += std::stoull(range.substr(dash + 1), nullptr, 16) - std::stoull(range.substr(0, dash), nullptr, 16);
		}
		return bytes;
	}
}
