#pragma once
// The three process-wide translators (Qt's own texts, the widgets', the
// editor's) and the language switch between English, French, Japanese and
// Korean.
#include <QString>

namespace vanto::editor
{
	// False, changing nothing, for a language other than "en", "fr", "ja" or
	// "ko"; otherwise reinstalls the translators with that language's
	// catalogues and reports each that is missing or fails.
	bool SwitchLanguage(const QString &language);
}
