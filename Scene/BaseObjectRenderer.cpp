/*
 * Keeps one object's device data in step with its content and draws its node tree. Render compares
 * change counts and calls Load when they differ. Load has the scene interface read the object,
 * then LoadNode walks the tree, leaving materials in slots on the object and meshes in the scene
 * renderer, where drawing finds them again by node. Unload walks the tree once more through the
 * interface, while the shared meshes and materials stay with the scene renderer that owns them.
 */
#include "Scene/BaseObjectRenderer.h"

#include "Base/FileLoader.h"
#include "Base/Reports.h"
#include "Base/StringFunctions.h"
#include "Platform/CrossPlatform/ConstantBuffer.h"
#include "Platform/CrossPlatform/DebugConstants.h"
#include "Platform/CrossPlatform/Effect.h"
#include "Platform/CrossPlatform/Light.h"
#include "Platform/CrossPlatform/Material.h"
#include "Platform/CrossPlatform/Mesh.h"
#include "Platform/CrossPlatform/RenderPlatform.h"
#include "Scene/Object.h"
#include "Scene/SceneInterface.h"

#include <vector>

namespace vanto::scene
{
	BaseObjectRenderer::BaseObjectRenderer(BaseSceneRenderer *s, Object *o) : sceneRenderer(s), object(o)
	{
	}

	BaseObjectRenderer::~BaseObjectRenderer()
	{
		// Unload reads the object, so the object must still be alive when its renderer is deleted.
		Unload();
		for (auto &[node, light] : lights)
			delete light;
		lights.clear();
	}

	void BaseObjectRenderer::Render(crossplatform::DeviceContext &deviceContext, const PhysicalLightRenderData &light)
	{
		// Nothing is loaded or drawn before the scene renderer has a platform.
		SceneInterface *si = object->GetSceneInterface();
		if (!renderPlatform || !si)
			return;
		// Both counts start at 0, so Render loads nothing until the first Changed() call on the
		// object.
		if (objectChangeCount != object->GetChangeCount())
		{
			// Load adds the file's own folder, so no search paths are passed. The count is read
			// again after loading, so a Changed() call made during the load counts as handled.
			Load({});
			objectChangeCount = object->GetChangeCount();
		}
		renderPlatform->StartRender(deviceContext);
		const int poseIndex = object->GetPoseIndex();
		const double time = object->GetCurrentTime();
		// A render root limits drawing to its subtree; without one the whole tree is drawn.
		Node *start = object->GetRenderRootNode() ? object->GetRenderRootNode() : object->GetRootNode();
		DrawLights(si, time, poseIndex);
		if (start)
			DrawNode(deviceContext, light, start, time, Matrix4x4d::Identity(), poseIndex);
	}

	void BaseObjectRenderer::Load(std::vector<std::string> searchPaths)
	{
		SceneInterface *si = object->GetSceneInterface();
		if (!si)
			return;
		const std::string path = object->GetFileName();
		// Both separators count: "models/car.x" adds "models". A name without a separator, or
		// whose last one is its first character, adds no folder.
		const size_t slash = path.find_last_of("/\\");
		if (slash != std::string::npos && slash > 0)
			searchPaths.push_back(path.substr(0, slash));
		const std::string found = base::GetFileLoader()->FindFileInPaths(path.c_str(), searchPaths);
		const std::string folder = found.empty() ? std::string() : base::GetDirectoryFromFilename(found);
		// The push and the pop below hang on the same platform check, so the path stack is
		// balanced on return. The folder stays on the stack while the object, its textures and its
		// nodes load.
		if (renderPlatform)
			renderPlatform->PushTexturePath(folder.c_str());
		// The object is loaded before its root is asked for, and OnObjectLoaded follows only after
		// the tree has been walked.
		si->LoadObject(renderPlatform, object);
		sceneRenderer->LoadTextures(object->GetTextureFileNames());
		ERRNO_BREAK;
		if (Node *root = si->GetRootNode(object))
			LoadNode(si, root, object->GetLayerIndex(), searchPaths);
		if (renderPlatform)
			renderPlatform->PopTexturePath();
		si->OnObjectLoaded(object);
	}

	void BaseObjectRenderer::LoadNode(SceneInterface *si, Node *node, int layerIndex, std::vector<std::string> searchPaths)
	{
		ERRNO_BREAK;
		const int materialCount = si->GetMaterialCount(node);
		for (int i = 0; i < materialCount; i++)
		{
			const unsigned id = si->GetMaterialId(node, i);
			MaterialDescription description{};
			si->GetMaterialDescription(description, node, i);
			// DrawMesh reads slot i for sub-mesh i, so the interface's material order must match
			// the sub-mesh order.
			object->SetNodeMaterial(node, sceneRenderer->GetOrCreateMaterial(id, &description, &searchPaths), i);
		}
		const int kind = si->GetNodeKind(node);
		// DrawNode tests the kind stored on the node, so without this step the mesh would not be
		// drawn.
		node->SetKind(kind);
		if (kind == kNodeMesh)
			si->LoadMesh(renderPlatform, sceneRenderer->GetOrCreateMesh(node, true), node);
		ERRNO_BREAK;
		const int childCount = si->GetChildCount(node);
		for (int j = 0; j < childCount; j++)
		{
			// PrepareChild has to come before GetChild, since the interface makes the child there.
			// A child that is still missing is skipped with its subtree.
			si->PrepareChild(node, j);
			if (Node *child = node->GetChild(j))
				LoadNode(si, child, layerIndex, searchPaths);
		}
	}

