// The platform's debug objects and debug drawing on the recording platform.
#include "EffectFixtures.h"
#include "Platform/CrossPlatform/DebugConstants.h"
#include "Platform/CrossPlatform/TextRenderer.h"
#include "support/FreshFramebufferState.h"
#include "support/RecordingRenderPlatform.h"
#include "support/StreamCapture.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace vanto::crossplatform;
using namespace vanto::test;

namespace
{
	// Builds the effect-file text of one technique with a single pass and a single stage line. The
	// tabs and line ends matter little to the reader, but each brace must stand on its own line,
	// because a brace on the technique line changes the level at which that line is read.
	std::string Technique(const std::string &name, const char *pass, const std::string &stage)
	{
		return "\ttechnique " + name + "\n\t{\n\t\tpass " + pass + "\n\t\t{\n\t\t\t" + stage + "\n\t\t}\n\t}\n";
	}

	struct DebugDrawingTest : FreshFramebufferState
	{
		// The order matters: the effect files must exist and the folder be in use before
		// RecompileShaders loads them, and RestoreDeviceObjects must come first so that the
		// constant buffers can be linked to the freshly loaded effects.
		void SetUp() override
		{
			FreshFramebufferState::SetUp();
			const std::string ps = "pixel: debug_ps.spv(main),(c:(7),t:(0,1,2))";
			const std::string cs = "compute: debug_cs.spv(main),(c:(7),t:(0,1000))";
			// The slots here are what the tests look up later: imageTexture in 0, the packed
			// texture in 5, and textureQueryResults in 1000, which means read-write slot 0.
			// Constant buffer 7 is named by both the pixel and the compute stage, so ConstantsOf
			// works for draws and dispatches alike.
			folder.WriteRaw("debug.ekto", "texture imageTexture 2d read_only 0\ntexture volumeTexture 3d read_only 1\n"
										  "texture cubeTexture cubemap read_only 2\ntexture packedColourTexture 2d read_only 5\n"
										  "texture textureQueryResults structuredbuffer read_write 1000\n{\n" +
											  Technique("clear", "p0", ps) + Technique("textured", "noblend", ps) + Technique("untextured", "noblend", ps) +
											  Technique("show_volume", "noblend", ps) + Technique("draw_cubemap_sphere", "p0", ps) +
											  Technique("show_packed_colour", "noblend", "pixel: debug_ps.spv(main),(c:(7),t:(5))") +
											  Technique("texel_query", "p0", cs) + "}\n");
			folder.WriteRaw("solid.ekto", "{\n" + Technique("solid", "p0", "pixel: solid_ps.spv(main),(c:(13))") + "}\n");
			folder.WriteRaw("copy.ekto", "{\n}\n");
			folder.WriteRaw("font.ekto", "texture fontTexture 2d read_only 0\ntexture fontChars structuredbuffer read_only 1\n{\n" +
											 Technique("backg", "p0", "pixel: f.spv(main),(c:(8))") + Technique("text", "p0", "pixel: f.spv(main),(c:(8),t:(0,1))") +
											 "}\n");
			folder.Use(platform);
			ctx.renderPlatform = &platform;
			// The 400 by 200 target is the basis of the rectangle and viewport numbers expected in
			// the drawing tests.
			BaseFramebuffer::setDefaultRenderTargets(nullptr, nullptr, 0, 0, 400, 200);
			platform.RestoreDeviceObjects(nullptr);
			platform.RecompileShaders();
		}
		// Copies the recorded bytes of constant buffer slot 7 back into the struct, so the call
		// must have had that slot bound with at least sizeof(DebugConstants) bytes.
		DebugConstants ConstantsOf(const RecordedCall &call) const
		{
			DebugConstants c;
			std::memcpy(&c, call.constantBuffers.at(7).data(), sizeof(c));
			return c;
		}

		EffectFolder folder;
		RecordingRenderPlatform platform;
		DeviceContext ctx;
	};
}

