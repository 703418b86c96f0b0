#pragma once
// The render platform on Direct3D 11. It borrows the host's device and
// records on the immediate context each DeviceContext carries; it saves the
// host's pipeline state around each view (unless the host chose the type
// without saving) and marks named event ranges for graphics debuggers.
// Effects come from our effect runtime through the compiled-effect cache.
#include "Platform/Direct3D11/D3D11Api.h"
#include "Platform/Direct3D11/StoredState.h"

#include "Platform/CrossPlatform/RenderPlatform.h"

namespace vanto::dx11
{
	class ID3DX11EffectTechnique;

	class Shader : public crossplatform::Shader
	{
	public:
		// The effect runtime creates and owns this API's shaders.
		void load(crossplatform::RenderPlatform *, const char *, crossplatform::ShaderType) override {}
	};

	class RenderPlatform : public crossplatform::RenderPlatform
	{
	public:
		// The cube of DrawCubemap and the sky's debug views: 36 positions.
		static constexpr int kCubeVertexCount = 36;
		static const float kCubeVertices[kCubeVertexCount * 3];

		RenderPlatform();
		~RenderPlatform() override;

		const char *GetName() const override { return "DirectX 11"; }
		void *AsD3D11Device() override { return device; }
		ID3D11Device *GetD3D11Device() const { return device; }
		// Every Map of the back end passes these flags.
		UINT GetMapFlags() const { return 0; }
		// Write-discard while the host's state is saved, plain write otherwise.
		D3D11_MAP GetMapType() const { return canSaveAndRestore ? D3D11_MAP_WRITE_DISCARD : D3D11_MAP_WRITE; }

