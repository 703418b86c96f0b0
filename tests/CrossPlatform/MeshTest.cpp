// Meshes and materials on the recording platform.
#include "EffectFixtures.h"
#include "Platform/CrossPlatform/Material.h"
#include "Platform/CrossPlatform/Mesh.h"
#include "support/RecordingRenderPlatform.h"
#include "support/StreamCapture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

using namespace vanto::crossplatform;
using namespace vanto::test;

namespace
{
	// GoogleTest builds a new fixture for each test, so every test starts with its own platform
	// and context, and an empty list of recorded calls unless it draws itself.
	struct MeshTest : ::testing::Test
	{
		void SetUp() override { ctx.renderPlatform = &platform; }

		// The cast is unchecked, so the buffer must be non-null and made by the recording
		// platform. The result refers to the buffer's own storage, not to a copy, so read it
		// before the mesh is initialized again or released.
		std::vector<uint8_t> &Bytes(Buffer *b) { return static_cast<RecordingBuffer *>(b)->data; }

		RecordingRenderPlatform platform;
		DeviceContext ctx;
	};

	// Packed xyz positions of three vertices: (0,0,0), (1,0,0) and (0,1,0).
	const float kTriangle[9] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
}

TEST_F(MeshTest, BuiltInCubeHasEightVerticesAndTwelveTriangles)
{
	std::unique_ptr<Mesh> mesh(platform.CreateMesh());
	ASSERT_NE(mesh, nullptr);
	mesh->InitializeShape(&platform, 1);
	EXPECT_EQ(mesh->numVertices, 8);
	EXPECT_EQ(mesh->numIndices, 36);
	EXPECT_EQ(mesh->indexSize, 4);
	EXPECT_EQ(mesh->stride, 32);
	// A shape fills the buffers and the layout but adds no run, which is why the Draw at the end
	// of this test records nothing.
	EXPECT_EQ(mesh->GetNumSubMeshes(), 0);
	ASSERT_EQ(Bytes(mesh->vertexBuffer).size(), 8u * 32u);
	MeshVertex v7;
	// Vertex 7 is the last one: it starts at byte 7 * 32 = 224 of 256. The size assertion above
	// has to come first, or a short buffer would be read past its end.
	std::memcpy(&v7, Bytes(mesh->vertexBuffer).data() + 7 * 32, 32);
	EXPECT_EQ(v7.position, vec3(1000, 1000, 1000));
	EXPECT_EQ(v7.normal, vec3(1000, 1000, 1000));
	EXPECT_EQ(v7.texCoords, vec2(-1000, 1000)); // floats 14 and 15 of the corner table
	uint32_t first[3];
	std::memcpy(first, Bytes(mesh->indexBuffer).data(), sizeof(first));
	EXPECT_EQ(first[0], 1u);
	EXPECT_EQ(first[1], 7u);
	EXPECT_EQ(first[2], 5u);
	const auto &desc = mesh->layout->GetDesc();
	ASSERT_EQ(desc.size(), 3u);
	// The position takes 12 bytes, so the second element starts at 12. Position, normal and
	// texture coordinates add up to 12 + 12 + 8 = 32, the stride.
	EXPECT_EQ(desc[1].alignedByteOffset, 12);
	EXPECT_EQ(desc[2].semanticIndex, 1);
	EXPECT_EQ(mesh->layout->GetStructSize(), 32);

	// No run yet: nothing is drawn until one is added.
	mesh->Draw(ctx, 0);
	EXPECT_TRUE(platform.calls.empty());
}

TEST_F(MeshTest, IndexWidthAndVertexContents)
{
	const uint32_t i32[3] = {0, 1, 2};
	const uint16_t i16[3] = {2, 1, 0};
	const float normals[9] = {0, 0, 1, 0, 0, 1, 0, 0, 1};
	Mesh mesh;
	// Both index arrays are given and the 16-bit one wins: the first stored index is 2, as in i16,
	// while i32 starts with 0.
	ASSERT_TRUE(mesh.Initialize(&platform, 3, kTriangle, normals, nullptr, 1, i32, i16));
	EXPECT_EQ(mesh.indexSize, 2);
	uint16_t first;
	std::memcpy(&first, Bytes(mesh.indexBuffer).data(), 2);
	EXPECT_EQ(first, 2u);
	MeshVertex v1;
	std::memcpy(&v1, Bytes(mesh.vertexBuffer).data() + 32, 32);
	EXPECT_EQ(v1.position, vec3(1, 0, 0));
	EXPECT_EQ(v1.normal, vec3(0, 0, 1));
	EXPECT_EQ(v1.texCoords, vec2(0, 0)); // missing array leaves zeros

	// Initializing the same mesh again replaces its contents. With 32-bit indices alone the buffer
	// holds 3 * 4 = 12 bytes, where the 16-bit one needed 6.
	ASSERT_TRUE(mesh.Initialize(&platform, 3, kTriangle, nullptr, nullptr, 1, i32, nullptr));
	EXPECT_EQ(mesh.indexSize, 4);
	EXPECT_EQ(Bytes(mesh.indexBuffer).size(), 12u);
}

