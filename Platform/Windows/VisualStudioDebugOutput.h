#pragma once
// The debug-output stream: takes over std::cout and std::cerr and passes each
// flushed piece of text to the debugger output, an optional log file and an
// optional host callback.
#include <fstream>
#include <streambuf>
#include <string>

namespace vanto
{
	// A stream buffer with a fixed put area that hands out text in pieces.
	class vsBufferedStringStreamBuf : public std::streambuf
	{
	public:
		explicit vsBufferedStringStreamBuf(int bufferSize);
		~vsBufferedStringStreamBuf() override;
		vsBufferedStringStreamBuf(const vsBufferedStringStreamBuf &) = delete;
		vsBufferedStringStreamBuf &operator=(const vsBufferedStringStreamBuf &) = delete;

		virtual void writeString(const std::string &text) = 0;

	protected:
		int overflow(int c) override;
		int sync() override;

	private:
		char *buffer = nullptr;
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
		void setCallback(DebugOutputCallback cb) { callback = cb; }
		bool isLogFileOpen() const { return logFileOpen; }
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
