// Textures, buffers and structured buffers on vkd3d: what is uploaded reads
// back; views, states and heaps follow the texture's shape.
#include "D3D12DeviceFixture.h"
#include "TextureRoundTrip.h"

#include "Base/MemoryInterface.h"
#include "Platform/Direct3D12/Buffer.h"
#include "Platform/Direct3D12/Layout.h"
#include "Platform/Direct3D12/PlatformStructuredBuffer.h"
#include "Platform/Direct3D12/Texture.h"
#include "support/StreamCapture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <numeric>

namespace vanto::test
{
	using namespace crossplatform;
	using D3D12Texture = D3D12DeviceTest;

	namespace
	{
		// Fills a buffer with bytes that depend only on index and seed, so a failed comparison can
		// be repeated exactly. The i * 7 term alone would repeat every 256 bytes; i / 251 breaks
		// that. With seed 1, byte 0 is 1 and byte 256 is 1 + 1792 + 1, which wraps to 2. Rows that
		// slip by D3D12's 256-byte row alignment therefore do not compare equal by chance.
		std::vector<uint8_t> Pattern(size_t bytes, uint8_t seed)
		{
			std::vector<uint8_t> data(bytes);
			for (size_t i = 0; i < bytes; ++i)
				data[i] = uint8_t(seed + i * 7 + i / 251);
			return data;
		}
	}

