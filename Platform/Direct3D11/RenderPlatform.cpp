/*
 * Carries out the renderer's platform calls on a Direct3D 11 device and makes the back end's own
 * objects. RestoreDeviceObjects takes the device and must come first; without one, CreateLayout,
 * CreateSamplerState and CreateRenderState still return objects, only without their Direct3D part.
 * Drawing, binding and copying take the Direct3D context from the device context passed in and
 * skip the Direct3D work when it has none. Render targets go through a stack shared with
 * BaseFramebuffer: ActivateRenderTargets binds and pushes a record, PopRenderTargets removes it
 * and binds the one that is then current.
 */
#include "Platform/Direct3D11/RenderPlatform.h"
#include "Platform/Direct3D11/NativeHandles.h"
#include "Platform/Direct3D11/Buffer.h"
#include "Platform/Direct3D11/Conversions.h"
#include "Platform/Direct3D11/CreateEffect.h"
#include "Platform/Direct3D11/Effect.h"
#include "Platform/Direct3D11/Framebuffer.h"
#include "Platform/Direct3D11/InputSignatureShader.h"
#include "Platform/Direct3D11/Layout.h"
#include "Platform/Direct3D11/Mesh.h"
#include "Platform/Direct3D11/PlatformConstantBuffer.h"
#include "Platform/Direct3D11/PlatformStructuredBuffer.h"
#include "Platform/Direct3D11/Query.h"
#include "Platform/Direct3D11/RenderState.h"
#include "Platform/Direct3D11/SamplerState.h"
#include "Platform/Direct3D11/Texture.h"
#include "Platform/Direct3D11/TextureFiles.h"
#include "Platform/Direct3D11/Utilities.h"

#include "Base/Reports.h"
#include "Base/StringToWString.h"
#include "Platform/CrossPlatform/BaseFramebuffer.h"
#include "Platform/CrossPlatform/ProjectionAnalysis.h"
#include "Platform/CrossPlatform/Texture.h"
#include "Platform/Dxgi/D3DDescriptions.h"

#include <algorithm>
#include <deque>
#include <string>
#include <unordered_map>
#include <vector>

namespace vanto::dx11
{
	namespace
	{
		// Event names come from string literals: each pointer is widened once and
		// kept for the library's life (a deque keeps the texts where they are).
		const wchar_t *WideEventName(const char *name)
		{
			// The key is the pointer, not the text: a caller that reused one character buffer for
			// different names would get the first name each time.
			static std::unordered_map<const char *, const wchar_t *> byPointer;
			static std::deque<std::wstring> texts;
			auto found = byPointer.find(name);
			if (found != byPointer.end())
				return found->second;
			texts.push_back(base::Utf8ToWString(name));
			return byPointer[name] = texts.back().c_str();
		}
	}

	// Faces +z, -z, +y, -y, +x, -x, two triangles each.
	const float RenderPlatform::kCubeVertices[kCubeVertexCount * 3] = {
		-5, -5, 5,  5, 5, 5,  5, -5, 5,  5, 5, 5, -5, -5, 5,  -5, 5,  5,  -5, -5, -5, 5,  -5, -5, 5,  5,  -5, 5,  5,  -5, -5, 5,  -5, -5, -5, -5,
		-5, 5,  -5, 5, 5, -5, 5, 5,  5,  5, 5, 5, -5, 5,  5,  -5, 5,  -5, -5, -5, -5, 5,  -5, 5,  5,  -5, -5, 5,  -5, 5,  -5, -5, -5, -5, -5, 5,
		5,  -5, -5, 5, 5, 5,  5, 5,  -5, 5, 5, 5, 5,  -5, -5, 5,  -5, 5,  -5, -5, -5, -5, 5,  -5, -5, 5,  5,  -5, 5,  5,  -5, -5, 5,  -5, -5, -5,
	};

	RenderPlatform::RenderPlatform() = default;

	RenderPlatform::~RenderPlatform() { InvalidateDeviceObjects(); }

