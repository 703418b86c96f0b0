#include "Platform/Windows/VisualStudioDebugOutput.h"
#include "Base/Reports.h"
#include "Base/Debugger.h"
#include "Base/System.h"

#include <iostream>

namespace vanto
{
	vsBufferedStringStreamBuf::vsBufferedStringStreamBuf(int bufferSize) : pieceSize(bufferSize > 0 ? size_t(bufferSize) : 0) {}

	vsBufferedStringStreamBuf::~vsBufferedStringStreamBuf() = default;

	void vsBufferedStringStreamBuf::Append(const char *text, size_t count)
	{
		if (pieceSize == 0)
		{
			writeString(std::string(text, count));
			return;
		}
		std::string &mine = pending[std::this_thread::get_id()];
		mine.append(text, count);
		size_t start = 0;
		for (; mine.size() - start >= pieceSize; start += pieceSize)
			writeString(mine.substr(start, pieceSize));
		mine.erase(0, start);
	}

	int vsBufferedStringStreamBuf::sync()
	{
		std::lock_guard<std::recursive_mutex> lock(mutex);
		auto mine = pending.find(std::this_thread::get_id());
		if (mine == pending.end())
			return 0;
		const std::string text = std::move(mine->second);
		pending.erase(mine);
		if (!text.empty())
			writeString(text);
		return 0;
	}

	std::streamsize vsBufferedStringStreamBuf::xsputn(const char *text, std::streamsize count)
	{
		std::lock_guard<std::recursive_mutex> lock(mutex);
		if (count > 0)
			Append(text, size_t(count));
		return count;
	}

	int vsBufferedStringStreamBuf::overflow(int c)
	{
		if (c == traits_type::eof())
			return 0;
		const char character = traits_type::to_char_type(c);
		std::lock_guard<std::recursive_mutex> lock(mutex);
		Append(&character, 1);
		return c;
	}

	VisualStudioDebugOutput::VisualStudioDebugOutput(bool toDebugger, const char *logFileName, int bufferSize,
													 DebugOutputCallback cb)
		: vsBufferedStringStreamBuf(bufferSize), sendToDebugger(toDebugger), callback(cb)
	{
		errno = 0;
		if (logFileName)
			setLogFile(logFileName);
		savedOutputBuffer = std::cout.rdbuf(this);
		savedErrorBuffer = std::cerr.rdbuf(this);
		errno = 0;
	}

	VisualStudioDebugOutput::~VisualStudioDebugOutput()
	{
		std::lock_guard<std::recursive_mutex> lock(mutex);
		if (logFileOpen)
		{
			logFile << std::endl;
			logFile.close();
		}
		// Give the standard streams back before the buffer goes away.
		if (std::cout.rdbuf() == this)
			std::cout.rdbuf(savedOutputBuffer);
		if (std::cerr.rdbuf() == this)
			std::cerr.rdbuf(savedErrorBuffer);
	}

	void VisualStudioDebugOutput::setLogFile(const char *name)
	{
		if (!name)
			return;
		std::lock_guard<std::recursive_mutex> lock(mutex);
		errno = 0;
		std::string path = name;
		bool relative = !path.empty() && path[0] != '/' && path[0] != '\\' && path.find(':') == std::string::npos;
		if (relative)
		{
			std::string folder = os::WorkingDirectory();
			if (!folder.empty())
				path = folder + "/" + name;
		}
		// A second call replaces the log file rather than leaving two owners of one stream.
		if (logFile.is_open())
			logFile.close();
		logFile.open(os::FileSystemPath(path), std::ios::out | std::ios::trunc);
		errno = 0;
		logFileOpen = logFile.is_open();
	}

	void VisualStudioDebugOutput::writeString(const std::string &text)
	{
		if (logFileOpen)
			logFile << text;
		if (callback)
			callback(text.c_str());
		// The debugger sink writes to the original standard error descriptor,
		// never back through std::cerr, which this object owns.
		if (sendToDebugger)
			os::OutputDebugString(text.c_str());
	}
}
