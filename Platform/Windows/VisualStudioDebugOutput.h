#pragma once
// The debug-output stream: takes over std::cout and std::cerr and passes each
// flushed piece of text to the debugger output, an optional log file and an
// optional host callback.
#include <fstream>
#include <map>
#include <mutex>
#include <streambuf>
#include <string>
#include <thread>
#include <vector>

namespace vanto
{
	// A stream buffer that hands out text in pieces of at most bufferSize
	// characters (0: as written), each thread's text apart from the others':
	// the engine reports from the host's threads and its workers at once.
	// It keeps no put area, so every insertion reaches it under its lock;
	// the pieces are handed out after the lock is let go.
	class vsBufferedStringStreamBuf : public std::streambuf
	{
	public:
		explicit vsBufferedStringStreamBuf(int bufferSize);
		~vsBufferedStringStreamBuf() override;
		vsBufferedStringStreamBuf(const vsBufferedStringStreamBuf &) = delete;
		vsBufferedStringStreamBuf &operator=(const vsBufferedStringStreamBuf &) = delete;

		// Called without the lock, one piece at a time: two threads' pieces
		// may arrive at once.
		virtual void writeString(const std::string &text) = 0;

	protected:
		int overflow(int c) override;
		std::streamsize xsputn(const char *text, std::streamsize count) override;
		int sync() override;
		// Held while text is taken, while the log file is written and while
		// the sinks change, never while a host's callback runs; recursive, so
		// that a report made while it is held does not wait for itself.
		mutable std::recursive_mutex mutex;

	private:
		// Adds text to the calling thread's and takes out its whole pieces; with the lock held.
		std::vector<std::string> Take(const char *text, size_t count);
		void HandOut(const std::vector<std::string> &pieces);

		size_t pieceSize;
		std::map<std::thread::id, std::string> pending;
	};

	typedef void (*DebugOutputCallback)(const char *);

	class VisualStudioDebugOutput : public vsBufferedStringStreamBuf
	{
	public:
		VisualStudioDebugOutput(bool sendToDebugger, const char *logFileName, int bufferSize,
								DebugOutputCallback callback = nullptr);
		~VisualStudioDebugOutput() override;

		// Opens (or re-opens) the log file; a name with neither '/' at the start
		// nor ':' is taken relative to the working folder.
		void setLogFile(const char *name);
		void setCallback(DebugOutputCallback cb)
		{
			std::lock_guard<std::recursive_mutex> lock(mutex);
			callback = cb;
		}
		bool isLogFileOpen() const
		{
			std::lock_guard<std::recursive_mutex> lock(mutex);
			return logFileOpen;
		}
		void writeString(const std::string &text) override;

	private:
		std::ofstream logFile;
		bool sendToDebugger;
		bool logFileOpen = false;
		std::streambuf *savedOutputBuffer = nullptr;
		std::streambuf *savedErrorBuffer = nullptr;
		DebugOutputCallback callback;
	};
}
