// The platform's debug drawing on a device: 3D lines as lists and strips,
// depth-tested by the projection's depth direction, about the camera or in
// the world, under both renderer types; screen-space lines in pixels; the
// platform's cube; the texture drawer for each kind of view. Each is checked
// on the pixels it writes.
#include "D3D11Device.h"
#include "PictureFile.h"

#include "Platform/CrossPlatform/ConstantBuffer.h"
#include "Platform/CrossPlatform/DebugConstants.h"
#include "Platform/CrossPlatform/ProjectionMatrices.h"
#include "Platform/Direct3D11/DebugDrawing.h"
#include "Platform/Direct3D11/Texture.h"

#include <climits>
#include <cmath>
#include <memory>
#include <numbers>

using namespace vanto;
using namespace vanto::dx11;
using namespace vanto::dx11::test;
using crossplatform::PixelFormat;
using crossplatform::PosColourVertex;
using crossplatform::vec3;
using crossplatform::vec4;

namespace
{
	// Draws through the platform into a 64 by 64 colour texture with a depth texture of the same
	// size, then reads the texels back and looks at chosen pixels. The fixture owns both textures.
	// A test calls Begin to bind and clear them, makes its draws, and calls End to unbind them and
	// get the bytes. The coordinate helpers go from a pixel to the position that lands on its
	// centre, so the tests know beforehand which rows and columns to look at. The vertex buffer
	// test needs no device, and the fixture's tests skip when the compiled effects are absent.
	constexpr int kLinesTarget = 64;

	// The clip-space coordinate of a pixel centre's column or row.
	float PixelClipX(int column) { return (float(column) + 0.5f) / (kLinesTarget / 2.0f) - 1.0f; }
	// Rows count downwards while clip space points up, hence the subtraction: row 16 gives 1 -
	// 16.5 / 32 = 0.484375, and column 16 gives the same value with a minus sign.
	float PixelClipY(int row) { return 1.0f - (float(row) + 0.5f) / (kLinesTarget / 2.0f); }

	class Dx11DebugDrawing : public D3D11ShippedEffectsTest
	{
	protected:
		// The base may skip or fail, but that only returns from its own SetUp. Without the check
		// below, this one would go on to create textures on a platform that was never given its
		// device.
		void SetUp() override
		{
			D3D11ShippedEffectsTest::SetUp();
			if (IsSkipped() || HasFatalFailure())
				return;
			colour.reset(static_cast<Texture *>(platform.CreateTexture("lines")));
			ASSERT_TRUE(colour->ensureTexture2DSizeAndFormat(&platform, kLinesTarget, kLinesTarget, PixelFormat::RGBA_8_UNORM, false, true));
			depth.reset(static_cast<Texture *>(platform.CreateTexture("depth")));
			ASSERT_TRUE(depth->ensureTexture2DSizeAndFormat(&platform, kLinesTarget, kLinesTarget, PixelFormat::D_32_FLOAT, false, false, true));
		}

		// Runs after a skipped SetUp too, when both pointers are still null. The textures go
		// first, because the base then invalidates the platform that made them.
		void TearDown() override
		{
			colour.reset();
			depth.reset();
			D3D11ShippedEffectsTest::TearDown();
		}

		// Binds both textures and clears them, the colour to opaque black. The caller picks the
		// depth value, since which end of the range is far depends on its projection. Each call is
		// paired with End.
		void Begin(float clearDepth)
		{
			crossplatform::Texture *targets[] = {colour.get()};
			platform.ActivateRenderTargets(deviceContext, 1, targets, depth.get());
			const FLOAT black[4] = {0.0f, 0.0f, 0.0f, 1.0f};
			context->ClearRenderTargetView(static_cast<ID3D11RenderTargetView *>(colour->AsD3D11RenderTargetView(-1, -1)), black);
			context->ClearDepthStencilView(static_cast<ID3D11DepthStencilView *>(depth->AsD3D11DepthStencilView()), D3D11_CLEAR_DEPTH, clearDepth, 0);
		}

		// Ends what Begin started and returns the texels as RGBA bytes, row after row. A null name
		// writes no picture.
		std::vector<uint8_t> End(const char *png)
		{
			platform.DeactivateRenderTargets(deviceContext);
			std::vector<uint8_t> texels = ReadTexels(colour.get());
			if (png)
				WritePicture(png, texels, kLinesTarget, kLinesTarget);
			return texels;
		}

		// Points into the caller's vector, which must outlive the pointer. Pixel (8, 56) starts at
		// byte (56 * 64 + 8) * 4 = 14368. An index past the end throws instead of reading beyond
		// the data.
		static const uint8_t *At(const std::vector<uint8_t> &texels, int x, int y) { return &texels.at(size_t(y * kLinesTarget + x) * 4); }

