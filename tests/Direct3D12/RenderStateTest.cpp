// Render states as Direct3D 12 descriptions, and the platform's overrides.
#include "Platform/Direct3D12/RenderPlatform.h"
#include "Platform/Direct3D12/RenderState.h"

#include "support/StreamCapture.h"

#include <gtest/gtest.h>

#include <memory>

namespace vanto::test
{
	using namespace crossplatform;

	// The platform here is never restored on a device. Turning a description into a Direct3D 12
	// one only fills structures, so these tests run without a GPU.
	class D3D12RenderStates : public ::testing::Test
	{
	protected:
		// CreateRenderState hands back a raw pointer that the caller must delete, so it is wrapped
		// at once. The unchecked cast holds because a Direct3D 12 platform makes states of its own
		// kind.
		std::unique_ptr<dx12::RenderState> Make(const RenderStateDesc &desc)
		{
			return std::unique_ptr<dx12::RenderState>(static_cast<dx12::RenderState *>(platform.CreateRenderState(desc)));
		}

		static RenderStateDesc Of(RenderStateType type)
		{
			// Only the kind is chosen here; each test then fills the part of the description that
			// belongs to that kind.
			RenderStateDesc d;
			d.type = type;
			return d;
		}

		dx12::RenderPlatform platform;
		DeviceContext context;
	};

	TEST_F(D3D12RenderStates, BlendTargetsBlendOnlyWithAnOperationAndStopAtTheirCount)
	{
		RenderStateDesc d = Of(RenderStateType::BLEND);
		d.blend.IndependentBlendEnable = true;
		d.blend.numRTs = 3;
		d.blend.RenderTarget[0] = {BlendOperation::NONE, BlendOperation::NONE, BlendOption::SRC_ALPHA, BlendOption::INV_SRC_ALPHA,
								   BlendOption::ONE, BlendOption::ZERO, 15};
		d.blend.RenderTarget[1] = {BlendOperation::NONE, BlendOperation::MAX, BlendOption::ONE, BlendOption::ONE, BlendOption::ONE,
								   BlendOption::ONE, 7};
		d.blend.RenderTarget[2] = {BlendOperation::ADD, BlendOperation::NONE, BlendOption::SRC_ALPHA, BlendOption::INV_SRC_ALPHA,
								   BlendOption::ZERO, BlendOption::ONE, 15};
		// This target is filled in completely although numRTs is 3. Index 3 is the first one past
		// the count, so a conversion that ignored the count would switch blending on here.
		d.blend.RenderTarget[3] = {BlendOperation::ADD, BlendOperation::ADD, BlendOption::ONE, BlendOption::ONE, BlendOption::ONE,
								   BlendOption::ONE, 15};
		auto s = Make(d);
		const D3D12_BLEND_DESC &b = s->blendDesc;
		EXPECT_EQ(s->type, RenderStateType::BLEND);
		EXPECT_TRUE(b.IndependentBlendEnable);
		EXPECT_FALSE(b.AlphaToCoverageEnable);
		EXPECT_FALSE(b.RenderTarget[0].BlendEnable) << "both operations 0: off, whatever the factors";
		EXPECT_EQ(b.RenderTarget[0].SrcBlend, D3D12_BLEND_SRC_ALPHA);
		// One operation is enough: colour has none, but the alpha operation MAX turns blending on
		// for the target.
		EXPECT_TRUE(b.RenderTarget[1].BlendEnable);
		EXPECT_EQ(b.RenderTarget[1].BlendOpAlpha, D3D12_BLEND_OP_MAX);
		// The mask has one bit a channel, red 1, green 2, blue 4 and alpha 8, so 7 writes colour
		// and leaves alpha alone.
		EXPECT_EQ(b.RenderTarget[1].RenderTargetWriteMask, 7);
		EXPECT_TRUE(b.RenderTarget[2].BlendEnable);
		EXPECT_EQ(b.RenderTarget[2].DestBlend, D3D12_BLEND_INV_SRC_ALPHA);
		EXPECT_EQ(b.RenderTarget[2].LogicOp, D3D12_LOGIC_OP_NOOP);
		EXPECT_FALSE(b.RenderTarget[3].BlendEnable) << "targets past the count stay zero";
		EXPECT_EQ(b.RenderTarget[3].RenderTargetWriteMask, 0);
		// Zero is no member of D3D12_BLEND, whose values start at 1, so it shows that the entry
		// was never written.
		EXPECT_EQ(b.RenderTarget[3].SrcBlend, 0);
	}

