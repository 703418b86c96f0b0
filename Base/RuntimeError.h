#pragma once
#include <stdexcept>
#include <string>

namespace vanto::base
{
	// The engine's exception: its construction also writes the message to the
	// standard error stream, so a caught error is still seen in the log.
	class RuntimeError : public std::runtime_error
	{
	public:
		explicit RuntimeError(const std::string &message);
	};
}
