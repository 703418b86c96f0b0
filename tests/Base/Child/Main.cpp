// A program for the RunCommandLine tests that behaves the same on every
// system: each step of its command line writes, waits or exits.
//   out N       N bytes of "0123456789..." on standard output
//   print TEXT  TEXT on standard output ("\n" in it becomes a new line)
//   error TEXT  the same on standard error
//   sleep MS    waits MS milliseconds
//   exit CODE   ends with that exit code
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

namespace
{
	void Write(FILE *stream, const std::string &text)
	{
		std::string written;
		for (size_t i = 0; i < text.size(); i++)
		{
			const bool newLine = text.compare(i, 2, "\\n") == 0;
			written += newLine ? '\n' : text[i];
			i += newLine ? 1 : 0;
		}
		fwrite(written.data(), 1, written.size(), stream);
		fflush(stream);
	}
}

int main(int argc, char **argv)
{
#ifdef _WIN32
	// Bytes leave as written, without new lines turned into CR LF.
	_setmode(_fileno(stdout), _O_BINARY);
	_setmode(_fileno(stderr), _O_BINARY);
#endif
	for (int i = 1; i + 1 < argc; i += 2)
	{
		std::string step = argv[i], value = argv[i + 1];
		if (step == "out")
		{
			std::string text;
			for (long n = 0, count = std::strtol(value.c_str(), nullptr, 10); n < count; n++)
				text += char('0' + n % 10);
			Write(stdout, text);
		}
		else if (step == "print")
			Write(stdout, value);
		else if (step == "error")
			Write(stderr, value);
		else if (step == "sleep")
			std::this_thread::sleep_for(std::chrono::milliseconds(std::strtol(value.c_str(), nullptr, 10)));
		else if (step == "exit")
			return int(std::strtol(value.c_str(), nullptr, 10));
		else
			return 99;
	}
	return 0;
}
