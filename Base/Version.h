#pragma once
// The version the render plug-in and the editor report to their hosts.

namespace vanto::base
{
	// Writes 4, 1 and 3014; stops with a warning at a null major or minor,
	// and a null build is left out.
	void WriteVersion(int *major, int *minor, int *build);
}
