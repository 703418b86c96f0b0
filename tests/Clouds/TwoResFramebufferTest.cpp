// The two-resolution framebuffer on the recording platform: which targets it
// makes and when, the size limit, face ranges and their history, and the
// clear-once bookkeeping.
#include "Clouds/TwoResFramebuffer.h"
#include "support/RecordingRenderPlatform.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace vanto;
using clouds::TwoResFramebuffer;
using crossplatform::int4;
using crossplatform::vec4;
using test::RecordingRenderPlatform;

namespace
{
	// Keeps the texture and colour of each ClearTexture call, so a test can tell how often a
	// target was cleared and with what.
	class ClearCountingPlatform : public RecordingRenderPlatform
	{
	public:
		void ClearTexture(crossplatform::DeviceContext &, crossplatform::Texture *t, vec4 colour) override { clears.push_back({t, colour}); }
		struct Clear
		{
			crossplatform::Texture *texture;
			vec4 colour;
		};
		std::vector<Clear> clears;
	};

	int CountCreations(const RecordingRenderPlatform &p)
	{
		// rfind with position 0 can match only at the start of the string, which makes this a
		// prefix test: entries that merely contain the word further on are not counted.
		return int(std::count_if(p.log.begin(), p.log.end(), [](const std::string &l) { return l.rfind("CreateTexture", 0) == 0; }));
	}
}

TEST(TwoResFramebuffer, RestoreNamesTargetsAndSizesTheLightpassOnly)
{
	RecordingRenderPlatform platform;
	TwoResFramebuffer fb(5);
	EXPECT_EQ(fb.GetLastUsedFrame(), 5);
	fb.RestoreDeviceObjects(&platform);
	// Four framebuffers, three near-far textures, two each of volume, combined depth and update
	// textures, and one lightpass make 14.
	EXPECT_EQ(CountCreations(platform), 14);
	EXPECT_EQ(fb.GetFramebuffer(3)->GetName(), "Framebuffer 3 ");
	EXPECT_EQ(fb.GetNearFarTexture(2)->GetName(), "nearFarTexture 2 ");
	EXPECT_EQ(fb.GetVolumeTexture(1)->GetName(), "FB Volume 1");
	// Framebuffers and volume textures give null for an index past the end, unlike the getters
	// below, which clamp it. Callers of these two have to check.
	EXPECT_EQ(fb.GetFramebuffer(4), nullptr);
	EXPECT_EQ(fb.GetVolumeTexture(2), nullptr);
	// Negative indices give the first of a pair, large ones the last.
	EXPECT_EQ(fb.GetCombinedDepthTexture(-1)->GetName(), "combinedDepthTexture 0 ");
	EXPECT_EQ(fb.GetUpdateTexture(-5)->GetName(), "updateTexture 0 ");
	EXPECT_EQ(fb.GetNearFarTexture(7)->GetName(), "nearFarTexture 2 ");
	// Size 0: nothing is sized.
	EXPECT_FALSE(fb.GetLightpassTexture()->IsValid());

	// A swap exchanges what the indices mean and leaves the textures' names alone: index 0 now
	// gives the texture made as number 1.
	fb.SwapUpdateTextures();
	EXPECT_EQ(fb.GetUpdateTexture(0)->GetName(), "updateTexture 1 ");
	fb.SwapCombinedDepthTextures();
	EXPECT_EQ(fb.GetCombinedDepthTexture(1)->GetName(), "combinedDepthTexture 0 ");

	fb.InvalidateDeviceObjects();
	EXPECT_EQ(fb.GetFramebuffer(0), nullptr);
	// The size goes back to 0 along with the targets, so a later restore begins without a
	// resolution.
	EXPECT_EQ(fb.GetSize(), 0);
}

