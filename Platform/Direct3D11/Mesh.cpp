/*
 * Validates mesh data, uploads it into a vertex and an index buffer, and draws it as an indexed
 * triangle list. Initialize checks its arguments, makes the input layout from the first pass of
 * the "solid" effect, stores the counts and then calls CreateBuffers, which sizes the buffers from
 * those counts. Draw calls BeginDraw and EndDraw itself unless the caller has already begun, so
 * several draws can share one BeginDraw. GetVertices reads both buffers back through staging
 * copies.
 */
#include "Platform/Direct3D11/Mesh.h"
#include "Platform/Direct3D11/NativeHandles.h"
#include "Platform/Direct3D11/Effect.h"
#include "Platform/Direct3D11/Utilities.h"

#include "Base/Reports.h"
#include "Platform/CrossPlatform/DeviceContext.h"
#include "Platform/CrossPlatform/RenderPlatform.h"

#include <climits>
#include <cstring>
#include <memory>
#include <vector>

namespace vanto::dx11
{
	namespace
	{
		// Named after the locations of the solid effect's vertex inputs, as
		// the effect compiler names them (see DebugDrawing.h).
		const D3D11_INPUT_ELEMENT_DESC kMeshVertexElements[3] = {
			{"TEXCOORD", 0, DXGI_FORMAT_R32G32B32_FLOAT, 0, 0, D3D11_INPUT_PER_VERTEX_DATA, 0},
			{"TEXCOORD", 1, DXGI_FORMAT_R32G32_FLOAT, 0, 12, D3D11_INPUT_PER_VERTEX_DATA, 0},
			{"TEXCOORD", 2, DXGI_FORMAT_R32G32B32_FLOAT, 0, 20, D3D11_INPUT_PER_VERTEX_DATA, 0},
		};
		// Has to agree with the offsets above: the last element starts at byte 20 and takes 12,
		// which makes 32.
		constexpr int kStride = int(sizeof(crossplatform::MeshVertex));
		constexpr int kIndexSize = 4;

		// Multiplies in 64 bits so that the product cannot wrap before the comparison. At 32 bytes
		// a vertex, 134217727 vertices fit and one more does not.
		bool FitsBytes(int count, int size)
		{
			return count >= 0 && int64_t(count) * size <= int64_t(UINT_MAX);
		}
	}

	Mesh::~Mesh()
	{
		ReleaseD3D11Objects();
	}

	void Mesh::ReleaseD3D11Objects()
	{
		SafeRelease(d3dVertexBuffer);
		SafeRelease(d3dIndexBuffer);
		SafeRelease(inputLayout);
	}

