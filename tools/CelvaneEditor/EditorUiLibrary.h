#pragma once
// The editor library as a host editor sees it: CelvaneUI opened with dlopen
// and the C functions this host calls, found by name.
#include "editor/CelvaneUI.h"

#include <string>

namespace vanto::host
{
	struct EditorUiExports
	{
		decltype(&::OpenUI) OpenUI = nullptr;
		decltype(&::CloseUI) CloseUI = nullptr;
		decltype(&::UpdateUI) UpdateUI = nullptr;
		decltype(&::SetView) SetView = nullptr;
		decltype(&::StaticGetSequence) StaticGetSequence = nullptr;
		decltype(&::StaticSetSequence) StaticSetSequence = nullptr;
		decltype(&::SetOnPropertiesChangedCallback) SetOnPropertiesChangedCallback = nullptr;
		decltype(&::SetOnTimeChangedCallback) SetOnTimeChangedCallback = nullptr;
	};

	class EditorUiLibrary
	{
	public:
		EditorUiLibrary() = default;
		// Leaves the library loaded: once the editor has started Qt inside the
		// process it must stay (it pins itself anyway).
		~EditorUiLibrary() = default;
		EditorUiLibrary(const EditorUiLibrary &) = delete;
		EditorUiLibrary &operator=(const EditorUiLibrary &) = delete;

		// Opens the library and finds every export above; false with the
		// reason (dlopen's message, or the first export that is missing).
		bool Open(const std::string &path, std::string &error);
		const EditorUiExports &Exports() const { return exports; }

	private:
		EditorUiExports exports;
	};
}