	void BaseObjectRenderer::Unload()
	{
		SceneInterface *si = object->GetSceneInterface();
		if (!si)
			return;
		si->UnloadObject(renderPlatform, object);
		if (Node *root = si->GetRootNode(object))
			UnloadNode(si, root);
	}

	void BaseObjectRenderer::UnloadNode(SceneInterface *si, Node *node)
	{
		const int materialCount = si->GetMaterialCount(node);
		for (int i = 0; i < materialCount; i++)
			si->UnloadMaterial(renderPlatform, node, i);
		// Erasing the entry along with the light keeps a second Unload or the destructor from
		// deleting it again.
		auto light = lights.find(node);
		if (si->GetNodeKind(node) == kNodeLight && light != lights.end())
		{
			delete light->second;
			lights.erase(light);
		}
		for (int j = 0; j < node->GetChildCount(); j++)
			UnloadNode(si, node->GetChild(j));
	}

	// Lights are placed but not drawn: no back end draws them.
	void BaseObjectRenderer::DrawLights(SceneInterface *si, double time, int poseIndex)
	{
		const int count = object->GetLightCount();
		for (int i = 0; i < count; i++)
		{
			Node *node = si->GetLightNode(object, i);
			if (!node)
				continue;
			Matrix4x4d global, offset;
			si->GetGlobalPosition(global, node, time, poseIndex, nullptr);
			si->GetGeometryOffset(offset, node);
			(void)Multiply(offset, global);
		}
	}

	void BaseObjectRenderer::DrawNode(crossplatform::DeviceContext &deviceContext, const PhysicalLightRenderData &light, Node *node, double time,
									  const Matrix4x4d &parentPosition, int poseIndex)
	{
		// Children receive this placement without the geometry offset, which therefore moves only
		// the node's own mesh.
		const Matrix4x4d global = object->GetGlobalPosition(node, time, poseIndex, &parentPosition);
		// The geometry offset applies first, then the node's placement.
		if (node->GetKind() == kNodeMesh)
			DrawMesh(deviceContext, light, node, time, Multiply(node->GetGeometryOffset(), global), poseIndex);
		for (int i = 0; i < node->GetChildCount(); i++)
			DrawNode(deviceContext, light, node->GetChild(i), time, global, poseIndex);
	}

	// Draws the mesh stored for this node, or nothing if there is none. Relies on Render having
	// checked the platform.
	void BaseObjectRenderer::DrawMesh(crossplatform::DeviceContext &deviceContext, const PhysicalLightRenderData &light, Node *node, double time,
									  const Matrix4x4d &placement, int poseIndex)
	{
		crossplatform::Mesh *mesh = sceneRenderer->FindMesh(node);
		if (!mesh)
			return;
		if (node->IsDeformed())
		{
			// The null call only returns the count, which sizes the buffer: 3 vertices need 12
			// doubles. The interface is handed this copy, not the node's stored array. A deformed
			// node without vertices is not drawn.
			const int count = node->GetVertices(nullptr);
			if (count == 0)
				return;
			std::vector<double> vertices(size_t(count) * 4);
			node->GetVertices(vertices.data());
			object->GetSceneInterface()->DeformVertices(node, mesh, time, object->GetLayerIndex(), &placement, poseIndex, vertices.data());
		}
		renderPlatform->SetModelMatrix(deviceContext, placement.m, light);
		mesh->BeginDraw(deviceContext, shadingMode);
		crossplatform::Material *previous = nullptr;
		for (int i = 0; i < mesh->GetNumSubMeshes(); i++)
		{
			if (shadingMode == 1)
			{
				crossplatform::Material *material = object->GetNodeMaterial(node, i);
				// A run of sub-meshes with one material applies it once. For A, A, none, B: A is
				// applied at the first, kept for the second and unapplied before the third; B is
				// applied at the fourth and unapplied after the loop.
				if (!(material && material == previous))
				{
					if (previous && previous->GetEffect())
						previous->GetEffect()->Unapply(deviceContext);
					previous = material;
					if (material)
					{
						material->Apply(deviceContext, light);
						if (crossplatform::Effect *effect = material->GetEffect())
						{
							effect->SetConstantBuffer(deviceContext, &renderPlatform->GetSolidConstantBuffer());
							effect->Apply(deviceContext, effect->GetTechniqueByName("solid"), 0);
						}
					}
				}
			}
			mesh->Draw(deviceContext, i);
		}
		if (previous && previous->GetEffect())
			previous->GetEffect()->Unapply(deviceContext);
		mesh->EndDraw(deviceContext);
	}
}