TEST(TwoResFramebuffer, SetResolutionClampsAndHalvesTheLightpass)
{
	struct Case
	{
		// A request above 4096 is cut to that limit, and the lightpass face is half the resulting
		// size, rounded down: 5000 gives 4096 and 2048, 7 gives 3.
		int requested, size, lightpass;
	} cases[] = {{5000, 4096, 2048}, {64, 64, 32}, {7, 7, 3}};
	for (const Case &c : cases)
	{
		RecordingRenderPlatform platform;
		TwoResFramebuffer fb(0);
		fb.RestoreDeviceObjects(&platform);
		fb.SetResolution(c.requested);
		EXPECT_EQ(fb.GetSize(), c.size) << c.requested;
		crossplatform::Texture *lightpass = fb.GetLightpassTexture();
		EXPECT_EQ(lightpass->GetWidth(), c.lightpass) << c.requested;
		EXPECT_EQ(lightpass->GetLength(), c.lightpass) << c.requested;
		EXPECT_TRUE(lightpass->IsCubemap());
		EXPECT_EQ(lightpass->GetFormat(), crossplatform::PixelFormat::RGBA_16_FLOAT);
		// A newly made lightpass counts as not cleared.
		EXPECT_FALSE(fb.IsLightpassCleared());

		// The same size every frame makes nothing again.
		const int created = CountCreations(platform);
		// Passes the clamped size, which is already in place, so the number of textures created
		// must stand still.
		fb.SetResolution(c.size);
		EXPECT_EQ(CountCreations(platform), created);
	}

	// Without a platform the size is just stored: 5000 is not clamped and no lightpass exists.
	TwoResFramebuffer unrestored(0);
	unrestored.SetResolution(5000);
	EXPECT_EQ(unrestored.GetSize(), 5000);
	EXPECT_EQ(unrestored.GetLightpassTexture(), nullptr);
}

TEST(TwoResFramebuffer, FaceTargetAndTraceRangesWidenTheirRegionsWithinTheFace)
{
	RecordingRenderPlatform platform;
	TwoResFramebuffer fb(0);
	fb.RestoreDeviceObjects(&platform);
	fb.SetResolution(64);
	for (int f = 0; f < 6; f++)
	{
		EXPECT_EQ(fb.GetFaceTargetRange(f), int4(0, 0, 0, 0)) << f;
		// An empty range is written inside out, with its minimum at the face size and its maximum
		// at 0. Uniting it with a real range by minimum and maximum then leaves that range
		// unchanged.
		EXPECT_EQ(fb.GetPreviousTargetRanges(f), int4(64, 64, 0, 0)) << f;
	}
	struct Case
	{
		vec4 region;
		// Regions are fractions of the face, ranges are texels with an exclusive end. At 64
		// texels, 0.25 to 0.5 is 16 to 32, widened to 14 and 33: two texels before and one after.
		// A region without width or height gives zeros instead of a widened sliver.
		int4 range;
	} cases[] = {
		{vec4(0, 0, 1, 1), int4(0, 0, 64, 64)},
		{vec4(0.25f, 0.5f, 0.5f, 0.75f), int4(14, 30, 33, 49)},
		{vec4(0, 0, 0, 0), int4(0, 0, 0, 0)},
		{vec4(0.5f, 0.0f, 0.75f, 0.0f), int4(0, 0, 0, 0)}, // no height
	};
	for (const Case &c : cases)
	{
		fb.SetFaceViewRegion(2, c.region);
		EXPECT_EQ(fb.GetFaceViewRegion(2), c.region);
		EXPECT_EQ(fb.GetFaceTargetRange(2), c.range) << c.region.x << "," << c.region.y << "," << c.region.z << "," << c.region.w;
	}
	// Faces outside 0 to 5 are ignored.
	fb.SetFaceViewRegion(6, vec4(0, 0, 1, 1));
	EXPECT_EQ(fb.GetFaceTargetRange(6), int4(0, 0, 0, 0));

	fb.SetFaceViewRegion(2, vec4(0.0f, 0.0f, 1.0f, 1.0f));
	// The trace range: the target range where the seen region reaches,
	// which unset is the whole face.
	EXPECT_EQ(fb.GetFaceTraceRange(2), fb.GetFaceTargetRange(2));
	struct SeenCase
	{
		vec4 seen;
		// Here the margin is two texels on both sides, 16 to 32 becoming 14 to 34, and the end
		// rounds up: 0.01 of 64 is 0.64, which gives 3. A region of no height still yields texels,
		// 62 to 64 at the lower edge, while one turned inside out yields none.
		int4 range;
	} seenCases[] = {
		{vec4(0.25f, 0.5f, 0.5f, 0.75f), int4(14, 30, 34, 50)}, // widened by two texels
		{vec4(0.0f, 0.0f, 0.01f, 1.0f), int4(0, 0, 3, 64)},		// within the target range
		{vec4(0.0f, 1.0f, 0.5f, 1.0f), int4(0, 62, 34, 64)},	// a line along the edge
		{vec4(1.0f, 1.0f, 0.0f, 0.0f), int4(0, 0, 0, 0)},		// the frustum misses the face
	};
	for (const SeenCase &c : seenCases)
	{
		fb.SetFaceSeenRegion(2, c.seen);
		EXPECT_EQ(fb.GetFaceTraceRange(2), c.range) << c.seen.x << "," << c.seen.y << "," << c.seen.z << "," << c.seen.w;
	}
	// Never beyond the target range.
	fb.SetFaceViewRegion(2, vec4(0.25f, 0.5f, 0.5f, 0.75f));
	// Seeing the whole face cannot widen the trace range past the target range, (14, 30, 33, 49).
	fb.SetFaceSeenRegion(2, vec4(0.0f, 0.0f, 1.0f, 1.0f));
	EXPECT_EQ(fb.GetFaceTraceRange(2), fb.GetFaceTargetRange(2));
	// This region starts at texel 48, or 46 with its margin, beyond the target range's end at 33.
	// The two do not meet, and the result is plain zeros.
	fb.SetFaceSeenRegion(2, vec4(0.75f, 0.75f, 1.0f, 1.0f));
	EXPECT_EQ(fb.GetFaceTraceRange(2), int4(0, 0, 0, 0));
}