	TEST_F(D3D12RenderStates, ABlendCountAboveEightIsLimitedToEight)
	{
		RenderStateDesc d = Of(RenderStateType::BLEND);
		// Direct3D 12 has eight render target slots in a blend description. An unlimited count of
		// 1000 would write far beyond them.
		d.blend.numRTs = 1000;
		for (RTBlendDesc &t : d.blend.RenderTarget)
			t = {BlendOperation::ADD, BlendOperation::ADD, BlendOption::ONE, BlendOption::ONE, BlendOption::ONE, BlendOption::ONE, 15};
		auto s = Make(d);
		for (const D3D12_RENDER_TARGET_BLEND_DESC &t : s->blendDesc.RenderTarget)
			EXPECT_TRUE(t.BlendEnable);
	}

	TEST_F(D3D12RenderStates, DepthAndRasterizer)
	{
		RenderStateDesc d = Of(RenderStateType::DEPTH);
		// The three values are test, write and comparison. With the test on and writing off, the
		// depth buffer is still compared against but keeps its contents, hence the write mask of
		// zero.
		d.depth = {true, false, DepthComparison::GREATER_EQUAL};
		auto depth = Make(d);
		EXPECT_TRUE(depth->depthStencilDesc.DepthEnable);
		EXPECT_EQ(depth->depthStencilDesc.DepthWriteMask, D3D12_DEPTH_WRITE_MASK_ZERO);
		EXPECT_EQ(depth->depthStencilDesc.DepthFunc, D3D12_COMPARISON_FUNC_GREATER_EQUAL);
		EXPECT_FALSE(depth->depthStencilDesc.StencilEnable);
		// The stencil part of a converted description is left at zero, whereas a state that is
		// merely constructed has a stencil write mask of 0xFF.
		EXPECT_EQ(depth->depthStencilDesc.StencilReadMask, 0);

		RenderStateDesc r = Of(RenderStateType::RASTERIZER);
		r.rasterizer = {1, CullFaceMode::FRONT, FrontFace::COUNTERCLOCKWISE, PolygonMode::LINE, 0};
		auto raster = Make(r);
		EXPECT_EQ(raster->rasterizerDesc.CullMode, D3D12_CULL_MODE_FRONT);
		EXPECT_EQ(raster->rasterizerDesc.FillMode, D3D12_FILL_MODE_WIREFRAME);
		EXPECT_TRUE(raster->rasterizerDesc.FrontCounterClockwise);
		EXPECT_FALSE(raster->rasterizerDesc.DepthClipEnable) << "unlike the default description";

		StreamCapture err(std::cerr);
		r.rasterizer = {0, CullFaceMode::FRONTANDBACK, FrontFace::CLOCKWISE, PolygonMode::FILL, 0};
		auto both = Make(r);
		// Direct3D 12 has no mode that culls both sides. The request falls back to culling
		// nothing, so such geometry is drawn in full, and the warning is the only sign of it.
		EXPECT_EQ(both->rasterizerDesc.CullMode, D3D12_CULL_MODE_NONE);
		EXPECT_FALSE(both->rasterizerDesc.FrontCounterClockwise);
		EXPECT_EQ(CountOf(err.str(), "warning"), 1);
	}

