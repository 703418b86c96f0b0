// The text renderer on the recording platform: the background quad, the
// glyph draw, its constants, records and bindings.
#include "EffectFixtures.h"
#include "Platform/CrossPlatform/GlyphTable.h"
#include "Platform/CrossPlatform/TextRenderer.h"
#include "support/RecordingRenderPlatform.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

using namespace vanto::crossplatform;
using namespace vanto::test;

namespace
{
	// Each test starts with a restored renderer whose effect is still unloaded, on a platform that
	// records draws instead of making them.
	struct TextRendererTest : ::testing::Test
	{
		void SetUp() override
		{
			// The slots asserted below come from this text: constants at 8 for both stages, the
			// font texture at 0 in the pixel shader and the character records at 1 in the vertex
			// shader.
			folder.Write("font.ekto", {
				"texture fontTexture 2d read_only 0",
				"texture fontChars structuredbuffer read_only 1",
				"{",
				"\ttechnique backg",
				"\t{",
				"\t\tpass p0",
				"\t\t{",
				"\t\t\tvertex: font_backg_vs.spv(main),(c:(8))",
				"\t\t\tpixel: font_backg_ps.spv(main),(c:(8))",
				"\t\t}",
				"\t}",
				"\ttechnique text",
				"\t{",
				"\t\tpass p0",
				"\t\t{",
				"\t\t\tvertex: font_text_vs.spv(main),(c:(8),t:(1))",
				"\t\t\tpixel: font_text_ps.spv(main),(c:(8),t:(0))",
				"\t\t}",
				"\t}",
				"}",
			});
			folder.Use(platform);
			ctx.renderPlatform = &platform;
			text.RestoreDeviceObjects(&platform);
			// The recording platform leaves loaded images invalid; the font is there.
			static_cast<RecordingTexture *>(text.fontTexture)->valid = true;
		}

		// Constants are read from the copy kept with the call, so the background quad and the
		// glyph draw of one line can be checked separately. The call must have a buffer recorded
		// at slot 8.
		TextConstants ConstantsOf(const RecordedCall &call) const
		{
			TextConstants c;
			std::memcpy(&c, call.constantBuffers.at(8).data(), sizeof(c));
			return c;
		}
		// Reads the buffer's present bytes, not a copy kept with a call, so the records are those
		// of the latest Render.
		const FontChar *Records() const
		{
			auto *sb = static_cast<RecordingPlatformStructuredBuffer *>(text.fontChars.platformStructuredBuffer);
			return reinterpret_cast<const FontChar *>(sb->cpu.data());
		}

		// Members are destroyed in reverse order, so the renderer goes before the platform it was
		// restored on.
		EffectFolder folder;
		RecordingRenderPlatform platform;
		DeviceContext ctx;
		TextRenderer text;
	};
}

TEST_F(TextRendererTest, RestoreCreatesBuffersAndFontButLoadsTheEffectOnFirstDraw)
{
	EXPECT_TRUE(text.recompile);
	EXPECT_EQ(text.effect, nullptr);
	// One record for each character a line can hold; longer lines are cut to this count.
	EXPECT_EQ(text.fontChars.GetCount(), 70);
	auto *sb = static_cast<RecordingPlatformStructuredBuffer *>(text.fontChars.platformStructuredBuffer);
	EXPECT_FALSE(sb->computable);
	EXPECT_FALSE(sb->cpu_read);
	ASSERT_NE(text.fontTexture, nullptr);
	EXPECT_EQ(static_cast<RecordingTexture *>(text.fontTexture)->loadedFiles, std::vector<std::string>{"Font16.png"});

	// The first draw clears the recompile flag, loads the effect, and looks up what depends on it:
	// both techniques, the texture resource and the link of the constant buffer.
	text.Render(ctx, 0, 0, 100, 100, "x");
	EXPECT_FALSE(text.recompile);
	ASSERT_NE(text.effect, nullptr);
	EXPECT_NE(text.backgTechnique, nullptr);
	EXPECT_NE(text.textTechnique, nullptr);
	EXPECT_TRUE(text.fontTextureResource.valid);
	EXPECT_TRUE(text.constants.IsLinkedToEffect(text.effect));
	auto *cb = static_cast<RecordingPlatformConstantBuffer *>(text.constants.platformConstantBuffer);
	ASSERT_EQ(cb->links.size(), 1u);
	EXPECT_EQ(cb->links[0].name, "TextConstants");
	EXPECT_EQ(cb->links[0].bindingIndex, 8);

	// RecompileShaders reloads before the next draw; before a restore it is ignored.
	text.RecompileShaders();
	EXPECT_TRUE(text.recompile);
	// A renderer that was never restored has no platform to load from, so the request leaves its
	// flag false.
	TextRenderer idle;
	idle.RecompileShaders();
	EXPECT_FALSE(idle.recompile);
	idle.Render(ctx, 0, 0, 100, 100, "x"); // draws nothing, fails nothing
}

