// Output-merger, rasteriser and input-assembler state on the host's command
// list, and texture copies and resolves with their state transitions. Targets
// go through the framebuffer stack: activating pushes a record, deactivating
// pops it and binds what lies below, or the host's default targets.
#include "Platform/Direct3D12/Buffer.h"
#include "Platform/Direct3D12/RenderPlatform.h"
#include "Platform/Direct3D12/Texture.h"

#include "Base/Reports.h"
#include "Platform/CrossPlatform/BaseFramebuffer.h"
#include "Platform/CrossPlatform/Layout.h"

#include <algorithm>
#include <optional>

namespace vanto::dx12
{
	using namespace crossplatform;

	namespace
	{
		// Sizes the local handle, viewport and scissor arrays, so each loop that fills them must
		// be capped by it.
		constexpr int kMaxTargets = D3D12_SIMULTANEOUS_RENDER_TARGET_COUNT;

		// The two ends of a copy or resolve with their resources; empty, with
		// the warning, when either texture is missing, not a Direct3D 12 one or
		// not made.
		struct CopyEnds
		{
			dx12::Texture *dest = nullptr, *src = nullptr;
			ID3D12Resource *destResource = nullptr, *srcResource = nullptr;
		};

		// dynamic_cast gives null both for a null texture and for one of another type, so one test
		// covers both cases. IsValid comes before the resources are fetched. The warning is
		// written as it is, so the caller's text must bring its own line end.
		std::optional<CopyEnds> EndsOf(crossplatform::Texture *d, crossplatform::Texture *s, const char *warning)
		{
			auto *dest = dynamic_cast<dx12::Texture *>(d);
			auto *src = dynamic_cast<dx12::Texture *>(s);
			if (!dest || !src || !dest->IsValid() || !src->IsValid())
			{
				VANTO_WARN << warning << std::flush;
				return std::nullopt;
			}
			return CopyEnds{dest, src, static_cast<ID3D12Resource *>(dest->AsD3D12Resource()),
							static_cast<ID3D12Resource *>(src->AsD3D12Resource())};
		}
	}

	// With num = 3 and targets A, null, C only A is bound. With no colour target the handle
	// pointer is null, which makes a depth-only pass, and a null m_dt binds no depth.
	void RenderPlatform::BindTargets(DeviceContext &deviceContext, const TargetsAndViewport &targets)
	{
		D3D12_CPU_DESCRIPTOR_HANDLE handles[kMaxTargets] = {};
		// A null entry ends the list: nothing behind it can be read.
		int count = 0;
		while (count < std::min(targets.num, kMaxTargets) && targets.m_rt[count])
		{
			handles[count] = *static_cast<const D3D12_CPU_DESCRIPTOR_HANDLE *>(targets.m_rt[count]);
			++count;
		}
		// FALSE says that the handles are separate, not the start of one contiguous range, so
		// targets may come from anywhere in the heap.
		if (commandList)
			commandList->OMSetRenderTargets(UINT(count), count ? handles : nullptr, FALSE,
											static_cast<const D3D12_CPU_DESCRIPTOR_HANDLE *>(targets.m_dt));
		// Sets the scissor too, which Direct3D 12 always applies; one left from a smaller target
		// would cut the drawing. It makes its own check for a missing list.
		SetViewports(deviceContext, 1, &targets.viewport);
	}

	// The list is adopted before the null test, so even a call without targets leaves the platform
	// on this context's list.
	void RenderPlatform::ActivateRenderTargets(DeviceContext &deviceContext, TargetsAndViewport *targets)
	{
		TakeCommandList(deviceContext);
		if (!targets)
			return;
		if (targets->num > kMaxTargets)
			VANTO_BREAK("targets->num <= D3D12_SIMULTANEOUS_RENDER_TARGET_COUNT");
		// The cap keeps the loop in bounds if execution goes on after the break above. A gap
		// matters because BindTargets stops at the first null entry.
		for (int i = 0; i < std::min(targets->num, kMaxTargets); ++i)
			if (!targets->m_rt[i])
				VANTO_BREAK("targets->m_rt[i] != nullptr");
		BaseFramebuffer::GetFrameBufferStack().push(targets);
		BindTargets(deviceContext, *targets);
	}

