/*
 * Keeps one process-wide list of folders, created on first use.
 */
#include "editor/StyleSheetPaths.h"

namespace vanto::editor
{
	QStringList &StyleSheetPaths()
	{
		static QStringList paths;
		return paths;
	}

	void PushStyleSheetFolder(const char *path)
	{
		if (!path || !*path)
			return;
		const QString folder = QString::fromUtf8(path);
		// A listed folder keeps its place: pushing a, b, a gives b, a.
		if (StyleSheetPaths().contains(folder, Qt::CaseSensitive))
			return;
		StyleSheetPaths().insert(0, folder);
	}
}
