// The platform's debug drawing that needs objects of this API: lines from a
// vertex buffer made for the one draw, the platform's cube, a texture drawer
// taking a shader-resource view, and applying a technique's pass.
#include "Platform/Direct3D11/DebugDrawing.h"
#include "Platform/Direct3D11/Effect.h"
#include "Platform/Direct3D11/NativeHandles.h"
#include "Platform/Direct3D11/RenderPlatform.h"
#include "Platform/Direct3D11/Utilities.h"

#include "Base/Reports.h"

#include "Platform/CrossPlatform/ConstantBuffer.h"
#include "Platform/CrossPlatform/DebugConstants.h"
#include "Platform/CrossPlatform/EffectTechniqueGroup.h"
#include "Platform/CrossPlatform/ProjectionAnalysis.h"
#include "Platform/CrossPlatform/ViewMatrices.h"

#include <climits>
#include <vector>

namespace vanto::dx11
{
	// The draws pass the stride as a constant, so a vertex struct that gains a member or padding
	// must stop the build here rather than feed the shader shifted positions and colours.
	static_assert(sizeof(crossplatform::PosColourVertex) == kLineVertexStride);

	// Three position floats fill bytes 0 to 11, so the colour starts at 12 and its four floats end
	// at 28, the stride. Both elements read input slot 0, the one DrawLineBuffer binds.
	const D3D11_INPUT_ELEMENT_DESC kLineVertexElements[kLineVertexElementCount] = {
		{"TEXCOORD", 0, DXGI_FORMAT_R32G32B32_FLOAT, 0, 0, D3D11_INPUT_PER_VERTEX_DATA, 0},
		{"TEXCOORD", 1, DXGI_FORMAT_R32G32B32A32_FLOAT, 0, 12, D3D11_INPUT_PER_VERTEX_DATA, 0},
	};
	const D3D11_INPUT_ELEMENT_DESC kPositionElement = {"TEXCOORD", 0, DXGI_FORMAT_R32G32B32_FLOAT, 0, 0, D3D11_INPUT_PER_VERTEX_DATA, 0};

	bool LineVertexBufferDesc(int count, bool stateSaved, D3D11_BUFFER_DESC &desc)
	{
		// The size is worked out in 64 bits because ByteWidth holds only 32: 153391689 vertices
		// take 4294967292 bytes and still fit, one more gives 4294967320 and is refused instead of
		// wrapping to a tiny buffer.
		if (count <= 0 || uint64_t(count) * kLineVertexStride > UINT_MAX)
			return false;
		desc = {};
		desc.ByteWidth = UINT(count) * kLineVertexStride;
		desc.Usage = stateSaved ? D3D11_USAGE_DYNAMIC : D3D11_USAGE_DEFAULT;
		desc.BindFlags = D3D11_BIND_VERTEX_BUFFER;
		desc.CPUAccessFlags = stateSaved ? D3D11_CPU_ACCESS_WRITE : 0;
		return true;
	}

	namespace
	{
		// Null unless the technique can be applied. The effects library answers a failed lookup
		// with an invalid object rather than null, so both tests are needed. The cast relies on
		// the technique having been made by this back end.
		ID3DX11EffectTechnique *RuntimeOf(crossplatform::EffectTechnique *technique)
		{
			ID3DX11EffectTechnique *runtime = technique ? static_cast<EffectTechnique *>(technique)->Runtime() : nullptr;
			return runtime && runtime->IsValid() ? runtime : nullptr;
		}

		// The vertex shader of pass 0, which the layouts are made against; null without one.
		bool InputSignature(ID3DX11EffectTechnique *technique, D3DX11_PASS_DESC &desc)
		{
			desc = {};
			// A technique without passes gives an invalid pass whose GetDesc fails, so that case
			// ends here too. The signature bytes are borrowed from the effect: they are not freed
			// here and must not outlive it.
			return technique && SUCCEEDED(technique->GetPassByIndex(0)->GetDesc(&desc)) && desc.pIAInputSignature;
		}
	}

	// The buffer is filled as it is created, so the caller may drop its vertices as soon as this
	// returns. The caller owns the reference and releases it; null means no device, an unusable
	// count or a refusal by the device.
	ID3D11Buffer *RenderPlatform::CreateLineVertexBuffer(const crossplatform::PosColourVertex *vertices, int count)
	{
		D3D11_BUFFER_DESC desc;
		if (!device || !LineVertexBufferDesc(count, canSaveAndRestore, desc))
			return nullptr;
		const D3D11_SUBRESOURCE_DATA data = {vertices, 0, 0};
		ID3D11Buffer *buffer = nullptr;
		if (FAILED(device->CreateBuffer(&desc, &data, &buffer)))
			return nullptr;
		SetDebugObjectName(buffer, "line vertices");
		return buffer;
	}