		// The host's ID3D11Device; the same device again changes nothing.
		void RestoreDeviceObjects(void *device) override;
		void InvalidateDeviceObjects() override;
		void RecompileShaders() override;
		// Builds each variant of the options, as the base does, only when the
		// shader build mode compiles: loading alone builds nothing.
		void EnsureEffectIsBuilt(const char *filename, const std::vector<crossplatform::EffectDefineOptions> &options = {}) override;
		void BeginEvent(crossplatform::DeviceContext &deviceContext, const char *name) override;
		void EndEvent(crossplatform::DeviceContext &deviceContext) override;
		void StartRender(crossplatform::DeviceContext &deviceContext) override;
		void DispatchCompute(crossplatform::DeviceContext &deviceContext, int w, int l, int d) override;
		// Clears the render targets bound on the context to the colour.
		void Clear(crossplatform::DeviceContext &deviceContext, crossplatform::vec4 colour) override;
		void Draw(crossplatform::DeviceContext &deviceContext, int vertexCount, int startVertex) override;
		void DrawIndexed(crossplatform::DeviceContext &deviceContext, int indexCount, int startIndex = 0, int baseVertex = 0) override;
		// Four vertices as a strip, made by the bound vertex shader from their ids.
		void DrawQuad(crossplatform::DeviceContext &deviceContext) override;
		using crossplatform::RenderPlatform::DrawQuad;
		// Lines from a vertex buffer made for the draw, with the debug
		// effect's line techniques (depth-tested ones by the projection's
		// depth direction); the strip flag joins them.
		void DrawLines(crossplatform::DeviceContext &deviceContext, crossplatform::PosColourVertex *lines, int count, bool strip = false,
					   bool testDepth = false, bool viewCentred = false) override;
		// Positions in pixels from the viewport's top left.
		void Draw2dLines(crossplatform::DeviceContext &deviceContext, crossplatform::PosColourVertex *lines, int count, bool strip) override;
		// The platform's cube of 36 positions with the pass the caller applied; nothing without the position layout.
		void DrawCube(crossplatform::DeviceContext &deviceContext);
		// A view drawn over a rectangle in pixels of viewport 0, by the debug
		// technique its dimension and format choose.
		void DrawTexture(crossplatform::DeviceContext &deviceContext, int left, int top, int width, int height, ID3D11ShaderResourceView *view,
						 crossplatform::vec4 multiplier);
		using crossplatform::RenderPlatform::DrawTexture;
		// Pass number pass of the technique's runtime technique, applied on the context.
		void ApplyPass(crossplatform::DeviceContext &deviceContext, crossplatform::EffectTechnique *technique, int pass);
		crossplatform::Mesh *CreateMesh() override;
		// CreateTexture loads an image file when the name has a "." (the name
		// is the texture's); CreateLayout makes the layout against the
		// input-signature shader of the elements, and an element whose format
		// has no shader type leaves it without a Direct3D 11 layout.
		VANTO_RENDER_PLATFORM_FACTORY_OVERRIDES
		crossplatform::Shader *CreateShader() override { return new Shader; }
		// Up to ten buffers from input slot 0 (the first-slot argument is not
		// used), each with its own stride, times its vertex step where one
		// above 0 is given, and offset 0; no buffers unbind them.
		void SetVertexBuffers(crossplatform::DeviceContext &deviceContext, int slot, int count, crossplatform::Buffer *const *buffers,
							  const crossplatform::Layout *layout = nullptr) override;
		void SetVertexBuffers(crossplatform::DeviceContext &deviceContext, int slot, int count, crossplatform::Buffer *const *buffers,
							  const crossplatform::Layout *layout, const int *vertexSteps);
		// The stream-output target from element startIndex on.
		void SetStreamOutTarget(crossplatform::DeviceContext &deviceContext, crossplatform::Buffer *buffer, int startIndex = 0) override;
		// 16-bit indices for stride 2, 32-bit for 4 (and for no buffer).
		void SetIndexBuffer(crossplatform::DeviceContext &deviceContext, crossplatform::Buffer *buffer) override;
		// The default view of each target (at most 8) and the depth texture's
		// depth view, pushed as a temporary record; every viewport is the first
		// target's size. No targets bind the depth view alone.
		void ActivateRenderTargets(crossplatform::DeviceContext &deviceContext, int count, crossplatform::Texture **targets,
								   crossplatform::Texture *depth) override;
		using crossplatform::RenderPlatform::ActivateRenderTargets;
		void DeactivateRenderTargets(crossplatform::DeviceContext &deviceContext) override;
		// At most 8; the first is also the current record's viewport.
		void SetViewports(crossplatform::DeviceContext &deviceContext, int count, const crossplatform::Viewport *viewports) override;
		// Whole resources; a null texture is reported and nothing is copied.
		void CopyTexture(crossplatform::DeviceContext &deviceContext, crossplatform::Texture *dest, crossplatform::Texture *src) override;
		void SetTopology(crossplatform::DeviceContext &deviceContext, crossplatform::Topology topology) override;
		// Around each view: the host's state is read out and written back
		// unless the platform's state-save flag is off.
		void StoreRenderState(crossplatform::DeviceContext &deviceContext) override;
		void RestoreRenderState(crossplatform::DeviceContext &deviceContext) override;
		void SetRenderState(crossplatform::DeviceContext &deviceContext, const crossplatform::RenderState *state) override;
		// Binds the record under the top, or the default targets when none is left.
		void PopRenderTargets(crossplatform::DeviceContext &deviceContext) override;
		// Subresource 0 of the multisampled source into subresource 0 of the destination.
		void Resolve(crossplatform::DeviceContext &deviceContext, crossplatform::Texture *dest, crossplatform::Texture *src) override;
		// Through the back end's texture saving: a PNG of 24-bit BGR pixels.
		void SaveTexture(crossplatform::Texture *texture, const char *fileName) override;

		ID3D11Buffer *GetCubeVertexBuffer() const { return cubeVertexBuffer; }
		ID3D11InputLayout *GetPositionInputLayout() const { return positionInputLayout; }
		ID3D11InputLayout *GetLineInputLayout() const { return lineInputLayout; }
		ID3DUserDefinedAnnotation *GetAnnotation() const { return annotation; }
		const StoredStateStack &GetStoredStates() const { return storedStates; }

	private:
		void ReleaseImmediateContext();
		void CreatePositionInputLayout();
		ID3D11Buffer *CreateLineVertexBuffer(const crossplatform::PosColourVertex *vertices, int count);
		void DrawLineBuffer(crossplatform::DeviceContext &deviceContext, ID3D11InputLayout *layout, ID3D11Buffer *buffer, int count, bool strip,
							ID3DX11EffectTechnique *technique);

		ID3D11Device *device = nullptr; // borrowed from the host
		ID3D11InputLayout *positionInputLayout = nullptr;
		ID3D11Buffer *cubeVertexBuffer = nullptr;
		ID3D11InputLayout *lineInputLayout = nullptr; // made by the first DrawLines
		ID3DUserDefinedAnnotation *annotation = nullptr;
		StoredStateStack storedStates;
	};
}
