#pragma once
// The standard error stream's text while the object lives (report lines).
#include <iostream>
#include <sstream>
#include <string>

namespace vanto::dx11::test
{
	class CapturedErrors
	{
	public:
		CapturedErrors() : old(std::cerr.rdbuf(text.rdbuf())) {}
		CapturedErrors(const CapturedErrors &) = delete;
		CapturedErrors &operator=(const CapturedErrors &) = delete;
		~CapturedErrors() { std::cerr.rdbuf(old); }
		std::string Text() const { return text.str(); }

	private:
		std::ostringstream text;
		std::streambuf *old;
	};
}
