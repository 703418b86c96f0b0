// The host's pipeline state around a view: what the host bound before is
// bound again afterwards, nested brackets unwind in order, and the type
// without state saving leaves the context alone.
#include "D3D11Device.h"

#include "Platform/Direct3D11/RenderPlatform.h"
#include "Platform/Direct3D11/RenderState.h"

using namespace vanto;
using namespace vanto::dx11;
using namespace vanto::dx11::test;

namespace
{
	// What a host might leave bound, and what a view then binds over it.
	struct HostObjects
	{
		// The Com members keep these objects alive for the whole test, which Snapshot relies on
		// because it compares raw pointers it holds no reference to.
		Com<ID3D11BlendState> blend;
		Com<ID3D11DepthStencilState> depth;
		Com<ID3D11RasterizerState> rasterizer;
		Com<ID3D11SamplerState> sampler;
		Com<ID3D11Buffer> constants, vertices, indices;
		Com<ID3D11Texture2D> texture;
		Com<ID3D11ShaderResourceView> view;
		Com<ID3D11UnorderedAccessView> uav;
		Com<ID3D11ComputeShader> computeShader;
		Com<ID3D11VertexShader> vertexShader;
	};

	// The state the bracket keeps, read back from the context.
	struct Snapshot
	{
		// These pointers are only compared; their references are already given back when the
		// constructor ends.
		ID3D11BlendState *blend = nullptr;
		FLOAT factor[4] = {};
		UINT mask = 0, stencilRef = 0, stride = 0, offset = 0, indexOffset = 0;
		ID3D11DepthStencilState *depth = nullptr;
		ID3D11RasterizerState *rasterizer = nullptr;
		ID3D11SamplerState *psSampler = nullptr, *csSampler = nullptr, *vsSampler = nullptr, *gsSampler = nullptr;
		ID3D11Buffer *psConstants = nullptr, *dsConstants = nullptr, *vertices = nullptr, *indices = nullptr;
		ID3D11ShaderResourceView *psView = nullptr, *lastCsView = nullptr;
		ID3D11UnorderedAccessView *uav = nullptr;
		ID3D11ComputeShader *cs = nullptr;
		ID3D11VertexShader *vs = nullptr;
		D3D11_PRIMITIVE_TOPOLOGY topology = D3D11_PRIMITIVE_TOPOLOGY_UNDEFINED;
		DXGI_FORMAT indexFormat = DXGI_FORMAT_UNKNOWN;

		// Reads the state and gives back the references the getters took
		// (the objects stay alive in HostObjects; only their identity counts).
		explicit Snapshot(ID3D11DeviceContext *c)
		{
			c->OMGetBlendState(&blend, factor, &mask);
			c->OMGetDepthStencilState(&depth, &stencilRef);
			c->RSGetState(&rasterizer);
			// Slots here must match those in BindAll. Several are the last of their kind in
			// Direct3D 11: sampler 15 of 0 to 15, constant buffer 13 of 0 to 13, resource 127 of 0
			// to 127 and vertex buffer 31 of 0 to 31. A save loop that ends one slot early would
			// miss them.
			c->PSGetSamplers(3, 1, &psSampler);
			c->CSGetSamplers(0, 1, &csSampler);
			c->VSGetSamplers(15, 1, &vsSampler);
			c->GSGetSamplers(1, 1, &gsSampler);
			c->PSGetConstantBuffers(2, 1, &psConstants);
			c->DSGetConstantBuffers(13, 1, &dsConstants);
			c->PSGetShaderResources(5, 1, &psView);
			c->CSGetShaderResources(127, 1, &lastCsView);
			c->CSGetUnorderedAccessViews(7, 1, &uav);
			c->CSGetShader(&cs, nullptr, nullptr);
			c->VSGetShader(&vs, nullptr, nullptr);
			c->IAGetPrimitiveTopology(&topology);
			c->IAGetVertexBuffers(31, 1, &vertices, &stride, &offset);
			c->IAGetIndexBuffer(&indices, &indexFormat, &indexOffset);
			// Each getter adds one reference per slot it returns, so an object bound in several
			// slots appears several times and is released as often. The host's sampler, bound in
			// four stages, is released four times here. Slots with nothing bound give null and are
			// skipped.
			IUnknown *all[] = {blend,       depth,    rasterizer, psSampler, csSampler,  vsSampler, gsSampler, psConstants,
							   dsConstants, vertices, indices,    psView,    lastCsView, uav,       cs,        vs};
			for (IUnknown *object : all)
				if (object)
					object->Release();
		}

