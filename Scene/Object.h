#pragma once
// One model in a scene: a tree of nodes, its poses, the material of each
// node's sub-meshes, its texture file names, a double-precision placement
// and a time range in which its current time advances. What comes from the
// model file is asked of the scene interface that was installed when the
// object was created.
#include "Scene/Matrix4x4d.h"
#include "Scene/Node.h"
#include "Scene/Pose.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace vanto::crossplatform
{
	class Material;
}

namespace vanto::scene
{
	class SceneInterface;

	// Object::Tick's status values.
	enum ObjectStatus : int
	{
		kObjectPlaying = 2,
		kObjectStopped = 3
	};

	class Object
	{
	public:
		// Ends with the interface's OnObjectCreated for this object.
		explicit Object(SceneInterface *sceneInterface);
		Object(const Object &) = delete;
		Object &operator=(const Object &) = delete;

		// A node owned by this object, appended to the parent's children; with
		// no parent it becomes the root (an earlier root stays owned).
		Node *CreateNode(Node *parent);
		Node *GetRootNode() const { return rootNode; }

		void SetNodeMaterial(const Node *node, crossplatform::Material *material, int index);
		// Null for an index with no material, negative or past those stored.
		crossplatform::Material *GetNodeMaterial(const Node *node, int index) const;

		// Replaces (and deletes) any pose at that index.
		Pose *CreatePose(int index);
		Pose *GetPose(int index) const;
		Matrix4x4d GetPoseMatrix(int poseIndex, int nodeIndex) const;
		// The node's placement at that time: under a pose, its parent's
		// placement (the given one, else the parent node's, else the object's
		// transform) composed with the pose's local matrix; without a pose the
		// object's transform composed with the node's own transform.
		Matrix4x4d GetGlobalPosition(const Node *node, double time, int poseIndex, const Matrix4x4d *parentPosition) const;
		int GetLightCount() const;

		void SetFileName(const std::string &name) { fileName = name; }
		const std::string &GetFileName() const { return fileName; }
		void SetTextureFileNames(const std::map<unsigned, std::string> &names) { textureFileNames = names; }
		std::map<unsigned, std::string> GetTextureFileNames() const { return textureFileNames; }
		void SetNameList(const std::vector<std::string> &names) { nameList = names; }
		// Empty for an index outside the list.
		std::string GetName(int index) const;
		void SetStatus(int s) { status = s; }
		int GetStatus() const { return status; }
		void SetLayerIndex(int i) { layerIndex = i; }
		int GetLayerIndex() const { return layerIndex; }
		void SetRenderRootNode(Node *n) { renderRootNode = n; }
		Node *GetRenderRootNode() const { return renderRootNode; }
		bool SetPoseIndex(int index);
		int GetPoseIndex() const { return poseIndex; }
		void SetTransform(const Matrix4x4d &m) { transform = m; }
		const Matrix4x4d &GetTransform() const { return transform; }
		void SetTimeRange(double start, double stop, double step);
		double GetFrameTime() const { return frameTime; }
		double GetCurrentTime() const { return currentTime; }
		void SetCurrentTime(double t) { currentTime = t; }
		int GetChangeCount() const { return changeCount; }
		// Marks the content changed so that the object renderer loads it again.
		void Changed() { changeCount++; }
		SceneInterface *GetSceneInterface() const { return sceneInterface; }

		// Advances the current time by the frame time inside the time range,
		// wrapping to the start past the stop; stops when the range is empty.
		void Tick();
		// Walks the tree from the root through the installed interface,
		// asking each node's materials and kind, then its children in order.
		void VisitNodes();

	private:
		void VisitNode(SceneInterface *si, Node *node);

		Matrix4x4d transform = Matrix4x4d::Identity();
		std::map<int, std::unique_ptr<Pose>> poses;
		std::map<const Node *, std::map<int, crossplatform::Material *>> nodeMaterials; // not owned
		std::map<unsigned, std::string> textureFileNames;
		SceneInterface *sceneInterface;
		int changeCount = 0;
		std::string fileName;
		int status = 0;
		int layerIndex = 0;
		Node *renderRootNode = nullptr;
		int poseIndex = -1;
		std::vector<std::string> nameList;
		double frameTime = 0.0;
		double startTime = 0.0, stopTime = 0.0;
		double currentTime = 0.0;
		Node *rootNode = nullptr;
		std::vector<std::unique_ptr<Node>> nodes;
	};
}