	// The stored device pointer adds no reference, so the caller keeps the device alive until
	// InvalidateDeviceObjects. Null, or the device already in use, changes nothing; a new device
	// replaces the context, cube buffer and annotation made on the old one.
	void RenderPlatform::RestoreDeviceObjects(void *d)
	{
		auto *newDevice = static_cast<ID3D11Device *>(d);
		if (!newDevice || newDevice == device)
			return;
		device = newDevice;
		crossplatform::RenderPlatform::RestoreDeviceObjects(device);

		ReleaseImmediateContext();
		ID3D11DeviceContext *context = nullptr;
		// GetImmediateContext adds a reference, which immediateContext then holds and
		// ReleaseImmediateContext gives back; the old context is released just before for that
		// reason.
		device->GetImmediateContext(&context);
		immediateContext.platform_context = context;
		immediateContext.renderPlatform = this;

		RecompileShaders();
		CreatePositionInputLayout();
		SafeRelease(cubeVertexBuffer);
		D3D11_BUFFER_DESC desc = {};
		desc.ByteWidth = sizeof(kCubeVertices);
		desc.Usage = D3D11_USAGE_DEFAULT;
		desc.BindFlags = D3D11_BIND_VERTEX_BUFFER;
		const D3D11_SUBRESOURCE_DATA data = {kCubeVertices, 0, 0};
		const HRESULT created = device->CreateBuffer(&desc, &data, &cubeVertexBuffer);
		V_CHECK(created);
		if (FAILED(created))
			cubeVertexBuffer = nullptr;
		SetDebugObjectName(cubeVertexBuffer, "cubeVertexBuffer");
		RecompileShaders();

		SafeRelease(annotation);
		if (context)
		{
			// If the interface can't be had, the pointer stays null, and BeginEvent and EndEvent
			// do nothing.
			const HRESULT queried = context->QueryInterface(IID_ID3DUserDefinedAnnotation, reinterpret_cast<void **>(&annotation));
			V_CHECK(queried);
			if (FAILED(queried))
				annotation = nullptr;
		}
	}

	// SafeRelease works on a typed local copy, so the untyped platform_context has to be cleared
	// separately, or it would keep the released pointer.
	void RenderPlatform::ReleaseImmediateContext()
	{
		auto *context = static_cast<ID3D11DeviceContext *>(immediateContext.platform_context);
		SafeRelease(context);
		immediateContext.platform_context = nullptr;
	}

	void RenderPlatform::InvalidateDeviceObjects()
	{
		SafeRelease(annotation);
		SafeRelease(lineInputLayout);
		crossplatform::RenderPlatform::InvalidateDeviceObjects();
		SafeRelease(positionInputLayout);
		SafeRelease(cubeVertexBuffer);
		ReleaseImmediateContext();
		// With device null, RecompileShaders does nothing, and RestoreDeviceObjects accepts even
		// the same device again.
		device = nullptr;
	}

	void RenderPlatform::RecompileShaders()
	{
		if (device)
			crossplatform::RenderPlatform::RecompileShaders();
	}

	void RenderPlatform::EnsureEffectIsBuilt(const char *filename, const std::vector<crossplatform::EffectDefineOptions> &options)
	{
		// A mode that only loads ".fxo" files has nothing to build: loading each
		// variant just to delete it asked for files no build writes (the build
		// compiles each effect once, as on the other back ends) for effects no
		// renderer then loads, and warned of each.
		if ((GetShaderBuildMode() & (kAlwaysBuild | kBuildIfChanged)) == 0)
			return;
		crossplatform::RenderPlatform::EnsureEffectIsBuilt(filename, options);
	}

	void RenderPlatform::BeginEvent(crossplatform::DeviceContext &, const char *name)
	{
		if (annotation && name)
			annotation->BeginEvent(WideEventName(name));
	}

	void RenderPlatform::EndEvent(crossplatform::DeviceContext &)
	{
		if (annotation)
			annotation->EndEvent();
	}

	void RenderPlatform::StartRender(crossplatform::DeviceContext &deviceContext)
	{
		// With reversed depth nearer points have the larger values, so the test must pass greater
		// or equal ones; otherwise near surfaces would lose to those behind them.
		const crossplatform::Frustum frustum = crossplatform::GetFrustumFromProjectionMatrix(deviceContext.viewStruct.proj);
		SetStandardRenderState(deviceContext, frustum.reverseDepth ? crossplatform::STANDARD_TEST_DEPTH_GREATER_EQUAL
																   : crossplatform::STANDARD_TEST_DEPTH_LESS_EQUAL);
	}

