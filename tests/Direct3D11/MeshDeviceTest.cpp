// The back end's mesh on a device: built from positions with or without
// normals and texture coordinates, refused for indices outside its
// vertices, read back from its buffers, and drawn with the solid effect.
#include "D3D11Device.h"
#include "PictureFile.h"

#include "Platform/CrossPlatform/ConstantBuffer.h"
#include "Platform/CrossPlatform/DebugConstants.h"
#include "Platform/Direct3D11/Mesh.h"
#include "Platform/Direct3D11/Texture.h"

#include <memory>

using namespace vanto;
using namespace vanto::dx11;
using namespace vanto::dx11::test;
using crossplatform::MeshVertex;

namespace
{
	using Dx11Mesh = D3D11ShippedEffectsTest;

	// The corners of a cube of side 2 and its twelve triangles.
	const float kMeshCorners[8 * 3] = {-1, -1, -1, -1, -1, 1, -1, 1, -1, -1, 1, 1, 1, -1, -1, 1, -1, 1, 1, 1, -1, 1, 1, 1};
	const uint32_t kMeshCubeIndices[36] = {1, 7, 5, 7, 1, 3, 0, 4, 6, 6, 2, 0, 2, 6, 7, 7, 3, 2, 0, 5, 4, 5, 0, 1, 4, 7, 6, 7, 4, 5, 0, 2, 3, 3, 1, 0};

	// A missing buffer gives 0, since the description starts zeroed and is then left alone.
	UINT MeshByteWidth(ID3D11Buffer *buffer)
	{
		D3D11_BUFFER_DESC d = {};
		if (buffer)
			buffer->GetDesc(&d);
		return d.ByteWidth;
	}
}

TEST_F(Dx11Mesh, BuildsItsBuffersAndReadsThemBack)
{
	float normals[8 * 3], texCoords[8 * 2];
	// Every component gets a different value, so a swapped or shifted one shows up in the
	// comparison. These are not unit normals, and the mesh has to store them as given.
	for (int i = 0; i < 8 * 3; ++i)
		normals[i] = float(i) / 24.0f;
	for (int i = 0; i < 8 * 2; ++i)
		texCoords[i] = 1.0f - float(i) / 16.0f;
	struct Row
	{
		const char *name;
		bool withNormals, withTexCoords;
	} rows[] = {{"positions only", false, false}, {"with normals", true, false}, {"with texture coordinates", false, true}, {"with both", true, true}};
	for (const Row &row : rows)
	{
		SCOPED_TRACE(row.name);
		Mesh mesh;
		// A null pointer stands for an attribute the caller does not have. The mesh must still
		// build, with the same vertex layout.
		ASSERT_TRUE(mesh.Initialize(&platform, 8, kMeshCorners, row.withNormals ? normals : nullptr, row.withTexCoords ? texCoords : nullptr, 12, kMeshCubeIndices));
		EXPECT_EQ(mesh.numIndices, 36);
		// A vertex is three floats of position, three of normal and two of texture coordinates, 8
		// * 4 = 32 bytes, whichever of them were supplied. That makes 8 * 32 = 256 bytes of
		// vertices and 36 * 4 = 144 bytes of indices.
		EXPECT_EQ(mesh.stride, 32);
		EXPECT_EQ(mesh.indexSize, 4);
		EXPECT_EQ(MeshByteWidth(mesh.GetD3D11IndexBuffer()), 144u);
		EXPECT_EQ(MeshByteWidth(mesh.GetD3D11VertexBuffer()), 256u);
		EXPECT_NE(mesh.GetInputLayout(), nullptr);

		std::vector<MeshVertex> vertices(8);
		// Filled with a value that is no valid index, so an entry the read leaves out cannot pass.
		std::vector<uint32_t> indices(36, 0xffffffffu);
		mesh.GetVertices(vertices.data(), indices.data());
		EXPECT_EQ(indices, std::vector<uint32_t>(kMeshCubeIndices, kMeshCubeIndices + 36));
		for (int v = 0; v < 8; ++v)
		{
			const MeshVertex &got = vertices[size_t(v)];
			EXPECT_EQ(got.position, crossplatform::vec3(kMeshCorners[v * 3], kMeshCorners[v * 3 + 1], kMeshCorners[v * 3 + 2])) << v;
			// Attributes that were not supplied must read back as default vectors, not as leftover
			// memory.
			const crossplatform::vec3 normal = row.withNormals ? crossplatform::vec3(normals[v * 3], normals[v * 3 + 1], normals[v * 3 + 2]) : crossplatform::vec3();
			const crossplatform::vec2 uv = row.withTexCoords ? crossplatform::vec2(texCoords[v * 2], texCoords[v * 2 + 1]) : crossplatform::vec2();
			EXPECT_EQ(got.normal, normal) << v;
			EXPECT_EQ(got.texCoords, uv) << v;
		}
		// No destinations: the copies are made and dropped.
		mesh.GetVertices(nullptr, nullptr);
	}
}