TEST_F(MeshTest, IndicesOutsideTheVerticesAreRefused)
{
	// Three vertices allow indices 0 to 2, so 3 is the smallest bad value and tests the exact
	// boundary.
	const uint32_t bad32[3] = {0, 1, 3};
	// The bad index sits in the middle, so checking just the first or the last one would miss it.
	const uint16_t bad16[3] = {0, 7, 1};
	Mesh mesh;
	StreamCapture err(std::cerr);
	EXPECT_FALSE(mesh.Initialize(&platform, 3, kTriangle, nullptr, nullptr, 1, bad32, nullptr));
	EXPECT_FALSE(mesh.Initialize(&platform, 3, kTriangle, nullptr, nullptr, 1, nullptr, bad16));
	EXPECT_FALSE(mesh.Initialize(&platform, 3, nullptr, nullptr, nullptr, 1, bad32, nullptr));
	// A negative vertex count is refused even though no index is there to fail the range check.
	EXPECT_FALSE(mesh.Initialize(&platform, -1, kTriangle, nullptr, nullptr, 0, nullptr, nullptr));
	// After these refusals the mesh still has no vertex buffer and an index count of zero, so a
	// failed call leaves nothing half built.
	EXPECT_EQ(mesh.vertexBuffer, nullptr);
	EXPECT_EQ(mesh.numIndices, 0);
	EXPECT_NE(err.str().find("not below the vertex count 3"), std::string::npos);
}

TEST_F(MeshTest, SubMeshesAreCreatedUpToTheIndexAndChecked)
{
	Mesh mesh;
	mesh.InitializeShape(&platform, 1);
	Material material;
	// Setting run 3 on an empty list creates entries 0 to 2 with default values as well. The range
	// starts at 6 and covers 10 indices, ending at 16 of 36, so it fits.
	EXPECT_TRUE(mesh.SetSubMesh(3, 6, 10, &material));
	ASSERT_EQ(mesh.GetNumSubMeshes(), 4);
	for (int i = 0; i < 3; i++)
	{
		EXPECT_EQ(mesh.GetSubMesh(i)->indexOffset, 0);
		EXPECT_EQ(mesh.GetSubMesh(i)->triangleCount, 0);
		EXPECT_EQ(mesh.GetSubMesh(i)->material, nullptr);
	}
	// The division rounds down: the tenth index does not complete a triangle and is dropped.
	EXPECT_EQ(mesh.GetSubMesh(3)->triangleCount, 3); // 10 indices -> 3 triangles
	EXPECT_EQ(mesh.GetSubMesh(3)->material, &material);
	EXPECT_EQ(mesh.GetSubMesh(-1), nullptr);
	EXPECT_EQ(mesh.GetSubMesh(4), nullptr);

	StreamCapture err(std::cerr);
	EXPECT_FALSE(mesh.SetSubMesh(-1, 0, 3, nullptr));
	// 30 + 9 = 39 exceeds 36. The index 5 would also have grown the list to six entries, so the
	// count of 4 below shows that a refused call adds none.
	EXPECT_FALSE(mesh.SetSubMesh(5, 30, 9, nullptr)); // past the 36 indices
	EXPECT_EQ(mesh.GetNumSubMeshes(), 4);
	EXPECT_NE(err.str().find("does not fit"), std::string::npos);
}

TEST_F(MeshTest, DrawBindsBuffersAndDrawsTheRun)
{
	std::unique_ptr<Effect> effect(platform.CreateEffect());
	Mesh mesh;
	mesh.InitializeShape(&platform, 1);
	// Two runs with different offsets and lengths, so the recorded arguments tell which one was
	// drawn.
	mesh.SetSubMesh(0, 0, 36, nullptr);
	mesh.SetSubMesh(1, 12, 6, nullptr);
	// A pass must be applied for the recording platform to draw.
	auto *technique = effect->EnsureTechniqueExists("", "solid");
	technique->AddPass("p0", 0);
	effect->Apply(ctx, technique, 0);
	mesh.Draw(ctx, 1);
	mesh.Draw(ctx, 2); // outside the runs: nothing
	mesh.Draw(ctx, -1);
	effect->Unapply(ctx);
	ASSERT_EQ(platform.calls.size(), 1u);
	const RecordedCall &call = platform.calls[0];
	EXPECT_EQ(call.kind, "DrawIndexed");
	// The first argument is the number of indices, 6 for two triangles, and the second is the
	// first index, 12. Both come from run 1, not from run 0 with its 36 indices.
	EXPECT_EQ(call.args[0], 6);
	EXPECT_EQ(call.args[1], 12);
	EXPECT_EQ(call.state.indexBuffer, mesh.indexBuffer);
	EXPECT_EQ(call.state.applyVertexBuffers.at(0), mesh.vertexBuffer);
	// The state is read from the recorded call because it holds what was bound at the moment of
	// drawing. The context itself no longer has the layout once a lone draw has returned.
	EXPECT_EQ(call.state.currentLayout, mesh.layout);
	EXPECT_EQ(platform.topology, Topology::TRIANGLELIST);
	// A lone draw brackets itself: the layout is unapplied afterwards.
	EXPECT_EQ(ctx.contextState.currentLayout, nullptr);
	EXPECT_FALSE(mesh.drawing);

	// Release drops the runs together with the buffers and the layout, so a run cannot outlive the
	// indices it points into.
	mesh.Release();
	EXPECT_EQ(mesh.GetNumSubMeshes(), 0);
	EXPECT_EQ(mesh.layout, nullptr);
	EXPECT_EQ(mesh.vertexBuffer, nullptr);
}