		std::unique_ptr<Texture> colour, depth;
	};

	// Four corners of a square 32 pixels across, A B C D in turn: a list
	// draws AB and CD, a strip AB, BC and CD.
	struct LineSquare
	{
		static constexpr int left = 16, right = 48, top = 16, bottom = 48;
		// Seen from the origin along -z at distance 10 through a 90-degree view.
		static std::vector<PosColourVertex> Vertices()
		{
			const vec4 red(1.0f, 0.0f, 0.0f, 1.0f);
			// The projection divides by the distance, and a 90-degree view is as wide to each side
			// as it is deep. Multiplying by 10 cancels that: column 16 is at x = -4.84375, which
			// comes back to -0.484375 in clip space.
			auto at = [&](int column, int row) { return PosColourVertex{vec3(10.0f * PixelClipX(column), 10.0f * PixelClipY(row), -10.0f), red}; };
			return {at(left, top), at(right, top), at(right, bottom), at(left, bottom)};
		}
	};
}

// Checks the buffer description alone. The usage and CPU access of a row that must be refused are
// placeholders and are not compared.
TEST(Dx11LineVertexBuffer, IsDynamicWhileTheStateIsSavedAndDefaultWithoutCpuAccessOtherwise)
{
	struct Row
	{
		// A vertex is 28 bytes, three floats of position and four of colour. The last row's count
		// is 153391690, the smallest whose size, 4294967320 bytes, no longer fits in 32 bits; cut
		// down to 32 bits it would look like a buffer of 24 bytes.
		int count;
		bool stateSaved;
		bool made;
		D3D11_USAGE usage;
		UINT cpuAccess;
	} rows[] = {
		{4, true, true, D3D11_USAGE_DYNAMIC, D3D11_CPU_ACCESS_WRITE},
		{4, false, true, D3D11_USAGE_DEFAULT, 0},
		{0, true, false, D3D11_USAGE_DEFAULT, 0},
		{-3, true, false, D3D11_USAGE_DEFAULT, 0},
		// 28 bytes each: past 32 bits of bytes.
		{INT_MAX / 14 + 1, true, false, D3D11_USAGE_DEFAULT, 0},
	};
	for (const Row &row : rows)
	{
		// Made anew for each row, so a description left by the row before cannot pass for this
		// one's.
		D3D11_BUFFER_DESC desc = {};
		ASSERT_EQ(LineVertexBufferDesc(row.count, row.stateSaved, desc), row.made) << row.count;
		if (!row.made)
			continue;
		EXPECT_EQ(desc.ByteWidth, UINT(row.count) * 28u);
		EXPECT_EQ(desc.Usage, row.usage);
		EXPECT_EQ(desc.CPUAccessFlags, row.cpuAccess);
		EXPECT_EQ(desc.BindFlags, UINT(D3D11_BIND_VERTEX_BUFFER));
	}
}