	void RenderPlatform::DispatchCompute(crossplatform::DeviceContext &deviceContext, int w, int l, int d)
	{
		// Comes before the dispatch, as it does before each draw below, because Direct3D uses
		// whatever state the context holds when the call is issued.
		ApplyContextState(deviceContext);
		if (ID3D11DeviceContext *context = ContextOf(deviceContext))
			context->Dispatch(UINT(w), UINT(l), UINT(d));
	}

	void RenderPlatform::Clear(crossplatform::DeviceContext &deviceContext, crossplatform::vec4 colour)
	{
		ID3D11DeviceContext *context = ContextOf(deviceContext);
		if (!context)
			return;
		ID3D11RenderTargetView *targets[D3D11_SIMULTANEOUS_RENDER_TARGET_COUNT] = {};
		// OMGetRenderTargets adds a reference to each view it returns, so each is released after
		// its clear. The depth view is not asked for and keeps its contents.
		context->OMGetRenderTargets(D3D11_SIMULTANEOUS_RENDER_TARGET_COUNT, targets, nullptr);
		const FLOAT rgba[4] = {colour.x, colour.y, colour.z, colour.w};
		for (ID3D11RenderTargetView *&target : targets)
		{
			if (target)
				context->ClearRenderTargetView(target, rgba);
			SafeRelease(target);
		}
	}

	void RenderPlatform::Draw(crossplatform::DeviceContext &deviceContext, int vertexCount, int startVertex)
	{
		ApplyContextState(deviceContext);
		if (ID3D11DeviceContext *context = ContextOf(deviceContext))
			context->Draw(UINT(vertexCount), UINT(startVertex));
	}

	void RenderPlatform::DrawIndexed(crossplatform::DeviceContext &deviceContext, int indexCount, int startIndex, int baseVertex)
	{
		ApplyContextState(deviceContext);
		if (ID3D11DeviceContext *context = ContextOf(deviceContext))
			context->DrawIndexed(UINT(indexCount), UINT(startIndex), baseVertex);
	}

