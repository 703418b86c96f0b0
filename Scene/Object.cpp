/*
 * Holds one model's nodes, materials, poses and playback time, and works out where a node is
 * placed. The nodes are owned in one flat list, while their parent and child pointers form the
 * tree that is walked. A placement comes from the pose at the given index if that pose contains
 * the node, otherwise from the object's transform. Tick advances the time that the renderer passes
 * in when it asks for placements.
 */
#include "Scene/Object.h"

#include "Scene/SceneInterface.h"

namespace vanto::scene
{
	Object::Object(SceneInterface *si) : sceneInterface(si)
	{
		// Comes last, when the members are initialised, because the interface already receives
		// this object.
		if (sceneInterface)
			sceneInterface->OnObjectCreated(this);
	}

	Node *Object::CreateNode(Node *parent)
	{
		nodes.push_back(std::make_unique<Node>(this, parent));
		Node *node = nodes.back().get();
		if (!parent)
			rootNode = node;
		return node;
	}

	void Object::SetNodeMaterial(const Node *node, crossplatform::Material *material, int index)
	{
		nodeMaterials[node][index] = material;
	}

	crossplatform::Material *Object::GetNodeMaterial(const Node *node, int index) const
	{
		// Lookups use find, so asking for a material adds no empty entries.
		auto materials = nodeMaterials.find(node);
		if (materials == nodeMaterials.end() || index < 0 || size_t(index) > materials->second.size())
			return nullptr;
		auto material = materials->second.find(index);
		return material == materials->second.end() ? nullptr : material->second;
	}

	Pose *Object::CreatePose(int index)
	{
		auto &slot = poses[index];
		// This deletes the earlier pose, so pointers to it become invalid.
		slot = std::make_unique<Pose>();
		return slot.get();
	}

	Pose *Object::GetPose(int index) const
	{
		auto pose = poses.find(index);
		return pose == poses.end() ? nullptr : pose->second.get();
	}

	Matrix4x4d Object::GetPoseMatrix(int, int) const
	{
		return Matrix4x4d::Identity();
	}

	// Placements compose as row vectors: the local one first, then the parent's.
	Matrix4x4d Object::GetGlobalPosition(const Node *node, double time, int index, const Matrix4x4d *parentPosition) const
	{
		const Pose *pose = GetPose(index);
		const int nodeIndex = pose ? pose->Find(node) : -1;
		if (pose && nodeIndex >= 0)
		{
			// A bind pose or a matrix not marked local is returned as it is, without a parent.
			// Only a local matrix is combined with one; if none is given, the recursion climbs
			// through the parent nodes, and a posed node without a parent uses the object's
			// transform.
			if (pose->IsBindPose() || !pose->IsLocalMatrix(nodeIndex))
				return GetPoseMatrix(index, nodeIndex);
			Matrix4x4d parent = parentPosition ? *parentPosition
								: node && node->GetParent() ? GetGlobalPosition(node->GetParent(), time, index, nullptr)
															: transform;
			return Multiply(GetPoseMatrix(index, nodeIndex), parent);
		}
		const Matrix4x4d local = node ? node->GetTransformAtTime(time) : Matrix4x4d::Identity();
		return Multiply(local, transform);
	}

	int Object::GetLightCount() const
	{
		return sceneInterface ? sceneInterface->GetLightCount(const_cast<Object *>(this)) : 0;
	}

	std::string Object::GetName(int index) const
	{
		return index >= 0 && index < int(nameList.size()) ? nameList[size_t(index)] : std::string();
	}

	bool Object::SetPoseIndex(int index)
	{
		poseIndex = index;
		status = kObjectPlaying;
		return true;
	}

	void Object::SetTimeRange(double start, double stop, double step)
	{
		startTime = start;
		stopTime = stop;
		frameTime = step;
	}

	void Object::Tick()
	{
		if (stopTime > startTime)
		{
			status = kObjectPlaying;
			// With a range of 0 to 1 and a step of 0.4, a time of 0.8 becomes 1.2 and returns to
			// 0, dropping the excess. A time exactly at the stop is kept.
			currentTime += frameTime;
			if (currentTime > stopTime)
				currentTime = startTime;
		}
		else
			status = kObjectStopped;
	}

	void Object::VisitNodes()
	{
		// The qualified name calls the namespace's function, not this object's member of the same
		// name.
		SceneInterface *si = scene::GetSceneInterface();
		if (si && rootNode)
			VisitNode(si, rootNode);
	}

	void Object::VisitNode(SceneInterface *si, Node *node)
	{
		const int materialCount = si->GetMaterialCount(node);
		for (int i = 0; i < materialCount; i++)
		{
			si->GetMaterialId(node, i);
			MaterialDescription description{};
			si->GetMaterialDescription(description, node, i);
		}
		si->GetNodeKind(node);
		const int childCount = si->GetChildCount(node);
		for (int i = 0; i < childCount; i++)
		{
			si->PrepareChild(node, i);
			// The interface must have made the child by now; a missing one is skipped.
			if (Node *child = node->GetChild(i))
				VisitNode(si, child);
		}
	}
}
