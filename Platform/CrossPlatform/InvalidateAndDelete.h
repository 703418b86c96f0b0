#pragma once
// Releases owned device objects (textures, queries): each one's device
// objects first, then the object itself, and its pointer is nulled so that
// a second release finds nothing.
#include "Base/DeleteAndNull.h"

namespace vanto::crossplatform
{
	template <typename... T>
	void InvalidateAndDelete(T *&...objects)
	{
		((objects ? objects->InvalidateDeviceObjects() : void()), ...);
		base::DeleteAndNull(objects...);
	}
}
