#pragma once
// What celvane-host checks before it touches a device: that the pictures
// can be written, and that the sequence file is sequence text it can hand
// over through the C interface.
#include <string>

namespace vanto::host
{
	// Makes the folder (and its parents) and proves that a file can be
	// written in it; false with the reason.
	bool PrepareOutputFolder(const std::string &folder, std::string &error);
	// Reads a sequence file as text; false with the reason for a missing or
	// unreadable file, an empty one, a binary sequence (the C interface takes
	// text) or anything else that is not text.
	bool ReadSequenceText(const std::string &path, std::string &text, std::string &error);
}