	// Shared end of DrawLines and Draw2dLines, which must have set the constants before calling
	// since the pass is applied in here. The count is of vertices, not lines: six make three
	// separate lines as a list and five joined ones as a strip. Layout and buffer remain the
	// caller's to release.
	void RenderPlatform::DrawLineBuffer(crossplatform::DeviceContext &deviceContext, ID3D11InputLayout *layout, ID3D11Buffer *buffer, int count,
										bool strip, ID3DX11EffectTechnique *technique)
	{
		ID3D11DeviceContext *context = ContextOf(deviceContext);
		context->IASetInputLayout(layout);
		context->IASetPrimitiveTopology(strip ? D3D11_PRIMITIVE_TOPOLOGY_LINESTRIP : D3D11_PRIMITIVE_TOPOLOGY_LINELIST);
		const UINT stride = kLineVertexStride, offset = 0;
		context->IASetVertexBuffers(0, 1, &buffer, &stride, &offset);
		technique->GetPassByIndex(0)->Apply(0, context);
		ApplyContextState(deviceContext, true);
		context->Draw(UINT(count), 0);
		// The buffer goes when this call ends: nothing is left bound to it.
		ID3D11Buffer *none = nullptr;
		context->IASetVertexBuffers(0, 1, &none, &stride, &offset);
	}

	// Picks a technique, sets the matrix, then draws through a buffer made for this call. Anything
	// missing on the way, from the debug effect to the layout, means that no lines are drawn,
	// without an error to the caller.
	void RenderPlatform::DrawLines(crossplatform::DeviceContext &deviceContext, crossplatform::PosColourVertex *lines, int count, bool strip,
								   bool testDepth, bool viewCentred)
	{
		if (count <= 0 || !lines || !ContextOf(deviceContext) || !debugEffect)
			return;
		crossplatform::EffectTechniqueGroup *group = debugEffect->GetTechniqueGroupByName(testDepth ? "lines_3d_depth" : "lines_3d");
		if (!group)
			return;
		// Without a depth test the direction of depth does not matter, so the first technique of
		// the group will do.
		crossplatform::EffectTechnique *technique = group->GetTechniqueByIndex(0);
		if (testDepth)
		{
			// A reversed projection puts near points at the larger depth, so the depth comparison
			// has to turn round with it; the projection matrix itself tells which technique fits.
			const crossplatform::Frustum frustum = crossplatform::GetFrustumFromProjectionMatrix(deviceContext.viewStruct.proj);
			technique = group->GetTechniqueByName(frustum.reverseDepth ? "depth_reverse" : "depth_forward");
		}
		ID3DX11EffectTechnique *runtime = RuntimeOf(technique);
		if (!runtime)
			return;
		float viewProj[16];
		if (viewCentred)
			crossplatform::MakeCentredViewProjMatrix(viewProj, deviceContext.viewStruct.view, deviceContext.viewStruct.proj);
		else
			crossplatform::MakeViewProjMatrix(viewProj, deviceContext.viewStruct.view, deviceContext.viewStruct.proj);
		// The products come transposed; the shaders read the untransposed rows.
		debugConstants->debugWorldViewProj = viewProj;
		crossplatform::transpose(debugConstants->debugWorldViewProj);
		debugEffect->SetConstantBuffer(deviceContext, debugConstants);

		ID3D11Buffer *buffer = CreateLineVertexBuffer(lines, count);
		D3DX11_PASS_DESC pass;
		// The layout is made by the first draw that needs it and kept for later ones, whichever
		// technique they use. The vertex shaders of all these techniques must therefore take the
		// same inputs. When creation fails the member stays null, and the next draw tries again.
		if (!lineInputLayout && InputSignature(runtime, pass))
		{
			const HRESULT created = device->CreateInputLayout(kLineVertexElements, kLineVertexElementCount, pass.pIAInputSignature,
															  pass.IAInputSignatureSize, &lineInputLayout);
			V_CHECK(created);
			if (FAILED(created))
				lineInputLayout = nullptr;
			SetDebugObjectName(lineInputLayout, "line input layout");
		}
		// Either object may be missing by now; the buffer is released below in both cases.
		if (buffer && lineInputLayout)
			DrawLineBuffer(deviceContext, lineInputLayout, buffer, count, strip, runtime);
		SafeRelease(buffer);
	}