	TEST_F(D3D12Texture, EachResourceKindReadsBackWhatWasUploaded)
	{
		// One texture shape with its expected extent. The texel count covers the top mip of all
		// layers, faces or slices: the array has 4 * 4 * 3 = 48 although it has a second mip, the
		// cubemap 2 * 2 * 6 = 24 and the volume 4 * 3 * 5 = 60.
		struct Case
		{
			const char *kind;
			std::function<bool(dx12::Texture &)> make;
			int texels;
			// Size of one texel, not of the whole texture; multiplied by texels it gives the
			// length of the upload.
			int bytes;
		} cases[] = {
			{"2D RGBA8", [&](dx12::Texture &t) { return t.ensureTexture2DSizeAndFormat(&platform, 8, 4, PixelFormat::RGBA_8_UNORM); }, 32, 4},
			{"2D R32F computable target",
			 [&](dx12::Texture &t) { return t.ensureTexture2DSizeAndFormat(&platform, 5, 3, PixelFormat::R_32_FLOAT, true, true); }, 15, 4},
			{"2D RGBA16F", [&](dx12::Texture &t) { return t.ensureTexture2DSizeAndFormat(&platform, 3, 3, PixelFormat::RGBA_16_FLOAT); }, 9, 8},
			{"array of 3 with 2 mips",
			 [&](dx12::Texture &t) { return t.ensureTextureArraySizeAndFormat(&platform, 4, 4, 3, 2, PixelFormat::RGBA_8_UNORM, true); }, 48, 4},
			{"cubemap",
			 [&](dx12::Texture &t) { return t.ensureTextureArraySizeAndFormat(&platform, 2, 2, 1, 1, PixelFormat::RGBA_8_UNORM, false, true, true); },
			 24, 4},
			{"volume", [&](dx12::Texture &t) { return t.ensureTexture3DSizeAndFormat(&platform, 4, 3, 5, PixelFormat::R_32_FLOAT, true); }, 60, 4},
		};
		// Moves on with each case, so bytes left over from an earlier texture cannot pass for this
		// one's.
		uint8_t seed = 1;
		for (const Case &c : cases)
		{
			dx12::Texture texture(c.kind);
			// The ensure calls return true when they build something, so a fresh texture has to
			// give true here; the next test covers the false that means nothing changed.
			ASSERT_TRUE(c.make(texture)) << c.kind;
			ASSERT_TRUE(texture.IsValid()) << c.kind;
			const std::vector<uint8_t> data = Pattern(size_t(c.texels * c.bytes), seed++);
			texture.setTexels(context, data.data(), 0, c.texels);
			EXPECT_EQ(ReadTexels(device, context, texture, c.texels, c.bytes), data) << c.kind;

			// A run that starts inside a row and ends inside a later layer or slice.
			const int first = c.texels / 3 + 1, count = c.texels / 2;
			// For the 48-texel array first is 17 and count is 24, so texels 17 to 40 are written:
			// from the second texel of layer 1 to the third row of layer 2. The +100 on the seed
			// keeps the patch's bytes different in pattern from the data below it.
			const std::vector<uint8_t> patch = Pattern(size_t(count * c.bytes), uint8_t(seed + 100));
			texture.setTexels(context, patch.data(), first, count);
			std::vector<uint8_t> expected = data;
			// Only the patched run changes in the expected bytes, so the comparison also proves
			// that the texels before and after it keep the first upload.
			std::copy(patch.begin(), patch.end(), expected.begin() + first * c.bytes);
			EXPECT_EQ(ReadTexels(device, context, texture, c.texels, c.bytes), expected) << c.kind;
			// Beyond the texture: refused, nothing written.
			StreamCapture err(std::cerr);
			// The run starts on the last texel, which exists, and ends one past it, so a check of
			// the start index alone would let it through.
			texture.setTexels(context, patch.data(), c.texels - 1, 2);
			EXPECT_NE(err.str().find("cannot write texels"), std::string::npos) << c.kind;
		}

		// Vertex and index buffers live in upload memory that the GPU reads.
		const LayoutDesc desc[] = {{"POSITION", 0, PixelFormat::RGB_32_FLOAT, 0, 0}, {"TEXCOORD", 0, PixelFormat::RG_32_FLOAT, 0, 12},
								   {"TEXCOORD", 1, PixelFormat::RGB_32_FLOAT, 0, 20}};
		// The three elements take 12 + 8 + 12 = 32 bytes, and that stride sizes the vertex buffer:
		// 36 vertices of 32 bytes are the 1152 bytes of pattern made below.
		std::unique_ptr<Layout> layout(platform.CreateLayout(3, desc));
		const std::vector<uint8_t> vertices = Pattern(36 * 32, 9), indices = Pattern(300 * 2, 11);
		std::unique_ptr<crossplatform::Buffer> vertexBuffer(platform.CreateBuffer()), indexBuffer(platform.CreateBuffer());
		vertexBuffer->EnsureVertexBuffer(&platform, 36, layout.get(), vertices.data());
		indexBuffer->EnsureIndexBuffer(&platform, 300, 2, indices.data());
		for (auto [buffer, data] : {std::pair{vertexBuffer.get(), &vertices}, std::pair{indexBuffer.get(), &indices}})
		{
			// D3D12 requires a read-back heap resource to be created in the copy-destination state
			// and to stay in it, so no barrier is needed before the copy.
			ID3D12Resource *readBack = MakeBuffer(D3D12_HEAP_TYPE_READBACK, data->size(), D3D12_RESOURCE_STATE_COPY_DEST);
			// Resources in an upload heap stay in the generic-read state, which includes copy
			// source, so the source needs no barrier either.
			device.GetCommandList()->CopyBufferRegion(readBack, 0, static_cast<dx12::Buffer *>(buffer)->GetResource(), 0, data->size());
			// The copy is only recorded until the list is executed; reading the buffer before this
			// would not show the copied bytes.
			ASSERT_TRUE(device.Execute());
			EXPECT_EQ(ReadBack(readBack, data->size()), *data);
			readBack->Release();
		}

		// A structured buffer's contents reach the read-back ring.
		struct Element
		{
			float v[4];
		};
		// Each element differs in its first float, so elements that arrive in the wrong order or
		// at the wrong stride fail the comparison; element 3 is {3, 0.5, -1, 1e6}.
		std::vector<Element> elements(10);
		for (size_t i = 0; i < elements.size(); ++i)
			elements[i] = {{float(i), 0.5f, -1.0f, 1e6f}};
		dx12::PlatformStructuredBuffer structured;
		structured.RestoreDeviceObjects(&platform, 10, sizeof(Element), true, true, elements.data());
		// The copy is made under frame 7 and opened under frame 9, because the read side goes by
		// the context's frame number and looks for data from an earlier frame, once the GPU has
		// run the copy.
		context.frameNumber = 7;
		structured.CopyToReadBuffer(context);
		ASSERT_TRUE(device.Execute());
		context.frameNumber = 9;
		const auto *read = static_cast<const Element *>(structured.OpenReadBuffer(context));
		ASSERT_NE(read, nullptr);
		// A bytewise comparison is right for these floats because they are copied and never
		// computed with.
		EXPECT_EQ(std::memcmp(read, elements.data(), sizeof(Element) * 10), 0);
		// Pairs with OpenReadBuffer; the pointer in read must not be used after this.
		structured.CloseReadBuffer(context);
	}

