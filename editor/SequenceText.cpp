/*
 * Converts an environment to a string through a TextFileOutput and back through a TextFileInput;
 * the environment's own SaveToText and LoadFromText decide what the text holds.
 */
#include "editor/SequenceText.h"
#include "Clouds/Environment.h"
#include "Platform/CrossPlatform/Values/TextFileInput.h"
#include "Platform/CrossPlatform/Values/TextFileOutput.h"

namespace vanto::editor
{
	std::string SequenceText(const clouds::Environment &environment)
	{
		crossplatform::TextFileOutput output(nullptr);
		environment.SaveToText(output);
		return output.getText();
	}

	void LoadSequenceText(clouds::Environment &environment, const std::string &text)
	{
		crossplatform::TextFileInput input(nullptr);
		input.Load(text);
		environment.LoadFromText(input);
	}
}
