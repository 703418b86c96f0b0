#pragma once
// An indexed triangle mesh: one buffer of 32-byte vertices (position,
// texture coordinates, normal), one of 16- or 32-bit indices, the vertex
// layout, and runs of triangles that each have a material.
#include "Base/NonCopyable.h"
#include "Geometry/Orientation.h"
#include "Platform/CrossPlatform/Values/ShaderValueTypes.h"

#include <cstdint>
#include <vector>

namespace vanto::crossplatform
{
	class Buffer;
	class Layout;
	class Material;
	class RenderPlatform;
	struct DeviceContext;
	struct LayoutDesc;

	struct MeshVertex
	{
		vec3 position;
		vec2 texCoords;
		vec3 normal;
	};
	static_assert(sizeof(MeshVertex) == 32);

	// The three elements of MeshVertex, all from input slot 0.
	const LayoutDesc *GetMeshVertexLayout();
	inline constexpr int kMeshVertexLayoutCount = 3;

	// Zeroed vertices filled from the arrays that are given (normals and
	// texture coordinates may be null).
	std::vector<MeshVertex> BuildMeshVertices(int vertexCount, const float *positions, const float *normals, const float *texCoords);

	class Mesh : public base::NonCopyable
	{
	public:
		struct SubMesh
		{
			int indexOffset = 0;
			int triangleCount = 0;
			int reserved = 0;
			Material *material = nullptr; // not owned
		};

		virtual ~Mesh();
		// Copies the vertex and index data out; only back ends that keep it do anything.
		virtual void GetVertices(void *vertices, void *indices) { (void)vertices; (void)indices; }

		// Builds the layout and buffers; the 16-bit indices are used when given.
		// Fails, keeping nothing, when an index is outside the vertices.
		bool Initialize(RenderPlatform *renderPlatform, int vertexCount, const float *positions, const float *normals, const float *texCoords,
						int triangleCount, const uint32_t *indices32, const uint16_t *indices16);
		// Shape 1 is the built-in cube of side 2000; any other is a dome without indices.
		void InitializeShape(RenderPlatform *renderPlatform, int shape);
		// The flag changes nothing.
		void BeginDraw(DeviceContext &deviceContext, int flag = 0);
		void Draw(DeviceContext &deviceContext, int subMeshIndex);
		void EndDraw(DeviceContext &deviceContext);
		void ApplyBuffers(DeviceContext &deviceContext, int a = 0, int b = 0);
		int GetNumSubMeshes() const { return int(subMeshes.size()); }
		// Creates empty runs up to index. Refused (with a report) for a negative
		// index or a run that reaches past the indices.
		bool SetSubMesh(int index, int firstIndex, int indexCount, Material *material);
		SubMesh *GetSubMesh(int index);
		const SubMesh *GetSubMesh(int index) const;
		// For an index the caller knows to be valid.
		SubMesh &SubMeshAt(int index) { return *subMeshes[size_t(index)]; }
		void Release();
		void ReleaseBuffers();

		bool drawing = false;
		RenderPlatform *renderPlatform = nullptr;
		std::vector<SubMesh *> subMeshes; // owned
		std::vector<Mesh *> children;	   // owned
		math::Orientation orientation;
		int stride = 0;
		int indexSize = 0;
		int numVertices = 0;
		int numIndices = 0;
		Buffer *vertexBuffer = nullptr; // owned
		Buffer *indexBuffer = nullptr;	// owned
		Layout *layout = nullptr;		// owned

	private:
		void Upload(const MeshVertex *vertices, const void *indices, int bytesPerIndex);
	};
}
