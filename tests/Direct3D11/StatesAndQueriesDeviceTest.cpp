// Render states, samplers and queries made by the platform on a device.
#include "D3D11Device.h"

#include "Platform/Direct3D11/BackEnd.h"
#include "Platform/Direct3D11/Query.h"
#include "Platform/Direct3D11/RenderPlatform.h"
#include "Platform/Direct3D11/RenderState.h"
#include "Platform/Direct3D11/SamplerState.h"

#include <algorithm>
#include <memory>

using namespace vanto;
using namespace vanto::dx11;
using namespace vanto::dx11::test;

namespace
{
	using Dx11States = D3D11PlatformTest;

	// The caller owns the returned state. The cast to the back end's type gives the tests access
	// to the Direct3D objects inside it.
	std::unique_ptr<RenderState> Make(RenderPlatform &platform, const crossplatform::RenderStateDesc &desc)
	{
		return std::unique_ptr<RenderState>(static_cast<RenderState *>(platform.CreateRenderState(desc)));
	}
}

TEST_F(Dx11States, RenderStatesAreBoundByTheirKind)
{
	crossplatform::RenderStateDesc blend;
	blend.type = crossplatform::RenderStateType::BLEND;
	blend.blend.numRTs = 1;
	// Both operations are NONE, which must turn blending off even though the source and
	// destination factors are filled in. The last value is the write mask, with all four channels
	// on.
	blend.blend.RenderTarget[0] = {crossplatform::BlendOperation::NONE,
								   crossplatform::BlendOperation::NONE,
								   crossplatform::BlendOption::SRC_ALPHA,
								   crossplatform::BlendOption::INV_SRC_ALPHA,
								   crossplatform::BlendOption::ONE,
								   crossplatform::BlendOption::ONE,
								   15};
	const auto blendState = Make(platform, blend);
	// The kind in the description decides which of the two pointers is set, and the other stays
	// null.
	ASSERT_NE(blendState->blendState, nullptr);
	EXPECT_EQ(blendState->depthStencilState, nullptr);
	D3D11_BLEND_DESC b = {};
	blendState->blendState->GetDesc(&b);
	EXPECT_FALSE(b.RenderTarget[0].BlendEnable);

	crossplatform::RenderStateDesc depth;
	depth.type = crossplatform::RenderStateType::DEPTH;
	depth.depth = {true, true, crossplatform::DepthComparison::ALWAYS};
	const auto depthState = Make(platform, depth);
	ASSERT_NE(depthState->depthStencilState, nullptr);
	D3D11_DEPTH_STENCIL_DESC d = {};
	depthState->depthStencilState->GetDesc(&d);
	EXPECT_EQ(d.DepthFunc, D3D11_COMPARISON_LESS);

	// A rasterizer description has no form here: a depth state that is never bound.
	crossplatform::RenderStateDesc rasterizer;
	rasterizer.type = crossplatform::RenderStateType::RASTERIZER;
	const auto other = Make(platform, rasterizer);
	EXPECT_NE(other->depthStencilState, nullptr);
	EXPECT_EQ(other->blendState, nullptr);

	ID3D11DeviceContext *c = context;
	// The order matters: the last two calls, with the rasterizer kind and with null, must leave
	// the blend and depth states bound before them in place.
	platform.SetRenderState(deviceContext, blendState.get());
	platform.SetRenderState(deviceContext, depthState.get());
	platform.SetRenderState(deviceContext, other.get());
	platform.SetRenderState(deviceContext, nullptr);
	Com<ID3D11BlendState> boundBlend;
	// The factor, the mask and the stencil reference below start at values other than the expected
	// ones, so the checks prove that the getters overwrote them.
	FLOAT factor[4] = {1, 1, 1, 1};
	UINT mask = 0;
	c->OMGetBlendState(&boundBlend, factor, &mask);
	EXPECT_EQ(boundBlend.Get(), blendState->blendState);
	EXPECT_EQ(factor[0], 0.0f);
	EXPECT_EQ(mask, 0xFFFFFFFFu);
	Com<ID3D11DepthStencilState> boundDepth;
	UINT stencilRef = 9;
	c->OMGetDepthStencilState(&boundDepth, &stencilRef);
	EXPECT_EQ(boundDepth.Get(), depthState->depthStencilState);
	EXPECT_EQ(stencilRef, 0u);
}

