// Vertex and index buffers on a device: sizes, usage and bind flags as the
// platform's state-save flag and the caller ask, the CPU's writes and the
// initial data read back through a staging copy, and the index format and
// stream-output target that the platform binds.
#include "CapturedErrors.h"
#include "D3D11Device.h"

#include "Platform/CrossPlatform/Layout.h"
#include "Platform/Direct3D11/Buffer.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <numeric>
#include <utility>

using namespace vanto;
using namespace vanto::dx11;
using namespace vanto::dx11::test;

namespace
{
	// The tests make buffers through the platform and then ask the Direct3D context and the buffer
	// itself what came of it. Get calls of Direct3D return an added reference, so a bound pointer
	// that is fetched has to be released before the variable is reused.
	class Dx11Buffer : public D3D11PlatformTest
	{
	protected:
		void SetUp() override
		{
			D3D11PlatformTest::SetUp();
			// Two float4 elements: 32 bytes a vertex.
			crossplatform::LayoutDesc desc[2] = {};
			desc[0].semanticName = "POSITION";
			desc[0].format = crossplatform::PixelFormat::RGBA_32_FLOAT;
			desc[1].semanticName = "TEXCOORD";
			desc[1].format = crossplatform::PixelFormat::RGBA_32_FLOAT;
			desc[1].alignedByteOffset = 16;
			layout.SetDesc(desc, 2);
		}

		// The buffer's bytes through a staging copy.
		std::vector<uint8_t> ReadBuffer(ID3D11Buffer *buffer)
		{
			// Default and immutable buffers cannot be mapped for reading here, so the bytes go
			// through a staging buffer of the same size. A failure returns an empty vector, which
			// the callers' comparison with the wanted bytes turns into a test failure.
			D3D11_BUFFER_DESC d = {};
			buffer->GetDesc(&d);
			d = dx11::ReadBackDesc(d);
			Com<ID3D11Buffer> staging;
			std::vector<uint8_t> bytes;
			if (FAILED(device->CreateBuffer(&d, nullptr, &staging)))
				return bytes;
			context->CopyResource(staging, buffer);
			D3D11_MAPPED_SUBRESOURCE mapped = {};
			// Mapping for reading without the do-not-wait flag blocks until the copy is finished.
			if (FAILED(context->Map(staging, 0, D3D11_MAP_READ, 0, &mapped)))
				return bytes;
			bytes.assign(static_cast<const uint8_t *>(mapped.pData), static_cast<const uint8_t *>(mapped.pData) + d.ByteWidth);
			context->Unmap(staging, 0);
			return bytes;
		}

		crossplatform::Layout layout;
	};
}

TEST_F(Dx11Buffer, VertexBuffersTakeTheirSizeUsageAndContentsAsAsked)
{
	ASSERT_EQ(layout.GetStructSize(), 32);
	std::vector<uint8_t> initial(3200);
	// The values count up from 7 and wrap at 256: byte 249 is 0 again.
	std::iota(initial.begin(), initial.end(), uint8_t(7));
	struct Row
	{
		const char *what;
		bool saveState, cpuAccess, streamOut, withData;
		D3D11_USAGE usage;
		UINT bind, cpu;
	};
	const Row rows[] = {
		{"initial data, no CPU access", true, false, false, true, D3D11_USAGE_DEFAULT, D3D11_BIND_VERTEX_BUFFER, 0},
		{"CPU writes while saving state: dynamic, write-discard", true, true, false, false, D3D11_USAGE_DYNAMIC, D3D11_BIND_VERTEX_BUFFER,
		 D3D11_CPU_ACCESS_WRITE},
		{"a stream-output target", true, false, true, true, D3D11_USAGE_DEFAULT, D3D11_BIND_VERTEX_BUFFER | D3D11_BIND_STREAM_OUTPUT, 0},
	};
	for (const Row &row : rows)
	{
		SCOPED_TRACE(row.what);
		platform.SetCanSaveAndRestore(row.saveState);
		std::unique_ptr<crossplatform::Buffer> buffer(platform.CreateBuffer());
		buffer->EnsureVertexBuffer(&platform, 100, &layout, row.withData ? initial.data() : nullptr, row.cpuAccess, row.streamOut);
		auto *d3d = static_cast<ID3D11Buffer *>(buffer->AsD3D11Buffer());
		ASSERT_NE(d3d, nullptr);
		EXPECT_EQ(buffer->stride, 32);
		D3D11_BUFFER_DESC desc = {};
		d3d->GetDesc(&desc);
		EXPECT_EQ(desc.ByteWidth, 3200u);
		EXPECT_EQ(desc.Usage, row.usage);
		EXPECT_EQ(desc.BindFlags, row.bind);
		EXPECT_EQ(desc.CPUAccessFlags, row.cpu);
		std::vector<uint8_t> want = initial;
		// The dynamic buffer was made without data. Write-discard leaves the old contents
		// undefined, so all 3200 bytes are written, in reverse order to differ from the initial
		// pattern.
		if (row.cpuAccess)
		{
			void *at = buffer->Map(deviceContext);
			ASSERT_NE(at, nullptr);
			std::reverse(want.begin(), want.end());
			std::memcpy(at, want.data(), want.size());
			buffer->Unmap(deviceContext);
		}
		EXPECT_EQ(ReadBuffer(d3d), want);
		if (row.streamOut)
		{
			// SOGetTargets reports the target but not its offset, so only the buffer is compared.
			platform.SetStreamOutTarget(deviceContext, buffer.get(), 10);
			ID3D11Buffer *bound = nullptr;
			context->SOGetTargets(1, &bound);
			EXPECT_EQ(bound, d3d);
			SafeRelease(bound);
			// Unbound before the buffer becomes a vertex input: Direct3D does not allow a resource
			// to be bound for output and input together.
			platform.SetStreamOutTarget(deviceContext, nullptr);
		}
		// Bound from input slot 0 with the buffer's stride, whatever slot is asked.
		crossplatform::Buffer *list[] = {buffer.get()};
		platform.SetVertexBuffers(deviceContext, 3, 1, list, &layout);
		ID3D11Buffer *bound = nullptr;
		// The offset starts at 1 so that the 0 expected below must have been written by the call.
		UINT stride = 0, offset = 1;
		context->IAGetVertexBuffers(0, 1, &bound, &stride, &offset);
		EXPECT_EQ(bound, d3d);
		EXPECT_EQ(stride, 32u);
		EXPECT_EQ(offset, 0u);
		SafeRelease(bound);
		// A vertex step above 0 multiplies the stride; others leave it.
		const std::pair<int, UINT> steps[] = {{0, 32}, {-3, 32}, {1, 32}, {4, 128}};
		for (const auto &[step, stepped] : steps)
		{
			platform.SetVertexBuffers(deviceContext, 0, 1, list, &layout, &step);
			context->IAGetVertexBuffers(0, 1, &bound, &stride, &offset);
			EXPECT_EQ(stride, stepped) << "step " << step;
			SafeRelease(bound);
		}
		platform.SetVertexBuffers(deviceContext, 0, 1, nullptr);
		context->IAGetVertexBuffers(0, 1, &bound, &stride, &offset);
		EXPECT_EQ(bound, nullptr);
		SafeRelease(bound);
	}
	platform.SetCanSaveAndRestore(true);
}

