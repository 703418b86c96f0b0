// The Direct3D 12 platform on vkd3d: its device objects, barrier batches,
// deferred releases, the descriptor tables of each draw, and a target
// cleared through its heaps and read back.
#include "D3D12DeviceFixture.h"
#include "TextureRoundTrip.h"
#include "RecordingCommandList.h"
#include "StubEffectPass.h"

#include "support/StreamCapture.h"

#include <gtest/gtest.h>

#include <cstring>

namespace vanto::test
{
	using namespace crossplatform;

	// The limits widen by tier in steps. Tier 1 caps each kind of view, tier 2 raises shader
	// resource views and samplers to 1000000 but still holds constant buffers at 14 and unordered
	// access views at 64, and tier 3 lifts those two as well. Code written against tier 2 can
	// therefore still run out of constant buffer slots.
	TEST(D3D12BindingLimits, FollowTheTier)
	{
		const dx12::ResourceBindingLimits one = dx12::GetBindingLimitsOfTier(1);
		EXPECT_EQ(one.maxDescriptors, 1000000);
		EXPECT_EQ(one.maxConstantBufferViews, 14);
		EXPECT_EQ(one.maxShaderResourceViews, 128);
		EXPECT_EQ(one.maxUnorderedAccessViews, 8);
		EXPECT_EQ(one.maxSamplers, 16);
		const dx12::ResourceBindingLimits two = dx12::GetBindingLimitsOfTier(2);
		EXPECT_EQ(two.maxConstantBufferViews, 14);
		EXPECT_EQ(two.maxShaderResourceViews, 1000000);
		EXPECT_EQ(two.maxUnorderedAccessViews, 64);
		EXPECT_EQ(two.maxSamplers, 1000000);
		const dx12::ResourceBindingLimits three = dx12::GetBindingLimitsOfTier(3);
		EXPECT_EQ(three.maxConstantBufferViews, 1000000);
		EXPECT_EQ(three.maxUnorderedAccessViews, 1000000);
	}

	using D3D12Platform = D3D12DeviceTest;

	// The fixture hands over a platform that is already restored, so the first half only reads
	// what that restore made. The restore called further down is a repeat for the same device and
	// must leave the heaps and the root signature alone.
	TEST_F(D3D12Platform, RestoringMakesTheDeviceObjectsOnceForADevice)
	{
		EXPECT_STREQ(platform.GetName(), "DirectX 12");
		EXPECT_EQ(platform.AsD3D12Device(), device.GetDevice());
		EXPECT_NE(platform.GetRootSignature(), nullptr) << "GFX.cso from the build";
		EXPECT_GT(platform.GetTimestampFrequency(), 0u);
		EXPECT_NE(platform.GetNullConstantBufferView().ptr, 0u);
		EXPECT_NE(platform.GetNullShaderResourceView().ptr, 0u);
		EXPECT_NE(platform.GetNullUnorderedAccessView().ptr, 0u);
		EXPECT_NE(platform.GetDummySampler().ptr, 0u);
		// At the 62 descriptors a draw takes, 100000 leave room for 1612 draws from one frame
		// heap.
		EXPECT_EQ(platform.GetFrameHeap().GetCapacity(), 100000);
		EXPECT_EQ(platform.GetFrameOverrideSamplerHeap().GetCapacity(), 2048);
		EXPECT_EQ(platform.GetRenderTargetHeap().GetCapacity(), 32);
		EXPECT_GE(platform.GetResourceBindingLimits().resourceBindingTier, 1);

		// Only the address of this layout is handed over, and it is a local. The repeated restore
		// has to forget it, even though it keeps the device objects.
		const D3D12_INPUT_LAYOUT_DESC layout = {};
		ID3D12RootSignature *root = platform.GetRootSignature();
		ID3D12DescriptorHeap *heap = platform.GetFrameHeap().GetHeap();
		// Objects that were made anew would send the old ones to the release list, so an unchanged
		// size shows that nothing was replaced.
		const size_t released = platform.GetReleaseListSize();
		platform.SetCurrentInputLayout(&layout);
		platform.RestoreDeviceObjects(device.GetDevice());
		EXPECT_EQ(platform.GetCurrentInputLayout(), nullptr) << "cleared on every restore";
		EXPECT_EQ(platform.GetRootSignature(), root);
		EXPECT_EQ(platform.GetFrameHeap().GetHeap(), heap);
		EXPECT_EQ(platform.GetReleaseListSize(), released);
	}