TEST_F(DebugDrawingTest, LifeCycleOfTheDebugObjects)
{
	ASSERT_NE(platform.GetDebugEffect(), nullptr);
	EXPECT_NE(platform.texturedTechnique, nullptr);
	EXPECT_NE(platform.untexturedTechnique, nullptr);
	EXPECT_NE(platform.showVolumeTechnique, nullptr);
	EXPECT_TRUE(platform.imageTextureResource.valid);
	EXPECT_TRUE(platform.volumeTextureResource.valid);
	EXPECT_NE(platform.solidEffect, nullptr);
	EXPECT_NE(platform.copyEffect, nullptr);
	EXPECT_NE(platform.GetTextRenderer(), nullptr);
	EXPECT_NE(platform.GetGpuProfiler(), nullptr);
	EXPECT_TRUE(platform.GetDebugConstantBuffer().IsLinkedToEffect(platform.GetDebugEffect()));
	EXPECT_TRUE(platform.GetSolidConstantBuffer().IsLinkedToEffect(platform.solidEffect));
	// Restoring makes room for a single query result; TexelQuery enlarges the buffer when a higher
	// id is asked for.
	EXPECT_EQ(platform.textureQueryResult->GetCount(), 1);

	platform.InvalidateDeviceObjects();
	EXPECT_EQ(platform.GetDebugEffect(), nullptr);
	EXPECT_EQ(platform.texturedTechnique, nullptr);
	EXPECT_EQ(platform.GetTextRenderer(), nullptr);
	EXPECT_EQ(platform.GetDebugConstantBuffer().platformConstantBuffer, nullptr);
	// The wrapper object outlives the invalidation and only its platform buffer is gone, so it can
	// still be dereferenced here.
	EXPECT_EQ(platform.textureQueryResult->platformStructuredBuffer, nullptr);
	// Drawing without the effect does nothing.
	platform.Clear(ctx, vec4(1, 0, 0, 1));
	EXPECT_TRUE(platform.calls.empty());
}

TEST_F(DebugDrawingTest, RecompileBeforeAnyRestoreLinksNothingAndReportsNothing)
{
	RecordingRenderPlatform fresh;
	folder.Use(fresh);
	{
		// The capture lives only for this block, around the one call whose output is examined.
		StreamCapture err(std::cerr);
		fresh.RecompileShaders();
		EXPECT_EQ(err.str().find("VANTO_ASSERT"), std::string::npos) << err.str();
	}
	// The effects load without a restore, but their constant buffers are left unlinked and no
	// assertion is reported for it.
	ASSERT_NE(fresh.GetDebugEffect(), nullptr);
	EXPECT_FALSE(fresh.GetDebugConstantBuffer().IsLinkedToEffect(fresh.GetDebugEffect()));
	EXPECT_FALSE(fresh.GetSolidConstantBuffer().IsLinkedToEffect(fresh.solidEffect));

	// The usual restore-then-recompile links both.
	fresh.RestoreDeviceObjects(nullptr);
	fresh.RecompileShaders();
	EXPECT_TRUE(fresh.GetDebugConstantBuffer().IsLinkedToEffect(fresh.GetDebugEffect()));
	EXPECT_TRUE(fresh.GetSolidConstantBuffer().IsLinkedToEffect(fresh.solidEffect));
	fresh.InvalidateDeviceObjects();
}

TEST_F(DebugDrawingTest, AMissingDebugEffectFileIsReportedWithoutFurtherWarnings)
{
	EffectFolder empty;
	RecordingRenderPlatform fresh;
	// This folder holds no effect files, so the recompile after a proper restore fails on the
	// files alone.
	empty.Use(fresh);
	fresh.RestoreDeviceObjects(nullptr);
	StreamCapture err(std::cerr);
	fresh.RecompileShaders();
	EXPECT_NE(err.str().find("debug.ekto"), std::string::npos) << err.str();
	// With no effect to ask, the resource lookups must be skipped; otherwise each name would add a
	// warning of its own to the one useful message. The resource simply stays invalid.
	EXPECT_EQ(err.str().find("Invalid Shader resource name"), std::string::npos) << err.str();
	EXPECT_FALSE(fresh.imageTextureResource.valid);
	fresh.InvalidateDeviceObjects();
}