		// EXPECT rather than ASSERT, so one run lists every field that differs. Pointers are
		// compared by identity: an equal but separate object counts as a difference.
		void ExpectEqual(const Snapshot &o) const
		{
			EXPECT_EQ(blend, o.blend);
			for (int i = 0; i < 4; ++i)
				EXPECT_EQ(factor[i], o.factor[i]);
			EXPECT_EQ(mask, o.mask);
			EXPECT_EQ(depth, o.depth);
			EXPECT_EQ(stencilRef, o.stencilRef);
			EXPECT_EQ(rasterizer, o.rasterizer);
			EXPECT_EQ(psSampler, o.psSampler);
			EXPECT_EQ(csSampler, o.csSampler);
			EXPECT_EQ(vsSampler, o.vsSampler);
			EXPECT_EQ(gsSampler, o.gsSampler);
			EXPECT_EQ(psConstants, o.psConstants);
			EXPECT_EQ(dsConstants, o.dsConstants);
			EXPECT_EQ(psView, o.psView);
			EXPECT_EQ(lastCsView, o.lastCsView);
			EXPECT_EQ(uav, o.uav);
			EXPECT_EQ(cs, o.cs);
			EXPECT_EQ(vs, o.vs);
			EXPECT_EQ(topology, o.topology);
			EXPECT_EQ(vertices, o.vertices);
			EXPECT_EQ(stride, o.stride);
			EXPECT_EQ(offset, o.offset);
			EXPECT_EQ(indices, o.indices);
			EXPECT_EQ(indexFormat, o.indexFormat);
			EXPECT_EQ(indexOffset, o.indexOffset);
		}
	};

	class Dx11StoredState : public D3D11DeviceTest
	{
	protected:
		// A fatal failure inside the base SetUp returns only from that function, so it has to be
		// asked for here before MakeObjects uses the device.
		void SetUp() override
		{
			D3D11DeviceTest::SetUp();
			if (HasFatalFailure())
				return;
			// The two values lie on either side of the 0.5 that MakeObjects tests, so each state
			// description differs between the sets.
			MakeObjects(host, 0.25f);
			MakeObjects(viewObjects, 0.75f);
		}