	// A second platform on the fixture's device is used, because the fixture's own has its root
	// signature already. The path must be set before the restore, which is what looks for the
	// file. The failure is reported once and leaves the signature null without stopping the
	// restore.
	TEST_F(D3D12Platform, AMissingRootSignatureFileIsReportedAndDrawsGoOnWithout)
	{
		dx12::RenderPlatform bare;
		bare.SetShaderBinaryPath("/nonexistent-folder");
		StreamCapture err(std::cerr);
		bare.RestoreDeviceObjects(device.GetDevice());
		EXPECT_EQ(CountOf(err.str(), "Could not load the RootSignature blob."), 1);
		EXPECT_EQ(bare.GetRootSignature(), nullptr);
		bare.InvalidateDeviceObjects();
	}

	TEST_F(D3D12Platform, TransitionsAreBatchedAndTheSixteenthFlushesAndGrowsTheHolder)
	{
		RecordingCommandList recording;
		// Calls made through this context are now only noted down. The list is a local of the
		// test, so the context has to be pointed back at the real command list before the test
		// ends.
		context.platform_context = &recording;
		// ResourceTransition takes no context, so the platform has to be given the command list
		// beforehand. Without this call the barriers would not reach the recording list.
		platform.StoreRenderState(context);
		auto *resource = reinterpret_cast<ID3D12Resource *>(&recording); // only recorded, never used

		// The loop index goes in as the subresource and serves as a tag: the check on the flushed
		// batch finds tag i at position i, which proves that no barrier was lost or reordered.
		for (int i = 0; i < 15; ++i)
			platform.ResourceTransition(resource, D3D12_RESOURCE_STATE_COMMON, D3D12_RESOURCE_STATE_RENDER_TARGET, false, UINT(i));
		EXPECT_TRUE(recording.barrierCalls.empty());
		EXPECT_EQ(platform.GetPendingBarrierCount(), 15);

		StreamCapture out(std::cout);
		platform.ResourceTransition(resource, D3D12_RESOURCE_STATE_COMMON, D3D12_RESOURCE_STATE_RENDER_TARGET, false, 15);
		ASSERT_EQ(recording.barrierCalls.size(), 1u);
		ASSERT_EQ(recording.barrierCalls[0].size(), 16u);
		for (UINT i = 0; i < 16; ++i)
		{
			const D3D12_RESOURCE_BARRIER &b = recording.barrierCalls[0][i];
			EXPECT_EQ(b.Type, D3D12_RESOURCE_BARRIER_TYPE_TRANSITION);
			EXPECT_EQ(b.Transition.Subresource, i);
			EXPECT_EQ(b.Transition.StateAfter, D3D12_RESOURCE_STATE_RENDER_TARGET);
		}
		EXPECT_EQ(platform.GetBarrierCapacity(), 32);
		EXPECT_EQ(CountOf(out.str(), "[PERF] Resizing barrier holder to: 32"), 1);

		// A flushing transition goes out at once, with whatever was queued.
		platform.ResourceTransition(resource, D3D12_RESOURCE_STATE_RENDER_TARGET, D3D12_RESOURCE_STATE_COPY_SOURCE);
		platform.ResourceTransition(resource, D3D12_RESOURCE_STATE_COPY_SOURCE, D3D12_RESOURCE_STATE_COMMON, true);
		ASSERT_EQ(recording.barrierCalls.size(), 2u);
		EXPECT_EQ(recording.barrierCalls[1].size(), 2u);
		platform.FlushBarriers();
		EXPECT_EQ(recording.barrierCalls.size(), 2u) << "an empty batch records nothing";

		// What is queued goes out at the end of the next draw's state (after
		// the frame's first draw, which writes the dummies' texels).
		StubEffectPass pass(&platform, StubEffectPass::kVertex);
		State().currentEffectPass = &pass;
		platform.Draw(context, 3, 0);
		const size_t calls = recording.barrierCalls.size();
		platform.ResourceTransition(resource, D3D12_RESOURCE_STATE_COMMON, D3D12_RESOURCE_STATE_COPY_DEST);
		platform.Draw(context, 3, 0);
		ASSERT_EQ(recording.barrierCalls.size(), calls + 1);
		EXPECT_EQ(recording.barrierCalls.back().size(), 1u);
		// The pass is a local too, so the state must let go of it before the test returns.
		State().currentEffectPass = nullptr;
		context.platform_context = device.GetCommandList();
	}

