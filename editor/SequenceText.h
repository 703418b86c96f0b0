#pragma once
// A whole sequence as text, and back.
#include <string>

namespace vanto::clouds
{
	class Environment;
}

namespace vanto::editor
{
	std::string SequenceText(const clouds::Environment &environment);
	// Parses the text and loads what it holds into the environment.
	void LoadSequenceText(clouds::Environment &environment, const std::string &text);
}