TEST_F(DebugDrawingTest, TexelQueryGrowsTheResultBufferAndBoundsTheId)
{
	auto *texture = static_cast<RecordingTexture *>(platform.CreateTexture("t"));
	texture->ensureTexture2DSizeAndFormat(&platform, 8, 8, PixelFormat::RGBA_32_FLOAT, false, false, false, 1, 0, false, vec4(), 1.0f, 0);
	// Id 3 needs elements 0 to 3, so the buffer grows from 1 to 4. The recording platform runs no
	// shader, which leaves the returned value at zero.
	vec4 v = platform.TexelQuery(ctx, 3, int2(5, 6), texture);
	EXPECT_EQ(platform.textureQueryResult->GetCount(), 4);
	EXPECT_EQ(v, vec4());
	ASSERT_EQ(platform.calls.size(), 1u);
	EXPECT_EQ(platform.calls[0].kind, "DispatchCompute");
	EXPECT_EQ(platform.calls[0].args[0], 4);
	EXPECT_EQ(ConstantsOf(platform.calls[0]).queryPos, int2(5, 6));
	// Slot 1000 of the effect file arrives as read-write slot 0, and it must hold the enlarged
	// buffer, not the one-element buffer made at restore.
	EXPECT_EQ(platform.calls[0].state.applyRwStructuredBuffers.at(0), platform.textureQueryResult->platformStructuredBuffer);

	// A negative id and one of 1073741824 both give zero and leave the buffer at 4 elements, so a
	// bad id can neither index outside it nor cause a huge allocation.
	StreamCapture err(std::cerr);
	EXPECT_EQ(platform.TexelQuery(ctx, -1, int2(0, 0), texture), vec4());
	EXPECT_EQ(platform.TexelQuery(ctx, 1 << 30, int2(0, 0), texture), vec4());
	EXPECT_EQ(platform.textureQueryResult->GetCount(), 4);
	delete texture;
}

TEST_F(DebugDrawingTest, GridLinesSpanTheSquares)
{
	// Two squares of size 2 around (10, 20) need three lines each way, at x = 8, 10, 12 and y =
	// 18, 20, 22. With two vertices a line that makes 12: the first six run along y, the last six
	// along x.
	platform.DrawGrid(ctx, vec3(10, 20, 5), 2.0f, 1.0f, 2);
	ASSERT_EQ(platform.calls.size(), 1u);
	const RecordedCall &grid = platform.calls[0];
	EXPECT_EQ(grid.kind, "DrawLines");
	EXPECT_EQ(grid.args[1], 0); // a list, not a strip
	EXPECT_EQ(grid.args[2], 1); // depth-tested, not view-centred
	ASSERT_EQ(grid.lines.size(), 12u);
	for (int i = 0; i < 3; i++)
	{
		EXPECT_EQ(grid.lines[2 * i].pos, vec3(10 + 2.0f * (i - 1), 18, 5));
		EXPECT_EQ(grid.lines[2 * i + 1].pos, vec3(10 + 2.0f * (i - 1), 22, 5));
		EXPECT_EQ(grid.lines[6 + 2 * i].pos, vec3(8, 20 + 2.0f * (i - 1), 5));
		EXPECT_EQ(grid.lines[6 + 2 * i + 1].pos, vec3(12, 20 + 2.0f * (i - 1), 5));
	}
	EXPECT_EQ(grid.lines[7].colour, vec4(0, 2.5f, 0.05f, 0.2f));
	platform.calls.clear();
	// Zero squares still give one line each way, but both have no length, so all four vertices
	// fall on the centre.
	platform.DrawGrid(ctx, vec3(1, 1, 1), 2.0f, 1.0f, 0);
	ASSERT_EQ(platform.calls[0].lines.size(), 4u);
	for (const PosColourVertex &v : platform.calls[0].lines)
		EXPECT_EQ(v.pos, vec3(1, 1, 1));
}

