/*
 * Builds, draws and frees indexed meshes. Initialize checks its input, creates the layout,
 * interleaves the separate arrays with BuildMeshVertices and has Upload create the two buffers;
 * InitializeShape feeds it generated shapes. SetSubMesh comes after that, because it checks each
 * run against the index count, and Draw then picks a run by its index. Draw works alone or between
 * BeginDraw and EndDraw, and the drawing flag tells it which.
 */
#include "Platform/CrossPlatform/Mesh.h"
#include "Base/DeleteAndNull.h"

#include "Base/Reports.h"
#include "Platform/CrossPlatform/Buffer.h"
#include "Platform/CrossPlatform/Layout.h"
#include "Platform/CrossPlatform/RenderPlatform.h"

#include <cmath>
#include <numbers>

namespace vanto::crossplatform
{
	namespace
	{
		// Must follow MeshVertex member by member: 12 bytes of position, 8 of texture coordinates
		// from 12, and 12 of normal from 20, which ends at 32.
		const LayoutDesc kMeshLayout[kMeshVertexLayoutCount] = {
			{"POSITION", 0, PixelFormat::RGB_32_FLOAT, 0, 0, false, 0},
			{"TEXCOORD", 0, PixelFormat::RG_32_FLOAT, 0, 12, false, 0},
			{"TEXCOORD", 1, PixelFormat::RGB_32_FLOAT, 0, 20, false, 0},
		};

		// Corner v of the cube: +1000 on x, y, z where bits 4, 2, 1 are set.
		constexpr float kCubeCorners[8 * 3] = {
			-1000, -1000, -1000, -1000, -1000, 1000, -1000, 1000, -1000, -1000, 1000, 1000,
			1000, -1000, -1000, 1000, -1000, 1000, 1000, 1000, -1000, 1000, 1000, 1000,
		};
		constexpr uint32_t kCubeIndices[36] = {1, 7, 5, 7, 1, 3, 0, 4, 6, 6, 2, 0, 2, 6, 7, 7, 3, 2,
											   0, 5, 4, 5, 0, 1, 4, 7, 6, 7, 4, 5, 0, 2, 3, 3, 1, 0};

		// Compares in 64 bits, so a 32-bit index such as 0xFFFFFFFF stays 4294967295 and is
		// refused instead of turning into -1.
		template <typename Index>
		bool IndicesInRange(const Index *indices, int count, int vertexCount)
		{
			for (int i = 0; i < count; i++)
				if (int64_t(indices[i]) >= vertexCount)
					return false;
			return true;
		}
	}

	const LayoutDesc *GetMeshVertexLayout()
	{
		return kMeshLayout;
	}

	std::vector<MeshVertex> BuildMeshVertices(int vertexCount, const float *positions, const float *normals, const float *texCoords)
	{
		// A negative count gives an empty list.
		std::vector<MeshVertex> vertices(size_t(vertexCount > 0 ? vertexCount : 0));
		for (size_t i = 0; i < vertices.size(); i++)
		{
			MeshVertex &v = vertices[i];
			if (positions)
				v.position = vec3(positions[i * 3], positions[i * 3 + 1], positions[i * 3 + 2]);
			if (texCoords)
				v.texCoords = vec2(texCoords[i * 2], texCoords[i * 2 + 1]);
			if (normals)
				v.normal = vec3(normals[i * 3], normals[i * 3 + 1], normals[i * 3 + 2]);
		}
		return vertices;
	}

	Mesh::~Mesh()
	{
		Release();
	}