	void RenderPlatform::DrawQuad(crossplatform::DeviceContext &deviceContext)
	{
		ApplyContextState(deviceContext);
		ID3D11DeviceContext *context = ContextOf(deviceContext);
		if (!context)
			return;
		context->IASetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY_TRIANGLESTRIP);
		// No vertex data is read: the vertex shader has to build the four strip corners from the
		// vertex index. The strip topology and the empty layout stay bound, so a later draw with
		// vertex buffers must set its own.
		context->IASetInputLayout(nullptr);
		context->Draw(4, 0);
	}

	void RenderPlatform::SetTopology(crossplatform::DeviceContext &deviceContext, crossplatform::Topology topology)
	{
		if (ID3D11DeviceContext *context = ContextOf(deviceContext))
			context->IASetPrimitiveTopology(ToD3D11Topology(topology));
	}

	crossplatform::Mesh *RenderPlatform::CreateMesh()
	{
		return new Mesh;
	}

	crossplatform::Buffer *RenderPlatform::CreateBuffer()
	{
		return new Buffer;
	}

	crossplatform::PlatformStructuredBuffer *RenderPlatform::CreatePlatformStructuredBuffer()
	{
		return new PlatformStructuredBuffer;
	}

	// Direct3D checks input elements against a shader's input signature, so a signature is
	// generated from the same elements and no real shader is needed here. The caller gets a layout
	// object in every case; when the signature can't be written or there is no device, it comes
	// without a new Direct3D input layout.
	crossplatform::Layout *RenderPlatform::CreateLayout(int count, const crossplatform::LayoutDesc *desc)
	{
		std::vector<D3D11_INPUT_ELEMENT_DESC> elements;
		for (int i = 0; desc && i < count; ++i)
		{
			elements.push_back(dxgi::ToInputElement<D3D11_INPUT_ELEMENT_DESC>(desc[i], desc[i].semanticName, D3D11_INPUT_PER_VERTEX_DATA,
																			  D3D11_INPUT_PER_INSTANCE_DATA));
		}
		auto *layout = new Layout;
		layout->SetDesc(desc, count);
		for (const D3D11_INPUT_ELEMENT_DESC &e : elements)
			if (!*InputTypeName(e.Format))
				VANTO_WARN << "Unhandled type " << std::endl;
		std::vector<uint8_t> bytecode;
		std::string error;
		if (!WriteInputSignatureShader(elements, bytecode, error))
		{
			VANTO_WARN << "No input layout: " << error << std::endl;
			return layout;
		}
		layout->Release();
		if (device)
			device->CreateInputLayout(elements.data(), UINT(elements.size()), bytecode.data(), bytecode.size(), &layout->inputLayout);
		return layout;
	}

	void RenderPlatform::SetVertexBuffers(crossplatform::DeviceContext &deviceContext, int slot, int count, crossplatform::Buffer *const *buffers,
										  const crossplatform::Layout *layout)
	{
		SetVertexBuffers(deviceContext, slot, count, buffers, layout, nullptr);
	}

	// vertexSteps, when given, multiplies the strides: a step of 3 over 16-byte vertices gives 48,
	// so each fetch skips two vertices. Steps of zero or less leave the stride alone. At most ten
	// buffers are bound.
	void RenderPlatform::SetVertexBuffers(crossplatform::DeviceContext &deviceContext, int slot, int count, crossplatform::Buffer *const *buffers,
										  const crossplatform::Layout *layout, const int *vertexSteps)
	{
		crossplatform::RenderPlatform::SetVertexBuffers(deviceContext, slot, count, buffers, layout);
		ID3D11DeviceContext *context = ContextOf(deviceContext);
		if (!context || count <= 0)
			return;
		constexpr int kMost = 10;
		const int n = count < kMost ? count : kMost;
		ID3D11Buffer *d3d[kMost] = {};
		UINT strides[kMost] = {}, offsets[kMost] = {};
		for (int i = 0; i < n; ++i)
		{
			crossplatform::Buffer *b = buffers ? buffers[i] : nullptr;
			// A null entry, or a null array, binds an empty slot instead of keeping the buffer
			// that was there.
			d3d[i] = b ? static_cast<ID3D11Buffer *>(b->AsD3D11Buffer()) : nullptr;
			strides[i] = b && b->stride > 0 ? UINT(b->stride) : 0;
			if (vertexSteps && vertexSteps[i] > 0)
				strides[i] *= UINT(vertexSteps[i]);
		}
		context->IASetVertexBuffers(0, UINT(n), d3d, strides, offsets);
	}

	void RenderPlatform::SetStreamOutTarget(crossplatform::DeviceContext &deviceContext, crossplatform::Buffer *buffer, int startIndex)
	{
		ID3D11DeviceContext *context = ContextOf(deviceContext);
		if (!context)
			return;
		ID3D11Buffer *target = buffer ? static_cast<ID3D11Buffer *>(buffer->AsD3D11Buffer()) : nullptr;
		// The offset is in bytes: startIndex 100 with a stride of 12 starts writing at byte 1200.
		// A null buffer unbinds the target, which has to happen before the same buffer can be read
		// as vertex input.
		const UINT offset = target && startIndex > 0 && buffer->stride > 0 ? UINT(startIndex) * UINT(buffer->stride) : 0;
		context->SOSetTargets(1, &target, &offset);
	}

	// The index size comes from the buffer's stride: 2 means 16-bit indices, 4 means 32-bit. A
	// null buffer unbinds the current one.
	void RenderPlatform::SetIndexBuffer(crossplatform::DeviceContext &deviceContext, crossplatform::Buffer *buffer)
	{
		crossplatform::RenderPlatform::SetIndexBuffer(deviceContext, buffer);
		ID3D11DeviceContext *context = ContextOf(deviceContext);
		if (!context)
			return;
		if (!buffer)
		{
			context->IASetIndexBuffer(nullptr, DXGI_FORMAT_R32_UINT, 0);
			return;
		}
		DXGI_FORMAT format = DXGI_FORMAT_UNKNOWN;
		if (buffer->stride == 2)
			format = DXGI_FORMAT_R16_UINT;
		else if (buffer->stride == 4)
			format = DXGI_FORMAT_R32_UINT;
		else
			VANTO_WARN << "Can't use DXGI_FORMAT_UNKNOWN for an index buffer." << std::endl;
		context->IASetIndexBuffer(static_cast<ID3D11Buffer *>(buffer->AsD3D11Buffer()), format, 0);
	}

	// An object is returned in every case, but without a device or a description no Direct3D
	// sampler is made for it. The default slot is taken from the description even when there is no
	// device.
	crossplatform::SamplerState *RenderPlatform::CreateSamplerState(const crossplatform::SamplerStateDesc *desc)
	{
		auto *state = new SamplerState(desc);
		state->renderPlatform = this;
		if (desc)
			state->default_slot = desc->slot;
		if (!device || !desc)
			return state;
		const D3D11_SAMPLER_DESC d = ToD3D11SamplerDesc(*desc);
		SafeRelease(state->sampler);
		if (FAILED(device->CreateSamplerState(&d, &state->sampler)))
			state->sampler = nullptr;
		SetDebugObjectName(state->sampler, "SamplerState");
		return state;
	}

	crossplatform::RenderState *RenderPlatform::CreateRenderState(const crossplatform::RenderStateDesc &desc)
	{
		auto *state = new RenderState;
		// Copied before the device test, so that the state knows its type, which SetRenderState
		// reads, even when no Direct3D object is made.
		state->desc = desc;
		state->type = desc.type;
		if (!device)
			return state;
		if (desc.type == crossplatform::RenderStateType::BLEND)
		{
			const D3D11_BLEND_DESC d = ToD3D11BlendDesc(desc.blend);
			if (FAILED(device->CreateBlendState(&d, &state->blendState)))
				state->blendState = nullptr;
			SetDebugObjectName(state->blendState, "BlendState");
		}
		else
		{
			// Types without a Direct3D 11 form of their own are read as depth states; they are never bound.
			const D3D11_DEPTH_STENCIL_DESC d = ToD3D11DepthStencilDesc(desc.depth);
			if (FAILED(device->CreateDepthStencilState(&d, &state->depthStencilState)))
				state->depthStencilState = nullptr;
			SetDebugObjectName(state->depthStencilState, "DepthStencilState");
		}
		return state;
	}

	void RenderPlatform::SetRenderState(crossplatform::DeviceContext &deviceContext, const crossplatform::RenderState *s)
	{
		const auto *state = static_cast<const RenderState *>(s);
		ID3D11DeviceContext *context = ContextOf(deviceContext);
		if (!state || !context)
			return;
		if (state->type == crossplatform::RenderStateType::BLEND)
		{
			// The factor counts only for blend modes that use it, and the full mask lets all
			// samples be written. A null blendState, left by a failed creation, selects Direct3D's
			// default, which is no blending.
			const FLOAT factor[4] = {0.0f, 0.0f, 0.0f, 0.0f};
			context->OMSetBlendState(state->blendState, factor, 0xFFFFFFFFu);
		}
		else if (state->type == crossplatform::RenderStateType::DEPTH)
			context->OMSetDepthStencilState(state->depthStencilState, 0);
	}

	// The query can't be issued until its own RestoreDeviceObjects has created the ring of
	// Direct3D queries.
	crossplatform::Query *RenderPlatform::CreateQuery(crossplatform::QueryType type) { return new Query(type); }

	// Store and restore test the same flag, so canSaveAndRestore has to keep its value from one to
	// the other, or half of the pair is skipped.
	void RenderPlatform::StoreRenderState(crossplatform::DeviceContext &deviceContext)
	{
		if (canSaveAndRestore)
			storedStates.Store(ContextOf(deviceContext));
	}

	void RenderPlatform::RestoreRenderState(crossplatform::DeviceContext &deviceContext)
	{
		if (canSaveAndRestore)
			storedStates.Restore(ContextOf(deviceContext));
	}

	crossplatform::Effect *RenderPlatform::CreateEffect()
	{
		return new Effect;
	}

	crossplatform::PlatformConstantBuffer *RenderPlatform::CreatePlatformConstantBuffer()
	{
		return new PlatformConstantBuffer;
	}

	crossplatform::BaseFramebuffer *RenderPlatform::CreateFramebuffer(const char *name) { return new Framebuffer(name); }

	crossplatform::Texture *RenderPlatform::CreateTexture(const char *fileNameUtf8)
	{
		auto *texture = new Texture;
		// A dot anywhere in the name marks it as a file to load: "clouds.png" is loaded, while
		// "clouds" only names the new texture.
		if (fileNameUtf8 && std::string(fileNameUtf8).find('.') != std::string::npos)
			texture->LoadFromFile(this, fileNameUtf8);
		texture->SetName(fileNameUtf8);
		return texture;
	}

	namespace
	{
		// Binds a record's targets and its viewport, once per target.
		void BindTargets(ID3D11DeviceContext *context, const crossplatform::TargetsAndViewport &targets)
		{
			// Direct3D 11 can bind eight targets at once and the arrays have that size, so a
			// larger count must be cut before the loops.
			const int count = std::clamp(targets.num, 0, 8);
			ID3D11RenderTargetView *views[8] = {};
			for (int i = 0; i < count; ++i)
				views[i] = static_cast<ID3D11RenderTargetView *>(targets.m_rt[i]);
			context->OMSetRenderTargets(UINT(count), views, static_cast<ID3D11DepthStencilView *>(targets.m_dt));
			const crossplatform::Viewport &v = targets.viewport;
			D3D11_VIEWPORT viewports[8];
			for (int i = 0; i < std::max(count, 1); ++i)
				viewports[i] = {FLOAT(v.x), FLOAT(v.y), FLOAT(v.w), FLOAT(v.h), 0.0f, 1.0f};
			// A depth-only record has no colour targets but still needs a viewport, hence the
			// minimum of one.
			context->RSSetViewports(UINT(std::max(count, 1)), viewports);
		}
	}

	void RenderPlatform::ActivateRenderTargets(crossplatform::DeviceContext &deviceContext, int count, crossplatform::Texture **targets,
											   crossplatform::Texture *depth)
	{
		ID3D11DeviceContext *context = ContextOf(deviceContext);
		if (!context)
			return;
		VANTO_ASSERT_WARN(count <= 8, "");
		count = targets ? std::clamp(count, 0, 8) : 0;
		// The first colour target sizes the viewport, or the depth texture when there are no
		// colour targets: 1280 by 720 gives 0, 0, 1280, 720. A null first target ends the call
		// even if depth is given; nothing is pushed then, so no pop should follow.
		crossplatform::Texture *first = count > 0 ? targets[0] : depth;
		if (!first)
		{
			VANTO_WARN << "ActivateRenderTargets: no target and no depth texture; nothing is bound" << std::endl;
			return;
		}
		// Ownership passes to the stack with PushRenderTargets, so nothing here may delete the
		// record.
		auto *record = new crossplatform::TargetsAndViewport;
		record->temporary = true;
		record->num = count;
		// A null or invalid texture leaves its slot empty, so the targets after it keep their
		// shader output numbers.
		for (int i = 0; i < count; ++i)
			if (targets[i] && targets[i]->IsValid())
			{
				record->m_rt[i] = targets[i]->AsD3D11RenderTargetView(-1, -1);
				record->textureTargets[i] = {targets[i], 0, 0};
				record->rtFormats[i] = targets[i]->GetFormat();
			}
		if (depth)
		{
			record->m_dt = depth->AsD3D11DepthStencilView();
			record->depthTarget = {depth, 0, 0};
			record->depthFormat = depth->GetFormat();
		}
		record->viewport = {0, 0, first->GetWidth(), first->GetLength()};
		ID3D11RenderTargetView *views[8] = {};
		for (int i = 0; i < count; ++i)
			views[i] = static_cast<ID3D11RenderTargetView *>(record->m_rt[i]);
		context->OMSetRenderTargets(UINT(count), views, static_cast<ID3D11DepthStencilView *>(record->m_dt));
		PushRenderTargets(deviceContext, record);
		crossplatform::Viewport viewports[8];
		for (int i = 0; i < std::max(count, 1); ++i)
			viewports[i] = record->viewport;
		SetViewports(deviceContext, std::max(count, 1), viewports);
	}

	void RenderPlatform::DeactivateRenderTargets(crossplatform::DeviceContext &deviceContext)
	{
		PopRenderTargets(deviceContext);
	}

	void RenderPlatform::PopRenderTargets(crossplatform::DeviceContext &deviceContext)
	{
		crossplatform::RenderTargetStack &stack = crossplatform::BaseFramebuffer::GetFrameBufferStack();
		if (stack.empty())
		{
			VANTO_WARN << "PopRenderTargets: no targets were activated" << std::endl;
			return;
		}
		// The stack deletes a temporary record as it pops it.
		stack.pop();
		// The pop has to come first, so that GetCurrentTargets gives the targets that were active
		// before; these are bound again with their own viewport.
		if (ID3D11DeviceContext *context = ContextOf(deviceContext))
			BindTargets(context, crossplatform::BaseFramebuffer::GetCurrentTargets());
	}

	void RenderPlatform::SetViewports(crossplatform::DeviceContext &deviceContext, int count, const crossplatform::Viewport *viewports)
	{
		if (!viewports || count <= 0)
			return;
		VANTO_ASSERT_WARN(count <= 8, "");
		count = std::min(count, 8);
		D3D11_VIEWPORT converted[8];
		for (int i = 0; i < count; ++i)
			converted[i] = {FLOAT(viewports[i].x), FLOAT(viewports[i].y), FLOAT(viewports[i].w), FLOAT(viewports[i].h), 0.0f, 1.0f};
		if (ID3D11DeviceContext *context = ContextOf(deviceContext))
			context->RSSetViewports(UINT(count), converted);
		// The base gets the count already cut to eight, and is told even when there is no Direct3D
		// context.
		crossplatform::RenderPlatform::SetViewports(deviceContext, count, viewports);
	}

	// CopyResource copies all mips and array slices. It needs two different textures of the same
	// type and size with compatible formats, which the caller has to ensure.
	void RenderPlatform::CopyTexture(crossplatform::DeviceContext &deviceContext, crossplatform::Texture *dest, crossplatform::Texture *src)
	{
		auto *to = dest ? static_cast<ID3D11Resource *>(dest->AsD3D11Texture()) : nullptr;
		auto *from = src ? static_cast<ID3D11Resource *>(src->AsD3D11Texture()) : nullptr;
		ID3D11DeviceContext *context = ContextOf(deviceContext);
		if (!to || !from)
		{
			VANTO_BREAK_ONCE("Can't copy null texture");
			return;
		}
		if (context)
			context->CopyResource(to, from);
	}

	void RenderPlatform::Resolve(crossplatform::DeviceContext &deviceContext, crossplatform::Texture *dest, crossplatform::Texture *src)
	{
		auto *to = dest ? static_cast<ID3D11Resource *>(dest->AsD3D11Resource()) : nullptr;
		auto *from = src ? static_cast<ID3D11Resource *>(src->AsD3D11Resource()) : nullptr;
		ID3D11DeviceContext *context = ContextOf(deviceContext);
		if (!to || !from || !context)
		{
			VANTO_WARN << "Resolve: a texture has no resource; nothing is resolved" << std::endl;
			return;
		}
		// Only subresource 0 is resolved, the first mip of the first slice, from a multisampled
		// source to a single-sampled dest, with the samples read in dest's format.
		context->ResolveSubresource(to, 0, from, 0, ToDxgiFormat(dest->GetFormat()));
	}

	void RenderPlatform::SaveTexture(crossplatform::Texture *texture, const char *fileName)
	{
		// The dx11 qualifier is needed: inside this method the bare name finds the member, which
		// hides the free function. A null texture is passed on as a null resource.
		dx11::SaveTexture(device, texture ? static_cast<ID3D11Resource *>(texture->AsD3D11Resource()) : nullptr, fileName);
	}
}
