#pragma once
// A node of an object's tree: what it carries (its kind), a geometry offset
// applied after its global position, and optional vertices that the scene
// interface deforms before the node is drawn.
#include "Scene/Matrix4x4d.h"

#include <vector>

namespace vanto::scene
{
	class Object;

	// Node kinds the renderer knows.
	enum NodeKind : int
	{
		kNodeNone = 0,
		kNodePlaceholder = 1,
		kNodeSymbol = 2,
		kNodeMesh = 4,
		kNodeLight = 10
	};

	class Node
	{
	public:
		// Appends itself to the parent's children when there is a parent.
		Node(Object *object, Node *parent);
		Node(const Node &) = delete;
		Node &operator=(const Node &) = delete;

		Node *GetParent() const { return parent; }
		Object *GetObject() const { return object; }
		int GetKind() const { return kind; }
		void SetKind(int k) { kind = k; }
		int GetChildCount() const { return int(children.size()); }
		// Null for an index outside the children.
		Node *GetChild(int index) const;
		Matrix4x4d GetGeometryOffset() const { return geometryOffset; }
		void SetGeometryOffset(const Matrix4x4d &m) { geometryOffset = m; }
		// Returns the vertex count; copies count x 4 doubles into out when
		// there are vertices and out is not null.
		int GetVertices(double *out) const;
		// Keeps a copy of count x 4 doubles (none for a null array).
		void SetVertices(const double *values, int count);
		bool IsDeformed() const { return deformed; }
		void SetDeformed(bool d) { deformed = d; }
		// Nodes carry no animation of their own: the identity at any time.
		Matrix4x4d GetTransformAtTime(double time) const;

	private:
		Node *parent;
		Object *object;
		std::vector<Node *> children; // owned by the object
		int kind = kNodeNone;
		Matrix4x4d geometryOffset = Matrix4x4d::Identity();
		std::vector<double> vertices; // 4 doubles a vertex
		bool deformed = false;
	};
}