	// Builds a record from textures and hands it to the other overload, which does the push and
	// the binding. Starting from a fresh record keeps colour or depth entries of an earlier call
	// from staying in this one.
	void RenderPlatform::ActivateRenderTargets(DeviceContext &deviceContext, int count, crossplatform::Texture **targets, crossplatform::Texture *depth)
	{
		TakeCommandList(deviceContext);
		targetsAndViewport = TargetsAndViewport();
		// Clamped before it is stored, so 10 becomes 8 and -1 becomes 0, and the limit check in
		// the other overload cannot fire from here.
		count = std::clamp(count, 0, kMaxTargets);
		targetsAndViewport.num = count;
		for (int i = 0; i < count && targets; ++i)
			if (targets[i])
			{
				targetsAndViewport.m_rt[i] = targets[i]->AsD3D12RenderTargetView(0, 0);
				targetsAndViewport.rtFormats[i] = targets[i]->GetFormat();
				targetsAndViewport.textureTargets[i] = {targets[i], 0, 0};
			}
		if (depth)
		{
			targetsAndViewport.m_dt = depth->AsD3D12DepthStencilView();
			targetsAndViewport.depthFormat = depth->GetFormat();
			targetsAndViewport.depthTarget = {depth, 0, 0};
		}
		// Without a colour target the depth target gives the size.
		const crossplatform::Texture *sized = count > 0 && targets && targets[0] ? targets[0] : depth;
		// A 1920 by 1080 target gives {0, 0, 1920, 1080}. With neither a colour nor a depth
		// texture the record keeps its default viewport.
		if (sized)
			targetsAndViewport.viewport = {0, 0, sized->GetWidth(), sized->GetLength()};
		ActivateRenderTargets(deviceContext, &targetsAndViewport);
	}

	// Takes the top record whatever it is, so activations must be undone in reverse order. On an
	// empty stack it warns and leaves the current binding alone.
	void RenderPlatform::DeactivateRenderTargets(DeviceContext &deviceContext)
	{
		TakeCommandList(deviceContext);
		RenderTargetStack &stack = BaseFramebuffer::GetFrameBufferStack();
		if (stack.empty())
		{
			VANTO_WARN << "DeactivateRenderTargets: no targets are active." << std::endl;
			return;
		}
		// Popped first, so that GetCurrentTargets answers with what lies below and not with the
		// targets being left.
		stack.pop();
		BindTargets(deviceContext, BaseFramebuffer::GetCurrentTargets());
	}

	void RenderPlatform::SetViewports(DeviceContext &deviceContext, int count, const Viewport *viewports)
	{
		TakeCommandList(deviceContext);
		if (count > kMaxTargets)
			VANTO_BREAK("num <= D3D12_SIMULTANEOUS_RENDER_TARGET_COUNT");
		count = std::min(count, kMaxTargets);
		if (count <= 0 || !viewports)
			return;
		// The base class gets the capped count, and gets it even when there is no command list to
		// record on.
		crossplatform::RenderPlatform::SetViewports(deviceContext, count, viewports);
		D3D12_VIEWPORT v[kMaxTargets] = {};
		D3D12_RECT scissors[kMaxTargets] = {};
		for (int i = 0; i < count; ++i)
		{
			const Viewport &p = viewports[i];
			v[i] = {float(p.x), float(p.y), float(p.w), float(p.h), 0.0f, 1.0f};
			// The scissor covers exactly its viewport, as right and bottom are edges and not
			// sizes: x 10, y 20, width 640, height 480 give {10, 20, 650, 500}.
			scissors[i] = {LONG(v[i].TopLeftX), LONG(v[i].TopLeftY), LONG(v[i].TopLeftX + v[i].Width), LONG(v[i].TopLeftY + v[i].Height)};
		}
		if (!commandList)
			return;
		// Both calls replace the whole set, so viewports from an earlier call with a larger count
		// do not remain.
		commandList->RSSetViewports(UINT(count), v);
		commandList->RSSetScissorRects(UINT(count), scissors);
	}

	void RenderPlatform::SetVertexBuffers(DeviceContext &deviceContext, int slot, int count, crossplatform::Buffer *const *buffers,
										  const crossplatform::Layout *layout)
	{
		TakeCommandList(deviceContext);
		// The count is tested before buffers[0] is read, so an empty array is never touched. An
		// early return leaves the earlier binding in place.
		if (!buffers || count <= 0 || !buffers[0])
			return;
		crossplatform::RenderPlatform::SetVertexBuffers(deviceContext, slot, count, buffers, layout);
		if (count > 1)
			VANTO_WARN_ONCE << "SetVertexBuffers: only the first of several vertex buffers is bound." << std::endl;
		const auto *view = static_cast<const D3D12_VERTEX_BUFFER_VIEW *>(buffers[0]->GetVertexBufferView());
		if (commandList && view)
			commandList->IASetVertexBuffers(0, 1, view);
	}

	void RenderPlatform::SetIndexBuffer(DeviceContext &deviceContext, crossplatform::Buffer *buffer)
	{
		TakeCommandList(deviceContext);
		// A null buffer does not unbind: the index buffer set before stays on the list.
		if (!buffer)
			return;
		crossplatform::RenderPlatform::SetIndexBuffer(deviceContext, buffer);
		const auto *view = static_cast<const D3D12_INDEX_BUFFER_VIEW *>(buffer->GetIndexBufferView());
		if (commandList && view)
			commandList->IASetIndexBuffer(view);
	}

