// The scene renderer on the recording platform: object renderers following
// the scene, shared materials and textures by id, placements, material
// switching between sub-meshes and the cloud-cell object.
#include "support/RecordingRenderPlatform.h"

#include "Platform/CrossPlatform/Material.h"
#include "Platform/CrossPlatform/Mesh.h"
#include "Scene/BaseObjectRenderer.h"
#include "Scene/BaseSceneRenderer.h"
#include "Scene/Scene.h"
#include "Scene/SceneInterface.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

using namespace vanto;
using namespace vanto::scene;

namespace
{
	// Records the model matrices it is given.
	class PlacementPlatform : public test::RecordingRenderPlatform
	{
	public:
		void SetModelMatrix(crossplatform::DeviceContext &, const double *model, const crossplatform::SceneLightRecord &) override
		{
			// Copies the sixteen doubles, so that the check does not depend on the caller's matrix
			// lasting beyond the call.
			Matrix4x4d m;
			std::memcpy(m.m, model, sizeof(m.m));
			placements.push_back(m);
		}
		std::vector<Matrix4x4d> placements;
	};

	class CountingMaterial : public crossplatform::Material
	{
	public:
		void Apply(crossplatform::DeviceContext &, const crossplatform::SceneLightRecord &) override { applied++; }
		// Counted across renders; a test that compares several cases has to reset it.
		int applied = 0;
	};

	// Objects whose content is made in the test: no materials, no children beyond the nodes' own.
	class QuietInterface : public SceneInterface
	{
	public:
		void OnObjectCreated(Object *) override {}
		void GetGeometryOffset(Matrix4x4d &out, Node *) override { out = Matrix4x4d::Identity(); }
		int GetLightCount(Object *) override { return 0; }
		int GetMaterialCount(Node *) override { return 0; }
		unsigned GetMaterialId(Node *, int) override { return 0; }
		int GetChildCount(Node *n) override { return n->GetChildCount(); }
		void PrepareChild(Node *, int) override {}
		void DeformVertices(Node *, crossplatform::Mesh *, double, int, const Matrix4x4d *, int, double *) override {}
		void GetGlobalPosition(Matrix4x4d &out, Node *, double, int, const Matrix4x4d *) override { out = Matrix4x4d::Identity(); }
		Node *GetRootNode(Object *o) override { return o->GetRootNode(); }
		Node *GetLightNode(Object *, int) override { return nullptr; }
		int GetNodeKind(Node *n) override { return n->GetKind(); }
		void UnloadObject(crossplatform::RenderPlatform *, Object *) override { unloads++; }
		void LoadObject(crossplatform::RenderPlatform *, Object *) override { loads++; }
		void UnloadMaterial(crossplatform::RenderPlatform *, Node *, int) override {}
		void GetMaterialDescription(MaterialDescription &out, Node *, int) override { out = MaterialDescription{}; }
		void LoadMesh(crossplatform::RenderPlatform *, crossplatform::Mesh *, Node *) override {}
		void OnObjectLoaded(Object *) override {}
		// Counts the load and unload calls, which lets a test tell a mere render from a reload.
		int loads = 0, unloads = 0;
	};

	class RecordingListener : public SceneListener
	{
	public:
		// Keeps the last call only, so check it before adding another object.
		void OnObjectAdded(BaseSceneRenderer *r, Object *o, uint64_t v) override
		{
			renderer = r;
			object = o;
			value = v;
		}
		BaseSceneRenderer *renderer = nullptr;
		Object *object = nullptr;
		uint64_t value = 0;
	};

	struct SceneRendererTest : ::testing::Test
	{
		// The members, si among them, are already built when this body runs. The destructor body
		// in turn runs before they are destroyed, so the scene and the renderer go away with no
		// interface installed.
		SceneRendererTest() { SetSceneInterface(&si); }
		~SceneRendererTest() override { SetSceneInterface(nullptr); }

		void SetUp() override
		{
			// The platform is restored before the renderer that is given it.
			platform.RestoreDeviceObjects(nullptr);
			context.renderPlatform = &platform;
			renderer.RestoreDeviceObjects(&platform);
		}