	// Entries 0 and 2 are set and entry 1 is left out. The count is 2 although the highest index
	// in use is 2, so it tells how many entries are set and is no bound for an index. The gap
	// stays in place as UNKNOWN and the later format is not moved down.
	TEST_F(D3D12RenderStates, RenderTargetFormatsCountTheEntriesThatAreSet)
	{
		RenderStateDesc d = Of(RenderStateType::RTFORMAT);
		d.rtFormat.formats[0] = 1;
		d.rtFormat.formats[2] = 8;
		auto s = Make(d);
		EXPECT_EQ(s->renderTargetFormats.count, 2);
		EXPECT_EQ(s->renderTargetFormats.formats[0], DXGI_FORMAT_R16G16B16A16_FLOAT);
		EXPECT_EQ(s->renderTargetFormats.formats[1], DXGI_FORMAT_UNKNOWN);
		EXPECT_EQ(s->renderTargetFormats.formats[2], DXGI_FORMAT_R32G32B32A32_FLOAT);
	}

	TEST_F(D3D12RenderStates, ConstructedStatesAndThePlatformDefaults)
	{
		dx12::RenderState s;
		EXPECT_EQ(s.rasterizerDesc.CullMode, D3D12_CULL_MODE_BACK);
		EXPECT_TRUE(s.rasterizerDesc.FrontCounterClockwise);
		EXPECT_TRUE(s.rasterizerDesc.DepthClipEnable);
		EXPECT_TRUE(s.depthStencilDesc.DepthEnable);
		EXPECT_EQ(s.depthStencilDesc.StencilWriteMask, 0xFF);
		EXPECT_EQ(s.depthStencilDesc.BackFace.StencilFunc, D3D12_COMPARISON_FUNC_ALWAYS);
		// The last of the eight targets is looked at to show that the defaults reach beyond the
		// first.
		EXPECT_EQ(s.blendDesc.RenderTarget[7].RenderTargetWriteMask, 15);
		EXPECT_EQ(s.blendDesc.RenderTarget[7].SrcBlend, D3D12_BLEND_ONE);
		// The platform's default rasterizer takes clockwise front faces.
		EXPECT_FALSE(dx12::DefaultRasterizerDesc(false).FrontCounterClockwise);

		StreamCapture err(std::cerr);
		// Only the report is checked; nothing is asserted about what comes back for an unknown
		// kind.
		auto unknown = Make(Of(RenderStateType::NONE));
		EXPECT_EQ(CountOf(err.str(), "Not recognised render state type"), 1);
	}

	TEST_F(D3D12RenderStates, SetRenderStateSetsTheOverrideOfItsKindOnly)
	{
		RenderStateDesc blend = Of(RenderStateType::BLEND);
		RenderStateDesc depth = Of(RenderStateType::DEPTH);
		RenderStateDesc raster = Of(RenderStateType::RASTERIZER);
		raster.rasterizer.polygonMode = PolygonMode::FILL;
		auto b = Make(blend), d = Make(depth), r = Make(raster), f = Make(Of(RenderStateType::RTFORMAT));
		platform.SetRenderState(context, b.get());
		platform.SetRenderState(context, d.get());
		// The override is the address of the description inside the state, not a copy, so a state
		// has to outlive the use of its override.
		EXPECT_EQ(platform.GetBlendOverride(), &b->blendDesc);
		EXPECT_EQ(platform.GetDepthStencilOverride(), &d->depthStencilDesc);
		EXPECT_EQ(platform.GetRasterizerOverride(), nullptr);

		StreamCapture err(std::cerr);
		platform.SetRenderState(context, f.get());
		// A target format state has no override to set, and null has no state at all. Each is
		// reported once, making two, and the overrides set before stay as they were.
		platform.SetRenderState(context, nullptr);
		EXPECT_EQ(CountOf(err.str(), "Provided an invalid render state"), 2);
		EXPECT_EQ(platform.GetBlendOverride(), &b->blendDesc);
		EXPECT_EQ(platform.GetDepthStencilOverride(), &d->depthStencilDesc);
		platform.SetRenderState(context, r.get());
		EXPECT_EQ(platform.GetRasterizerOverride(), &r->rasterizerDesc);
	}
}