TEST(TwoResFramebuffer, TargetRangeHistoryKeepsThreeFramesAndUnitesTheOlderTwo)
{
	RecordingRenderPlatform platform;
	TwoResFramebuffer fb(0);
	fb.RestoreDeviceObjects(&platform);
	fb.SetResolution(64);
	// Each push makes its range the newest. GetPreviousTargetRanges unites the two pushed before
	// it, with slots not yet filled counting as empty.
	fb.PushTargetRange(1, int4(10, 10, 20, 20));
	// The newest range is not among the previous ones.
	EXPECT_EQ(fb.GetPreviousTargetRanges(1), int4(64, 64, 0, 0));
	fb.PushTargetRange(1, int4(30, 5, 40, 15));
	// One range back and an empty one: the union is that range.
	EXPECT_EQ(fb.GetPreviousTargetRanges(1), int4(10, 10, 20, 20));
	fb.PushTargetRange(1, int4(0, 0, 1, 1));
	// The smallest minimum and largest maximum of (10, 10, 20, 20) and (30, 5, 40, 15). The union
	// is a bounding box, so it also covers texels in neither.
	EXPECT_EQ(fb.GetPreviousTargetRanges(1), int4(10, 5, 40, 20));
	fb.PushTargetRange(1, int4(0, 0, 1, 1));
	// The first range has dropped out of the history.
	EXPECT_EQ(fb.GetPreviousTargetRanges(1), int4(0, 0, 40, 15));
	fb.SetUpdateRange(1, int4(1, 2, 3, 4));
	EXPECT_EQ(fb.GetUpdateRange(1), int4(1, 2, 3, 4));
}

TEST(TwoResFramebuffer, FramebuffersAreClearedOnceUntilMarkedDirty)
{
	ClearCountingPlatform platform;
	crossplatform::DeviceContext context;
	TwoResFramebuffer fb(0);
	fb.EnsureFramebufferCleared(context, 0); // no platform: nothing
	fb.RestoreDeviceObjects(&platform);
	fb.SetResolution(16);
	// Two calls in a row must give one clear, because the first marks the framebuffer as cleared.
	fb.EnsureFramebufferCleared(context, 3);
	fb.EnsureFramebufferCleared(context, 3);
	ASSERT_EQ(platform.clears.size(), 1u);
	EXPECT_EQ(platform.clears[0].texture, fb.GetFramebuffer(3));
	EXPECT_EQ(platform.clears[0].colour, vec4(0, 0, 0, 1));
	// Whoever draws into the framebuffer has to reset this mark, or the next
	// EnsureFramebufferCleared leaves the old contents in place.
	fb.SetFramebufferCleared(3, false);
	fb.EnsureFramebufferCleared(context, 3);
	EXPECT_EQ(platform.clears.size(), 2u);
	// Valid indices end at 3, so this call must be ignored and the count stay at 2.
	fb.EnsureFramebufferCleared(context, 4);
	EXPECT_EQ(platform.clears.size(), 2u);
}

