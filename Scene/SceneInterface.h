#pragma once
// What the scene graph asks of model files. The embedding application
// installs one process-wide implementation; the system has none. The scene
// graph keeps what the interface produces and answers transform queries.
#include "Scene/Matrix4x4d.h"

namespace vanto::crossplatform
{
	class Mesh;
	class RenderPlatform;
}

namespace vanto::scene
{
	class Node;
	class Object;

	// One material of a node as the model file describes it. Channel 2 is the
	// diffuse one; a texture name may be null.
	struct MaterialDescription
	{
		float colour0[3];
		const char *texture0;
		float colour1[3];
		const char *texture1;
		float diffuseColour[3];
		const char *diffuseTexture;
		float colour3[3];
		const char *texture3;
		float scalar;
	};

	class SceneInterface
	{
	public:
		virtual ~SceneInterface() = default;
		virtual void OnObjectCreated(Object *object) = 0;
		virtual void GetGeometryOffset(Matrix4x4d &out, Node *node) = 0;
		virtual int GetLightCount(Object *object) = 0;
		virtual int GetMaterialCount(Node *node) = 0;
		virtual unsigned GetMaterialId(Node *node, int materialIndex) = 0;
		virtual int GetChildCount(Node *node) = 0;
		// Called before the child at that index is visited; by then the child
		// must exist in the node's children list.
		virtual void PrepareChild(Node *node, int childIndex) = 0;
		virtual void DeformVertices(Node *node, crossplatform::Mesh *mesh, double time, int layerIndex, const Matrix4x4d *globalPosition,
									int poseIndex, double *vertices) = 0;
		virtual void GetGlobalPosition(Matrix4x4d &out, Node *node, double time, int poseIndex, const Matrix4x4d *parentPosition) = 0;
		virtual Node *GetRootNode(Object *object) = 0;
		virtual Node *GetLightNode(Object *object, int lightIndex) = 0;
		virtual int GetNodeKind(Node *node) = 0;
		virtual void UnloadObject(crossplatform::RenderPlatform *renderPlatform, Object *object) = 0;
		virtual void LoadObject(crossplatform::RenderPlatform *renderPlatform, Object *object) = 0;
		virtual void UnloadMaterial(crossplatform::RenderPlatform *renderPlatform, Node *node, int materialIndex) = 0;
		virtual void GetMaterialDescription(MaterialDescription &out, Node *node, int materialIndex) = 0;
		virtual void LoadMesh(crossplatform::RenderPlatform *renderPlatform, crossplatform::Mesh *mesh, Node *node) = 0;
		virtual void OnObjectLoaded(Object *object) = 0;
	};

	// The one installed interface (null at start); not owned.
	void SetSceneInterface(SceneInterface *sceneInterface);
	SceneInterface *GetSceneInterface();

	// A process-wide text for the embedding application; null stores "".
	void SetSceneText(const char *text);
	const char *GetSceneText();
}
