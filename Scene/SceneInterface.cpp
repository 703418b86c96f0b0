/*
 * Keeps the process-wide interface pointer and text in function-local statics, built on first use,
 * so start-up order does not matter.
 */
#include "Scene/SceneInterface.h"

#include <string>

namespace vanto::scene
{
	namespace
	{
		SceneInterface *&InstalledInterface()
		{
			static SceneInterface *installed = nullptr;
			return installed;
		}

		std::string &SceneText()
		{
			static std::string text;
			return text;
		}
	}

	void SetSceneInterface(SceneInterface *sceneInterface)
	{
		InstalledInterface() = sceneInterface;
	}

	SceneInterface *GetSceneInterface()
	{
		return InstalledInterface();
	}

	void SetSceneText(const char *text)
	{
		SceneText() = text ? text : "";
	}

	// The pointer holds only until the next SetSceneText, which may reallocate.
	const char *GetSceneText()
	{
		return SceneText().c_str();
	}
}