	// Checks the meaning of the creators' result: true when a resource was built, false both when
	// the texture already had the requested shape and when the request was refused. IsValid tells
	// those two kinds of false apart.
	TEST_F(D3D12Texture, CreatorsKeepAnUnchangedTextureAndRefuseSizesBeyondTheDevice)
	{
		dx12::Texture texture("kept");
		EXPECT_TRUE(texture.ensureTexture2DSizeAndFormat(&platform, 16, 8, PixelFormat::RGBA_16_FLOAT, true, true));
		// Resource and view are both remembered, since a needless rebuild could show up in either
		// of them.
		void *resource = texture.AsD3D12Resource();
		const SIZE_T view = texture.GetMainView().ptr;
		EXPECT_FALSE(texture.ensureTexture2DSizeAndFormat(&platform, 16, 8, PixelFormat::RGBA_16_FLOAT, true, true));
		EXPECT_EQ(texture.AsD3D12Resource(), resource);
		EXPECT_EQ(texture.GetMainView().ptr, view);
		// Only the first flag differs from the call before, yet the texture is rebuilt: the usage
		// flags are part of the shape, as size and format are.
		EXPECT_TRUE(texture.ensureTexture2DSizeAndFormat(&platform, 16, 8, PixelFormat::RGBA_16_FLOAT, false, true));

		// Each request breaks one limit of D3D12. A 2D texture may be 16384 wide, so 16385 is one
		// too many; arrays stop at 2048 layers, and 400 cubes need 400 * 6 = 2400; volumes stop at
		// 2048 slices. A volume of 4 * 4 * 4 has only 3 mips (4, 2, 1), so 20 cannot exist. A size
		// of zero is refused with the same report.
		struct Case
		{
			const char *what;
			std::function<bool(dx12::Texture &)> make;
		} cases[] = {
			{"2D wider than the device", [&](dx12::Texture &t) { return t.ensureTexture2DSizeAndFormat(&platform, 16385, 4, PixelFormat::R_8_UNORM); }},
			{"2D of no size", [&](dx12::Texture &t) { return t.ensureTexture2DSizeAndFormat(&platform, 0, 4, PixelFormat::R_8_UNORM); }},
			{"array of 4096 layers",
			 [&](dx12::Texture &t) { return t.ensureTextureArraySizeAndFormat(&platform, 4, 4, 4096, 1, PixelFormat::R_8_UNORM); }},
			{"cube array of 400 cubes",
			 [&](dx12::Texture &t) { return t.ensureTextureArraySizeAndFormat(&platform, 4, 4, 400, 1, PixelFormat::R_8_UNORM, false, false, true); }},
			{"volume deeper than the device",
			 [&](dx12::Texture &t) { return t.ensureTexture3DSizeAndFormat(&platform, 4, 4, 4096, PixelFormat::R_8_UNORM); }},
			{"volume of 20 mips", [&](dx12::Texture &t) { return t.ensureTexture3DSizeAndFormat(&platform, 4, 4, 4, PixelFormat::R_8_UNORM, false, 20); }},
		};
		for (const Case &c : cases)
		{
			dx12::Texture refused(c.what);
			// Made anew for each case, so a report from an earlier case cannot satisfy the search
			// below.
			StreamCapture err(std::cerr);
			EXPECT_FALSE(c.make(refused)) << c.what;
			EXPECT_FALSE(refused.IsValid()) << c.what;
			EXPECT_NE(err.str().find("beyond the device's limits"), std::string::npos) << c.what << ": " << err.str();
		}
	}