TEST_F(Dx11DebugDrawing, LinesDrawTheirSegmentsThroughTheViewAndTheDepthTestOfItsProjection)
{
	// The fixture is new for each test, so its platform has drawn no lines yet.
	ASSERT_EQ(platform.GetLineInputLayout(), nullptr);
	// The row without vertices has to stay first: it checks that no input layout exists yet, and a
	// row that draws would have made one.
	struct Row
	{
		const char *name;
		int count;
		// The defaults are those of a plain list about the world's origin. The initialisers below
		// name only what differs and must keep the order of these declarations.
		bool strip = false, testDepth = false, reverseDepth = true, nearCleared = false, cameraMoved = false, viewCentred = false, stateSaved = true;
		// Which segments should show. A list of three vertices draws AB only, since C has no
		// partner.
		bool ab = true, bc = false, cd = true;
	} rows[] = {
		{.name = "no vertices", .count = 0, .ab = false, .cd = false},
		{.name = "list of three", .count = 3, .cd = false},
		{.name = "list", .count = 4},
		{.name = "strip", .count = 4, .strip = true, .bc = true},
		{.name = "reverse depth, far cleared", .count = 4, .testDepth = true},
		{.name = "reverse depth, near cleared", .count = 4, .testDepth = true, .nearCleared = true, .ab = false, .cd = false},
		{.name = "forward depth, far cleared", .count = 4, .testDepth = true, .reverseDepth = false},
		{.name = "forward depth, near cleared", .count = 4, .testDepth = true, .reverseDepth = false, .nearCleared = true, .ab = false, .cd = false},
		{.name = "camera moved, about the camera", .count = 4, .cameraMoved = true, .viewCentred = true},
		{.name = "camera moved, in the world", .count = 4, .cameraMoved = true, .ab = false, .cd = false},
		{.name = "without saving the state", .count = 4, .stateSaved = false},
	};
	std::vector<PosColourVertex> square = LineSquare::Vertices();
	const float quarter = std::numbers::pi_v<float> / 2.0f;
	for (const Row &row : rows)
	{
		SCOPED_TRACE(row.name);
		// The platform and the device context live through all rows, so each row sets every value
		// it depends on, here and in the lines below.
		platform.SetCanSaveAndRestore(row.stateSaved);
		// Also undoes the move of an earlier row. With the move the corners end up around x = -55
		// to -45, far outside the 10 units seen to each side at this distance. The lines then show
		// only if they are drawn about the camera.
		deviceContext.viewStruct.view.Identity();
		// The camera 50 m along +x: the world moves 50 m the other way.
		if (row.cameraMoved)
			deviceContext.viewStruct.view.m[12] = -50.0f;
		// The square's distance of 10 lies between the planes at 1 and 100. Its lines therefore
		// pass against a depth cleared to the far end and fail against the near end, in both
		// directions.
		deviceContext.viewStruct.proj = row.reverseDepth ? crossplatform::MakeDepthReversedProjectionMatrix(quarter, quarter, 1.0f, 100.0f)
														 : crossplatform::MakeDepthForwardProjectionMatrix(quarter, quarter, 1.0f, 100.0f);
		const bool farIsZero = row.reverseDepth;
		// Picks the number for the wanted end. Reversed depth has far at 0 and near at 1, forward
		// depth the other way round: reversed with near cleared gives 1, forward with near cleared
		// gives 0.
		Begin(row.nearCleared == farIsZero ? 1.0f : 0.0f);
		platform.DrawLines(deviceContext, square.data(), row.count, row.strip, row.testDepth, row.viewCentred);
		const std::string png = std::string("dx11_lines_") + (row.strip ? "strip" : "list") + ".png";
		// Only the plain list and strip rows write a picture. Other rows would overwrite these two
		// files, as the name tells only list from strip.
		const std::vector<uint8_t> texels = End(row.count == 4 && !row.testDepth && !row.cameraMoved && row.stateSaved ? png.c_str() : nullptr);
		if (row.count == 0)
		{
			EXPECT_EQ(platform.GetLineInputLayout(), nullptr) << "nothing is made for no vertices";
		}
		// Red on a black ground: the green limit keeps a white or yellow pixel from counting.
		auto lit = [&](int x, int y) { return At(texels, x, y)[0] > 200 && At(texels, x, y)[1] < 50; };
		// A line through pixel centres may land on the row or column beside
		// them, by the rasterizer's rule for ties.
		auto litAcross = [&](int x, int y) { return lit(x, y - 1) || lit(x, y) || lit(x, y + 1); };
		// For upright lines, where the doubt is about the column; the one above is for level lines
		// and tries the rows.
		auto litAlong = [&](int x, int y) { return lit(x - 1, y) || lit(x, y) || lit(x + 1, y); };
		const int midX = (LineSquare::left + LineSquare::right) / 2, midY = (LineSquare::top + LineSquare::bottom) / 2;
		EXPECT_EQ(litAcross(midX, LineSquare::top), row.ab) << "AB";
		EXPECT_EQ(litAlong(LineSquare::right, midY), row.bc) << "BC";
		EXPECT_EQ(litAcross(midX, LineSquare::bottom), row.cd) << "CD";
		// Nothing off the segments: rows either side, and the square's inside.
		EXPECT_FALSE(lit(midX, LineSquare::top - 3) || lit(midX, LineSquare::top + 3) || lit(midX, midY));
	}
	// The draws above made the layout, and it is still there after the last of them.
	EXPECT_NE(platform.GetLineInputLayout(), nullptr) << "kept for the next draw";
}

