#pragma once
// The style-sheet folders, searched from the front; only ever added to.
#include <QStringList>

namespace vanto::editor
{
	QStringList &StyleSheetPaths();
	// Puts a UTF-8 folder at the front unless the list holds it already
	// (compared with case); null or empty does nothing.
	void PushStyleSheetFolder(const char *path);
}