TEST_F(Dx11Mesh, RefusesWhatWouldReadOutsideItsVertices)
{
	// With eight vertices the last valid index is 7, so 8 is the first one outside.
	const uint32_t outside[3] = {0, 1, 8};
	// Each row spoils a single argument of an otherwise usable call. In the last, 0x40000000
	// triangles need 3221225472 indices, more than a signed 32-bit count can hold, so the size has
	// to be refused before any index is read.
	struct Row
	{
		const char *name;
		int vertexCount;
		const float *positions;
		int triangles;
		const uint32_t *indices;
	} rows[] = {
		{"an index past the vertices", 8, kMeshCorners, 1, outside},
		{"no positions", 8, nullptr, 12, kMeshCubeIndices},
		{"no indices", 8, kMeshCorners, 12, nullptr},
		{"a negative triangle count", 8, kMeshCorners, -1, kMeshCubeIndices},
		{"a triangle count past the index limit", 8, kMeshCorners, 0x40000000, kMeshCubeIndices},
	};
	for (const Row &row : rows)
	{
		SCOPED_TRACE(row.name);
		Mesh mesh;
		EXPECT_FALSE(mesh.Initialize(&platform, row.vertexCount, row.positions, nullptr, nullptr, row.triangles, row.indices));
		// A refusal leaves the mesh empty: no buffer is kept and the index count stays 0, so no
		// half-built mesh remains.
		EXPECT_EQ(mesh.GetD3D11VertexBuffer(), nullptr);
		EXPECT_EQ(mesh.GetD3D11IndexBuffer(), nullptr);
		EXPECT_EQ(mesh.numIndices, 0);
	}
	// A mesh built only through the cross-platform path has nothing of this API to copy.
	Mesh empty;
	std::vector<MeshVertex> vertices(1);
	empty.GetVertices(vertices.data(), nullptr);
	EXPECT_EQ(vertices[0].position, crossplatform::vec3());
}