TEST(TwoResFramebuffer, CompleteFrameAdvancesTheAmortizationOverTheWholeFace)
{
	RecordingRenderPlatform platform;
	TwoResFramebuffer fb(0);
	fb.RestoreDeviceObjects(&platform);
	fb.SetResolution(32);
	fb.SetAmortization(4);
	// Read rather than assumed, so the check below measures just the two CompleteFrame calls.
	const int before = fb.GetAmortizationStruct().GetFrameCounter();
	// The argument is kept as the last used frame, while the counter goes up by one per call
	// whatever the number.
	fb.CompleteFrame(11);
	fb.CompleteFrame(12);
	EXPECT_EQ(fb.GetAmortizationStruct().GetFrameCounter(), before + 2);
	EXPECT_EQ(fb.GetAmortizationStruct().GetUpdateRegion(), int4(0, 0, 32, 32));
	EXPECT_EQ(fb.GetLastUsedFrame(), 12);
	EXPECT_EQ(fb.GetAmortizationStruct().GetAmortization(), 4);
	// Making the targets again restarts the counter.
	fb.SetResolution(16);
	EXPECT_EQ(fb.GetAmortizationStruct().GetFrameCounter(), 0);
}

TEST(TwoResFramebuffer, DebugPanelTilesTheDepthStochasticAndUpdateTextures)
{
	class PanelPlatform : public RecordingRenderPlatform
	{
	public:
		using RecordingRenderPlatform::DrawTexture;
		// Overriding one overload would hide the base class's others, which the using-declaration
		// above brings back. The texture's name is kept so that the tiles can be told apart.
		void DrawTexture(crossplatform::DeviceContext &, int x, int y, int w, int h, crossplatform::Texture *t, vec4, bool, float, bool) override
		{
			tiles.push_back({x, y, w, h, t->GetName()});
		}
		void Print(crossplatform::DeviceContext &, int x, int y, const char *text, const float *, const float *) override
		{
			// Captions share the tiles' type, with zero for the size they do not have.
			captions.push_back({x, y, 0, 0, text});
		}
		struct Item
		{
			int x, y, w, h;
			std::string name;
			// Lets whole vectors be compared, so the order of drawing is checked as well as the
			// positions.
			bool operator==(const Item &) const = default;
		};
		std::vector<Item> tiles, captions;
	};
	PanelPlatform platform;
	crossplatform::DeviceContext context;
	TwoResFramebuffer fb(0);
	fb.RestoreDeviceObjects(&platform);
	fb.SetResolution(16);
	fb.GetCombinedDepthTexture(0)->ensureTextureArraySizeAndFormat(&platform, 16, 16, 1, 1, crossplatform::PixelFormat::RGBA_32_FLOAT, true, false, true);
	// Tiles a third of the width wide; the panel is as tall as the width (square faces), tiles half that.
	fb.RenderDebug(context, nullptr, 10, 20, 300, 600);
	using Item = PanelPlatform::Item;
	// A tile is 300 / 3 = 100 wide and 300 / 2 = 150 high. Columns start at 10, 114 and 218,
	// leaving gaps of 4, and rows at 20, 170 and 320 without gaps.
	const std::vector<Item> tiles = {
		{114, 20, 100, 150, "combinedDepthTexture 0 "}, {218, 20, 100, 150, "combinedDepthTexture 1 "}, {114, 170, 100, 150, "nearFarTexture 0 "},
		{218, 170, 100, 150, "nearFarTexture 1 "},		 {114, 320, 100, 150, "nearFarTexture 2 "},		  {10, 20, 100, 150, "updateTexture 0 "},
		{10, 170, 100, 150, "updateTexture 1 "},
	};
	EXPECT_EQ(platform.tiles, tiles);
	// Each caption sits at the top left corner of its tile, in the same order as the tiles.
	const std::vector<Item> captions = {{114, 20, 0, 0, "Depth 0"},		 {218, 20, 0, 0, "Depth 1"},	{114, 170, 0, 0, "Stochastic 0"},
										{218, 170, 0, 0, "Stochastic 1"}, {114, 320, 0, 0, "Stochastic 2"}, {10, 20, 0, 0, "Update 0"},
										{10, 170, 0, 0, "Update 1"}};
	EXPECT_EQ(platform.captions, captions);
}