		// A mesh node with three one-triangle sub-meshes.
		Node *MeshNode(BaseSceneRenderer &sceneRenderer, Object *object)
		{
			// Made without a parent, so the node becomes the object's root.
			Node *node = object->CreateNode(nullptr);
			node->SetKind(kNodeMesh);
			// The true asks for a mesh to be made if the node has none; with false the call only
			// looks one up.
			crossplatform::Mesh *mesh = sceneRenderer.GetOrCreateMesh(node, true);
			const float positions[9] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
			const uint32_t indices[9] = {0, 1, 2, 0, 1, 2, 0, 1, 2};
			mesh->Initialize(&platform, 3, positions, nullptr, nullptr, 3, indices, nullptr);
			// The three runs start at indices 0, 3 and 6 and cover the nine indices. They share
			// the same three vertices and begin without a material.
			for (int i = 0; i < 3; i++)
				mesh->SetSubMesh(i, 3 * i, 3, nullptr);
			return node;
		}

		QuietInterface si;
		PlacementPlatform platform;
		crossplatform::DeviceContext context;
		crossplatform::SceneLightRecord light;
		Scene scene;
		BaseSceneRenderer renderer{&scene};
	};
}

TEST_F(SceneRendererTest, ObjectRenderersFollowTheScene)
{
	// An empty scene is not drawn at all: the platform sees no StartRender.
	renderer.Render(context, light);
	EXPECT_EQ(platform.Find("StartRender"), -1);
	EXPECT_EQ(renderer.GetObjectRendererCount(), 0);

	Object *first = scene.CreateObject();
	renderer.Render(context, light);
	ASSERT_EQ(renderer.GetObjectRendererCount(), 1);
	BaseObjectRenderer *kept = renderer.GetObjectRenderer(first);
	EXPECT_NE(platform.Find("StartRender"), -1);
	scene.CreateObject();
	renderer.Render(context, light);
	EXPECT_EQ(renderer.GetObjectRendererCount(), 2);
	// Adding an object must not rebuild the renderers of those already there, so the same pointer
	// is expected.
	EXPECT_EQ(renderer.GetObjectRenderer(first), kept);
	// The change count never moved: nothing was loaded.
	EXPECT_EQ(si.loads, 0);
	first->Changed();
	// Rendering compares change counts; after Changed() the next render loads the object once.
	renderer.Render(context, light);
	EXPECT_EQ(si.loads, 1);
}

TEST_F(SceneRendererTest, MaterialsAndTexturesById)
{
	// Id 0 means no sharing: each request makes a new material. From 7 on the example shows the
	// opposite, where the same id gives the same material.
	crossplatform::Material *a = renderer.GetOrCreateMaterial(0, nullptr, nullptr);
	EXPECT_NE(renderer.GetOrCreateMaterial(0, nullptr, nullptr), a);
	crossplatform::Material *seven = renderer.GetOrCreateMaterial(7, nullptr, nullptr);
	EXPECT_EQ(renderer.GetOrCreateMaterial(7, nullptr, nullptr), seven);

	// With one texture loaded beforehand, the four of the description get ids 1 to 4. Looking up
	// id 0 gives null.
	renderer.LoadTexture("already.png", nullptr);
	MaterialDescription d{};
	d.texture0 = "dir/zero.png";
	d.texture1 = "one.png";
	d.diffuseTexture = "c:\\maps/two.png";
	d.texture3 = "three.png";
	d.diffuseColour[1] = 0.5f;
	crossplatform::Material *m = renderer.GetOrCreateMaterial(8, &d, nullptr);
	ASSERT_NE(m, nullptr);
	// The order of ids 1 to 4 shows the order of loading: texture1, the diffuse texture, texture0,
	// texture3. Directories are cut off, so "c:\maps/two.png" is loaded as "two.png".
	const char *expected[] = {"already.png", "one.png", "two.png", "zero.png", "three.png"};
	for (unsigned id = 1; id < 5; id++)
	{
		auto *t = static_cast<test::RecordingTexture *>(renderer.GetTexture(id));
		ASSERT_NE(t, nullptr) << id;
		EXPECT_EQ(t->loadedFiles.at(0), expected[id]) << "texture id " << id;
	}
	EXPECT_EQ(renderer.GetTexture(0), nullptr);
	EXPECT_EQ(m->Diffuse().colour.y, 0.5f);
	// Id 2 is "two.png", the diffuse texture of the description.
	EXPECT_EQ(m->Diffuse().texture, renderer.GetTexture(2));

	// rfind from position 0 matches only at the start of a log line. The count is taken again
	// after the empty name, which must not create a texture.
	const int created = int(std::count_if(platform.log.begin(), platform.log.end(), [](const std::string &l) { return l.rfind("CreateTexture", 0) == 0; }));
	EXPECT_EQ(renderer.LoadTexture("", nullptr), nullptr);
	EXPECT_EQ(int(std::count_if(platform.log.begin(), platform.log.end(), [](const std::string &l) { return l.rfind("CreateTexture", 0) == 0; })),
			  created);
	EXPECT_EQ(renderer.GetOrCreateMesh(scene.CreateObject()->CreateNode(nullptr), false), nullptr);
}