	// The resource is typeless so that one piece of memory can be seen as D32_FLOAT by the depth
	// view and as R32_FLOAT by a shader's view; a resource typed as D32_FLOAT could not be given
	// the second.
	TEST_F(D3D12Texture, DepthTargetsAreTypelessAndMoveToDepthWriteAtOnce)
	{
		dx12::Texture depth("depth");
		ASSERT_TRUE(depth.ensureTexture2DSizeAndFormat(&platform, 8, 8, PixelFormat::D_32_FLOAT, false, false, true));
		const D3D12_RESOURCE_DESC desc = static_cast<ID3D12Resource *>(depth.AsD3D12Resource())->GetDesc();
		EXPECT_EQ(desc.Format, DXGI_FORMAT_R32_TYPELESS);
		EXPECT_EQ(depth.GetViewFormat(), DXGI_FORMAT_R32_FLOAT);
		EXPECT_EQ(depth.GetCurrentState(), D3D12_RESOURCE_STATE_DEPTH_READ);
		// Asking for the view is what moves the state, so the DEPTH_READ check has to come before
		// this call and the DEPTH_WRITE check after it.
		ASSERT_NE(depth.AsD3D12DepthStencilView(), nullptr);
		EXPECT_EQ(depth.GetCurrentState(), D3D12_RESOURCE_STATE_DEPTH_WRITE);
		EXPECT_EQ(platform.GetPendingBarrierCount(), 0); // flushed at once
	}

	// Follows the tracked state of single layers. Render-target requests flush their barrier at
	// once, while shader-resource requests and whole-resource state queries leave theirs pending
	// until FlushBarriers, which is why the pending count is checked after each step.
	TEST_F(D3D12Texture, SubresourceStatesMoveAloneAndComeBackTogether)
	{
		dx12::Texture array("array");
		ASSERT_TRUE(array.ensureTextureArraySizeAndFormat(&platform, 4, 4, 4, 1, PixelFormat::RGBA_8_UNORM, false, true));
		array.SetCurrentState(D3D12_RESOURCE_STATE_GENERIC_READ);
		// The view takes layer then mip, while GetCurrentState takes mip then layer, so (2, 0)
		// here is the same subresource as (0, 2) below. The texture has one mip and four layers.
		ASSERT_NE(array.AsD3D12RenderTargetView(2, 0), nullptr);
		EXPECT_EQ(array.GetCurrentState(0, 2), D3D12_RESOURCE_STATE_RENDER_TARGET);
		// A neighbouring layer must not follow layer 2, which a barrier on the whole resource
		// would have caused.
		EXPECT_EQ(array.GetCurrentState(0, 1), D3D12_RESOURCE_STATE_GENERIC_READ);
		EXPECT_EQ(platform.GetPendingBarrierCount(), 0);
		// The whole-resource state brings that one subresource back, batched.
		EXPECT_EQ(array.GetCurrentState(), D3D12_RESOURCE_STATE_GENERIC_READ);
		// One barrier and not four: the other three layers were already in the state wanted.
		// Asking for the whole-resource state is therefore not a plain read, as it can queue work.
		EXPECT_EQ(platform.GetPendingBarrierCount(), 1);
		// The tracked state changes as soon as the barrier is queued, before the flush below sends
		// it to the command list.
		EXPECT_EQ(array.GetCurrentState(0, 2), D3D12_RESOURCE_STATE_GENERIC_READ);
		// Empties the queue, so that the count of 1 further down belongs to the shader-resource
		// request alone.
		platform.FlushBarriers();
		// Shader-resource requests are batched; a mip beyond the texture is mip 0.
		array.SetCurrentState(D3D12_RESOURCE_STATE_RENDER_TARGET);
		// The texture has one mip, so mip 7 falls back to 0 and the request gives the very
		// descriptor stored for layer 1, mip 0.
		EXPECT_EQ(array.AsD3D12ShaderResourceView(0, 1, 7), array.ShaderResourceView(false, 0, 1, 0));
		EXPECT_EQ(array.GetCurrentState(0, 1), D3D12_RESOURCE_STATE_GENERIC_READ);
		EXPECT_EQ(platform.GetPendingBarrierCount(), 1);
		platform.FlushBarriers();
		// An unordered-access texture keeps its state across an upload.
		dx12::Texture computable("computable");
		ASSERT_TRUE(computable.ensureTexture2DSizeAndFormat(&platform, 2, 2, PixelFormat::R_32_FLOAT, true));
		const float texels[4] = {1, 2, 3, 4};
		computable.setTexels(context, texels, 0, 4);
		EXPECT_EQ(computable.GetCurrentState(), D3D12_RESOURCE_STATE_UNORDERED_ACCESS);
	}

