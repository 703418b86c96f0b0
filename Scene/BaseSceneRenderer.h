#pragma once
// Draws a scene through the render platform: one object renderer per object
// of the scene, rebuilt when the scene's change count moves, and the device
// objects all objects share: materials and textures by id, meshes by node.
#include "Platform/CrossPlatform/Forward.h"
#include "Platform/CrossPlatform/SceneLightRecord.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace vanto::scene
{
	class BaseObjectRenderer;
	class Node;
	class Object;
	class Scene;
	struct MaterialDescription;

	// The frame's light as the frame owner fills it.
	using PhysicalLightRenderData = crossplatform::SceneLightRecord;

	class BaseSceneRenderer;

	// Told when AddCloudCellObject has added its object.
	class SceneListener
	{
	public:
		virtual ~SceneListener() = default;
		virtual void OnObjectAdded(BaseSceneRenderer *renderer, Object *object, uint64_t value) = 0;
	};

	// The cloud grid as AddCloudCellObject reads it: the grid's size in cells,
	// the layer's offset (metres), its base, height and width (km), and one
	// 32-bit value a cell, x fastest, then y, then z.
	struct CloudCellGrid
	{
		int gridX = 0, gridY = 0, gridZ = 0;
		float offset[3] = {0.0f, 0.0f, 0.0f};
		float cloudBaseKm = 0.0f, cloudHeightKm = 0.0f, cloudWidthKm = 0.0f;
		std::vector<uint32_t> cells;
	};

	class BaseSceneRenderer
	{
	public:
		// The scene must outlive the renderer.
		explicit BaseSceneRenderer(Scene *scene);
		BaseSceneRenderer(const BaseSceneRenderer &) = delete;
		BaseSceneRenderer &operator=(const BaseSceneRenderer &) = delete;
		virtual ~BaseSceneRenderer();

		void RestoreDeviceObjects(crossplatform::RenderPlatform *renderPlatform);
		// Unloads every object; shared materials, textures and meshes stay.
		void InvalidateDeviceObjects();
		void Render(crossplatform::DeviceContext &deviceContext, const PhysicalLightRenderData &light);

		crossplatform::Mesh *FindMesh(const Node *node) const;
		crossplatform::Mesh *GetOrCreateMesh(const Node *node, bool create);
		void RemoveMesh(const Node *node);
		// Id 0 always makes a new material. With a description the channels
		// are filled in the order 1, 2 (diffuse), 0, 3, loading their textures.
		crossplatform::Material *GetOrCreateMaterial(unsigned id, const MaterialDescription *description,
													 const std::vector<std::string> *searchPaths);
		// The texture of the file name's last part, stored under the next id.
		crossplatform::Texture *LoadTexture(const std::string &fileName, const std::vector<std::string> *searchPaths);
		void LoadTextures(const std::map<unsigned, std::string> &fileNames);
		crossplatform::Texture *GetTexture(unsigned id) const;
		int GetTextureCount() const { return int(textures.size()); }
		Scene *GetScene() const { return scene; }
		crossplatform::RenderPlatform *GetRenderPlatform() const { return renderPlatform; }
		BaseObjectRenderer *GetObjectRenderer(const Object *object) const;
		int GetObjectRendererCount() const { return int(objectRenderers.size()); }

		// Adds one object whose mesh shows the grid's filled cells (any of the
		// bits 0xff0000 set) as boxes, then tells the listener.
		Object *AddCloudCellObject(SceneListener *listener, const CloudCellGrid &grid, uint64_t value);

	private:
		void RebuildObjectRenderers();
		void Keep(crossplatform::Texture *texture);

		Scene *scene;
		crossplatform::RenderPlatform *renderPlatform = nullptr;
		std::map<const Object *, BaseObjectRenderer *> objectRenderers; // owned
		int sceneChangeCount = 0;
		std::map<unsigned, crossplatform::Material *> materials;
		std::map<unsigned, crossplatform::Texture *> textures;
		std::map<const Node *, crossplatform::Mesh *> meshes; // owned
		std::vector<crossplatform::Texture *> ownedTextures;	  // every texture made, also those replaced in the map
		std::vector<crossplatform::Material *> ownedMaterials;	  // every material made
	};
}