TEST_F(Dx11DebugDrawing, ScreenLinesTheCubeAndATextureLandWhereTheyArePlaced)
{
	Begin(1.0f);
	// Screen lines in pixels: a green row at pixel centres 4.5 and none for no vertices.
	PosColourVertex lines[2] = {{vec3(8.0f, 4.5f, 0.0f), vec4(0.0f, 1.0f, 0.0f, 1.0f)}, {vec3(56.0f, 4.5f, 0.0f), vec4(0.0f, 1.0f, 0.0f, 1.0f)}};
	platform.Draw2dLines(deviceContext, lines, 0, false);
	platform.Draw2dLines(deviceContext, lines, 2, false);

	// The cube (-5 to 5) at a tenth of its size in the middle, blue.
	crossplatform::ConstantBuffer<crossplatform::DebugConstants> &constants = platform.GetDebugConstantBuffer();
	// Translation is in the last four values. The cube's x and y become -0.5 to 0.5, which is
	// pixels 16 to 48, and its depth 0.05 * z + 0.5 runs from 0.25 to 0.75, inside the 0 to 1 that
	// is not clipped.
	float scale[16] = {0.1f, 0, 0, 0, 0, 0.1f, 0, 0, 0, 0, 0.05f, 0, 0, 0, 0.5f, 1.0f};
	constants.debugWorldViewProj = scale;
	constants.multiplier = vec4(0.0f, 0.0f, 1.0f, 1.0f);
	// The constants must be filled in before they are handed to the effect, and the pass applied
	// before the draw, for the cube to get this matrix and colour.
	platform.GetDebugEffect()->SetConstantBuffer(deviceContext, &constants);
	platform.ApplyPass(deviceContext, platform.GetDebugEffect()->GetTechniqueByName("vec3_input_signature"), 0);
	ASSERT_NE(platform.GetPositionInputLayout(), nullptr);
	// A topology and layout that the cube does not draw with, so that the checks after the draw
	// can tell a restored state from one left behind.
	context->IASetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY_POINTLIST);
	context->IASetInputLayout(nullptr);
	platform.DrawCube(deviceContext);
	D3D11_PRIMITIVE_TOPOLOGY topology = D3D11_PRIMITIVE_TOPOLOGY_UNDEFINED;
	context->IAGetPrimitiveTopology(&topology);
	EXPECT_EQ(topology, D3D11_PRIMITIVE_TOPOLOGY_POINTLIST) << "the cube sets back the topology";
	// The getter adds a reference to a layout it returns, so the release below keeps a failing
	// check from leaking one. The same goes for the shader view further down.
	ID3D11InputLayout *layout = nullptr;
	context->IAGetInputLayout(&layout);
	EXPECT_EQ(layout, nullptr) << "and the layout";
	SafeRelease(layout);

	// A 2D view of one colour at the bottom left, halved in red.
	D3D11_TEXTURE2D_DESC d = {4, 4, 1, 1, DXGI_FORMAT_R8G8B8A8_UNORM, {1, 0}, D3D11_USAGE_DEFAULT, D3D11_BIND_SHADER_RESOURCE, 0, 0};
	// Read as bytes, lowest first, this is red 200, green 128, blue 50 and alpha 255. The
	// multiplier halves the red, hence the (100, 128, 50) expected at the end.
	const std::vector<uint32_t> orange(16, 0xff3280c8u);
	const D3D11_SUBRESOURCE_DATA data = {orange.data(), 16, 0};
	Com<ID3D11Texture2D> image;
	Com<ID3D11ShaderResourceView> view;
	ASSERT_TRUE(SUCCEEDED(device->CreateTexture2D(&d, &data, &image)));
	ASSERT_TRUE(SUCCEEDED(device->CreateShaderResourceView(image, nullptr, &view)));
	// Covers columns 0 to 15 and rows 48 to 63. The view is drawn before End, so one read-back
	// serves the lines, the cube and the texture.
	platform.DrawTexture(deviceContext, 0, 48, 16, 16, view.Get(), vec4(0.5f, 1.0f, 1.0f, 1.0f));
	ID3D11ShaderResourceView *bound = nullptr;
	context->PSGetShaderResources(0, 1, &bound);
	EXPECT_EQ(bound, nullptr) << "the drawer unbinds its view";
	SafeRelease(bound);
	const std::vector<uint8_t> texels = End("dx11_debug_drawing.png");

	// Allows one step of difference for rounding to 8 bits.
	auto expect = [&](int x, int y, std::array<int, 3> rgb, const char *what) {
		for (int c = 0; c < 3; ++c)
			EXPECT_NEAR(At(texels, x, y)[c], rgb[size_t(c)], 1) << what << " at " << x << "," << y << " channel " << c;
	};
	// The screen line on row 4 (or beside it, by the rule for ties).
	int lineRow = -1;
	// Finds the row that the line really took, so the checks around it can be placed two rows away
	// from it.
	for (int y = 3; y <= 5; ++y)
		if (At(texels, 32, y)[1] == 255)
			lineRow = y;
	ASSERT_NE(lineRow, -1) << "no screen line";
	expect(32, lineRow, {0, 255, 0}, "screen line");
	expect(4, lineRow, {0, 0, 0}, "before the screen line's start");
	expect(32, lineRow - 2, {0, 0, 0}, "above the screen line");
	expect(32, lineRow + 2, {0, 0, 0}, "below the screen line");
	expect(32, 32, {0, 0, 255}, "cube");
	// Just inside the cube's corner at pixel 16; the columns 14 and 49 checked next are just
	// outside its edges.
	expect(17, 17, {0, 0, 255}, "cube's corner");
	expect(14, 32, {0, 0, 0}, "left of the cube");
	expect(49, 32, {0, 0, 0}, "right of the cube");
	expect(8, 56, {100, 128, 50}, "texture");
	expect(17, 56, {0, 0, 0}, "right of the texture");
	expect(8, 46, {0, 0, 0}, "above the texture");
}

