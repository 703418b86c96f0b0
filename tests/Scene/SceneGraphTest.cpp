// The scene graph: matrix products, placements with and without poses,
// object time, node ownership and the walk through the scene interface.
#include "Scene/Scene.h"
#include "Scene/SceneInterface.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace vanto::scene;

namespace
{
	// Holds 1 to 16, all different, so a swapped or transposed element cannot go unnoticed.
	Matrix4x4d Counting()
	{
		Matrix4x4d m;
		for (int i = 0; i < 16; i++)
			m.m[i] = double(i + 1);
		return m;
	}

	Matrix4x4d Transposed(const Matrix4x4d &a)
	{
		Matrix4x4d t;
		for (int r = 0; r < 4; r++)
			for (int c = 0; c < 4; c++)
				t(r, c) = a(c, r);
		return t;
	}

	// Logs every call the walk makes; children come from the node's own list.
	class LoggingInterface : public SceneInterface
	{
	public:
		std::vector<std::string> log;
		std::vector<Object *> created;
		std::vector<Node *> names; // index in this list names a node in the log

		// Gives "?" for a node not in names, so an unexpected node shows up in the log instead of
		// passing for another.
		std::string Name(Node *n) const
		{
			for (size_t i = 0; i < names.size(); i++)
				if (names[i] == n)
					return "n" + std::to_string(i);
			return "?";
		}

		void OnObjectCreated(Object *o) override { created.push_back(o); }
		void GetGeometryOffset(Matrix4x4d &out, Node *) override { out = Matrix4x4d::Identity(); }
		int GetLightCount(Object *) override { return 0; }
		int GetMaterialCount(Node *n) override
		{
			log.push_back("materials " + Name(n));
			// Only the first named node has materials, two of them. This reads names[0], so names
			// must be filled before a walk starts.
			return n == names[0] ? 2 : 0;
		}
		unsigned GetMaterialId(Node *n, int i) override
		{
			log.push_back("id " + Name(n) + " " + std::to_string(i));
			return 1;
		}
		int GetChildCount(Node *n) override
		{
			log.push_back("children " + Name(n));
			return n->GetChildCount();
		}
		void PrepareChild(Node *n, int i) override { log.push_back("prepare " + Name(n) + " " + std::to_string(i)); }
		void DeformVertices(Node *, vanto::crossplatform::Mesh *, double, int, const Matrix4x4d *, int, double *) override {}
		void GetGlobalPosition(Matrix4x4d &out, Node *, double, int, const Matrix4x4d *) override { out = Matrix4x4d::Identity(); }
		Node *GetRootNode(Object *o) override { return o->GetRootNode(); }
		Node *GetLightNode(Object *, int) override { return nullptr; }
		int GetNodeKind(Node *n) override
		{
			log.push_back("kind " + Name(n));
			return 0;
		}
		void UnloadObject(vanto::crossplatform::RenderPlatform *, Object *) override {}
		void LoadObject(vanto::crossplatform::RenderPlatform *, Object *) override {}
		void UnloadMaterial(vanto::crossplatform::RenderPlatform *, Node *, int) override {}
		void GetMaterialDescription(MaterialDescription &out, Node *n, int i) override
		{
			out = MaterialDescription{};
			log.push_back("description " + Name(n) + " " + std::to_string(i));
		}
		void LoadMesh(vanto::crossplatform::RenderPlatform *, vanto::crossplatform::Mesh *, Node *) override {}
		void OnObjectLoaded(Object *) override {}
	};

	// The interface is installed for the whole process. The destructor takes it out again, even
	// when an ASSERT leaves the test early, so later tests do not call into a destroyed object.
	struct InstalledInterface
	{
		explicit InstalledInterface(SceneInterface *si) { SetSceneInterface(si); }
		~InstalledInterface() { SetSceneInterface(nullptr); }
	};
}

TEST(Matrix4x4d, ProductUsesTheSecondOperandTransposedAndMultiplyComposes)
{
	const Matrix4x4d a = Counting(), identity = Matrix4x4d::Identity();
	// With the identity as second operand its transposition makes no difference and a comes back.
	// With a as second operand the result is a transposed.
	EXPECT_EQ(ProductWithTransposed(a, identity), a);
	EXPECT_EQ(ProductWithTransposed(identity, a), Transposed(a));
	EXPECT_EQ(Multiply(a, identity), a);
	EXPECT_EQ(Multiply(identity, a), a);
	// Row vectors: the first placement applies first, translations add.
	EXPECT_EQ(Multiply(Matrix4x4d::Translation(1, 2, 3), Matrix4x4d::Translation(10, 20, 30)), Matrix4x4d::Translation(11, 22, 33));
	// Element 12 is the translation along x, in the last row as row vectors need. 1.5 and 7.25 are
	// exact in float and double, so they can be compared for equality.
	const float f[16] = {1.5f, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 7.25f, 0, 0, 1};
	EXPECT_EQ(Matrix4x4d::FromFloat(f).m[0], 1.5);
	EXPECT_EQ(Matrix4x4d::FromFloat(f).m[12], 7.25);
}