	// Checks how many descriptors each shape gets and that different ways of looking at one
	// texture give different ones. In the view calls, -1 for layer or mip stands for all of them.
	TEST_F(D3D12Texture, CubemapArraysHaveTheirViewTables)
	{
		dx12::Texture cubes("cubes");
		ASSERT_TRUE(cubes.ensureTextureArraySizeAndFormat(&platform, 8, 8, 2, 3, PixelFormat::RGBA_16_FLOAT, true, false, true));
		// Two cubes of six faces each; per-layer views count faces and not cubes.
		EXPECT_EQ(cubes.GetLayerCount(), 12);
		// The main view, the faces as a 2D array, the cubes as a cube array, then mips, layers and both.
		EXPECT_EQ(cubes.GetShaderResourceHeap().GetCapacity(), 1 + 2 + 3 + 12 + 36);
		// A shader's cubemap array seen through one cube: an array view of it, not the cube's own.
		dx12::Texture one("one cube");
		ASSERT_TRUE(one.ensureTextureArraySizeAndFormat(&platform, 4, 4, 1, 1, PixelFormat::RGBA_8_UNORM, false, false, true));
		// A cube and a cube array are different view dimensions in D3D12, so a shader that
		// declares a cube array needs its own descriptor even when the texture holds a single
		// cube. Type 0 asks for no particular kind and gives the main view.
		const auto *asCubeArray = static_cast<D3D12_CPU_DESCRIPTOR_HANDLE *>(one.AsD3D12ShaderResourceView(dx12::Texture::kTextureCubeArrayType));
		ASSERT_NE(asCubeArray, nullptr);
		EXPECT_NE(asCubeArray->ptr, one.GetMainView().ptr);
		EXPECT_EQ(static_cast<D3D12_CPU_DESCRIPTOR_HANDLE *>(one.AsD3D12ShaderResourceView(0))->ptr, one.GetMainView().ptr);
		// One view for each of the 3 mips over all layers, and one for each layer of each mip, 12
		// * 3 = 36, so 39 in all.
		EXPECT_EQ(cubes.GetUnorderedAccessHeap().GetCapacity(), 3 + 36);
		const auto *main = cubes.ShaderResourceView(false, 0, -1, -1);
		const auto *asArray = cubes.ShaderResourceView(false, dx12::Texture::kTexture2DArrayType, -1, -1);
		EXPECT_NE(main->ptr, asArray->ptr);
		// Layer 5 at mip 2, the smallest level: a descriptor from the layer-and-mip part of the
		// table.
		EXPECT_NE(cubes.ShaderResourceView(false, 0, 5, 2)->ptr, main->ptr);

		dx12::Texture volume("volume");
		ASSERT_TRUE(volume.ensureTexture3DSizeAndFormat(&platform, 32, 32, 32, PixelFormat::R_16_FLOAT, true, 4));
		EXPECT_EQ(volume.GetMipUavCount(), 4u);
		// The main view and one for each of the 4 mips. A volume has no array layers, so the
		// per-layer parts of the table are absent.
		EXPECT_EQ(volume.GetShaderResourceHeap().GetCapacity(), 1 + 4);
	}

	TEST_F(D3D12Texture, WrapsAHostResourceWithoutOwningIt)
	{
		const dx12::CD3DX12_HEAP_PROPERTIES heap(D3D12_HEAP_TYPE_DEFAULT);
		// Six layers and one mip: the least that can be seen as a cubemap, which the wrapper below
		// is told to make of it.
		const dx12::CD3DX12_RESOURCE_DESC desc = dx12::CD3DX12_RESOURCE_DESC::Tex2D(DXGI_FORMAT_R8G8B8A8_UNORM, 4, 4, 6, 1, 1, 0,
																				  D3D12_RESOURCE_FLAG_ALLOW_RENDER_TARGET);
		ID3D12Resource *host = nullptr;
		ASSERT_EQ(device.GetDevice()->CreateCommittedResource(&heap, D3D12_HEAP_FLAG_NONE, &desc, D3D12_RESOURCE_STATE_GENERIC_READ, nullptr,
															  IID_ID3D12Resource, reinterpret_cast<void **>(&host)),
				  S_OK);
		// Raises the count to two, so that a stray release by the wrapper shows as a wrong number
		// at the end and does not destroy the resource under the test.
		host->AddRef();
		{
			dx12::Texture wrapper("host");
			wrapper.InitFromExternalTexture2D(&platform, host, nullptr, true);
			EXPECT_TRUE(wrapper.IsExternal());
			EXPECT_TRUE(wrapper.IsCubemap());
			// The six layers are counted as one cube, not as an array of six.
			EXPECT_EQ(wrapper.GetArraySize(), 1);
			EXPECT_EQ(wrapper.GetFormat(), PixelFormat::RGBA_8_UNORM);
			EXPECT_TRUE(wrapper.HasRenderTargets());
			// The resource was created in GENERIC_READ, but a wrapper with render targets starts
			// from RENDER_TARGET. The next test shows how SetImageLayout gives the wrapper the
			// host's state.
			EXPECT_EQ(wrapper.GetCurrentState(), D3D12_RESOURCE_STATE_RENDER_TARGET);
			const SIZE_T view = wrapper.GetMainView().ptr;
			wrapper.InitFromExternalTexture2D(&platform, host, nullptr, true);
			// Wrapping the same resource again keeps the view already made, so a host may hand it
			// over every frame.
			EXPECT_EQ(wrapper.GetMainView().ptr, view);
			// A host's own view is taken as it is.
			D3D12_CPU_DESCRIPTOR_HANDLE hostView = wrapper.GetMainView();
			wrapper.InitFromExternalTexture2D(&platform, host, &hostView, false);
			EXPECT_EQ(wrapper.GetMainView().ptr, hostView.ptr);
			wrapper.InvalidateDeviceObjects();
		}
		// The wrapper let go of it without releasing it: the host's two references remain.
		EXPECT_EQ(host->Release(), 1u);
		host->Release();
	}