	bool Mesh::Initialize(crossplatform::RenderPlatform *r, int vertexCount, const float *positions, const float *normals, const float *texCoords,
						  int triangleCount, const uint32_t *indices)
	{
		renderPlatform = r;
		SafeRelease(d3dVertexBuffer);
		SafeRelease(d3dIndexBuffer);
		// The buffers and counts are cleared before any check, so a failed Initialize leaves
		// nothing to draw, even on a mesh that was filled before.
		stride = numVertices = numIndices = 0;
		ID3D11Device *device = DeviceOf(r);
		// Unchecked counts would size the buffers wrongly, and an index past the
		// vertices would have the GPU read outside the vertex buffer.
		if (!device || triangleCount < 0 || triangleCount > INT_MAX / 3 || !FitsBytes(vertexCount, kStride) ||
			!FitsBytes(triangleCount * 3, kIndexSize) || (vertexCount > 0 && !positions) || (triangleCount > 0 && !indices))
		{
			VANTO_WARN << "Mesh::Initialize: no device, a bad count or missing positions or indices" << std::endl;
			return false;
		}
		// The product cannot overflow, as triangleCount was limited to INT_MAX / 3 above. Indices
		// are widened to 64 bits, so 0xffffffff stays a large number instead of becoming -1; with
		// 24 vertices, 23 is the highest index accepted.
		for (int i = 0; i < triangleCount * 3; ++i)
			if (int64_t(indices[i]) >= vertexCount)
			{
				VANTO_WARN << "Mesh::Initialize: index " << indices[i] << " is not below the vertex count " << vertexCount << std::endl;
				return false;
			}

		std::unique_ptr<crossplatform::Effect> solid(r->CreateEffect("solid", crossplatform::EffectDefines()));
		crossplatform::EffectTechnique *technique = solid ? solid->GetTechniqueByName("solid") : nullptr;
		ID3DX11EffectTechnique *runtime = technique ? static_cast<EffectTechnique *>(technique)->Runtime() : nullptr;
		if (!runtime || !runtime->IsValid())
			return false;
		// CreateInputLayout needs the input signature of a compiled vertex shader, and the pass
		// description supplies it.
		D3DX11_PASS_DESC pass = {};
		runtime->GetPassByIndex(0)->GetDesc(&pass);
		SafeRelease(inputLayout);
		const HRESULT created = device->CreateInputLayout(kMeshVertexElements, 3, pass.pIAInputSignature, pass.IAInputSignatureSize, &inputLayout);
		V_CHECK(created);
		if (FAILED(created))
			inputLayout = nullptr;
		SetDebugObjectName(inputLayout, "mesh input layout");
		// Released only now, because the signature passed to CreateInputLayout belongs to the
		// effect.
		solid.reset();

		// The counts must be set before CreateBuffers, which computes its byte sizes from them.
		numVertices = vertexCount;
		numIndices = triangleCount * 3;
		stride = kStride;
		const std::vector<crossplatform::MeshVertex> vertices = crossplatform::BuildMeshVertices(vertexCount, positions, normals, texCoords);
		CreateBuffers(vertices.data(), indices);
		return true;
	}

	// Expects numVertices and numIndices to match the arrays passed in. The contents are handed
	// over at creation, so neither array is needed afterwards.
	void Mesh::CreateBuffers(const crossplatform::MeshVertex *vertices, const uint32_t *indices)
	{
		SafeRelease(d3dVertexBuffer);
		SafeRelease(d3dIndexBuffer);
		stride = kStride;
		indexSize = kIndexSize;
		ID3D11Device *device = DeviceOf(renderPlatform);
		if (!device)
			return;
		D3D11_BUFFER_DESC desc = {};
		desc.ByteWidth = UINT(numVertices) * UINT(kStride);
		desc.Usage = D3D11_USAGE_DYNAMIC;
		desc.BindFlags = D3D11_BIND_VERTEX_BUFFER;
		desc.CPUAccessFlags = D3D11_CPU_ACCESS_WRITE;
		D3D11_SUBRESOURCE_DATA data = {vertices, UINT(kStride), 0};
		// Direct3D 11 refuses a buffer of zero bytes, so an empty mesh keeps a null pointer here,
		// and Draw then skips the draw call.
		if (desc.ByteWidth && FAILED(device->CreateBuffer(&desc, &data, &d3dVertexBuffer)))
			d3dVertexBuffer = nullptr;
		SetDebugObjectName(d3dVertexBuffer, "mesh vertices");
		// The description is reused, so the index buffer has the same dynamic usage and CPU write
		// access as the vertex buffer.
		desc.ByteWidth = UINT(numIndices) * UINT(kIndexSize);
		desc.BindFlags = D3D11_BIND_INDEX_BUFFER;
		data = {indices, UINT(kIndexSize), 0};
		if (desc.ByteWidth && FAILED(device->CreateBuffer(&desc, &data, &d3dIndexBuffer)))
			d3dIndexBuffer = nullptr;
		SetDebugObjectName(d3dIndexBuffer, "mesh indices");
	}