TEST_F(Dx11DebugDrawing, TheTextureDrawerShowsEachKindOfView)
{
	// One colour in every texel of each kind; the rectangle shows it.
	const uint32_t texel = 0xff20a0e0u; // (224, 160, 32) as RGBA8
	// Enough for six 4 by 4 faces, and so also for the 64 texels of the volume.
	const std::vector<uint32_t> texels(4 * 4 * 6, texel);
	struct Row
	{
		const char *name;
		D3D11_SRV_DIMENSION dimension;
	} rows[] = {{"2D", D3D11_SRV_DIMENSION_TEXTURE2D}, {"volume", D3D11_SRV_DIMENSION_TEXTURE3D}, {"cube", D3D11_SRV_DIMENSION_TEXTURECUBE}};
	for (const Row &row : rows)
	{
		SCOPED_TRACE(row.name);
		Com<ID3D11Resource> resource;
		if (row.dimension == D3D11_SRV_DIMENSION_TEXTURE3D)
		{
			const D3D11_TEXTURE3D_DESC d = {4, 4, 4, 1, DXGI_FORMAT_R8G8B8A8_UNORM, D3D11_USAGE_DEFAULT, D3D11_BIND_SHADER_RESOURCE, 0, 0};
			// 16 bytes from row to row and 64 from slice to slice; the volume is the only kind
			// here that needs the second number.
			const D3D11_SUBRESOURCE_DATA data = {texels.data(), 16, 64};
			// The texture interfaces derive from ID3D11Resource, so one reference of the base type
			// can hold and release whichever kind is made.
			ASSERT_TRUE(SUCCEEDED(device->CreateTexture3D(&d, &data, reinterpret_cast<ID3D11Texture3D **>(&resource))));
		}
		else
		{
			// A cube is a 2D texture of six layers that carries the cube flag; without the flag
			// the view below would be one of a plain array.
			const bool cube = row.dimension == D3D11_SRV_DIMENSION_TEXTURECUBE;
			const D3D11_TEXTURE2D_DESC d = {4, 4, 1, cube ? 6u : 1u, DXGI_FORMAT_R8G8B8A8_UNORM, {1, 0}, D3D11_USAGE_DEFAULT,
											D3D11_BIND_SHADER_RESOURCE, 0, cube ? UINT(D3D11_RESOURCE_MISC_TEXTURECUBE) : 0u};
			// One entry for each face, all with the same texels. The plain 2D texture has a single
			// subresource and reads only the first entry.
			D3D11_SUBRESOURCE_DATA data[6];
			for (D3D11_SUBRESOURCE_DATA &face : data)
				face = {texels.data(), 16, 0};
			ASSERT_TRUE(SUCCEEDED(device->CreateTexture2D(&d, data, reinterpret_cast<ID3D11Texture2D **>(&resource))));
		}
		Com<ID3D11ShaderResourceView> view;
		// With no description given, the view takes its kind from the resource, which is how the
		// row's dimension reaches the drawer.
		ASSERT_TRUE(SUCCEEDED(device->CreateShaderResourceView(resource, nullptr, &view)));
		Begin(1.0f);
		// A multiplier of one leaves the colour as it is. The rectangle spans pixels 16 to 47, so
		// (32, 32) is inside it and (8, 8) must still be black.
		platform.DrawTexture(deviceContext, 16, 16, 32, 32, view.Get(), vec4(1.0f, 1.0f, 1.0f, 1.0f));
		const std::vector<uint8_t> picture = End(nullptr);
		const uint8_t *inside = At(picture, 32, 32), *outside = At(picture, 8, 8);
		EXPECT_NEAR(inside[0], 224, 1);
		EXPECT_NEAR(inside[1], 160, 1);
		EXPECT_NEAR(inside[2], 32, 1);
		EXPECT_EQ(outside[0] + outside[1] + outside[2], 0);
	}
}