TEST_F(Dx11States, StartRenderTestsDepthByTheProjection)
{
	const auto *lessEqual = static_cast<const RenderState *>(platform.GetStandardRenderState(crossplatform::STANDARD_TEST_DEPTH_LESS_EQUAL));
	const auto *greaterEqual = static_cast<const RenderState *>(platform.GetStandardRenderState(crossplatform::STANDARD_TEST_DEPTH_GREATER_EQUAL));
	ASSERT_TRUE(lessEqual && greaterEqual);
	struct Case
	{
		float proj10, proj14; // the depth row's z and w terms of a column-major projection
		const RenderState *expected;
	};
	// Near 0.1, far 100: forward depth maps near to 0, reverse depth to 1.
	const Case cases[] = {{-1.001001f, -0.1001001f, lessEqual}, {0.001001f, 0.1001001f, greaterEqual}};
	for (const Case &k : cases)
	{
		// A copy, so the projection written here does not stay in the fixture's context.
		crossplatform::DeviceContext dc = deviceContext;
		float *m = dc.viewStruct.proj.m;
		std::fill_n(m, 16, 0.0f);
		m[0] = m[5] = 1.0f;
		m[10] = k.proj10;
		// Makes clip w equal to -z, for a view that looks down the negative z axis.
		m[11] = -1.0f;
		m[14] = k.proj14;
		platform.StartRender(dc);
		// A new holder in each pass, which releases the reference that the getter adds.
		Com<ID3D11DepthStencilState> bound;
		UINT ref = 0;
		context->OMGetDepthStencilState(&bound, &ref);
		EXPECT_EQ(bound.Get(), k.expected->depthStencilState) << "proj[10] " << k.proj10;
	}
}

TEST_F(Dx11States, SamplersFromTheirDescriptions)
{
	crossplatform::SamplerStateDesc desc;
	desc.addressU = crossplatform::CLAMP;
	desc.addressV = crossplatform::MIRROR;
	desc.filtering = crossplatform::LINEAR;
	desc.slot = 4;
	std::unique_ptr<crossplatform::SamplerState> sampler(platform.CreateSamplerState(&desc));
	auto *d3d = static_cast<ID3D11SamplerState *>(sampler->AsD3D11SamplerState());
	ASSERT_NE(d3d, nullptr);
	// The slot is kept on the sampler object, since a Direct3D sampler description has no place
	// for it.
	EXPECT_EQ(sampler->default_slot, 4);
	D3D11_SAMPLER_DESC s = {};
	d3d->GetDesc(&s);
	EXPECT_EQ(s.Filter, D3D11_FILTER_MIN_MAG_MIP_LINEAR);
	EXPECT_EQ(s.AddressU, D3D11_TEXTURE_ADDRESS_CLAMP);
	EXPECT_EQ(s.AddressV, D3D11_TEXTURE_ADDRESS_MIRROR);
	// addressW was not set above, so this checks the default of the description.
	EXPECT_EQ(s.AddressW, D3D11_TEXTURE_ADDRESS_WRAP);
	sampler->InvalidateDeviceObjects();
	EXPECT_EQ(sampler->AsD3D11SamplerState(), nullptr);
	// A second invalidation must be harmless, as the object is already gone.
	sampler->InvalidateDeviceObjects();
}

