#pragma once
// A mesh that builds its vertex buffer, index buffer and input layout
// directly on the device, draws them, and copies their contents back. The
// cross-platform mesh's own building and drawing through the platform's
// buffers stay available beside it.
#include "Platform/Direct3D11/D3D11Api.h"

#include "Platform/CrossPlatform/Mesh.h"

namespace vanto::dx11
{
	class Mesh : public crossplatform::Mesh
	{
	public:
		~Mesh() override;
		// Both copies are skipped for a mesh without buffers of this API.
		void GetVertices(void *vertices, void *indices) override;

		// 32-byte vertices (position, texture coordinates, normal: zero where
		// none is given) and 32-bit indices; the layout is made against the
		// "solid" effect's technique. False, keeping nothing, without that
		// effect, for a negative count, missing positions or indices, or an
		// index outside the vertices.
		bool Initialize(crossplatform::RenderPlatform *renderPlatform, int vertexCount, const float *positions, const float *normals,
						const float *texCoords, int triangleCount, const uint32_t *indices);
		void BeginDraw(crossplatform::DeviceContext &deviceContext);
		// Brackets itself with BeginDraw and EndDraw when drawing has not begun.
		void Draw(crossplatform::DeviceContext &deviceContext);
		using crossplatform::Mesh::Draw;
		void EndDraw(crossplatform::DeviceContext &deviceContext);
		// The vertices in slot 0 and the per-instance buffer in slot 1, with the indices.
		void BindForInstancing(crossplatform::DeviceContext &deviceContext, UINT instanceStride, ID3D11Buffer *instanceBuffer);

		ID3D11Buffer *GetD3D11VertexBuffer() const { return d3dVertexBuffer; }
		ID3D11Buffer *GetD3D11IndexBuffer() const { return d3dIndexBuffer; }
		ID3D11InputLayout *GetInputLayout() const { return inputLayout; }

	private:
		void ReleaseD3D11Objects();
		void CreateBuffers(const crossplatform::MeshVertex *vertices, const uint32_t *indices);
		// Copies bytes of the buffer through a staging buffer into destination (when given).
		void CopyBack(ID3D11Buffer *buffer, UINT bytes, UINT structureStride, void *destination);

		ID3D11Buffer *d3dVertexBuffer = nullptr;
		ID3D11Buffer *d3dIndexBuffer = nullptr;
		ID3D11InputLayout *inputLayout = nullptr;
	};
}
