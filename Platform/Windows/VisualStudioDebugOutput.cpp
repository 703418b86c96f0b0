#include "Platform/Windows/VisualStudioDebugOutput.h"
#include "Base/Reports.h"
#include "Base/Debugger.h"
#include "Base/System.h"

#include <cstdlib>
#include <iostream>

namespace vanto
{
	vsBufferedStringStreamBuf::vsBufferedStringStreamBuf(int bufferSize)
	{
		if (bufferSize > 0)
		{
			buffer = static_cast<char *>(malloc(size_t(bufferSize)));
			if (buffer)
				setp(buffer, buffer + bufferSize);
		}
	}

	vsBufferedStringStreamBuf::~vsBufferedStringStreamBuf()
	{
		free(buffer);
	}

	int vsBufferedStringStreamBuf::sync()
	{
		if (pptr() > pbase())
		{
			writeString(std::string(pbase(), pptr()));
			setp(pbase(), epptr());
		}
		return 0;
	}

	int vsBufferedStringStreamBuf::overflow(int c)
	{
		sync();
		if (c != traits_type::eof())
		{
			if (!buffer)
				writeString(std::string(1, char(c)));
			else
			{
				*pptr() = char(c);
				pbump(1);
			}
		}
		return 0;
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
