#pragma once
// Loads one object through the scene interface when its change count moves
// and draws its node tree every frame: meshes with the "solid" technique of
// their materials' effects.
#include "Platform/CrossPlatform/Forward.h"
#include "Scene/BaseSceneRenderer.h"
#include "Scene/Matrix4x4d.h"

#include <map>
#include <string>
#include <vector>

namespace vanto::scene
{
	class SceneInterface;

	class BaseObjectRenderer
	{
	public:
		BaseObjectRenderer(BaseSceneRenderer *sceneRenderer, Object *object);
		BaseObjectRenderer(const BaseObjectRenderer &) = delete;
		BaseObjectRenderer &operator=(const BaseObjectRenderer &) = delete;
		virtual ~BaseObjectRenderer();

		void SetRenderPlatform(crossplatform::RenderPlatform *r) { renderPlatform = r; }
		// Materials are applied only in mode 1.
		void SetShadingMode(int mode) { shadingMode = mode; }
		void Render(crossplatform::DeviceContext &deviceContext, const PhysicalLightRenderData &light);
		void Load(std::vector<std::string> searchPaths);
		void Unload();
		int GetLoadedChangeCount() const { return objectChangeCount; }

	private:
		void LoadNode(SceneInterface *si, Node *node, int layerIndex, std::vector<std::string> searchPaths);
		void UnloadNode(SceneInterface *si, Node *node);
		void DrawLights(SceneInterface *si, double time, int poseIndex);
		void DrawNode(crossplatform::DeviceContext &deviceContext, const PhysicalLightRenderData &light, Node *node, double time,
					  const Matrix4x4d &parentPosition, int poseIndex);
		void DrawMesh(crossplatform::DeviceContext &deviceContext, const PhysicalLightRenderData &light, Node *node, double time,
					  const Matrix4x4d &placement, int poseIndex);

		std::map<const Node *, crossplatform::Light *> lights; // owned
		BaseSceneRenderer *sceneRenderer;
		int objectChangeCount = 0;
		Object *object;
		int shadingMode = 1;
		crossplatform::RenderPlatform *renderPlatform = nullptr;
	};
}
