#pragma once
// The two window types the editor's C interface speaks in. A host window
// handle is the host's native window: on Linux an X11 window id, carried in a
// pointer-sized value. A rectangle is left, top, right and bottom in the host
// window's pixels.
#include <cstdint>

typedef void *HWND;

struct RECT
{
	int32_t left;
	int32_t top;
	int32_t right;
	int32_t bottom;
};
