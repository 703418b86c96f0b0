#pragma once
// A pose of an object. Poses carry no matrices of their own: every node is
// at index 0 of any pose, no pose is a bind pose, and every matrix is local.
namespace vanto::scene
{
	class Node;

	class Pose
	{
	public:
		int Find(const Node *) const { return 0; }
		bool IsBindPose() const { return false; }
		bool IsLocalMatrix(int) const { return true; }
	};
}