TEST_F(DebugDrawingTest, QuadsTexturesCubemapsAndText)
{
	auto *texture = static_cast<RecordingTexture *>(platform.CreateTexture("t"));
	texture->ensureTexture2DSizeAndFormat(&platform, 8, 8, PixelFormat::RGBA_32_FLOAT, false, false, false, 1, 0, false, vec4(), 1.0f, 0);
	platform.DrawTexture(ctx, 100, 50, 40, 20, texture, vec4(2, 2, 2, 2), false, 0.5f);
	ASSERT_EQ(platform.calls.size(), 1u);
	const RecordedCall &quad = platform.calls[0];
	EXPECT_EQ(quad.state.currentTechnique, platform.texturedTechnique);
	EXPECT_EQ(quad.state.currentEffectPass->name, "noblend");
	EXPECT_EQ(quad.state.textureAssignmentMap.at(0).texture, texture);
	DebugConstants c = ConstantsOf(quad);
	// Pixels become clip coordinates with y pointing up. The left edge is 200 / 400 - 1 = -0.5,
	// and the bottom edge, pixel row 50 + 20 = 70, is 1 - 140 / 200 = 0.3; width and height both
	// come to 0.2.
	EXPECT_FLOAT_EQ(c.rect.x, 2.0f * 100 / 400 - 1);
	EXPECT_FLOAT_EQ(c.rect.y, 1.0f - 2.0f * 70 / 200);
	EXPECT_FLOAT_EQ(c.rect.z, 2.0f * 40 / 400);
	EXPECT_FLOAT_EQ(c.rect.w, 2.0f * 20 / 200);
	EXPECT_EQ(c.multiplier, vec4(2, 2, 2, 2));
	EXPECT_EQ(c.gamma, 0.5f);
	platform.calls.clear();
	platform.DrawTexture(ctx, 0, 0, 10, 10, nullptr, 1.0f);
	EXPECT_EQ(platform.calls[0].state.currentTechnique, platform.untexturedTechnique);
	// 32-bit unsigned texels (the packed glow) go through their own view, not the float one.
	auto *packed = static_cast<RecordingTexture *>(platform.CreateTexture("p"));
	packed->ensureTexture2DSizeAndFormat(&platform, 8, 8, PixelFormat::R_32_UINT, true, false, false, 1, 0, false, vec4(), 1.0f, 0);
	platform.calls.clear();
	platform.DrawTexture(ctx, 0, 0, 10, 10, packed, 1.0f);
	ASSERT_EQ(platform.calls.size(), 1u);
	EXPECT_EQ(platform.calls[0].state.currentTechnique, platform.GetDebugEffect()->GetTechniqueByName("show_packed_colour"));
	EXPECT_EQ(platform.calls[0].state.textureAssignmentMap.at(5).texture, packed);
	// An earlier draw put a texture into slot 0, and the integer texture must not show up there
	// either.
	EXPECT_FALSE(platform.calls[0].state.textureAssignmentMap.usesSlot(0));
	delete packed;

	// The cubemap sphere draws in its own viewport and gives the caller's back.
	platform.calls.clear();
	platform.DrawCubemap(ctx, nullptr, 0.0f, 0.0f, 0.5f, 3.0f, 0.45f);
	ASSERT_EQ(platform.calls.size(), 1u);
	// One step more than the 32 longitudes and 16 latitudes, two vertices each: 33 * 17 * 2 =
	// 1122.
	EXPECT_EQ(platform.calls[0].args[0], 33 * 17 * 2);
	// Size 0.5 of the 400 pixel width gives 200, and offset 0 centres it: (400 - 200) / 2 = 100.
	EXPECT_EQ(platform.calls[0].targets.viewport.w, 200);
	EXPECT_EQ(platform.calls[0].targets.viewport.x, 100);
	c = ConstantsOf(platform.calls[0]);
	EXPECT_EQ(c.latitudes, 16);
	EXPECT_EQ(c.longitudes, 32);
	EXPECT_EQ(c.radius, 6.0f);
	EXPECT_EQ(c.multiplier, vec4(3, 3, 3, 0));
	Viewport v = platform.GetViewport(ctx, 0);
	EXPECT_EQ(v.w, 400);
	EXPECT_EQ(v.h, 200);
	EXPECT_EQ(v.x, 0);

	// Print: one text line per line of the text, 16 pixels apart.
	static_cast<RecordingTexture *>(platform.GetTextRenderer()->fontTexture)->valid = true;
	platform.calls.clear();
	platform.Print(ctx, 5, 7, "ab\ncd");
	// Counts calls of kind Draw alone, so that any other kind of recorded call does not disturb
	// the total.
	int glyphDraws = 0;
	for (const RecordedCall &call : platform.calls)
		glyphDraws += call.kind == "Draw";
	EXPECT_EQ(glyphDraws, 2);
	// In the 8 by 8 texture, offset (2, 4) and size (4, 2) divide to (0.25, 0.5) and (0.5, 0.25).
	// A null viewport stands for the whole texture.
	Viewport part{2, 4, 4, 2};
	EXPECT_EQ(RenderPlatform::ViewportToTexCoordsXYWH(&part, texture), vec4(0.25f, 0.5f, 0.5f, 0.25f));
	EXPECT_EQ(RenderPlatform::ViewportToTexCoordsXYWH(nullptr, texture), vec4(0, 0, 1, 1));
	delete texture;
}
