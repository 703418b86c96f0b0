/*
 * Keeps one object renderer per scene object and holds the device objects they share. Render first
 * brings the renderer map in line with the scene if its change count has moved, then draws each
 * object; while loading, the object renderers call back here for meshes, materials and textures. A
 * map entry can be replaced when an id is used again, so separate lists own the textures and
 * materials. RestoreDeviceObjects has to supply a platform before any device object can be made.
 * AddCloudCellObject builds its mesh directly instead of loading it.
 */
#include "Scene/BaseSceneRenderer.h"

#include "Base/Reports.h"
#include "Platform/CrossPlatform/Material.h"
#include "Platform/CrossPlatform/Mesh.h"
#include "Platform/CrossPlatform/RenderPlatform.h"
#include "Platform/CrossPlatform/Texture.h"
#include "Scene/BaseObjectRenderer.h"
#include "Scene/Scene.h"
#include "Scene/SceneInterface.h"

#include <algorithm>
#include <set>

namespace vanto::scene
{
	namespace
	{
		// The text after the last "/" or "\\".
		std::string NamePart(const std::string &fileName)
		{
			const size_t slash = fileName.find_last_of("/\\");
			return slash == std::string::npos ? fileName : fileName.substr(slash + 1);
		}

		// A null texture name leaves the channel's present texture alone, while a name that fails
		// to load sets it to null.
		void CopyChannel(crossplatform::MaterialChannel &channel, const float *colour, const char *texture, BaseSceneRenderer &renderer,
						 const std::vector<std::string> *searchPaths)
		{
			channel.colour = crossplatform::vec3(colour[0], colour[1], colour[2]);
			ERRNO_BREAK;
			if (texture)
			{
				channel.texture = renderer.LoadTexture(texture, searchPaths);
				ERRNO_BREAK;
			}
		}
	}

	BaseSceneRenderer::BaseSceneRenderer(Scene *s) : scene(s)
	{
		// The platform is still null here, so these renderers draw nothing until
		// RestoreDeviceObjects hands them one.
		RebuildObjectRenderers();
	}

	BaseSceneRenderer::~BaseSceneRenderer()
	{
		// Objects are unloaded while the shared device objects still exist. Deleting a renderer
		// then unloads its object once more, so the interface has to accept a second unload and
		// the scene's objects must still be alive.
		InvalidateDeviceObjects();
		for (auto &[object, renderer] : objectRenderers)
			delete renderer;
		objectRenderers.clear();
		for (auto &[node, mesh] : meshes)
			delete mesh;
		for (crossplatform::Texture *t : ownedTextures)
			delete t;
		// The platform hands materials over to their maker.
		for (crossplatform::Material *m : ownedMaterials)
			delete m;
	}

	void BaseSceneRenderer::RestoreDeviceObjects(crossplatform::RenderPlatform *r)
	{
		// Kept for renderers made later, which get it in RebuildObjectRenderers.
		renderPlatform = r;
		for (auto &[object, renderer] : objectRenderers)
			renderer->SetRenderPlatform(r);
	}

	void BaseSceneRenderer::InvalidateDeviceObjects()
	{
		for (auto &[object, renderer] : objectRenderers)
			renderer->Unload();
	}

	void BaseSceneRenderer::RebuildObjectRenderers()
	{
		// Begins with every known object and strikes out those still in the scene, so what remains
		// has left it. With A and B known and B and C in the scene, C gets a renderer and A loses
		// its own. Collecting the keys first also avoids erasing from the map while walking it.
		std::set<const Object *> remove;
		for (auto &[object, renderer] : objectRenderers)
			remove.insert(object);
		for (int i = 0; scene && i < scene->GetObjectCount(); i++)
		{
			Object *object = scene->GetObject(i);
			remove.erase(object);
			// This refers to the map's slot, which starts null for a new object, so the assignment
			// below stores the renderer.
			BaseObjectRenderer *&renderer = objectRenderers[object];
			if (!renderer)
			{
				renderer = new BaseObjectRenderer(this, object);
				renderer->SetRenderPlatform(renderPlatform);
			}
		}
		for (const Object *object : remove)
		{
			// The renderer's destructor unloads the object, so an object taken out of the scene
			// must live until this has run.
			delete objectRenderers[object];
			objectRenderers.erase(object);
		}
	}

	void BaseSceneRenderer::Render(crossplatform::DeviceContext &deviceContext, const PhysicalLightRenderData &light)
	{
		if (scene && scene->GetChangeCount() != sceneChangeCount)
		{
			RebuildObjectRenderers();
			sceneChangeCount = scene->GetChangeCount();
		}
		for (auto &[object, renderer] : objectRenderers)
			renderer->Render(deviceContext, light);
	}

	BaseObjectRenderer *BaseSceneRenderer::GetObjectRenderer(const Object *object) const
	{
		auto it = objectRenderers.find(object);
		return it == objectRenderers.end() ? nullptr : it->second;
	}