		// Direct3D 11 hands back the same state object for an identical description, so two equal
		// sets would share pointers and a missing restore could not be seen. The lod keeps them
		// apart: 0.25 gives blending off, write mask 7, LESS, no culling and MinLOD 0.25, while
		// 0.75 gives blending on, mask 15, GREATER, front culling and MinLOD 0.75.
		void MakeObjects(HostObjects &o, float lod)
		{
			D3D11_BLEND_DESC blend = {};
			blend.RenderTarget[0].BlendEnable = lod > 0.5f;
			blend.RenderTarget[0].SrcBlend = blend.RenderTarget[0].SrcBlendAlpha = D3D11_BLEND_ONE;
			blend.RenderTarget[0].DestBlend = blend.RenderTarget[0].DestBlendAlpha = D3D11_BLEND_ONE;
			blend.RenderTarget[0].BlendOp = blend.RenderTarget[0].BlendOpAlpha = D3D11_BLEND_OP_ADD;
			blend.RenderTarget[0].RenderTargetWriteMask = lod > 0.5f ? 15 : 7;
			ASSERT_TRUE(SUCCEEDED(device->CreateBlendState(&blend, &o.blend)));
			D3D11_DEPTH_STENCIL_DESC depth = {};
			depth.DepthEnable = TRUE;
			depth.DepthWriteMask = D3D11_DEPTH_WRITE_MASK_ALL;
			depth.DepthFunc = lod > 0.5f ? D3D11_COMPARISON_GREATER : D3D11_COMPARISON_LESS;
			ASSERT_TRUE(SUCCEEDED(device->CreateDepthStencilState(&depth, &o.depth)));
			D3D11_RASTERIZER_DESC rasterizer = {};
			rasterizer.FillMode = D3D11_FILL_SOLID;
			rasterizer.CullMode = lod > 0.5f ? D3D11_CULL_FRONT : D3D11_CULL_NONE;
			ASSERT_TRUE(SUCCEEDED(device->CreateRasterizerState(&rasterizer, &o.rasterizer)));
			D3D11_SAMPLER_DESC sampler = {};
			sampler.Filter = D3D11_FILTER_MIN_MAG_MIP_POINT;
			sampler.AddressU = sampler.AddressV = sampler.AddressW = D3D11_TEXTURE_ADDRESS_CLAMP;
			sampler.MinLOD = lod;
			sampler.MaxLOD = 10;
			ASSERT_TRUE(SUCCEEDED(device->CreateSamplerState(&sampler, &o.sampler)));
			D3D11_BUFFER_DESC buffer = {};
			// A constant buffer's size must be a multiple of 16. 256 bytes also hold the largest
			// offsets BindAll uses, 64 for vertices and 32 for indices.
			buffer.ByteWidth = 256;
			buffer.Usage = D3D11_USAGE_DEFAULT;
			buffer.BindFlags = D3D11_BIND_CONSTANT_BUFFER;
			ASSERT_TRUE(SUCCEEDED(device->CreateBuffer(&buffer, nullptr, &o.constants)));
			buffer.BindFlags = D3D11_BIND_VERTEX_BUFFER;
			ASSERT_TRUE(SUCCEEDED(device->CreateBuffer(&buffer, nullptr, &o.vertices)));
			buffer.BindFlags = D3D11_BIND_INDEX_BUFFER;
			ASSERT_TRUE(SUCCEEDED(device->CreateBuffer(&buffer, nullptr, &o.indices)));
			D3D11_TEXTURE2D_DESC texture = {};
			texture.Width = texture.Height = 4;
			texture.MipLevels = texture.ArraySize = 1;
			texture.Format = DXGI_FORMAT_R32G32B32A32_FLOAT;
			texture.SampleDesc.Count = 1;
			// Both flags are needed, since a shader-resource view and an unordered-access view are
			// made from this one texture.
			texture.BindFlags = D3D11_BIND_SHADER_RESOURCE | D3D11_BIND_UNORDERED_ACCESS;
			ASSERT_TRUE(SUCCEEDED(device->CreateTexture2D(&texture, nullptr, &o.texture)));
			ASSERT_TRUE(SUCCEEDED(device->CreateShaderResourceView(o.texture, nullptr, &o.view)));
			ASSERT_TRUE(SUCCEEDED(device->CreateUnorderedAccessView(o.texture, nullptr, &o.uav)));
			const std::string cs = ShaderBlob("texels_comp"), vs = ShaderBlob("fullscreen_vert");
			// An empty blob skips the creation and leaves the shader null, which BindAll then sets
			// as no shader for that stage.
			if (!cs.empty())
			{
				ASSERT_TRUE(SUCCEEDED(device->CreateComputeShader(cs.data(), cs.size(), nullptr, &o.computeShader)));
			}
			if (!vs.empty())
			{
				ASSERT_TRUE(SUCCEEDED(device->CreateVertexShader(vs.data(), vs.size(), nullptr, &o.vertexShader)));
			}
		}