TEST_F(Dx11Buffer, IndexBuffersAreImmutableAndBindInTheFormatOfTheirStride)
{
	struct Row
	{
		int count, bytesPerIndex;
		bool withData;
		UINT byteWidth; // 0: nothing is made
		DXGI_FORMAT format;
		// Text the captured errors must contain. Null means no check, but a row with byteWidth 0
		// needs a text, because that branch searches for it without testing for null.
		const char *line;
	};
	const Row rows[] = {
		{36, 2, true, 72, DXGI_FORMAT_R16_UINT, nullptr},
		{6, 4, true, 24, DXGI_FORMAT_R32_UINT, nullptr},
		{8, 1, true, 8, DXGI_FORMAT_UNKNOWN, "Can't use DXGI_FORMAT_UNKNOWN for an index buffer."},
		{36, 2, false, 0, DXGI_FORMAT_R16_UINT, "without data: nothing to make"},
		{0, 2, true, 0, DXGI_FORMAT_R16_UINT, "Index buffer of 0 indices of 2 bytes: nothing to make"},
	};
	std::vector<uint8_t> indices(144);
	std::iota(indices.begin(), indices.end(), uint8_t(1));
	for (const Row &row : rows)
	{
		SCOPED_TRACE(std::to_string(row.count) + " x " + std::to_string(row.bytesPerIndex));
		std::unique_ptr<crossplatform::Buffer> buffer(platform.CreateBuffer());
		// New for each row and alive through making and binding, since the one-byte row does get a
		// buffer and the complaint about its format is looked for after the bind.
		CapturedErrors errors;
		buffer->EnsureIndexBuffer(&platform, row.count, row.bytesPerIndex, row.withData ? indices.data() : nullptr);
		// The stride is set even when no buffer is made.
		EXPECT_EQ(buffer->stride, row.bytesPerIndex);
		auto *d3d = static_cast<ID3D11Buffer *>(buffer->AsD3D11Buffer());
		if (!row.byteWidth)
		{
			EXPECT_EQ(d3d, nullptr);
			EXPECT_NE(errors.Text().find(row.line), std::string::npos) << errors.Text();
			continue;
		}
		ASSERT_NE(d3d, nullptr);
		D3D11_BUFFER_DESC desc = {};
		d3d->GetDesc(&desc);
		EXPECT_EQ(desc.ByteWidth, row.byteWidth);
		// An immutable buffer takes its contents at creation and cannot be written later, which is
		// why a row without data gets no buffer.
		EXPECT_EQ(desc.Usage, D3D11_USAGE_IMMUTABLE);
		EXPECT_EQ(desc.BindFlags, UINT(D3D11_BIND_INDEX_BUFFER));
		EXPECT_EQ(ReadBuffer(d3d), std::vector<uint8_t>(indices.begin(), indices.begin() + row.byteWidth));
		platform.SetIndexBuffer(deviceContext, buffer.get());
		ID3D11Buffer *bound = nullptr;
		// A format that no row expects, so a match shows that the call set it.
		DXGI_FORMAT format = DXGI_FORMAT_R8_UINT;
		UINT offset = 1;
		context->IAGetIndexBuffer(&bound, &format, &offset);
		EXPECT_EQ(bound, d3d);
		EXPECT_EQ(format, row.format);
		EXPECT_EQ(offset, 0u);
		SafeRelease(bound);
		if (row.line)
		{
			EXPECT_NE(errors.Text().find(row.line), std::string::npos) << errors.Text();
		}
	}
	// No buffer unbinds it, in the 32-bit format.
	platform.SetIndexBuffer(deviceContext, nullptr);
	ID3D11Buffer *bound = nullptr;
	// Starts as unknown, so the 32-bit format is seen to come from the context.
	DXGI_FORMAT format = DXGI_FORMAT_UNKNOWN;
	UINT offset = 0;
	context->IAGetIndexBuffer(&bound, &format, &offset);
	EXPECT_EQ(bound, nullptr);
	EXPECT_EQ(format, DXGI_FORMAT_R32_UINT);
}