	bool Mesh::Initialize(RenderPlatform *r, int vertexCount, const float *positions, const float *normals, const float *texCoords,
						  int triangleCount, const uint32_t *indices32, const uint16_t *indices16)
	{
		renderPlatform = r;
		// Done before the checks, so a refused call leaves no old buffers and a zero index count,
		// with which Draw issues nothing.
		ReleaseBuffers();
		stride = 0;
		if (!r || vertexCount < 0 || triangleCount < 0 || (vertexCount > 0 && !positions) || (triangleCount > 0 && !indices16 && !indices32))
		{
			VANTO_WARN << "Mesh::Initialize: no platform, a negative count or missing positions or indices" << std::endl;
			return false;
		}
		const int indexCount = triangleCount * 3;
		// An index past the vertices would make the GPU read outside the vertex buffer.
		if (!(indices16 ? IndicesInRange(indices16, indexCount, vertexCount) : IndicesInRange(indices32, indexCount, vertexCount)))
		{
			VANTO_WARN << "Mesh::Initialize: an index is not below the vertex count " << vertexCount << std::endl;
			return false;
		}
		// Replaced only once the input is accepted, and before Upload, which hands the layout to
		// the vertex buffer.
		delete layout;
		layout = r->CreateLayout(kMeshVertexLayoutCount, kMeshLayout);
		numVertices = vertexCount;
		numIndices = indexCount;
		stride = int(sizeof(MeshVertex));
		// This copy ends with the function, so the buffers may use its pointer only during Upload.
		std::vector<MeshVertex> vertices = BuildMeshVertices(vertexCount, positions, normals, texCoords);
		if (indices16)
			Upload(vertices.data(), indices16, 2);
		else
			Upload(vertices.data(), indices32, 4);
		return true;
	}

	void Mesh::Upload(const MeshVertex *vertices, const void *indices, int bytesPerIndex)
	{
		// Saved because ReleaseBuffers sets both counts to zero.
		const int v = numVertices, n = numIndices;
		ReleaseBuffers();
		stride = int(sizeof(MeshVertex));
		indexSize = bytesPerIndex;
		numVertices = v;
		numIndices = n;
		vertexBuffer = renderPlatform->CreateBuffer();
		if (vertexBuffer)
			vertexBuffer->EnsureVertexBuffer(renderPlatform, numVertices, layout, vertices, true, false);
		indexBuffer = renderPlatform->CreateBuffer();
		if (indexBuffer)
			indexBuffer->EnsureIndexBuffer(renderPlatform, numIndices, indexSize, indices);
	}

	void Mesh::InitializeShape(RenderPlatform *r, int shape)
	{
		renderPlatform = r;
		if (shape == 1)
		{
			// The corner table doubles as normals and, two floats at a time, texture coordinates.
			Initialize(r, 8, kCubeCorners, kCubeCorners, kCubeCorners, 12, kCubeIndices, nullptr);
			return;
		}
		// A dome of radius 1000: 17 rings up to just below the zenith, 32 vertices each.
		constexpr int kRings = 17, kPerRing = 32;
		std::vector<float> positions, normals;
		for (int i = 0; i < kRings; i++)
		{
			// Stops short of 90 degrees: the last ring, i = 16, lies at about 84.7 degrees, a
			// height of about 995.7.
			const double elevation = double(i) / kRings * std::numbers::pi / 2.0;
			for (int j = 0; j < kPerRing; j++)
			{
				// Steps of 11.25 degrees; the last is 348.75, so the first vertex of a ring is not
				// repeated.
				const double azimuth = double(j) / kPerRing * 2.0 * std::numbers::pi;
				const float n[3] = {float(std::cos(elevation) * std::cos(azimuth)), float(std::cos(elevation) * std::sin(azimuth)),
									float(std::sin(elevation))};
				for (float c : n)
				{
					// The direction has length 1, so it serves as the outward normal and, times
					// 1000, as the position.
					normals.push_back(c);
					positions.push_back(1000.0f * c);
				}
			}
		}
		// 544 vertices and no triangles, so Draw issues no draw call for the dome.
		Initialize(r, kRings * kPerRing, positions.data(), normals.data(), nullptr, 0, nullptr, nullptr);
	}

	void Mesh::BeginDraw(DeviceContext &deviceContext, int flag)
	{
		(void)flag;
		if (layout)
			layout->Apply(deviceContext);
		if (renderPlatform)
			renderPlatform->SetTopology(deviceContext, Topology::TRIANGLELIST);
		// Tells the Draw calls that follow not to open and close a bracket of their own.
		drawing = true;
	}