TEST(SceneObject, GlobalPositionIsTheObjectTransformOrTheGivenParentUnderAPose)
{
	Scene scene;
	Object *object = scene.CreateObject();
	const Matrix4x4d t = Matrix4x4d::Translation(100, -20, 5), p = Matrix4x4d::Translation(1, 2, 3);
	object->SetTransform(t);
	Node *root = object->CreateNode(nullptr);
	Node *child = object->CreateNode(root);
	Node *grandchild = object->CreateNode(child);
	// Only index 0 gets a pose, so index 3 in the table stands for a missing one.
	object->CreatePose(0);
	struct Case
	{
		const char *what;
		int pose;
		const Matrix4x4d *parent;
		Matrix4x4d expected;
	} cases[] = {
		{"no pose, no parent position", -1, nullptr, t},
		{"no pose stored at the index", 3, nullptr, t},
		{"no pose, a parent position is ignored", -1, &p, t},
		{"pose, no parent position: the chain ends in the transform", 0, nullptr, t},
		{"pose and a parent position", 0, &p, p},
	};
	// None of the nodes has a placement of its own, so the depth in the tree must not change the
	// result.
	for (const Case &c : cases)
		for (Node *node : {root, child, grandchild})
			EXPECT_EQ(object->GetGlobalPosition(node, 0.5, c.pose, c.parent), c.expected) << c.what;
}

TEST(SceneObject, TickAdvancesInsideTheTimeRangeAndWraps)
{
	Scene scene;
	Object *object = scene.CreateObject();
	// Start and end are equal, so the range has no length: the tick stops the object and leaves
	// its time at 0.7, outside the range.
	object->SetTimeRange(1.0, 1.0, 0.4);
	object->SetCurrentTime(0.7);
	object->Tick();
	EXPECT_EQ(object->GetStatus(), kObjectStopped);
	EXPECT_EQ(object->GetCurrentTime(), 0.7);

	object->SetTimeRange(0.0, 1.0, 0.4);
	object->SetCurrentTime(0.0);
	// The third step would reach 1.2, past the end at 1.0. Time restarts at 0.0 and does not carry
	// over the 0.2 that was left.
	const double expected[] = {0.4, 0.8, 0.0, 0.4};
	for (double e : expected)
	{
		object->Tick();
		EXPECT_EQ(object->GetStatus(), kObjectPlaying);
		EXPECT_NEAR(object->GetCurrentTime(), e, 1e-12);
	}
}

TEST(SceneObject, NodesPosesAndMaterialsByIndex)
{
	Scene scene;
	Object *object = scene.CreateObject();
	Node *first = object->CreateNode(nullptr);
	Node *second = object->CreateNode(nullptr);
	// Each node made without a parent becomes the root, so the second replaces the first. The
	// object goes on owning the first, which is still usable.
	EXPECT_EQ(object->GetRootNode(), second);
	first->SetKind(kNodeMesh); // still owned and alive
	EXPECT_EQ(first->GetKind(), kNodeMesh);

	EXPECT_EQ(object->GetPose(2), nullptr);
	Pose *pose = object->CreatePose(2);
	EXPECT_EQ(object->GetPose(2), pose);
	// Index 2 is taken already, and creating there still returns a pose. The earlier pointer is
	// not used after this.
	EXPECT_NE(object->CreatePose(2), nullptr);

	// A made-up address: the material is only stored and compared, never used.
	auto *material = reinterpret_cast<vanto::crossplatform::Material *>(uintptr_t(0x1000));
	object->SetNodeMaterial(first, material, 0);
	object->SetNodeMaterial(first, material, 1);
	EXPECT_EQ(object->GetNodeMaterial(first, 1), material);
	// Indices 0 and 1 are set; one below, one past the end and far beyond must all give null.
	for (int index : {-1, 2, 3, 1000})
		EXPECT_EQ(object->GetNodeMaterial(first, index), nullptr) << index;
	EXPECT_EQ(object->GetNodeMaterial(second, 0), nullptr);

	// Four doubles per vertex, so element 6 is the z of the second vertex.
	const double vertices[8] = {1, 2, 3, 1, 4, 5, 6, 1};
	first->SetVertices(vertices, 2);
	// A null buffer asks for the vertex count alone, which lets a caller size the buffer at four
	// doubles per vertex first.
	EXPECT_EQ(first->GetVertices(nullptr), 2);
	double out[8] = {};
	EXPECT_EQ(first->GetVertices(out), 2);
	EXPECT_EQ(out[6], 6.0);
}

TEST(SceneObject, CreationTellsTheInstalledInterfaceAndTheWalkVisitsDepthFirst)
{
	// Declared before the guard and the scene, so the interface outlives both.
	LoggingInterface si;
	InstalledInterface installed(&si);
	Scene scene;
	Object *object = scene.CreateObject();
	EXPECT_EQ(scene.GetChangeCount(), 1);
	EXPECT_EQ(scene.GetObject(0), object);
	EXPECT_EQ(scene.GetObject(1), nullptr);
	ASSERT_EQ(si.created.size(), 1u);
	EXPECT_EQ(si.created[0], object);

	Node *root = object->CreateNode(nullptr);
	Node *a = object->CreateNode(root);
	Node *b = object->CreateNode(root);
	Node *a0 = object->CreateNode(a);
	// The position in this list is the number in the log. a0 is n3, and its entries before those
	// of n2 (b) show that the walk goes down before it goes sideways.
	si.names = {root, a, b, a0};
	object->VisitNodes();
	// For each node: material count, then id and description of each material, then kind and child
	// count. A child is prepared right before the walk enters it, not all children up front.
	const std::vector<std::string> expected = {
		"materials n0", "id n0 0", "description n0 0", "id n0 1", "description n0 1", "kind n0", "children n0",
		"prepare n0 0", "materials n1", "kind n1", "children n1", "prepare n1 0", "materials n3", "kind n3", "children n3",
		"prepare n0 1", "materials n2", "kind n2", "children n2",
	};
	EXPECT_EQ(si.log, expected);
}