	crossplatform::Mesh *BaseSceneRenderer::FindMesh(const Node *node) const
	{
		auto it = node ? meshes.find(node) : meshes.end();
		return it == meshes.end() ? nullptr : it->second;
	}

	// Returns null if there is no mesh yet and create is false, the node is null or no platform is
	// set.
	crossplatform::Mesh *BaseSceneRenderer::GetOrCreateMesh(const Node *node, bool create)
	{
		crossplatform::Mesh *mesh = FindMesh(node);
		if (!mesh && create && node && renderPlatform)
		{
			mesh = renderPlatform->CreateMesh();
			if (mesh)
				meshes[node] = mesh;
		}
		return mesh;
	}

	void BaseSceneRenderer::RemoveMesh(const Node *node)
	{
		auto it = node ? meshes.find(node) : meshes.end();
		if (it == meshes.end())
			return;
		// Pointers got from FindMesh for this node are invalid from here on.
		delete it->second;
		meshes.erase(it);
	}

	// A material found by its id is filled again when a description is given, which changes it for
	// every node that uses it. Without a platform, stored materials are still returned but no new
	// one is made.
	crossplatform::Material *BaseSceneRenderer::GetOrCreateMaterial(unsigned id, const MaterialDescription *d,
																	 const std::vector<std::string> *searchPaths)
	{
		crossplatform::Material *material = nullptr;
		if (id != 0)
		{
			auto it = materials.find(id);
			if (it != materials.end())
				material = it->second;
		}
		if (!material && renderPlatform)
		{
			material = renderPlatform->CreateMaterial();
			if (material)
				ownedMaterials.push_back(material);
		}
		if (!material)
			return nullptr;
		// Under id 0 each new material replaces the last one in the map; ownedMaterials still
		// holds the earlier ones for deletion.
		materials[id] = material;
		ERRNO_BREAK;
		if (d)
		{
			// The order matters because LoadTexture numbers a texture by the size of the map at
			// that moment.
			CopyChannel(material->channels[1], d->colour1, d->texture1, *this, searchPaths);
			CopyChannel(material->channels[2], d->diffuseColour, d->diffuseTexture, *this, searchPaths);
			CopyChannel(material->channels[0], d->colour0, d->texture0, *this, searchPaths);
			CopyChannel(material->channels[3], d->colour3, d->texture3, *this, searchPaths);
			material->sceneValue = int(d->scalar);
		}
		return material;
	}

	void BaseSceneRenderer::Keep(crossplatform::Texture *texture)
	{
		// The destructor deletes each entry, so the same pointer must not be listed twice.
		if (texture && std::find(ownedTextures.begin(), ownedTextures.end(), texture) == ownedTextures.end())
			ownedTextures.push_back(texture);
	}

	crossplatform::Texture *BaseSceneRenderer::LoadTexture(const std::string &fileName, const std::vector<std::string> *searchPaths)
	{
		if (fileName.empty() || !renderPlatform)
			return nullptr;
		ERRNO_BREAK;
		// Folders in the name are dropped: "art/wood.png" is requested as "wood.png" with the
		// search paths pushed.
		const std::string name = NamePart(fileName);
		int pushed = 0;
		if (searchPaths)
			for (const std::string &path : *searchPaths)
			{
				renderPlatform->PushTexturePath(path.c_str());
				pushed++;
			}
		ERRNO_BREAK;
		crossplatform::Texture *texture = renderPlatform->CreateTexture(name.c_str());
		ERRNO_BREAK;
		// As many paths are popped as were pushed, even if no texture was made, so the caller's
		// path stack is left as it was.
		for (int i = 0; i < pushed; i++)
			renderPlatform->PopTexturePath();
		if (!texture)
			return nullptr;
		Keep(texture);
		textures[unsigned(textures.size())] = texture;
		ERRNO_BREAK;
		return texture;
	}

	void BaseSceneRenderer::LoadTextures(const std::map<unsigned, std::string> &fileNames)
	{
		if (!renderPlatform)
			return;
		for (const auto &[id, fileName] : fileNames)
		{
			crossplatform::Texture *texture = renderPlatform->CreateTexture(fileName.c_str());
			if (!texture)
				continue;
			// A texture that is not valid under its full name is tried once more by its last part.
			// If that fails too, the id keeps whatever it had.
			if (!texture->IsValid())
			{
				delete texture;
				texture = renderPlatform->CreateTexture(NamePart(fileName).c_str());
			}
			if (!texture || !texture->IsValid())
			{
				delete texture;
				continue;
			}
			Keep(texture);
			textures[id] = texture;
		}
	}

	crossplatform::Texture *BaseSceneRenderer::GetTexture(unsigned id) const
	{
		if (id == 0)
			return nullptr;
		auto it = textures.find(id);
		return it == textures.end() ? nullptr : it->second;
	}