	void RenderPlatform::SetLayout(DeviceContext &deviceContext, crossplatform::Layout *layout)
	{
		TakeCommandList(deviceContext);
		if (layout)
			layout->Apply(deviceContext);
	}

	// Copies every mip and slice, moving each texture into its copy state only if needed and back
	// afterwards. CopyResource also needs compatible formats, which are not compared here, so the
	// caller must see to that.
	void RenderPlatform::CopyTexture(DeviceContext &deviceContext, crossplatform::Texture *d, crossplatform::Texture *s)
	{
		TakeCommandList(deviceContext);
		const std::optional<CopyEnds> ends = EndsOf(d, s, "Passed a null texture to CopyTexture(), ignoring call.\n");
		if (!ends)
			return;
		auto [dest, src, destResource, srcResource] = *ends;
		const D3D12_RESOURCE_DESC dd = destResource->GetDesc(), sd = srcResource->GetDesc();
		if (dd.Width != sd.Width || dd.Height != sd.Height || dd.DepthOrArraySize != sd.DepthOrArraySize || dd.MipLevels != sd.MipLevels)
		{
			VANTO_WARN << "Passed incompatible textures to CopyTexture(), both textures should have same width,height,depth and mip level, "
						  "ignoring call.\n"
					   << std::flush;
			VANTO_WARN << "Src: width: " << sd.Width << ", height: " << sd.Height << ", depth: " << sd.DepthOrArraySize
					   << ", mips: " << sd.MipLevels << std::endl;
			VANTO_WARN << "Dst: width: " << dd.Width << ", height: " << dd.Height << ", depth: " << dd.DepthOrArraySize
					   << ", mips: " << dd.MipLevels << std::endl;
			return;
		}
		// Asks for the state of the whole resource, because the transitions below name all
		// subresources and can give only one state as the one before.
		const D3D12_RESOURCE_STATES srcState = src->GetCurrentState(-1, -1);
		const D3D12_RESOURCE_STATES destState = dest->GetCurrentState(-1, -1);
		// Read states can be combined, so the bit is tested instead of equality: a source that is
		// both shader resource and copy source needs no barrier. The common state is 0 and so
		// always needs one.
		const bool moveSrc = (srcState & D3D12_RESOURCE_STATE_COPY_SOURCE) == 0;
		const bool moveDest = (destState & D3D12_RESOURCE_STATE_COPY_DEST) == 0;
		// Flushed at once, since the barrier has to be on the list ahead of the copy.
		if (moveSrc)
			ResourceTransition(srcResource, srcState, D3D12_RESOURCE_STATE_COPY_SOURCE, true);
		if (moveDest)
			ResourceTransition(destResource, destState, D3D12_RESOURCE_STATE_COPY_DEST, true);
		if (commandList)
			commandList->CopyResource(destResource, srcResource);
		// ResourceTransition is given the raw resource and not the texture, so going back to the
		// old state keeps the texture's own record true.
		if (moveSrc)
			ResourceTransition(srcResource, D3D12_RESOURCE_STATE_COPY_SOURCE, srcState, true);
		if (moveDest)
			ResourceTransition(destResource, D3D12_RESOURCE_STATE_COPY_DEST, destState, true);
	}

	void RenderPlatform::Resolve(DeviceContext &deviceContext, crossplatform::Texture *d, crossplatform::Texture *s)
	{
		TakeCommandList(deviceContext);
		const std::optional<CopyEnds> ends = EndsOf(d, s, "Failed to Resolve.\n");
		if (!ends)
			return;
		auto [dest, src, destResource, srcResource] = *ends;
		// The whole resources move, so their recorded states are made whole first.
		const D3D12_RESOURCE_STATES srcState = src->GetCurrentState(-1, -1);
		const D3D12_RESOURCE_STATES destState = dest->GetCurrentState(-1, -1);
		ResourceTransition(srcResource, srcState, D3D12_RESOURCE_STATE_RESOLVE_SOURCE, true);
		ResourceTransition(destResource, destState, D3D12_RESOURCE_STATE_RESOLVE_DEST, true);
		// Resolves subresource 0 alone, the first mip of the first slice. The format comes from
		// the source's view, as a resource with a typeless format needs a typed one named here.
		if (commandList)
			commandList->ResolveSubresource(destResource, 0, srcResource, 0, src->GetViewFormat());
		// Issued by the next flush.
		ResourceTransition(srcResource, D3D12_RESOURCE_STATE_RESOLVE_SOURCE, srcState, false);
		// Until that flush both resources are still in their resolve states, so call FlushBarriers
		// before recording other work that uses either texture.
		ResourceTransition(destResource, D3D12_RESOURCE_STATE_RESOLVE_DEST, destState, false);
	}
}
