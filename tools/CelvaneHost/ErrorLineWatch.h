#pragma once
// Watches the process's standard error for the lines a library reports its
// errors with ("err:" at the start, as vkd3d writes them) while it lives:
// everything written there still reaches the original standard error, and
// the matching lines are kept.
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace vanto::host
{
	class ErrorLineWatch
	{
	public:
		explicit ErrorLineWatch(std::string prefix);
		// Puts standard error back and stops watching.
		~ErrorLineWatch();
		ErrorLineWatch(const ErrorLineWatch &) = delete;
		ErrorLineWatch &operator=(const ErrorLineWatch &) = delete;

		bool IsWatching() const { return originalError >= 0; }
		// The lines seen so far that start with the prefix.
		std::vector<std::string> GetLines() const;

	private:
		void Forward();

		std::string prefix;
		int originalError = -1;
		int readEnd = -1;
		int stopRead = -1, stopWrite = -1; // wakes the reader when the watch ends
		std::thread reader;
		mutable std::mutex mutex;
		std::vector<std::string> lines;
	};
}