	// A typeless depth resource of the host, as a real frame hands it over in a
	// state of the host's: read by the frame, then given back in that state.
	TEST_F(D3D12Texture, AHostResourceReturnsToTheStateTheHostGave)
	{
		const dx12::CD3DX12_HEAP_PROPERTIES heap(D3D12_HEAP_TYPE_DEFAULT);
		const dx12::CD3DX12_RESOURCE_DESC desc =
			dx12::CD3DX12_RESOURCE_DESC::Tex2D(DXGI_FORMAT_R32_TYPELESS, 8, 8, 1, 1, 1, 0, D3D12_RESOURCE_FLAG_ALLOW_DEPTH_STENCIL);
		ID3D12Resource *host = nullptr;
		ASSERT_EQ(device.GetDevice()->CreateCommittedResource(&heap, D3D12_HEAP_FLAG_NONE, &desc, D3D12_RESOURCE_STATE_DEPTH_WRITE, nullptr,
															  IID_ID3D12Resource, reinterpret_cast<void **>(&host)),
				  S_OK);
		// Both shader-read bits together, as a host would leave a depth buffer that any shader
		// stage may sample.
		const auto kShaderRead = D3D12_RESOURCE_STATE_PIXEL_SHADER_RESOURCE | D3D12_RESOURCE_STATE_NON_PIXEL_SHADER_RESOURCE;
		{
			dx12::Texture wrapper("host depth");
			// Each frame's state in turn; the resource is really in it at each step.
			for (D3D12_RESOURCE_STATES state : {D3D12_RESOURCE_STATE_DEPTH_WRITE, kShaderRead, D3D12_RESOURCE_STATE_DEPTH_WRITE})
			{
				// Size and format are passed because the resource is typeless and cannot say by
				// itself that it holds depth.
				wrapper.InitFromExternalTexture2D(&platform, host, nullptr, false, 8, 8, PixelFormat::D_32_FLOAT);
				EXPECT_EQ(wrapper.GetFormat(), PixelFormat::D_32_FLOAT) << "the host's format, not the typeless resource's";
				EXPECT_EQ(wrapper.GetViewFormat(), DXGI_FORMAT_R32_FLOAT);
				// Tells the wrapper which state the host left the resource in. It has to come
				// before the view is requested, since barriers start from the tracked state, and
				// it is the state that RestoreImageLayout goes back to.
				wrapper.SetImageLayout(int(state));
				EXPECT_EQ(wrapper.GetCurrentState(), state);
				ASSERT_NE(wrapper.AsD3D12ShaderResourceView(), nullptr);
				// Undoes whatever move the view request made. The checks below want the old state
				// back and nothing pending, because the host records its own commands next and
				// knows nothing of the platform's queue.
				wrapper.RestoreImageLayout(context);
				EXPECT_EQ(wrapper.GetCurrentState(), state);
				EXPECT_EQ(platform.GetPendingBarrierCount(), 0);
				ASSERT_TRUE(device.Execute());
				// The host moves it on to the next frame's state itself.
				const D3D12_RESOURCE_STATES next = state == kShaderRead ? D3D12_RESOURCE_STATE_DEPTH_WRITE : kShaderRead;
				// Written straight to the command list, as a host would do it, without the wrapper
				// being told. Its before-state is the state the host gave, so it is correct only
				// if the restore really took place. The passes run DEPTH_WRITE, shader read,
				// DEPTH_WRITE, each one starting where the barrier before it ended.
				D3D12_RESOURCE_BARRIER barrier = {};
				barrier.Type = D3D12_RESOURCE_BARRIER_TYPE_TRANSITION;
				barrier.Transition = {host, D3D12_RESOURCE_BARRIER_ALL_SUBRESOURCES, state, next};
				device.GetCommandList()->ResourceBarrier(1, &barrier);
			}
			// An unknown state moves nothing.
			wrapper.SetImageLayout(0xFFFF);
			// Compared with the state after the restore, because an unknown layout gives no state
			// to return to.
			const D3D12_RESOURCE_STATES before = wrapper.GetCurrentState();
			wrapper.RestoreImageLayout(context);
			EXPECT_EQ(wrapper.GetCurrentState(), before);
			wrapper.InvalidateDeviceObjects();
		}
		// Runs the host barrier recorded in the last pass. It must come before the release, since
		// a command list does not keep the resources it names alive.
		ASSERT_TRUE(device.Execute());
		host->Release();
	}