		// Binds one set of objects in every kind of slot the bracket keeps.
		void BindAll(const HostObjects &o, float factor, UINT stencilRef, UINT stride)
		{
			const FLOAT factors[4] = {factor, 0.5f, 0.25f, 1.0f};
			// The stride also varies the sample mask: 16 gives 0x00FF010F and 32 gives 0x00FF011F,
			// so the mask differs between the two sets as well.
			context->OMSetBlendState(o.blend, factors, 0x00FF00FFu + stride);
			context->OMSetDepthStencilState(o.depth, stencilRef);
			context->RSSetState(o.rasterizer);
			// The setters take an array of raw pointers, so the object goes into a local whose
			// address serves as an array of one.
			ID3D11SamplerState *sampler = o.sampler;
			context->PSSetSamplers(3, 1, &sampler);
			context->CSSetSamplers(0, 1, &sampler);
			context->VSSetSamplers(15, 1, &sampler);
			context->GSSetSamplers(1, 1, &sampler);
			ID3D11Buffer *constants = o.constants;
			context->PSSetConstantBuffers(2, 1, &constants);
			context->DSSetConstantBuffers(13, 1, &constants);
			ID3D11ShaderResourceView *resource = o.view;
			context->PSSetShaderResources(5, 1, &resource);
			context->CSSetShaderResources(127, 1, &resource);
			ID3D11UnorderedAccessView *uav = o.uav;
			context->CSSetUnorderedAccessViews(7, 1, &uav, nullptr);
			context->CSSetShader(o.computeShader, nullptr, 0);
			context->VSSetShader(o.vertexShader, nullptr, 0);
			// The stride doubles as the choice of set. The host's 16 picks a line list and 16-bit
			// indices; the view's 32 picks a triangle strip and 32-bit indices.
			context->IASetPrimitiveTopology(stride == 16 ? D3D11_PRIMITIVE_TOPOLOGY_LINELIST : D3D11_PRIMITIVE_TOPOLOGY_TRIANGLESTRIP);
			ID3D11Buffer *vertices = o.vertices;
			// The vertex offset is 32 for stride 16 and 64 for stride 32. The index offset below
			// is the stride itself, a multiple of the index size in both cases.
			const UINT offset = stride * 2;
			context->IASetVertexBuffers(31, 1, &vertices, &stride, &offset);
			context->IASetIndexBuffer(o.indices, stride == 16 ? DXGI_FORMAT_R16_UINT : DXGI_FORMAT_R32_UINT, stride);
		}

		// A view's drawing: the platform's own states, topology and draws over the host's.
		void RenderView(RenderPlatform &platform, crossplatform::DeviceContext &deviceContext)
		{
			platform.StartRender(deviceContext);
			// This comes before the platform's own calls, so that the blend state and topology
			// left at the end are the platform's and the remaining slots hold viewObjects.
			BindAll(viewObjects, 0.125f, 7, 32);
			platform.SetStandardRenderState(deviceContext, crossplatform::STANDARD_ALPHA_BLENDING);
			platform.SetTopology(deviceContext, crossplatform::Topology::POINTLIST);
			platform.Draw(deviceContext, 3, 0);
		}

		HostObjects host, viewObjects;
	};
}

