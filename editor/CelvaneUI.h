#pragma once
// The editor library's C interface: everything a host editor calls. Windows
// are addressed by the host's window handle; every call must come from the
// thread that made the first OpenUI.
#include "editor/HostWindowTypes.h"

namespace vanto::clouds
{
	class Environment;
}

extern "C"
{
	typedef void (*PropertiesChangedCallback)(HWND hwnd, const char *sequenceText);
	typedef void (*TimeChangedCallback)(HWND hwnd, float time);
	typedef void (*LogCallback)(const char *text);
	typedef void (*ColourTableCallback)();
	typedef char *(*HostAllocator)(int bytes);

	// Host flags of OpenUI.
	enum HostFlags
	{
		HOST_UNREAL = 1,		// embedded in the host window
		HOST_UNITY = 2,			// a tool window that stays on top
		HOST_VISION = 8,		// settings name only
		HOST_FOLLOW_SIZE = 16	// follow the host window's size
	};

	void OpenUI(HWND hwnd, const RECT *uiRect, const RECT *hostRect, vanto::clouds::Environment *environment, int flags,
				const char *style);
	void CloseUI(HWND hwnd);
	void HideUI(HWND hwnd);
	void UpdateUI();
	void SetView(int viewId, const float *viewMatrix, const void *unused);

	float StaticGetFloat(HWND hwnd, const char *name);
	void StaticSetFloat(HWND hwnd, const char *name, float value);
	void StaticSetMatrix(HWND hwnd, const char *name, const float *matrix);
	int StaticGetString(HWND hwnd, const char *name, char *buffer, int bufferLength);
	void StaticSetString(HWND hwnd, const char *name, const char *value);
	void StaticSetUIString(HWND hwnd, const char *name, const char *value);
	char *StaticGetSequence(HWND hwnd, HostAllocator allocate);
	void StaticSetSequence(HWND hwnd, const char *text, int length);

	void PushStyleSheetPath(const char *path);
	void EnableUILogging(const char *filename);
	void SetCelvaneUILogCallback(LogCallback callback);
	void SetOnPropertiesChangedCallback(PropertiesChangedCallback callback);
	void SetOnTimeChangedCallback(TimeChangedCallback callback);
	void SetGetColourTableCallback(ColourTableCallback callback);
	void SetHighDPIAware(bool aware);
	void SetDeferredRenderCallback(const void *callback);
	void GetVantoVersion(int *major, int *minor, int *build);
}