TEST_F(SceneRendererTest, SubMeshesApplyAMaterialOnlyWhenItChanges)
{
	Object *object = scene.CreateObject();
	Node *node = MeshNode(renderer, object);
	// This first render makes the object renderer that GetObjectRenderer returns in the loop.
	renderer.Render(context, light);
	CountingMaterial a, b;
	struct Case
	{
		const char *what;
		crossplatform::Material *runs[3];
		int mode, appliedA, appliedB;
	} cases[] = {
		{"the same material twice, then another", {&a, &a, &b}, 1, 1, 1},
		{"a run without material between two of the same", {&a, nullptr, &a}, 1, 2, 0},
		{"another shading mode applies none", {&a, &a, &b}, 2, 0, 0},
	};
	// In the first case the second run finds a already applied, so a and b count one each. In the
	// second, the run without material makes the renderer forget a, which is applied again. Mode 2
	// draws without applying either.
	for (const Case &c : cases)
	{
		a.applied = b.applied = 0;
		for (int i = 0; i < 3; i++)
			object->SetNodeMaterial(node, c.runs[i], i);
		renderer.GetObjectRenderer(object)->SetShadingMode(c.mode);
		renderer.Render(context, light);
		EXPECT_EQ(a.applied, c.appliedA) << c.what;
		EXPECT_EQ(b.applied, c.appliedB) << c.what;
	}
}

TEST_F(SceneRendererTest, NodesArePlacedByTheirOffsetThenTheObject)
{
	Object *object = scene.CreateObject();
	Node *node = MeshNode(renderer, object);
	const Matrix4x4d offset = Matrix4x4d::Translation(1, 2, 3), transform = Matrix4x4d::Translation(100, 200, 300);
	node->SetGeometryOffset(offset);
	object->SetTransform(transform);
	renderer.Render(context, light);
	// One placement although the mesh has three sub-meshes: the matrix is set once per node.
	ASSERT_EQ(platform.placements.size(), 1u);
	// Both are translations, so they add up: (1 + 100, 2 + 200, 3 + 300).
	EXPECT_EQ(platform.placements[0], Matrix4x4d::Translation(101, 202, 303)) << "no pose: the offset, then the object's transform";

	object->CreatePose(0);
	// Creating the pose is not enough; the object has to be switched to its index. From then on
	// the object's transform no longer enters the placement.
	object->SetPoseIndex(0);
	renderer.Render(context, light);
	ASSERT_EQ(platform.placements.size(), 2u);
	EXPECT_EQ(platform.placements[1], offset) << "under a pose the drawing starts from the identity; the offset is not transposed";
}

