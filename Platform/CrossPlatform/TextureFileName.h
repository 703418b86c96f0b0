#pragma once
// Where a texture's file is. Texture names come from sequence text, so a name
// is only ever looked up inside the render platform's texture folders:
// absolute names and names that climb out of a folder are refused.
#include <string>
#include <vector>

namespace vanto::crossplatform
{
	// True when the name stays inside whatever folder it is looked up in: not
	// empty, not absolute (no leading separator or drive letter) and without a
	// ".." component. Both "/" and "\\" count as separators.
	bool IsSafeTextureFileName(const std::string &name);

	// The path of the name inside the folders, the last listed folder tried
	// first; empty when the name is unsafe or no folder holds it, with the
	// reason in *problem. Empty folders are skipped.
	std::string FindTextureFile(const std::string &name, const std::vector<std::string> &folders, std::string *problem);
}
