/*
 * Collects what is written to std::cout and std::cerr and passes it on to the log file, the host
 * callback and the debugger. The streams call xsputn, overflow or sync, which take the calling
 * thread's text under the mutex and then give the finished pieces to writeString through HandOut.
 * Text shorter than a piece waits in pending until the same thread writes more or flushes. The
 * object must outlive its use by both streams, whose former buffers the destructor puts back.
 */
#include "Platform/Windows/VisualStudioDebugOutput.h"
#include "Base/Reports.h"
#include "Base/Debugger.h"
#include "Base/System.h"

#include <iostream>

namespace vanto
{
	vsBufferedStringStreamBuf::vsBufferedStringStreamBuf(int bufferSize) : pieceSize(bufferSize > 0 ? size_t(bufferSize) : 0) {}

	vsBufferedStringStreamBuf::~vsBufferedStringStreamBuf() = default;

	// With pieceSize 4, "ab" pending and "cdefghi" added, this returns "abcd" and "efgh" and
	// leaves "i" pending. With pieceSize 0 the text goes straight through and nothing is ever
	// pending.
	std::vector<std::string> vsBufferedStringStreamBuf::Take(const char *text, size_t count)
	{
		std::vector<std::string> pieces;
		if (pieceSize == 0)
		{
			pieces.emplace_back(text, count);
			return pieces;
		}
		std::string &mine = pending[std::this_thread::get_id()];
		mine.append(text, count);
		size_t start = 0;
		for (; mine.size() - start >= pieceSize; start += pieceSize)
			pieces.push_back(mine.substr(start, pieceSize));
		mine.erase(0, start);
		return pieces;
	}

	void vsBufferedStringStreamBuf::HandOut(const std::vector<std::string> &pieces)
	{
		for (const std::string &piece : pieces)
			writeString(piece);
	}

	int vsBufferedStringStreamBuf::sync()
	{
		std::vector<std::string> pieces;
		{
			std::lock_guard<std::recursive_mutex> lock(mutex);
			auto mine = pending.find(std::this_thread::get_id());
			if (mine == pending.end())
				return 0;
			if (!mine->second.empty())
				pieces.push_back(std::move(mine->second));
			// Removing the entry, not just emptying it, keeps the map from holding on to threads
			// that have flushed and ended.
			pending.erase(mine);
		}
		HandOut(pieces);
		return 0;
	}

	std::streamsize vsBufferedStringStreamBuf::xsputn(const char *text, std::streamsize count)
	{
		if (count <= 0)
			return 0;
		std::vector<std::string> pieces;
		{
			std::lock_guard<std::recursive_mutex> lock(mutex);
			pieces = Take(text, size_t(count));
		}
		HandOut(pieces);
		return count;
	}

	int vsBufferedStringStreamBuf::overflow(int c)
	{
		// There is no character to store; 0 differs from eof, so the stream does not take this for
		// a failure.
		if (c == traits_type::eof())
			return 0;
		const char character = traits_type::to_char_type(c);
		std::vector<std::string> pieces;
		{
			std::lock_guard<std::recursive_mutex> lock(mutex);
			pieces = Take(&character, 1);
		}
		HandOut(pieces);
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
		// Opening the file may leave an error number behind, which later errno checks would report
		// as someone else's.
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
		// Tested separately from std::cout: a buffer that other code has installed since then
		// stays in place.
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
		// "log.txt" is relative, while "/tmp/log.txt" and "C:log.txt" are used as given. If the
		// working folder is unknown, a relative name is opened unchanged.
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
		// The host's callback runs without the lock: it may wait for a thread
		// that reports meanwhile (one drawing a frame under the renderer lock).
		DebugOutputCallback hostCallback = nullptr;
		{
			std::lock_guard<std::recursive_mutex> lock(mutex);
			if (logFileOpen)
				logFile << text;
			// Copied under the lock so that the test and the call below see the same pointer; a
			// callback just replaced may therefore still get one more piece.
			hostCallback = callback;
		}
		if (hostCallback)
			hostCallback(text.c_str());
		// The debugger sink writes to the original standard error descriptor,
		// never back through std::cerr, which this object owns.
		if (sendToDebugger)
			os::OutputDebugString(text.c_str());
	}
}
