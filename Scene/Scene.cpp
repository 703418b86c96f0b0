/*
 * Creates objects with whichever scene interface is installed at that moment and hands out
 * pointers the scene still owns.
 */
#include "Scene/Scene.h"

#include "Scene/SceneInterface.h"

namespace vanto::scene
{
	Object *Scene::CreateObject()
	{
		objects.push_back(std::make_unique<Object>(GetSceneInterface()));
		changeCount++;
		return objects.back().get();
	}

	Object *Scene::GetObject(int index) const
	{
		return index >= 0 && index < int(objects.size()) ? objects[size_t(index)].get() : nullptr;
	}
}