	// The count is traced through the test: creation gives 1 and the AddRef makes 2. DeferRelease
	// adds none but takes over the creation's reference. Seven calls of StartRender leave 2, the
	// eighth drops it to 1, and the test's own Release then returns 0.
	TEST_F(D3D12Platform, ADeferredReleaseHappensAtTheEighthStartRenderAndNotBefore)
	{
		ID3D12Resource *buffer = MakeBuffer(D3D12_HEAP_TYPE_UPLOAD, 256, D3D12_RESOURCE_STATE_GENERIC_READ);
		ASSERT_NE(buffer, nullptr);
		buffer->AddRef(); // our own reference, to watch the platform's go
		const size_t before = platform.GetReleaseListSize();
		platform.DeferRelease(buffer, "watched");
		// A second entry for the same buffer would release twice against the one reference handed
		// over, so a repeated pointer must not be queued again.
		platform.DeferRelease(buffer, "watched again");
		platform.DeferRelease(nullptr, "nothing");
		EXPECT_EQ(platform.GetReleaseListSize(), before + 1) << "one entry however often it is handed over";
		for (int frame = 1; frame < 8; ++frame)
		{
			platform.StartRender(context);
			// COM offers no plain way to read a reference count, so an AddRef and Release pair is
			// used: the value Release returns is the count as it stood before the pair.
			buffer->AddRef();
			EXPECT_EQ(buffer->Release(), 2u) << "still held after " << frame << " frames";
		}
		platform.StartRender(context);
		EXPECT_EQ(buffer->Release(), 0u) << "released at the eighth";
	}

	TEST_F(D3D12Platform, EachDrawTakesTheNextSixtyTwoDescriptorsAndEachFrameTheNextHeap)
	{
		RecordingCommandList recording;
		context.platform_context = &recording;
		StubEffectPass pass(&platform, StubEffectPass::kVertex);
		ContextState &state = State();
		state.currentEffectPass = &pass;

		context.frameNumber = 10;
		platform.Draw(context, 3, 0);
		// The heap is fetched after a draw because the draw is what moves the platform on to the
		// heap of the context's frame number.
		dx12::Heap &first = platform.GetFrameHeap();
		const UINT64 start = first.GetHeap()->GetGPUDescriptorHandleForHeapStart().ptr;
		const UINT increment = device.GetDevice()->GetDescriptorHandleIncrementSize(D3D12_DESCRIPTOR_HEAP_TYPE_CBV_SRV_UAV);
		platform.Draw(context, 3, 0);
		// Two draws at 62 descriptors each make 124. Each draw also sets two tables, root
		// parameter 0 and then 1, so entries 0 and 1 of the record belong to the first draw and
		// entries 2 and 3 to the second.
		EXPECT_EQ(first.GetCount(), 124);
		ASSERT_EQ(recording.graphicsTables.size(), 4u);
		EXPECT_EQ(recording.graphicsTables[0], (RecordingCommandList::Table{0, start}));
		EXPECT_EQ(recording.graphicsTables[2], (RecordingCommandList::Table{0, start + 62ull * increment}));
		EXPECT_EQ(recording.graphicsTables[1].first, 1u);
		EXPECT_TRUE(recording.computeTables.empty());
		ASSERT_EQ(recording.boundHeaps.size(), 2u);
		EXPECT_EQ(recording.boundHeaps[0], first.GetHeap());
		EXPECT_EQ(pass.applies, 1) << "the pass is applied once while it stays valid";
		EXPECT_EQ(recording.draws.size(), 2u);

		context.frameNumber = 11;
		platform.Draw(context, 3, 0);
		dx12::Heap &second = platform.GetFrameHeap();
		EXPECT_NE(&second, &first);
		EXPECT_EQ(second.GetCount(), 62);
		EXPECT_EQ(recording.graphicsTables.back().first, 1u);
		// Entry 4 is table 0 of the third draw. It points at the very start of the new heap, so
		// the count begins again at zero with the frame and does not carry on from 124.
		EXPECT_EQ(recording.graphicsTables[4].second, second.GetHeap()->GetGPUDescriptorHandleForHeapStart().ptr);

		// A compute pass takes the compute root and applies as compute.
		StubEffectPass compute(&platform, StubEffectPass::kCompute);
		state.currentEffectPass = &compute;
		// A pass that is still marked valid is not applied again, so the flag is cleared along
		// with the change of pass.
		state.effectPassValid = false;
		platform.DispatchCompute(context, 2, 3, 4);
		EXPECT_TRUE(compute.lastAsCompute);
		EXPECT_EQ(recording.computeTables.size(), 2u);
		ASSERT_EQ(recording.dispatches.size(), 1u);
		EXPECT_EQ(recording.dispatches[0], (RecordingCommandList::Call{2, 3, 4, 0}));

		// A full-screen quad is a four-vertex strip.
		state.currentEffectPass = &pass;
		state.effectPassValid = false;
		platform.DrawQuad(context);
		EXPECT_EQ(recording.topology, D3D_PRIMITIVE_TOPOLOGY_TRIANGLESTRIP);
		// The four numbers are those of DrawInstanced: vertex count, instance count, first vertex
		// and first instance.
		EXPECT_EQ(recording.draws.back(), (RecordingCommandList::Call{4, 1, 0, 0}));
		EXPECT_FALSE(pass.lastAsCompute);

		state.currentEffectPass = nullptr;
		context.platform_context = device.GetCommandList();
	}