TEST_F(TextRendererTest, LineWithBackgroundDrawsQuadThenGlyphs)
{
	const float yellow[4] = {1, 1, 0, 1}, grey[4] = {0, 0, 0, 0.5f};
	// The background's alpha of 0.5 is what makes the quad appear. Its call comes first, so the
	// glyphs are drawn over it.
	text.Render(ctx, 10, 30, 400, 200, "A B", yellow, grey);
	ASSERT_EQ(platform.calls.size(), 2u);
	const RecordedCall &backg = platform.calls[0], &glyphs = platform.calls[1];
	EXPECT_EQ(backg.kind, "DrawQuad");
	EXPECT_EQ(backg.state.currentTechnique, text.backgTechnique);
	EXPECT_EQ(glyphs.kind, "Draw");
	EXPECT_EQ(glyphs.args[0], 12); // two characters, six vertices each
	EXPECT_EQ(glyphs.args[1], 0);
	EXPECT_EQ(glyphs.state.currentTechnique, text.textTechnique);
	EXPECT_EQ(platform.topology, Topology::TRIANGLELIST);
	EXPECT_EQ(glyphs.state.textureAssignmentMap.at(0).texture, text.fontTexture);
	EXPECT_EQ(glyphs.state.textureAssignmentMap.at(0).mip, -1);
	EXPECT_EQ(glyphs.state.applyStructuredBuffers.at(1), text.fontChars.platformStructuredBuffer);

	TextConstants c = ConstantsOf(glyphs);
	EXPECT_EQ(c.colour, vec4(1, 1, 0, 1));
	EXPECT_EQ(c.background, vec4(0, 0, 0, 0.5f));
	EXPECT_FLOAT_EQ(c.rect.x, 2.0f * 10 / 400 - 1);
	EXPECT_FLOAT_EQ(c.rect.y, 1.0f - 2.0f * 50 / 200);
	EXPECT_FLOAT_EQ(c.rect.z, 2.0f * 24 / 400);
	EXPECT_FLOAT_EQ(c.rect.w, 2.0f * 20 / 200);
	EXPECT_EQ(ConstantsOf(backg).rect, c.rect);

	const FontChar *r = Records();
	EXPECT_FLOAT_EQ(r[0].rect.x, 2.0f * 10 / 400 - 1);
	// The second record is B, since the space between takes none: 10 + (9+1) + (5+1) = 26 pixels.
	EXPECT_FLOAT_EQ(r[1].rect.x, 2.0f * 26 / 400 - 1);
	EXPECT_FLOAT_EQ(r[1].texc.x, FindGlyph('B')->left * kGlyphTexCoordScale);

	// Everything is unbound and unapplied afterwards.
	EXPECT_EQ(ctx.contextState.currentEffectPass, nullptr);
	EXPECT_EQ(ctx.contextState.textureAssignmentMap.GetCount(), 0);
}

TEST_F(TextRendererTest, DefaultsAndEdgeLines)
{
	struct Case
	{
		std::string line;
		float backgroundAlpha; // negative: no background given
		int quads;
		int glyphVertices;
	};
	// Six vertices a character give the last column: 5 * 6 = 30 for hello, 70 * 6 = 420 for the
	// cut line, 2 * 6 = 12 for the part before the line feed.
	const Case cases[] = {
		{"", 1.0f, 1, 0},				   // zero-width background, empty glyph draw
		{"hello", -1.0f, 0, 30},		   // null background: none
		{"hello", 0.0f, 0, 30},			   // alpha exactly 0: none
		{"hello", 0.001f, 1, 30},		   // any positive alpha: drawn
		{std::string(80, 'x'), -1.0f, 0, 420}, // cut at 70
		{"ab\ncd", -1.0f, 0, 12},		   // a line feed ends the line
	};
	for (const Case &k : cases)
	{
		platform.calls.clear();
		const float background[4] = {0, 0, 0, k.backgroundAlpha};
		text.Render(ctx, 0, 0, 640, 480, k.line.c_str(), nullptr, k.backgroundAlpha < 0 ? nullptr : background);
		int quads = 0;
		for (const RecordedCall &call : platform.calls)
			quads += call.kind == "DrawQuad";
		EXPECT_EQ(quads, k.quads) << k.line;
		ASSERT_FALSE(platform.calls.empty());
		// Even an empty line ends in a Draw, with 0 vertices, so the constants can be read from
		// the last call in every row.
		EXPECT_EQ(platform.calls.back().kind, "Draw");
		EXPECT_EQ(platform.calls.back().args[0], k.glyphVertices) << k.line;
		EXPECT_EQ(ConstantsOf(platform.calls.back()).colour, vec4(1, 1, 1, 1)) << "null colour is white";
		if (k.line.empty())
		{
			EXPECT_EQ(ConstantsOf(platform.calls.back()).rect.z, 0.0f);
		}
	}
}

TEST_F(TextRendererTest, InvalidateReleasesEverything)
{
	text.Render(ctx, 0, 0, 100, 100, "x");
	text.InvalidateDeviceObjects();
	EXPECT_EQ(text.effect, nullptr);
	EXPECT_EQ(text.fontTexture, nullptr);
	EXPECT_EQ(text.renderPlatform, nullptr);
	EXPECT_EQ(text.fontChars.platformStructuredBuffer, nullptr);
	EXPECT_EQ(text.constants.platformConstantBuffer, nullptr);
	// The first Render left its calls here; clearing them makes the empty list below speak for the
	// Render after the release, which must draw nothing and not fail.
	platform.calls.clear();
	text.Render(ctx, 0, 0, 100, 100, "x");
	EXPECT_TRUE(platform.calls.empty());
}