TEST_F(Dx11States, QueriesAnswerThreeFramesLate)
{
	std::unique_ptr<crossplatform::Query> disjoint(platform.CreateQuery(crossplatform::QUERY_TIMESTAMP_DISJOINT));
	std::unique_ptr<crossplatform::Query> timestamp(platform.CreateQuery(crossplatform::QUERY_TIMESTAMP));
	// Event queries are made as such; only their creation is checked here.
	std::unique_ptr<crossplatform::Query> event(platform.CreateQuery(crossplatform::QUERY_UNKNOWN));
	for (auto *q : {disjoint.get(), timestamp.get(), event.get()})
	{
		// The queries are created here, so this has to come before SetName and before any read of
		// the ring.
		q->RestoreDeviceObjects(&platform);
		q->SetName("Profile");
	}
	D3D11_QUERY_DESC desc = {};
	static_cast<Query *>(event.get())->queries[0]->GetDesc(&desc);
	EXPECT_EQ(desc.Query, D3D11_QUERY_EVENT);

	// Waits, within a bound, until the entry of a frame has its answer.
	auto entryAnswers = [this](crossplatform::Query *ring, int64_t frame, UINT size) {
		// The rings reuse their entries, with the frame number modulo the latency choosing the
		// slot.
		ID3D11Query *entry = static_cast<Query *>(ring)->queries[frame % crossplatform::Query::kQueryLatency];
		alignas(8) unsigned char pending[sizeof(D3D11_QUERY_DATA_TIMESTAMP_DISJOINT)] = {};
		for (int wait = 0; wait < 10000; ++wait)
		{
			if (context->GetData(entry, pending, size, 0) == S_OK)
				return true;
			Sleep(1);
		}
		return false;
	};
	// Issues one frame's entries (or none, a frame the host skipped) and,
	// once the frame each reads is done, reads both rings.
	auto frame = [&](int64_t number, bool issue, int64_t read, UINT64 &time) {
		deviceContext.frameNumber = number;
		if (issue)
		{
			// The timestamp has to lie between Begin and End of the disjoint query, whose
			// frequency applies to that span. A timestamp marks a single moment, so it has an End
			// and no Begin. The flush sends the commands off, so the answers can arrive while the
			// test waits.
			disjoint->Begin(deviceContext);
			timestamp->End(deviceContext);
			platform.Draw(deviceContext, 0, 0);
			disjoint->End(deviceContext);
			context->Flush();
		}
		// A negative number means that no entry is due yet, so there is nothing to wait for.
		if (read >= 0)
		{
			// A slow renderer may answer the disjoint query before the timestamp.
			EXPECT_TRUE(entryAnswers(disjoint.get(), read, sizeof(D3D11_QUERY_DATA_TIMESTAMP_DISJOINT)));
			EXPECT_TRUE(entryAnswers(timestamp.get(), read, sizeof(UINT64)));
		}
		D3D11_QUERY_DATA_TIMESTAMP_DISJOINT d = {};
		const bool answered = disjoint->GetData(deviceContext, &d, sizeof(d));
		if (answered)
		{
			EXPECT_GT(d.Frequency, 0u);
		}
		const bool timed = timestamp->GetData(deviceContext, &time, sizeof(time));
		// Both rings must answer for a frame or neither, because a time in ticks cannot be
		// converted without its frequency.
		EXPECT_EQ(answered, timed) << "frame " << number;
		return answered;
	};
	UINT64 lastTime = 0;
	for (int64_t number = 0; number < 10; ++number)
	{
		UINT64 time = 0;
		// Frames below kFramesLate ask for a negative frame and must get no answer. From then on
		// each frame reads the entry issued kFramesLate earlier.
		const bool answered = frame(number, true, number - Query::kFramesLate, time);
		EXPECT_EQ(answered, number >= Query::kFramesLate) << "frame " << number;
		if (answered)
		{
			// Times must strictly increase, so an entry that answered twice would fail here.
			EXPECT_GT(time, lastTime) << "frame " << number;
			lastTime = time;
		}
	}

	// Frames skipped by the host: the newest old entry answers and the older
	// ones are stale, so a later read never goes back in time.
	UINT64 time = 0;
	// Frame 9 was the last one issued, and the loop ended having read only up to 9 - kFramesLate.
	// At frame 14 the entry of frame 9 is the newest one old enough to answer.
	ASSERT_TRUE(frame(14, false, 9, time));
	EXPECT_GT(time, lastTime);
	UINT64 older = 0;
	// Nothing was issued since, and the entries before frame 9 are out of date, so the read fails
	// and must leave the output at 0.
	EXPECT_FALSE(frame(15, false, -1, older));
	EXPECT_EQ(older, 0u);

	// A device change forgets the entries: nothing answers from the old device.
	timestamp->InvalidateDeviceObjects();
	timestamp->RestoreDeviceObjects(&platform);
	deviceContext.frameNumber = 20;
	EXPECT_FALSE(timestamp->GetData(deviceContext, &time, sizeof(time)));
}

// The two back ends share a name but map buffers differently: the first discards the old contents,
// the second uses a plain write.
TEST_F(Dx11States, TheTwoRendererTypesDifferInStateSaving)
{
	struct Case
	{
		const crossplatform::BackEnd &backEnd;
		D3D11_MAP mapType;
	};
	const Case cases[] = {{GetBackEnd(), D3D11_MAP_WRITE_DISCARD}, {GetBackEndWithoutStateSave(), D3D11_MAP_WRITE}};
	for (const Case &c : cases)
	{
		EXPECT_STREQ(c.backEnd.GetName(), "Direct3D 11");
		const auto made = c.backEnd.CreateRenderPlatform();
		EXPECT_EQ(static_cast<RenderPlatform *>(made.get())->GetMapType(), c.mapType);
		EXPECT_EQ(static_cast<RenderPlatform *>(made.get())->GetMapFlags(), 0u);
		// Without a context of the host's, frames record on the device's own.
		EXPECT_EQ(c.backEnd.GetFrameContext(device.Get(), nullptr), static_cast<void *>(context.Get()));
		// Only the address is compared, so any object can stand for the host's context. It must
		// come back unchanged and take precedence over the device's own.
		int hostContext = 0;
		EXPECT_EQ(c.backEnd.GetFrameContext(device.Get(), &hostContext), &hostContext);
	}
}