TEST_F(Dx11Mesh, DrawsItsTrianglesWithTheSolidEffect)
{
	// A square facing the light over the middle of the target (its
	// positions are clip coordinates, y up), and a triangle over its upper
	// left half, both wound clockwise as seen (the faces the Vulkan back end keeps):
	// the solid pass culls the others.
	const float positions[] = {-0.5f, -0.5f, 0.5f, -0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, -0.5f, 0.5f};
	// The normals equal the light direction set below, so the diffuse factor is exactly 1 and the
	// expected colour can be worked out by hand.
	const float normals[] = {0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1};
	// Both meshes share this list. The one built with a triangle count of 1 uses just the first
	// three indices, corners 0, 1 and 2, which are the upper left half.
	const uint32_t indices[] = {0, 1, 2, 0, 2, 3};
	Mesh half;
	ASSERT_TRUE(half.Initialize(&platform, 4, positions, normals, nullptr, 1, indices));
	Mesh mesh;
	ASSERT_TRUE(mesh.Initialize(&platform, 4, positions, normals, nullptr, 2, indices));

	std::unique_ptr<Texture> target(static_cast<Texture *>(platform.CreateTexture("mesh")));
	constexpr int kMeshTarget = 32;
	ASSERT_TRUE(target->ensureTexture2DSizeAndFormat(&platform, kMeshTarget, kMeshTarget, crossplatform::PixelFormat::RGBA_8_UNORM, false, true));
	crossplatform::Texture *targets[] = {target.get()};
	platform.ActivateRenderTargets(deviceContext, 1, targets, nullptr);
	const FLOAT black[4] = {0.0f, 0.0f, 0.0f, 1.0f};
	context->ClearRenderTargetView(static_cast<ID3D11RenderTargetView *>(target->AsD3D11RenderTargetView(-1, -1)), black);

	crossplatform::ConstantBuffer<crossplatform::SolidConstants> &solid = platform.GetSolidConstantBuffer();
	math::Matrix4x4 identity;
	// With identity matrices the positions reach the rasterizer, and the normals the lighting,
	// unchanged.
	identity.Identity();
	solid.worldViewProj = static_cast<const float *>(identity);
	solid.world = static_cast<const float *>(identity);
	solid.lightIrradiance = crossplatform::vec3(0.5f, 0.25f, 0.7f);
	solid.lightDir = crossplatform::vec3(0.0f, 0.0f, 1.0f);
	crossplatform::Effect *effect = platform.solidEffect;
	ASSERT_NE(effect, nullptr);
	effect->SetConstantBuffer(deviceContext, &solid);
	effect->Apply(deviceContext, effect->GetTechniqueByName("solid"), 0);
	// The pass draws the same triangles twice, once between BeginDraw and EndDraw and once with
	// Draw alone. The flag must survive a Draw that did not set it and be cleared by one that did.
	mesh.BeginDraw(deviceContext);
	mesh.Draw(deviceContext);
	EXPECT_TRUE(mesh.drawing) << "drawing begun outside Draw stays begun";
	mesh.EndDraw(deviceContext);
	EXPECT_FALSE(mesh.drawing);
	mesh.Draw(deviceContext);
	EXPECT_FALSE(mesh.drawing) << "Draw alone ends what it began";
	effect->Unapply(deviceContext);
	platform.DeactivateRenderTargets(deviceContext);
	// The texels are copied out before the same target is cleared and drawn again for the single
	// triangle.
	const std::vector<uint8_t> square = ReadTexels(target.get());

	platform.ActivateRenderTargets(deviceContext, 1, targets, nullptr);
	// Without this clear the square would still show in the half the triangle does not cover.
	context->ClearRenderTargetView(static_cast<ID3D11RenderTargetView *>(target->AsD3D11RenderTargetView(-1, -1)), black);
	effect->Apply(deviceContext, effect->GetTechniqueByName("solid"), 0);
	half.Draw(deviceContext);
	effect->Unapply(deviceContext);
	platform.DeactivateRenderTargets(deviceContext);

	const std::vector<uint8_t> triangle = ReadTexels(target.get());
	ASSERT_EQ(square.size(), size_t(kMeshTarget * kMeshTarget * 4));
	ASSERT_EQ(triangle.size(), square.size());
	WritePicture("dx11_mesh.png", square, kMeshTarget, kMeshTarget);
	WritePicture("dx11_mesh_triangle.png", triangle, kMeshTarget, kMeshTarget);
	// Points at the four bytes of a texel. Rows are packed without padding, and at() throws for a
	// position outside the picture.
	auto at = [&](const std::vector<uint8_t> &texels, int x, int y) { return &texels.at(size_t(y * kMeshTarget + x) * 4); };
	// Lit head on: the irradiance and the ambient 0.05.
	const int lit[3] = {140, 77, 191};
	auto expectLit = [&](const std::vector<uint8_t> &texels, int x, int y) {
		for (int c = 0; c < 3; ++c)
			EXPECT_NEAR(at(texels, x, y)[c], lit[c], 1) << x << "," << y << " channel " << c;
	};
	// Alpha is left out of the sum because the clear colour sets it to 1.
	auto expectClear = [&](const std::vector<uint8_t> &texels, int x, int y) { EXPECT_EQ(at(texels, x, y)[0] + at(texels, x, y)[1] + at(texels, x, y)[2], 0) << x << "," << y; };
	// Clip coordinates -0.5 and 0.5 fall on 8 and 24 in a 32-texel target, so texels 8 to 23 are
	// covered. These points are the centre and three corners, and the next group lies one texel
	// outside each edge.
	for (const auto &[x, y] : {std::pair{16, 16}, {8, 8}, {23, 23}, {8, 23}})
		expectLit(square, x, y);
	for (const auto &[x, y] : {std::pair{7, 16}, {24, 16}, {16, 7}, {16, 24}})
		expectClear(square, x, y);
	// The triangle keeps to the upper left: y up in clip space is up in the picture.
	expectLit(triangle, 10, 10);
	// The diagonal runs from the lower left corner (8, 24) to the upper right (24, 8), where x + y
	// = 32. The centre of texel (20, 9) sums to 30 and lies inside; those of (22, 12) and (12, 22)
	// sum to 35 and lie outside.
	expectLit(triangle, 20, 9);
	expectClear(triangle, 22, 12);
	expectClear(triangle, 12, 22);
}
