/*
 * Reads, writes and dates files through the C runtime, after turning each name into its "/" form.
 * Reading checks the name, opens it, checks the open file again, and only then allocates and fills
 * a block that FreeFileContents releases. Writing first makes the folders on the way. Failures are
 * printed and returned as null, 0 or false, and errno is cleared on most paths because
 * CreateFolders reports a value left over from earlier work.
 */
#include "Base/DefaultFileLoader.h"
#include "Base/Reports.h"
#include "Base/System.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <iostream>
#include <string>

namespace vanto::base
{
	namespace
	{
		// Names may use either separator; the file system wants "/".
		std::string NativePath(const char *filename)
		{
			std::string path = filename ? filename : "";
			for (char &c : path)
				if (c == '\\')
					c = '/';
			return path;
		}

		const char *Printable(const char *filename)
		{
			return filename ? filename : "(null)";
		}

		bool IsRegularFile(const std::string &path)
		{
			os::PathStatus status;
			return os::StatusOfPath(path, status) && status.kind == os::PathKind::File;
		}

		// fread may give less than asked, so it is called until size bytes are in. A read of 0
		// bytes before that, by an error or a file that has shrunk, gives false; size 0 succeeds
		// without reading.
		bool ReadAll(FILE *file, char *data, size_t size)
		{
			size_t done = 0;
			while (done < size)
			{
				size_t n = fread(data + done, 1, size - done, file);
				if (n == 0)
					return false;
				done += n;
			}
			return true;
		}

		// Makes each folder the name leads through. Stops at the first that is
		// not a folder or cannot be made; the write is tried regardless.
		void CreateFolders(const std::string &path)
		{
			// Each pass takes the name up to the next "/": "a/b/c.txt" makes "a", then "a/b". The
			// last part has no "/" after it, so it is never made a folder.
			for (size_t at = path.find('/'); at != std::string::npos; at = path.find('/', at + 1))
			{
				// The root, or a drive ("C:") on Windows, is never made.
				if (at == 0 || (at == 2 && path[1] == ':'))
					continue;
				std::string folder = path.substr(0, at);
				if (errno != 0)
				{
					// Copied first, since writing the report may itself change errno.
					int e = errno;
					VANTO_WARN << "WARNING: errno==" << e << ": " << os::ErrnoText(e) << std::endl;
					errno = 0;
					VANTO_WARN << os::ErrnoText(e) << std::endl;
				}
				os::PathStatus status;
				bool stop = false;
				if (os::StatusOfPath(folder, status))
					stop = status.kind != os::PathKind::Folder;
				else
				{
					int made = os::MakeFolder(folder);
					// EEXIST counts as made: another thread or process may have created the folder
					// since the status check.
					stop = made != 0 && made != EEXIST;
				}
				errno = 0;
				if (stop)
					return;
			}
		}
	}

	double DayNumber(int year, int month, int day, int hour, int minute, int second)
	{
		// Integer division is intended throughout. (month + 9) / 12 is 0 in January and February
		// and 1 from March, so the leap day counts only once February is over. For 1 January 2000:
		// 734000 - 3500 + 30 + 1 - 730531 = 0.
		int32_t days = 367 * year - (7 * (year + (month + 9) / 12)) / 4 + (275 * month) / 9 + day - 730531;
		return double(days) + hour / 24.0 + minute / 24.0 / 60.0 + second / 24.0 / 3600.0;
	}

	bool DefaultFileLoader::FileExists(const char *filename) const
	{
		if (!filename)
			return false;
		// The result is an error code, 0 when readable. Only denied access and an invalid
		// parameter are printed; a file that is simply missing stays silent.
		int error = os::ReadAccess(NativePath(filename));
		bool exists = error == 0;
		if (error == EACCES)
			std::cerr << "DefaultFileLoader::FileExists Access denied: for " << filename
					  << " the file's permission setting does not allow specified access." << std::endl;
		else if (error == EINVAL)
			std::cerr << "DefaultFileLoader::FileExists Invalid parameter: for " << filename << ".\n";
		errno = 0;
		return exists;
	}