	namespace
	{
		// The host's books of video memory: bytes and resources still live.
		class VideoBooks final : public base::MemoryInterface
		{
		public:
			void *Allocate(size_t bytes, size_t, const char *) override { return std::malloc(bytes); }
			void Deallocate(void *p) override { std::free(p); }
			// Books by resource address. If one address were booked twice with 100 bytes, live
			// would hold a single entry but total 200, and one release would leave 100; the test's
			// check that total ends at zero catches that.
			void RecordVideoAllocation(void *resource, int bytes, const char *) override
			{
				live[resource] = bytes;
				total += bytes;
			}
			void RecordVideoDeallocation(void *resource) override
			{
				// An address that was never booked is counted in unknown and changes nothing else,
				// so a double release shows in the test's final check and does not drive total
				// below zero.
				auto found = live.find(resource);
				if (found == live.end())
				{
					++unknown;
					return;
				}
				// The size comes from the entry, since the caller passes only the address; it has
				// to be subtracted before the entry is erased.
				total -= found->second;
				live.erase(found);
			}
			std::map<void *, int> live;
			long long total = 0;
			int unknown = 0;
		};
	}

	TEST_F(D3D12Texture, ResourcesAreBookedWithTheHostsMemoryUntilTheyAreReleased)
	{
		// Outlives the platform: what stays booked books back into it later.
		static VideoBooks books;
		// The books are static, so they are emptied in case the test runs more than once in one
		// process.
		books = {};
		// The platform's first frame writes its dummies' texels; that is not what is looked at.
		platform.StartRender(context);
		platform.SetMemoryInterface(&books);
		{
			dx12::Texture texture("booked");
			ASSERT_TRUE(texture.ensureTexture2DSizeAndFormat(&platform, 64, 32, PixelFormat::RGBA_16_FLOAT, true, true));
			ASSERT_EQ(books.live.count(texture.AsD3D12Resource()), 1u);
			// 64 * 32 texels of 8 bytes are 16384 bytes. It is a lower bound because alignment may
			// make the allocation larger.
			EXPECT_GE(books.total, 64 * 32 * 8);
			std::unique_ptr<PlatformStructuredBuffer> buffer(platform.CreatePlatformStructuredBuffer());
			buffer->RestoreDeviceObjects(&platform, 16, 16, true, true, nullptr);
			// The texture is already booked, so more than one entry means the structured buffer
			// has added its own.
			EXPECT_GT(books.live.size(), 1u);
			buffer->InvalidateDeviceObjects();
			texture.InvalidateDeviceObjects();
			// Released only once the GPU can no longer use them.
			EXPECT_FALSE(books.live.empty());
		}
		// The commands go first, then enough frames for the deferred releases to come of age:
		// StartRender is what moves their age on, so kReleaseAge calls bring both objects'
		// resources to release.
		ASSERT_TRUE(device.Execute());
		for (int frame = 0; frame < dx12::RenderPlatform::kReleaseAge; ++frame)
			platform.StartRender(context);
		EXPECT_TRUE(books.live.empty()) << books.live.size() << " resources still booked";
		EXPECT_EQ(books.total, 0);
		EXPECT_EQ(books.unknown, 0);
		// Comes after the checks, so that the releases above are still reported to the books.
		platform.SetMemoryInterface(nullptr);
	}