	// The message is expected twice, once from the direct call and once from the one Draw makes
	// itself. Draw does not stop at the false result, which is why a draw is recorded with no
	// heaps bound.
	TEST_F(D3D12Platform, WithoutAPassNothingIsBoundButTheDrawIsRecorded)
	{
		RecordingCommandList recording;
		context.platform_context = &recording;
		StreamCapture err(std::cerr);
		EXPECT_FALSE(platform.ApplyContextState(context));
		platform.Draw(context, 3, 0);
		EXPECT_EQ(CountOf(err.str(), "No valid shader pass in ApplyContextState"), 2);
		EXPECT_TRUE(recording.boundHeaps.empty());
		EXPECT_EQ(recording.draws.size(), 1u);
		context.platform_context = device.GetCommandList();
	}

	// Blend and depth overrides are held side by side, so setting one leaves the other in place.
	// ApplyContextState uses both up, and a caller who wants them for two draws has to set them
	// before each.
	TEST_F(D3D12Platform, OverridesLastUntilTheEndOfTheNextContextState)
	{
		RecordingCommandList recording;
		context.platform_context = &recording;
		StubEffectPass pass(&platform, StubEffectPass::kVertex);
		State().currentEffectPass = &pass;
		platform.SetStandardRenderState(context, STANDARD_ALPHA_BLENDING);
		platform.SetStandardRenderState(context, STANDARD_DEPTH_DISABLE);
		EXPECT_NE(platform.GetBlendOverride(), nullptr);
		EXPECT_NE(platform.GetDepthStencilOverride(), nullptr);
		EXPECT_TRUE(platform.ApplyContextState(context));
		EXPECT_EQ(platform.GetBlendOverride(), nullptr);
		EXPECT_EQ(platform.GetDepthStencilOverride(), nullptr);
		State().currentEffectPass = nullptr;
		context.platform_context = device.GetCommandList();
	}