	// Differs from DrawLines in taking pixels, testing no projection and making its input layout
	// afresh for each call, so both the buffer and the layout are released at the end.
	void RenderPlatform::Draw2dLines(crossplatform::DeviceContext &deviceContext, crossplatform::PosColourVertex *lines, int count, bool strip)
	{
		if (count <= 0 || !lines || !ContextOf(deviceContext) || !debugEffect)
			return;
		auto *effect = static_cast<Effect *>(debugEffect);
		ID3DX11EffectTechnique *runtime = effect->Runtime() ? effect->Runtime()->GetTechniqueByName("lines_2d") : nullptr;
		if (!runtime || !runtime->IsValid())
			return;
		// The vertices are in pixels from the viewport's top left; the shader
		// takes them as fractions of it, placed in the whole-target rectangle.
		const crossplatform::Viewport v = GetViewport(deviceContext, 0);
		// The size divides the positions below, so an empty viewport has to leave here.
		if (v.w <= 0 || v.h <= 0)
			return;
		// Works on a copy, leaving the caller's vertices in pixels. In a viewport of 1280 by 720
		// the point (320, 180) becomes (0.25, 0.25); z passes through unchanged.
		std::vector<crossplatform::PosColourVertex> fractions(lines, lines + count);
		for (crossplatform::PosColourVertex &p : fractions)
			p.pos = crossplatform::vec3(p.pos.x / float(v.w), p.pos.y / float(v.h), p.pos.z);
		// Corner and size in clip space: from -1 across 2 units to +1 on both axes.
		debugConstants->rect = crossplatform::vec4(-1.0f, -1.0f, 2.0f, 2.0f);
		debugEffect->SetConstantBuffer(deviceContext, debugConstants);

		ID3D11Buffer *buffer = CreateLineVertexBuffer(fractions.data(), count);
		ID3D11InputLayout *layout = nullptr;
		D3DX11_PASS_DESC pass;
		if (InputSignature(runtime, pass) &&
			FAILED(device->CreateInputLayout(kLineVertexElements, kLineVertexElementCount, pass.pIAInputSignature, pass.IAInputSignatureSize, &layout)))
			layout = nullptr;
		if (buffer && layout)
			DrawLineBuffer(deviceContext, layout, buffer, count, strip, runtime);
		SafeRelease(buffer);
		SafeRelease(layout);
	}