	// An index without a run draws nothing. Outside a BeginDraw and EndDraw pair it calls both
	// itself.
	void Mesh::Draw(DeviceContext &deviceContext, int subMeshIndex)
	{
		const SubMesh *subMesh = GetSubMesh(subMeshIndex);
		if (!subMesh)
			return;
		const bool bracket = !drawing;
		if (bracket)
			BeginDraw(deviceContext);
		if (numIndices != 0 && renderPlatform)
		{
			// Applying an effect pass after BeginDraw, as the scene renderer does
			// for each run's material, forgets the context's layout and topology;
			// back ends that build their pipeline at the draw need both again.
			if (layout)
				layout->Apply(deviceContext);
			renderPlatform->SetTopology(deviceContext, Topology::TRIANGLELIST);
			renderPlatform->SetVertexBuffers(deviceContext, 0, 1, &vertexBuffer, layout);
			renderPlatform->SetIndexBuffer(deviceContext, indexBuffer);
			renderPlatform->DrawIndexed(deviceContext, subMesh->triangleCount * 3, subMesh->indexOffset, 0);
		}
		if (bracket)
			EndDraw(deviceContext);
	}

	void Mesh::EndDraw(DeviceContext &deviceContext)
	{
		if (layout)
			layout->Unapply(deviceContext);
		drawing = false;
	}

	// Binds the buffers only; layout and topology are left to the caller, and a and b are ignored.
	void Mesh::ApplyBuffers(DeviceContext &deviceContext, int a, int b)
	{
		(void)a;
		(void)b;
		if (!renderPlatform)
			return;
		renderPlatform->SetVertexBuffers(deviceContext, 0, 1, &vertexBuffer, layout);
		renderPlatform->SetIndexBuffer(deviceContext, indexBuffer);
	}

	// The end of the run is added up in 64 bits, so two large values cannot wrap to a negative sum
	// and pass the check.
	bool Mesh::SetSubMesh(int index, int firstIndex, int indexCount, Material *material)
	{
		// A negative index would address before the list; a run past the
		// indices would draw whatever follows them.
		if (index < 0 || firstIndex < 0 || indexCount < 0 || int64_t(firstIndex) + indexCount > numIndices)
		{
			VANTO_WARN << "Mesh::SetSubMesh: run " << index << " from index " << firstIndex << " for " << indexCount
					   << " indices does not fit the mesh's " << numIndices << " indices" << std::endl;
			return false;
		}
		// Setting run 2 of an empty list also creates runs 0 and 1, with no triangles. Each run is
		// allocated separately, so pointers from GetSubMesh stay valid as the list grows.
		while (int(subMeshes.size()) <= index)
			subMeshes.push_back(new SubMesh);
		SubMesh &s = *subMeshes[size_t(index)];
		s.indexOffset = firstIndex;
		// Leftover indices are dropped: 10 indices make 3 triangles.
		s.triangleCount = indexCount / 3;
		s.reserved = 0;
		s.material = material;
		return true;
	}

	Mesh::SubMesh *Mesh::GetSubMesh(int index)
	{
		return index < 0 || index >= int(subMeshes.size()) ? nullptr : subMeshes[size_t(index)];
	}

	const Mesh::SubMesh *Mesh::GetSubMesh(int index) const
	{
		return index < 0 || index >= int(subMeshes.size()) ? nullptr : subMeshes[size_t(index)];
	}

	// Deleting a child runs its own Release, so the whole tree below this mesh goes. Materials are
	// not owned and stay.
	void Mesh::Release()
	{
		ReleaseBuffers();
		for (SubMesh *s : subMeshes)
			delete s;
		subMeshes.clear();
		for (Mesh *m : children)
			delete m;
		children.clear();
		base::DeleteAndNull(layout);
	}

	// Leaves the layout alone, because Upload calls this and then still needs it for the new
	// vertex buffer.
	void Mesh::ReleaseBuffers()
	{
		base::DeleteAndNull(vertexBuffer, indexBuffer);
		numVertices = 0;
		numIndices = 0;
	}
}