TEST_F(MeshTest, APassAppliedAfterBeginDrawKeepsTheLayoutAndTopologyOfTheDraw)
{
	// The scene renderer's order: begin, apply the run's effect (which resets
	// the context's layout and topology), draw.
	std::unique_ptr<Effect> effect(platform.CreateEffect());
	auto *technique = effect->EnsureTechniqueExists("", "solid");
	technique->AddPass("p0", 0);
	Mesh mesh;
	mesh.InitializeShape(&platform, 1);
	mesh.SetSubMesh(0, 0, 36, nullptr);
	mesh.BeginDraw(ctx);
	effect->Apply(ctx, technique, 0);
	// This makes the later check meaningful: with no layout left in the context after Apply, the
	// one found in the recorded call must have been set again by Draw.
	ASSERT_EQ(ctx.contextState.currentLayout, nullptr);
	platform.topology = Topology::UNDEFINED; // as a back end forgets it on Apply
	mesh.Draw(ctx, 0);
	ASSERT_EQ(platform.calls.size(), 1u);
	EXPECT_EQ(platform.calls[0].state.currentLayout, mesh.layout);
	EXPECT_EQ(platform.topology, Topology::TRIANGLELIST);
	effect->Unapply(ctx);
	// A draw between BeginDraw and EndDraw belongs to the caller's bracket, so the caller has to
	// close it. Afterwards the context holds no layout.
	mesh.EndDraw(ctx);
	EXPECT_EQ(ctx.contextState.currentLayout, nullptr);
}

TEST_F(MeshTest, MaterialBindsDiffuseTextureAndCubemap)
{
	EffectFolder folder;
	// The declarations put diffuseTexture in slot 0 and diffuseCubemap in slot 1, and the
	// assertions below look up these slot numbers. Changing a slot here means changing them there.
	folder.Write("solid.ekto", {
		"texture diffuseTexture 2d read_only 0",
		"texture diffuseCubemap cubemap read_only 1",
		"{",
		"\ttechnique solid",
		"\t{",
		"\t\tpass p0",
		"\t\t{",
		"\t\t\tpixel: solid_ps.spv(main),(t:(0,1))",
		"\t\t}",
		"\t}",
		"}",
	});
	// The platform has to know the folder before CreateEffect runs, since the effect is loaded
	// from it by name.
	folder.Use(platform);
	std::unique_ptr<Effect> effect(platform.CreateEffect("solid"));
	std::unique_ptr<Material> material(platform.CreateMaterial());
	auto *diffuse = static_cast<RecordingTexture *>(platform.CreateTexture("d"));
	auto *cube = static_cast<RecordingTexture *>(platform.CreateTexture("c"));
	diffuse->valid = cube->valid = true;
	SceneLightRecord light;
	light.cubemap = cube;

	material->Apply(ctx, light); // no effect: nothing
	EXPECT_EQ(ctx.contextState.textureAssignmentMap.GetCount(), 0);

	material->SetEffect(effect.get());
	// Seeding slot 1 separates a null that Apply wrote from a slot that was left alone: without
	// the write, the old texture would still be found there.
	ctx.contextState.textureAssignmentMap[1].texture = diffuse; // a stale binding
	material->Apply(ctx, SceneLightRecord());
	EXPECT_FALSE(ctx.contextState.textureAssignmentMap.usesSlot(0)); // no diffuse texture
	EXPECT_EQ(ctx.contextState.textureAssignmentMap.at(1).texture, nullptr); // cubemap set even when null

	// The same material is applied again with both textures present, so slot 0 is now filled and
	// the null in slot 1 is replaced.
	material->Diffuse().texture = diffuse;
	material->Apply(ctx, light);
	EXPECT_EQ(ctx.contextState.textureAssignmentMap.at(0).texture, diffuse);
	EXPECT_EQ(ctx.contextState.textureAssignmentMap.at(0).mip, -1);
	EXPECT_EQ(ctx.contextState.textureAssignmentMap.at(1).texture, cube);
	// The test frees these textures itself, after the last check that reads them from the
	// assignment map.
	delete diffuse;
	delete cube;
}