	// Applies no pass of its own: the caller applies one first, for instance with ApplyPass, and
	// its shaders draw the cube. The previous layout and topology are put back afterwards, while
	// the cube's vertices stay bound to slot 0.
	void RenderPlatform::DrawCube(crossplatform::DeviceContext &deviceContext)
	{
		ID3D11DeviceContext *context = ContextOf(deviceContext);
		if (!positionInputLayout || !cubeVertexBuffer || !context)
			return;
		ID3D11InputLayout *previousLayout = nullptr;
		D3D11_PRIMITIVE_TOPOLOGY previousTopology = D3D11_PRIMITIVE_TOPOLOGY_UNDEFINED;
		// This getter adds a reference to the layout it returns, which is why the layout is
		// released after being set again.
		context->IAGetInputLayout(&previousLayout);
		context->IAGetPrimitiveTopology(&previousTopology);
		// Three floats a vertex, as kPositionElement describes them.
		const UINT stride = 12, offset = 0;
		context->IASetVertexBuffers(0, 1, &cubeVertexBuffer, &stride, &offset);
		context->IASetInputLayout(positionInputLayout);
		context->IASetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST);
		ApplyContextState(deviceContext, true);
		context->Draw(kCubeVertexCount, 0);
		context->IASetPrimitiveTopology(previousTopology);
		context->IASetInputLayout(previousLayout);
		SafeRelease(previousLayout);
	}

	// Sets every effect variable first, since applying the pass is what binds them, then draws one
	// rectangle and clears the slots again. The rectangle is given in pixels from the viewport's
	// top left. A null view still draws, with the plain technique and an empty slot.
	void RenderPlatform::DrawTexture(crossplatform::DeviceContext &deviceContext, int left, int top, int width, int height, ID3D11ShaderResourceView *view,
									 crossplatform::vec4 multiplier)
	{
		auto *effect = static_cast<Effect *>(debugEffect);
		if (!effect || !effect->Runtime() || !ContextOf(deviceContext))
			return;
		ID3DX11Effect *runtime = effect->Runtime();
		runtime->GetVariableByName("imageTexture")->AsShaderResource()->SetResource(view);
		debugConstants->multiplier = multiplier;
		const char *techniqueName = "textured";
		if (view)
		{
			// The view's dimension and format decide which shader variable can hold it, as each is
			// declared for one kind of texture. Multisampled views are tested first and keep the
			// plain technique; they only go to an additional slot.
			D3D11_SHADER_RESOURCE_VIEW_DESC desc = {};
			view->GetDesc(&desc);
			const char *slot = nullptr;
			if (desc.ViewDimension == D3D11_SRV_DIMENSION_TEXTURE2DMS)
				slot = "imageTextureMS";
			else if (desc.Format == DXGI_FORMAT_R32_UINT || desc.Format == DXGI_FORMAT_R32G32_UINT || desc.Format == DXGI_FORMAT_R32G32B32_UINT ||
					 desc.Format == DXGI_FORMAT_R32G32B32A32_UINT)
			{
				// The shared effect's view of unsigned texels: their first
				// channel as packed colour, which is what this engine keeps there.
				techniqueName = "show_packed_colour";
				slot = "packedColourTexture";
			}
			else if (desc.ViewDimension == D3D11_SRV_DIMENSION_TEXTURE3D)
			{
				techniqueName = "show_volume";
				slot = "volumeTexture";
			}
			else if (desc.ViewDimension == D3D11_SRV_DIMENSION_TEXTURECUBE)
			{
				techniqueName = "show_cubemap";
				slot = "cubeTexture";
			}
			if (slot)
				runtime->GetVariableByName(slot)->AsShaderResource()->SetResource(view);
		}
		const crossplatform::Viewport v = GetViewport(deviceContext, 0);
		if (v.w > 0 && v.h > 0)
		{
			const float W = float(v.w), H = float(v.h);
			// Left, bottom, width and height in clip space, where y points up, hence the bottom
			// edge top + height in the second term. In an 800 by 600 viewport, left 200, top 150,
			// width 400 and height 300 give (-0.5, -0.5, 1, 1), the centred half.
			debugConstants->rect = crossplatform::vec4(2.0f * float(left) / W - 1.0f, 1.0f - 2.0f * float(top + height) / H, 2.0f * float(width) / W,
													   2.0f * float(height) / H);
			debugConstants->displayLod = 0.0f;
			debugConstants->gamma = 1.0f;
			effect->SetConstantBuffer(deviceContext, debugConstants);
			ID3DX11EffectTechnique *technique = runtime->GetTechniqueByName(techniqueName);
			ID3D11DeviceContext *context = ContextOf(deviceContext);
			if (technique->IsValid() && SUCCEEDED(technique->GetPassByName("noblend")->Apply(0, context)))
			{
				// Four strip vertices make the two triangles of the rectangle.
				context->IASetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY_TRIANGLESTRIP);
				ApplyContextState(deviceContext, true);
				context->Draw(4, 0);
			}
		}
		// Runs whether or not anything was drawn, because the slots were filled before the
		// viewport was checked.
		effect->Unapply(deviceContext);
		effect->UnbindTextures(deviceContext);
		// The variables belong to the shared debug effect and keep their values, so a view left in
		// one would be bound again by a later pass of that effect.
		for (const char *slot : {"imageTexture", "imageTextureMS", "packedColourTexture", "volumeTexture", "cubeTexture"})
			runtime->GetVariableByName(slot)->AsShaderResource()->SetResource(nullptr);
	}

	// A negative pass counts as pass 0, and a missing or invalid technique leaves the context as
	// it was.
	void RenderPlatform::ApplyPass(crossplatform::DeviceContext &deviceContext, crossplatform::EffectTechnique *technique, int pass)
	{
		if (ID3DX11EffectTechnique *runtime = RuntimeOf(technique))
			runtime->GetPassByIndex(UINT(pass < 0 ? 0 : pass))->Apply(0, ContextOf(deviceContext));
	}

	// The debug effect must be loaded before this call, as the layout is checked against the
	// inputs of one of its techniques. Calling it again replaces the old layout. On failure the
	// member is null, and DrawCube then draws nothing.
	void RenderPlatform::CreatePositionInputLayout()
	{
		SafeRelease(positionInputLayout);
		crossplatform::EffectTechnique *technique = debugEffect ? debugEffect->GetTechniqueByName("vec3_input_signature") : nullptr;
		D3DX11_PASS_DESC pass;
		if (!device || !InputSignature(RuntimeOf(technique), pass))
			return;
		const HRESULT created = device->CreateInputLayout(&kPositionElement, 1, pass.pIAInputSignature, pass.IAInputSignatureSize, &positionInputLayout);
		V_CHECK(created);
		if (FAILED(created))
			positionInputLayout = nullptr;
		SetDebugObjectName(positionInputLayout, "position input layout");
	}
}