// Binds the host's set, takes a snapshot, brackets a view's drawing with store and restore, and
// compares a fresh snapshot with the first.
TEST_F(Dx11StoredState, AViewLeavesTheHostsStateAsItWas)
{
	RenderPlatform platform;
	platform.RestoreDeviceObjects(device.Get());
	crossplatform::DeviceContext deviceContext = platform.GetImmediateContext();
	BindAll(host, 0.375f, 3, 16);
	const Snapshot before(context);
	// Confirms that the binding took effect. Without this, a context that ignored it would compare
	// equal before and after and prove nothing.
	ASSERT_EQ(before.blend, host.blend.Get());
	ASSERT_EQ(before.uav, host.uav.Get());

	platform.StoreRenderState(deviceContext);
	RenderView(platform, deviceContext);
	const Snapshot during(context);
	const auto *alpha = static_cast<const RenderState *>(platform.GetStandardRenderState(crossplatform::STANDARD_ALPHA_BLENDING));
	ASSERT_NE(alpha, nullptr);
	// Shows that the view really replaced the host's state inside the bracket; otherwise a restore
	// that does nothing would also pass.
	EXPECT_EQ(during.blend, alpha->blendState);
	EXPECT_NE(during.rasterizer, before.rasterizer);
	platform.RestoreRenderState(deviceContext);

	Snapshot(context).ExpectEqual(before);
	// The stack must be back at depth 0 and the record it used must be empty, not merely skipped
	// by the depth.
	EXPECT_EQ(platform.GetStoredStates().GetDepth(), 0);
	EXPECT_TRUE(platform.GetStoredStates().GetRecord(0).IsEmpty());
	platform.InvalidateDeviceObjects();
}

// Five nested stores exceed the initial capacity of 4, so the fifth makes the stack grow to 8
// while four records are already in use.
TEST_F(Dx11StoredState, NestedBracketsGrowTheStackAndUnwindInOrder)
{
	RenderPlatform platform;
	platform.RestoreDeviceObjects(device.Get());
	crossplatform::DeviceContext deviceContext = platform.GetImmediateContext();
	ASSERT_EQ(platform.GetStoredStates().GetCapacity(), 4u);
	BindAll(host, 0.375f, 3, 16);
	const Snapshot before(context);
	// Only the first store sees the host's state. From the second on, each stores what the
	// previous view left, so the host's state returns only if record 0 is the last to be restored
	// and survived the growth.
	for (int i = 0; i < 5; ++i)
	{
		platform.StoreRenderState(deviceContext);
		RenderView(platform, deviceContext);
	}
	EXPECT_EQ(platform.GetStoredStates().GetDepth(), 5);
	EXPECT_EQ(platform.GetStoredStates().GetCapacity(), 8u);
	for (int i = 0; i < 5; ++i)
		platform.RestoreRenderState(deviceContext);
	Snapshot(context).ExpectEqual(before);
	for (int i = 0; i < 5; ++i)
		EXPECT_TRUE(platform.GetStoredStates().GetRecord(i).IsEmpty()) << "record " << i;

	// One restore too many is reported and changes nothing.
	BindAll(viewObjects, 0.125f, 7, 32);
	// The view's objects are bound now, so a surplus restore that replayed the old record 0 would
	// bring the host's state back and show up in the comparison.
	const Snapshot viewState(context);
	platform.RestoreRenderState(deviceContext);
	// The depth stays at 0 and does not go below it.
	EXPECT_EQ(platform.GetStoredStates().GetDepth(), 0);
	Snapshot(context).ExpectEqual(viewState);
	platform.InvalidateDeviceObjects();
}

// With saving switched off, store and restore may still be called in pairs, but the view's
// bindings remain, no depth is counted and record 0 stays empty.
TEST_F(Dx11StoredState, WithoutStateSavingTheViewsStateStays)
{
	RenderPlatform platform;
	platform.SetCanSaveAndRestore(false);
	platform.RestoreDeviceObjects(device.Get());
	crossplatform::DeviceContext deviceContext = platform.GetImmediateContext();
	BindAll(host, 0.375f, 3, 16);
	platform.StoreRenderState(deviceContext);
	BindAll(viewObjects, 0.125f, 7, 32);
	// Taken between the two calls, so the comparison shows that the restore itself changed
	// nothing.
	const Snapshot viewState(context);
	platform.RestoreRenderState(deviceContext);
	Snapshot(context).ExpectEqual(viewState);
	EXPECT_EQ(platform.GetStoredStates().GetDepth(), 0);
	EXPECT_TRUE(platform.GetStoredStates().GetRecord(0).IsEmpty());
	EXPECT_EQ(platform.GetMapType(), D3D11_MAP_WRITE);
	platform.InvalidateDeviceObjects();
}