	Object *BaseSceneRenderer::AddCloudCellObject(SceneListener *listener, const CloudCellGrid &grid, uint64_t value)
	{
		if (!scene)
			return nullptr;
		Object *object = scene->CreateObject();
		Node *node = object->CreateNode(nullptr);
		node->SetKind(kNodeMesh);
		// Null without a platform; the object and its node are still made and the listener is
		// still told, but no geometry is stored.
		crossplatform::Mesh *mesh = GetOrCreateMesh(node, true);

		// Kilometres become metres: a layer 10 km wide at offset 0 starts at -5000, and 20 cells
		// in x are 500 m wide each.
		const float corner[3] = {grid.offset[0] - 1000.0f * grid.cloudWidthKm / 2.0f, grid.offset[1] - 1000.0f * grid.cloudWidthKm / 2.0f,
								 grid.offset[2] + 1000.0f * grid.cloudBaseKm};
		const float cellWidth = grid.gridX > 0 ? 1000.0f * grid.cloudWidthKm / float(grid.gridX) : 0.0f;
		const float cellHeight = grid.gridZ > 0 ? 1000.0f * grid.cloudHeightKm / float(grid.gridZ) : 0.0f;
		// Negative sizes count as 0, so they cannot wrap to a huge unsigned count.
		const size_t cellCount = size_t(std::max(grid.gridX, 0)) * size_t(std::max(grid.gridY, 0)) * size_t(std::max(grid.gridZ, 0));
		// A grid whose cells are not all given shows none rather than reading past them.
		const bool complete = grid.cells.size() >= cellCount;
		if (!complete)
			VANTO_WARN << "The cloud grid holds " << grid.cells.size() << " cells, not " << cellCount << "; no boxes are made." << std::endl;
		// In a grid 4 wide and 3 deep, cell (1, 2, 1) is at (1 * 3 + 2) * 4 + 1 = 21. A value of
		// 0x00010000 is filled, 0x0000ffff is not.
		auto filled = [&](int x, int y, int z) { return (grid.cells[(size_t(z) * size_t(grid.gridY) + size_t(y)) * size_t(grid.gridX) + size_t(x)] & 0xff0000u) != 0; };

		std::vector<float> positions, normals, texCoords;
		std::vector<uint32_t> indices;
		// Two triangles a face, in the order -z, +z, -y, +y, -x, +x. A corner's number holds its
		// signs: 4 for +x, 2 for +y, 1 for +z, so corner 5 is +x, -y, +z.
		static const uint32_t kBoxIndices[36] = {6, 0, 2, 0, 6, 4, 7, 3, 1, 1, 5, 7, 5, 1, 0, 0, 4, 5, 7, 2, 3, 2, 7, 6, 3, 0, 1, 0, 3, 2, 7, 5, 4, 4, 6, 7};
		for (int x = 0; complete && x < grid.gridX; x++)
			for (int y = 0; y < grid.gridY; y++)
				for (int z = 0; z < grid.gridZ; z++)
				{
					if (!filled(x, y, z))
						continue;
					// Must be taken before this box's corners are added, so that it is the number
					// of its first one: 0, 8, 16 and so on.
					const uint32_t base = uint32_t(positions.size() / 3);
					for (uint32_t i : kBoxIndices)
						indices.push_back(base + i);
					const float p[3] = {corner[0] + float(x) * cellWidth, corner[1] + float(y) * cellWidth, corner[2] + float(z) * cellHeight};
					for (int b = 0; b < 8; b++)
					{
						// The corner's offset from the box centre p, which also serves as its
						// normal and so is not of unit length.
						const float c[3] = {((b & 4) ? 1.0f : -1.0f) * cellWidth / 2.0f, ((b & 2) ? 1.0f : -1.0f) * cellWidth / 2.0f,
											((b & 1) ? 1.0f : -1.0f) * cellHeight / 2.0f};
						for (int k = 0; k < 3; k++)
						{
							normals.push_back(c[k]);
							positions.push_back(p[k] + c[k]);
						}
						texCoords.push_back(0.0f);
						texCoords.push_back(0.0f);
					}
				}
		// A box has 8 corners of 3 floats. Two boxes give 48 floats, hence 16 vertices, 24
		// triangles and 72 indices.
		const int boxCount = int(positions.size() / 24);
		if (mesh)
		{
			mesh->Initialize(renderPlatform, 8 * boxCount, positions.data(), normals.data(), texCoords.data(), 12 * boxCount, indices.data(), nullptr);
			// DrawMesh draws by sub-mesh, so a mesh left with none would not show.
			if (mesh->GetNumSubMeshes() == 0)
				mesh->SetSubMesh(0, 0, 36 * boxCount, nullptr);
		}
		MaterialDescription white{};
		white.diffuseColour[0] = white.diffuseColour[1] = white.diffuseColour[2] = 1.0f;
		// Slot 0 serves sub-mesh 0. Id 1 makes cloud objects share one material.
		object->SetNodeMaterial(node, GetOrCreateMaterial(1, &white, nullptr), 0);
		if (listener)
			listener->OnObjectAdded(this, object, value);
		return object;
	}
}