	// *pointer stays null until the whole file is in memory, so a caller never sees a partial
	// block. *bytes is set only on success; test the pointer before using it.
	void DefaultFileLoader::ReadFileContents(void **pointer, unsigned int *bytes, const char *filename, bool asText)
	{
		if (!pointer)
		{
			VANTO_WARN << "ReadFileContents: no place for the contents of " << Printable(filename) << std::endl;
			return;
		}
		*pointer = nullptr;
		if (!FileExists(filename))
		{
			std::cerr << "Failed to find file " << Printable(filename) << std::endl;
			return;
		}
		std::string path = NativePath(filename);
		// A folder (or a device) opens on this system, so check what it is first.
		if (!IsRegularFile(path))
		{
			std::cerr << "Not a file: " << filename << std::endl;
			errno = 0;
			return;
		}
		FILE *file = os::OpenFile(path, "rb");
		os::PathStatus status;
		// Checked again on the open file, because the name may have come to mean something else
		// since the first check.
		if (!file || !os::StatusOfFile(file, status) || status.kind != os::PathKind::File)
		{
			std::cerr << "Not a file: " << filename << std::endl;
			if (file)
				fclose(file);
			errno = 0;
			return;
		}
		// The count is 32-bit and one byte more is allocated.
		if (status.size >= uint64_t(UINT32_MAX))
		{
			std::cerr << "File too large to read: " << filename << std::endl;
			fclose(file);
			return;
		}
		// At most 4294967294 here, so size + 1 still fits in 32 bits.
		size_t size = size_t(status.size);
		char *data = static_cast<char *>(malloc(size + 1));
		if (!data)
		{
			std::cerr << "Out of memory reading file " << filename << std::endl;
			fclose(file);
			return;
		}
		bool complete = ReadAll(file, data, size);
		fclose(file);
		errno = 0;
		if (!complete)
		{
			std::cerr << "Failed to read file " << filename << std::endl;
			free(data);
			return;
		}
		// Zeroed in both modes, so the block never ends in an unset byte; only
		// text callers rely on it.
		data[size] = 0;
		(void)asText;
		*pointer = data;
		if (bytes)
			*bytes = unsigned(size);
	}

	double DefaultFileLoader::GetFileModificationTime(const char *filename) const
	{
		if (!FileExists(filename))
			return 0.0;
		os::PathStatus status;
		// FileExists also accepts folders, so the kind is checked here.
		if (!os::StatusOfPath(NativePath(filename), status) || status.kind != os::PathKind::File)
		{
			errno = 0;
			return 0.0;
		}
		tm utc{};
		if (!os::UtcTime(status.modified, utc))
			return 0.0;
		return DayNumber(utc.tm_year + 1900, utc.tm_mon + 1, utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec);
	}

	void DefaultFileLoader::FreeFileContents(void *pointer)
	{
		// Pairs with the malloc in ReadFileContents.
		free(pointer);
	}

	bool DefaultFileLoader::WriteFileContents(const void *pointer, unsigned int bytes, const char *filename, bool asText)
	{
		if (!filename || !*filename || (!pointer && bytes > 0))
		{
			VANTO_WARN << "WriteFileContents: nothing to write or no name for " << Printable(filename) << std::endl;
			return false;
		}
		std::string path = NativePath(filename);
		CreateFolders(path);
		FILE *file = os::OpenFile(path, "wb");
		if (!file)
		{
			std::cerr << "Failed to open file " << filename << std::endl;
			errno = 0;
			return false;
		}
		// With no bytes fwrite is skipped, so a null pointer is allowed and the result is an empty
		// file.
		bool written = bytes == 0 || fwrite(pointer, 1, bytes, file) == bytes;
		if (asText)
			written = fputc(0, file) != EOF && written;
		// Closing flushes buffered bytes, so a full disk may show only here. fclose stands first
		// in the expression so that it runs even after a failed write.
		written = fclose(file) == 0 && written;
		if (!written)
		{
			std::cerr << "Failed to write file " << filename << std::endl;
			errno = 0;
		}
		return written;
	}
}
