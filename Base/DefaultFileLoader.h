#pragma once
#include "Base/FileLoader.h"

namespace vanto::base
{
	// The built-in loader: the C runtime's files. Both "/" and "\\" separate
	// folders in the names it is given.
	class DefaultFileLoader : public FileLoader
	{
	public:
		// True for anything readable, folders included.
		bool FileExists(const char *filename) const override;
		void ReadFileContents(void **pointer, unsigned int *bytes, const char *filename, bool asText) override;
		// 0 for a missing name or a folder.
		double GetFileModificationTime(const char *filename) const override;
		void FreeFileContents(void *pointer) override;
		// Creates the folders the name leads through first.
		bool WriteFileContents(const void *pointer, unsigned int bytes, const char *filename, bool asText) override;
		virtual ~DefaultFileLoader() = default;
	};

	// Day number of a UTC calendar time: 0.0 is 1 January 2000, 00:00.
	double DayNumber(int year, int month, int day, int hour, int minute, int second);
}