	void Mesh::BeginDraw(crossplatform::DeviceContext &deviceContext)
	{
		if (ID3D11DeviceContext *context = ContextOf(deviceContext))
		{
			context->IASetInputLayout(inputLayout);
			context->IASetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST);
		}
		drawing = true;
	}

	void Mesh::EndDraw(crossplatform::DeviceContext &)
	{
		drawing = false;
	}

	void Mesh::Draw(crossplatform::DeviceContext &deviceContext)
	{
		// Remembers whether this call opened the bracket, so that a BeginDraw made by the caller
		// is not ended here.
		const bool bracket = !drawing;
		if (bracket)
			BeginDraw(deviceContext);
		ID3D11DeviceContext *context = ContextOf(deviceContext);
		if (context && d3dVertexBuffer && d3dIndexBuffer)
		{
			const UINT vertexStride = UINT(stride), offset = 0;
			context->IASetVertexBuffers(0, 1, &d3dVertexBuffer, &vertexStride, &offset);
			context->IASetIndexBuffer(d3dIndexBuffer, DXGI_FORMAT_R32_UINT, 0);
			// Comes last before the draw, so that the platform's pending state is in place when
			// DrawIndexed runs.
			if (renderPlatform)
				renderPlatform->ApplyContextState(deviceContext, true);
			context->DrawIndexed(UINT(numIndices), 0, 0);
		}
		if (bracket)
			EndDraw(deviceContext);
	}

	// Binds buffers only: the caller sets an input layout that reads both slots, sets the topology
	// and issues the instanced draw.
	void Mesh::BindForInstancing(crossplatform::DeviceContext &deviceContext, UINT instanceStride, ID3D11Buffer *instanceBuffer)
	{
		ID3D11DeviceContext *context = ContextOf(deviceContext);
		if (!context)
			return;
		ID3D11Buffer *buffers[2] = {d3dVertexBuffer, instanceBuffer};
		const UINT strides[2] = {UINT(stride), instanceStride}, offsets[2] = {0, 0};
		context->IASetVertexBuffers(0, 2, buffers, strides, offsets);
		context->IASetIndexBuffer(d3dIndexBuffer, DXGI_FORMAT_R32_UINT, 0);
	}

	// The destinations must be large enough for everything: 24 vertices of 32 bytes need 768
	// bytes, and 36 indices of 4 bytes need 144.
	void Mesh::GetVertices(void *vertices, void *indices)
	{
		if (!d3dVertexBuffer && !d3dIndexBuffer)
			return;
		CopyBack(d3dVertexBuffer, UINT(stride) * UINT(numVertices), UINT(stride), vertices);
		CopyBack(d3dIndexBuffer, UINT(indexSize) * UINT(numIndices), UINT(indexSize), indices);
	}

	// The mesh buffers give the CPU write access only, so reading goes through a temporary staging
	// buffer. bytes must equal the source buffer's size, because CopyResource requires both to be
	// equally large.
	void Mesh::CopyBack(ID3D11Buffer *buffer, UINT bytes, UINT structureStride, void *destination)
	{
		ID3D11Device *device = DeviceOf(renderPlatform);
		auto *context = device ? static_cast<ID3D11DeviceContext *>(renderPlatform->GetImmediateContext().platform_context) : nullptr;
		if (!buffer || !context)
			return;
		D3D11_BUFFER_DESC desc = {};
		desc.ByteWidth = bytes;
		desc.Usage = D3D11_USAGE_STAGING;
		desc.CPUAccessFlags = D3D11_CPU_ACCESS_READ;
		desc.StructureByteStride = structureStride;
		ID3D11Buffer *staging = nullptr;
		const HRESULT created = device->CreateBuffer(&desc, nullptr, &staging);
		V_CHECK(created);
		if (FAILED(created))
			return;
		SetDebugObjectName(staging, "mesh read-back");
		context->CopyResource(staging, buffer);
		D3D11_MAPPED_SUBRESOURCE mapped = {};
		// Mapping for reading without flags waits until the GPU has finished the copy.
		const HRESULT opened = context->Map(staging, 0, D3D11_MAP_READ, 0, &mapped);
		V_CHECK(opened);
		if (SUCCEEDED(opened))
		{
			if (mapped.pData && destination && bytes)
				std::memcpy(destination, mapped.pData, bytes);
			context->Unmap(staging, 0);
		}
		SafeRelease(staging);
	}
}