	// A render target cleared through the platform's target heap and batched
	// transitions, then copied to a read-back buffer.
	TEST_F(D3D12Platform, ClearsATargetAndReadsItBack)
	{
		// Direct3D 12 wants the rows of a texture copied to a buffer to start 256 bytes apart. 64
		// texels of 4 bytes fill exactly that, so there is no padding to skip; another width would
		// need the pitch rounded up.
		constexpr UINT kSize = 64;
		const dx12::CD3DX12_HEAP_PROPERTIES defaultHeap(D3D12_HEAP_TYPE_DEFAULT);
		const dx12::CD3DX12_RESOURCE_DESC desc = dx12::CD3DX12_RESOURCE_DESC::Tex2D(DXGI_FORMAT_R8G8B8A8_UNORM, kSize, kSize, 1, 1, 1, 0,
																					D3D12_RESOURCE_FLAG_ALLOW_RENDER_TARGET);
		ID3D12Resource *target = nullptr;
		ASSERT_EQ(device.GetDevice()->CreateCommittedResource(&defaultHeap, D3D12_HEAP_FLAG_NONE, &desc, D3D12_RESOURCE_STATE_COMMON, nullptr,
															  IID_ID3D12Resource, reinterpret_cast<void **>(&target)),
				  S_OK);
		dx12::Heap &targets = platform.GetRenderTargetHeap();
		const D3D12_CPU_DESCRIPTOR_HANDLE rtv = targets.GetCpuHandle();
		device.GetDevice()->CreateRenderTargetView(target, nullptr, rtv);
		// The handle was taken at the heap's current position. Moving on by one keeps the next
		// view made there from overwriting this target's.
		targets.Offset(1);

		const UINT rowPitch = kSize * 4; // already a multiple of 256
		ID3D12Resource *readBack = MakeBuffer(D3D12_HEAP_TYPE_READBACK, UINT64(rowPitch) * kSize, D3D12_RESOURCE_STATE_COPY_DEST);
		ASSERT_NE(readBack, nullptr);

		platform.StoreRenderState(context);
		// The flush is asked for because the clears go straight to the command list, not through
		// the platform, and the target must already be in the render target state when they are
		// recorded.
		platform.ResourceTransition(target, D3D12_RESOURCE_STATE_COMMON, D3D12_RESOURCE_STATE_RENDER_TARGET, true);
		const float colour[4] = {1.0f, 0.5f, 0.0f, 1.0f};
		// The right edge is exclusive: columns 0 to 31 turn blue and 32 to 63 keep the first
		// colour. The samples at x = 31 and x = 32 below check both sides of that edge.
		const D3D12_RECT half = {0, 0, LONG(kSize / 2), LONG(kSize)};
		const float left[4] = {0.0f, 0.0f, 1.0f, 1.0f};
		device.GetCommandList()->ClearRenderTargetView(rtv, colour, 0, nullptr);
		device.GetCommandList()->ClearRenderTargetView(rtv, left, 1, &half);
		platform.ResourceTransition(target, D3D12_RESOURCE_STATE_RENDER_TARGET, D3D12_RESOURCE_STATE_COPY_SOURCE, true);
		CopyToReadBack(target, readBack, kSize, kSize, rowPitch);
		ASSERT_TRUE(device.Execute());

		const std::vector<uint8_t> texels = ReadBack(readBack, size_t(rowPitch) * kSize);
		auto at = [&](UINT x, UINT y) { return texels.data() + y * rowPitch + x * 4; };
		// A channel of 0.5 becomes 0.5 * 255 = 127.5, which is stored as 128.
		const uint8_t orange[4] = {255, 128, 0, 255};
		const uint8_t blue[4] = {0, 0, 255, 255};
		EXPECT_EQ(std::memcmp(at(kSize - 1, 0), orange, 4), 0);
		EXPECT_EQ(std::memcmp(at(kSize / 2, kSize - 1), orange, 4), 0);
		EXPECT_EQ(std::memcmp(at(0, 0), blue, 4), 0);
		EXPECT_EQ(std::memcmp(at(kSize / 2 - 1, kSize / 2), blue, 4), 0);
		platform.DeferRelease(target, "cleared target");
		// The bytes are already copied into the vector, so this buffer can go at once.
		readBack->Release();
	}
}

namespace vanto::test
{
	TEST_F(D3D12Platform, TheDummyTexturesHoldOneTexelWrittenAtTheFirstFrame)
	{
		crossplatform::Texture *dummies[] = {platform.GetDummy2D(), platform.GetDummy3D()};
		for (crossplatform::Texture *dummy : dummies)
		{
			ASSERT_NE(dummy, nullptr);
			EXPECT_TRUE(dummy->IsValid());
			EXPECT_TRUE(dummy->IsComputable());
			EXPECT_EQ(dummy->GetWidth(), 1);
			EXPECT_EQ(dummy->GetFormat(), crossplatform::PixelFormat::RGBA_8_UNORM);
		}
		EXPECT_EQ(platform.GetDummy2D()->GetName(), "Dummy2D");
		EXPECT_EQ(platform.GetDummy2D()->GetDimension(), 2);
		EXPECT_EQ(platform.GetDummy3D()->GetDimension(), 3);
		platform.StartRender(context);
		// The texel's bytes are 1 and not 255, so each channel samples as 1/255, about 0.004,
		// which is close to black and not white.
		for (crossplatform::Texture *dummy : dummies)
			EXPECT_EQ(ReadTexels(device, context, *dummy, 1, 4), (std::vector<uint8_t>{1, 1, 1, 1})) << dummy->GetName();
	}
}
