#pragma once
// A list of objects, each standing for one model file. The scene owns its
// objects and outlives any renderer that draws it.
#include "Scene/Object.h"

#include <memory>
#include <vector>

namespace vanto::scene
{
	class Scene
	{
	public:
		Scene() = default;
		Scene(const Scene &) = delete;
		Scene &operator=(const Scene &) = delete;

		// An object with the installed scene interface, appended; raises the change count.
		Object *CreateObject();
		int GetObjectCount() const { return int(objects.size()); }
		// Null for an index outside the objects.
		Object *GetObject(int index) const;
		int GetChangeCount() const { return changeCount; }

	private:
		std::vector<std::unique_ptr<Object>> objects;
		int changeCount = 0;
	};
}