	// Checks the native descriptions derived from plain arguments, with no data uploaded: input
	// elements from the layout, view sizes from counts and strides, and the index format from the
	// index size.
	TEST_F(D3D12Texture, BuffersAndLayoutsAreShapedByTheirArguments)
	{
		const LayoutDesc desc[] = {{"POSITION", 0, PixelFormat::RGB_32_FLOAT, 0, 0}, {"TEXCOORD", 0, PixelFormat::RG_32_FLOAT, 0, 12},
								   {"TEXCOORD", 1, PixelFormat::RGB_32_FLOAT, 0, 20}};
		std::unique_ptr<Layout> layout(platform.CreateLayout(3, desc));
		// Held by reference, because the platform is later expected to return this very object's
		// address as the current layout.
		const auto &input = static_cast<dx12::Layout *>(layout.get())->GetInputLayoutDesc();
		ASSERT_EQ(input.NumElements, 3u);
		EXPECT_EQ(input.pInputElementDescs[0].Format, DXGI_FORMAT_R32G32B32_FLOAT);
		EXPECT_EQ(input.pInputElementDescs[1].Format, DXGI_FORMAT_R32G32_FLOAT);
		EXPECT_EQ(input.pInputElementDescs[2].Format, DXGI_FORMAT_R32G32B32_FLOAT);
		EXPECT_STREQ(input.pInputElementDescs[2].SemanticName, "TEXCOORD");
		EXPECT_EQ(input.pInputElementDescs[2].SemanticIndex, 1u);
		EXPECT_EQ(input.pInputElementDescs[0].InputSlotClass, D3D12_INPUT_CLASSIFICATION_PER_VERTEX_DATA);
		// The end of the last element: offset 20 plus 12 bytes.
		EXPECT_EQ(layout->GetStructSize(), 32);
		platform.SetLayout(context, layout.get());
		platform.SetLayout(context, layout.get());
		EXPECT_EQ(platform.GetCurrentInputLayout(), &input);
		// The layout was set twice, yet one Unapply already clears it from the platform. The third
		// Unapply has no SetLayout left to match and is reported.
		layout->Unapply(context);
		EXPECT_EQ(platform.GetCurrentInputLayout(), nullptr);
		layout->Unapply(context);
		// Stays in place to the end of the test, so it also catches the report about the 3-byte
		// index buffer.
		StreamCapture err(std::cerr);
		layout->Unapply(context);
		EXPECT_NE(err.str().find("Calling Unapply without a previous Apply"), std::string::npos);

		std::unique_ptr<crossplatform::Buffer> vertices(platform.CreateBuffer()), indices(platform.CreateBuffer()), odd(platform.CreateBuffer());
		// Null data still gives a buffer of full size: 36 vertices times the layout's 32 bytes
		// make the 1152 below.
		vertices->EnsureVertexBuffer(&platform, 36, layout.get(), nullptr);
		const auto *vertexView = static_cast<const D3D12_VERTEX_BUFFER_VIEW *>(vertices->GetVertexBufferView());
		EXPECT_EQ(vertexView->SizeInBytes, 1152u);
		EXPECT_EQ(vertexView->StrideInBytes, 32u);
		indices->EnsureIndexBuffer(&platform, 300, 2, nullptr);
		const auto *indexView = static_cast<const D3D12_INDEX_BUFFER_VIEW *>(indices->GetIndexBufferView());
		EXPECT_EQ(indexView->SizeInBytes, 600u);
		EXPECT_EQ(indexView->Format, DXGI_FORMAT_R16_UINT);
		// D3D12 has index formats of 2 and 4 bytes only, so a size of 3 gives a report and no
		// resource.
		odd->EnsureIndexBuffer(&platform, 10, 3, nullptr);
		EXPECT_NE(err.str().find("Improve this!"), std::string::npos);
		EXPECT_EQ(static_cast<dx12::Buffer *>(odd.get())->GetResource(), nullptr);
	}
}