TEST_F(SceneRendererTest, CloudCellObjectHasABoxPerFilledCell)
{
	RecordingListener listener;
	CloudCellGrid grid;
	grid.gridX = 2;
	grid.gridY = 2;
	grid.gridZ = 3;
	grid.offset[0] = 500.0f;
	grid.cloudBaseKm = 1.0f;
	grid.cloudHeightKm = 3.0f;
	grid.cloudWidthKm = 4.0f;
	// One entry for each of the 2 x 2 x 3 cells.
	grid.cells.assign(12, 0x00ff00u); // no bit of 0xff0000: empty
	Object *empty = renderer.AddCloudCellObject(&listener, grid, 42);
	ASSERT_NE(empty, nullptr);
	EXPECT_EQ(listener.object, empty);
	EXPECT_EQ(listener.value, 42u);
	EXPECT_EQ(listener.renderer, &renderer);
	ASSERT_NE(empty->GetRootNode(), nullptr);
	EXPECT_EQ(empty->GetRootNode()->GetKind(), kNodeMesh);
	crossplatform::Mesh *emptyMesh = renderer.FindMesh(empty->GetRootNode());
	ASSERT_NE(emptyMesh, nullptr);
	// With no filled cell there is still an object with a mesh node, a mesh and a material, only
	// without vertices. Callers need not handle a null object here.
	EXPECT_EQ(emptyMesh->numVertices, 0);
	EXPECT_NE(empty->GetNodeMaterial(empty->GetRootNode(), 0), nullptr);

	// One filled cell at (1, 0, 2): cells 2000 m wide and 1000 m high.
	grid.cells[(2 * 2 + 0) * 2 + 1] = 0x010000u;
	// The cell set above has index (z * gridY + y) * gridX + x = (2 * 2 + 0) * 2 + 1 = 9, so x
	// runs fastest and z slowest. Its value has just the lowest bit of 0xff0000, which is enough
	// to count as filled.
	Object *one = renderer.AddCloudCellObject(&listener, grid, 7);
	crossplatform::Mesh *mesh = renderer.FindMesh(one->GetRootNode());
	ASSERT_NE(mesh, nullptr);
	// A box has 8 shared corners and 6 faces of two triangles, so 6 * 2 * 3 = 36 indices.
	EXPECT_EQ(mesh->numVertices, 8);
	EXPECT_EQ(mesh->numIndices, 36);
	// The cast holds because the recording platform made the buffer; its data is the uploaded
	// bytes, read back here as vertices.
	auto *buffer = static_cast<test::RecordingBuffer *>(mesh->vertexBuffer);
	ASSERT_EQ(buffer->data.size(), 8 * sizeof(crossplatform::MeshVertex));
	const auto *v = reinterpret_cast<const crossplatform::MeshVertex *>(buffer->data.data());
	// Starts beyond any corner of the box, so the first vertex replaces both limits. Taking limits
	// keeps the check independent of the order of the corners.
	float lo[3] = {1e9f, 1e9f, 1e9f}, hi[3] = {-1e9f, -1e9f, -1e9f};
	for (int i = 0; i < 8; i++)
	{
		const float p[3] = {v[i].position.x, v[i].position.y, v[i].position.z};
		for (int k = 0; k < 3; k++)
		{
			lo[k] = std::min(lo[k], p[k]);
			hi[k] = std::max(hi[k], p[k]);
		}
	}
	// Centre: corner (500 - 2000, -2000, 1000) + (1 x 2000, 0, 2 x 1000).
	const float centre[3] = {500.0f, -2000.0f, 3000.0f}, size[3] = {2000.0f, 2000.0f, 1000.0f};
	// The cell's index times its size gives the centre of the box, not its corner: x is 500 - 2000
	// + 2000 = 500, and the box reaches 1000 to each side.
	for (int k = 0; k < 3; k++)
	{
		EXPECT_FLOAT_EQ((lo[k] + hi[k]) / 2.0f, centre[k]) << k;
		EXPECT_FLOAT_EQ(hi[k] - lo[k], size[k]) << k;
	}
	// The two objects were added separately and still share one material, since it is looked up by
	// its id.
	EXPECT_EQ(one->GetNodeMaterial(one->GetRootNode(), 0), empty->GetNodeMaterial(empty->GetRootNode(), 0)) << "material id 1";
}
