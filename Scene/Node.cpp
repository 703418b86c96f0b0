/*
 * Links nodes into a tree and keeps each node's vertices as its own copy, four doubles to a
 * vertex.
 */
#include "Scene/Node.h"

#include <algorithm>

namespace vanto::scene
{
	Node::Node(Object *o, Node *p) : parent(p), object(o)
	{
		if (parent)
			parent->children.push_back(this);
	}

	Node *Node::GetChild(int index) const
	{
		return index >= 0 && index < int(children.size()) ? children[size_t(index)] : nullptr;
	}

	int Node::GetVertices(double *out) const
	{
		// Callers can pass null first to learn the count, then a buffer of count x 4 doubles.
		const int count = int(vertices.size() / 4);
		if (count && out)
			std::copy(vertices.begin(), vertices.end(), out);
		return count;
	}

	void Node::SetVertices(const double *values, int count)
	{
		if (!values || count <= 0)
			vertices.clear();
		else
			vertices.assign(values, values + size_t(count) * 4);
	}

	Matrix4x4d Node::GetTransformAtTime(double) const
	{
		return Matrix4x4d::Identity();
	}
}
