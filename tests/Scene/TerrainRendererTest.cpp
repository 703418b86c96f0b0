// The terrain renderer on the recording platform: the strip the mesh builder
// makes, the textures and effect it loads, the constants it writes, the
// pass and depth state it picks and the draw it issues.
#include "CrossPlatform/EffectFixtures.h"
#include "support/RecordingRendererFixture.h"

#include "Platform/CrossPlatform/ProjectionMatrices.h"
#include "Platform/CrossPlatform/ViewMatrices.h"
#include "Sky/SkyKeyframer.h"
#include "Terrain/BaseTerrainRenderer.h"
#include "Terrain/TerrainHeightMap.h"
#include "Terrain/TerrainMesh.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

using namespace vanto;
using crossplatform::vec3;
using terrain::TerrainConstants;
using terrain::TerrainVertex;

namespace
{
	// A 5 x 5 map over [0, 500) whose sample (column, row) is 10 column + row metres high.
	struct NumberedMap
	{
		NumberedMap()
		{
			map.SetNumSamples(5);
			map.SetExtentX(500.0f);
			map.SetExtentY(500.0f);
			map.SetOrigin(math::Vector3(0.0f, 0.0f, 0.0f));
			// The setters above leave the map dirty, and a read of a dirty map generates it anew,
			// so the numbered heights go in only after this call.
			map.Regenerate();
			// Rows stay below 10, so each height names its sample: 23 m can only be column 2, row
			// 3.
			for (int r = 0; r < 5; r++)
				for (int c = 0; c < 5; c++)
					map.SetHeight(c, r, float(10 * c + r));
		}
		terrain::TerrainHeightMap map;
	};

	// The vertex over grid sample (column, row) of the numbered map.
	void ExpectVertexAt(const TerrainVertex &v, int column, int row, int index)
	{
		EXPECT_EQ(v.position[0], 100.0f * float(column)) << "vertex " << index;
		EXPECT_EQ(v.position[1], 100.0f * float(row)) << "vertex " << index;
		EXPECT_EQ(v.position[2], float(10 * column + row)) << "vertex " << index;
		EXPECT_EQ(v.normal[2], 1.0f) << "vertex " << index;
	}

	// Both passes use the same shaders and slots and differ only in name, which is how the draw
	// test tells them apart. Slot 1 is the cloud shadow texture's, the one the constants test
	// expects to find unbound.
	std::string TerrainEffect()
	{
		std::string text = "texture textureArray 2d read_only 0 array\ntexture cloudShadowTexture 2d read_only 1\n"
						   "texture lossTexture 2d read_only 2\ntexture inscatterTexture 2d read_only 3\n{\n\ttechnique terrain\n\t{\n";
		for (const char *p : {"reverse_depth", "forward_depth"})
			text += std::string("\t\tpass ") + p + "\n\t\t{\n\t\t\tvertex: t_vs.spv(main),(c:(10))\n\t\t\tpixel: t_ps.spv(main),(c:(10),t:(0,1,2,3))\n\t\t}\n";
		return text + "\t}\n}\n";
	}

	// Copies the bytes out rather than casting the pointer, since an offset into a byte buffer
	// need not be aligned for T. There is no bounds check: offset + sizeof(T) must lie within the
	// buffer.
	template <class T>
	T At(const std::vector<uint8_t> &bytes, size_t offset)
	{
		T value;
		std::memcpy(static_cast<void *>(&value), bytes.data() + offset, sizeof(T));
		return value;
	}

	struct TerrainRendererTest : test::RecordingRendererTest
	{
		void SetUp() override
		{
			// The effect text has to be registered before the renderer is restored, which is when
			// it loads its effect and textures.
			UseEffect("terrain", TerrainEffect());
			platform.RestoreDeviceObjects(nullptr);
			renderer.RestoreDeviceObjects(&platform);
		}
		void TearDown() override
		{
			renderer.InvalidateDeviceObjects();
			RecordingRendererTest::TearDown();
		}

		// Only the projection depends on the argument, so a change of pass or depth state between
		// two draws must come from it. The eye's height of 3000 m is what the constants test reads
		// back. Init comes last, when both matrices are set.
		void SetView(bool reverse)
		{
			const float direction[3] = {1, 0, 0}, up[3] = {0, 0, 1}, position[3] = {0, 0, 3000};
			crossplatform::MakeViewMatrixFromDirection(context.viewStruct.view, direction, up, position);
			context.viewStruct.proj = reverse ? crossplatform::MakeDepthReversedProjectionMatrix(1.0f, 1.0f, 1.0f, 0.0f)
											  : crossplatform::MakeDepthForwardProjectionMatrix(1.0f, 1.0f, 1.0f, 100000.0f);
			crossplatform::ViewStruct::Init(context.viewStruct);
		}

		// Relies on the draw being the last call Render records. The reference points into
		// platform.calls, so read it before rendering again.
		const test::RecordedCall &LastDraw()
		{
			EXPECT_FALSE(platform.calls.empty());
			return platform.calls.back();
		}

		terrain::BaseTerrainRenderer renderer;
	};
}

TEST(TerrainMesh, OneSerpentineStripOverTheGrid)
{
	NumberedMap m;
	std::vector<TerrainVertex> v(64);
	// Four column pairs of four rows, two vertices a row. Pair i starts at vertex 8i: vertex 14 is
	// the fourth row of pair 1, which falls from row 3, so it lies in row 0, with column 2 ahead
	// of column 1. Turning round at each end keeps neighbouring pairs joined in one strip.
	ASSERT_EQ(terrain::BuildTerrainStrip(m.map, v.data(), 64), 2 * 4 * 4);
	struct Case
	{
		int index, column, row;
	} cases[] = {
		{0, 0, 0}, {1, 1, 0}, {6, 0, 3}, {7, 1, 3},	  // even strip rows pair columns i, i + 1 with the row rising
		{8, 2, 3}, {9, 1, 3}, {14, 2, 0}, {15, 1, 0}, // odd rows fall and swap each pair
		{16, 2, 0}, {17, 3, 0}, {30, 4, 0}, {31, 3, 0},
	};
	for (const Case &c : cases)
		ExpectVertexAt(v[size_t(c.index)], c.column, c.row, c.index);
	// A buffer that is too small takes what fits.
	EXPECT_EQ(terrain::BuildTerrainStrip(m.map, v.data(), 5), 5);
	EXPECT_EQ(terrain::BuildTerrainStrip(m.map, nullptr, 5), 0);
}

TEST_F(TerrainRendererTest, RestoreBuildsTheWholeStripAndLoadsBothGroundTextures)
{
	// 2 x 512 x 512, the strip formula for the default map's 513 samples a side.
	EXPECT_EQ(renderer.GetVertexCount(), 524288);
	auto *textures = static_cast<test::RecordingTexture *>(renderer.GetTextureArray());
	ASSERT_NE(textures, nullptr);
	// The vectors are compared in order, so swapping the two files fails too.
	EXPECT_EQ(textures->loadedFiles, (std::vector<std::string>{"terrain.png", "moss.png"}));
	ASSERT_NE(renderer.GetEffect(), nullptr);
	EXPECT_NE(renderer.GetEffect()->GetTechniqueByName("terrain"), nullptr);
}

TEST_F(TerrainRendererTest, DrawsEveryVertexWithThePassOfTheDepthConvention)
{
	for (bool reverse : {true, false})
	{
		SetView(reverse);
		// Leaves only the states this Render applies for the search below, not those of the
		// restore or the previous turn.
		platform.appliedStates.clear();
		renderer.Render(context, 1.0f);
		const test::RecordedCall &draw = LastDraw();
		EXPECT_EQ(draw.kind, "Draw");
		EXPECT_EQ(draw.args[0], 524288) << "the strip's last two triangles are drawn";
		EXPECT_EQ(draw.args[1], 0);
		ASSERT_NE(draw.state.currentEffectPass, nullptr);
		EXPECT_EQ(draw.state.currentEffectPass->name, reverse ? "reverse_depth" : "forward_depth");
		EXPECT_EQ(platform.topology, crossplatform::Topology::TRIANGLESTRIP);
		// With reversed depth nearer surfaces have the larger values, so the comparison turns
		// round with the projection.
		const auto *depthState = platform.GetStandardRenderState(reverse ? crossplatform::STANDARD_DEPTH_GREATER_EQUAL
																		 : crossplatform::STANDARD_DEPTH_LESS_EQUAL);
		EXPECT_NE(std::find(platform.appliedStates.begin(), platform.appliedStates.end(), depthState), platform.appliedStates.end());
	}
}

TEST_F(TerrainRendererTest, ConstantsCarryLightOnlyWithASkyAndTheShadowAndStrikeAlways)
{
	SetView(true);
	// The components differ so that a swapped channel shows, and the exposure of 2 below shows up
	// any value left unscaled.
	renderer.SetLighting(vec3(100, 200, 300), vec3(1, 1, 1), vec3(4, 5, 6));
	terrain::LightningIllumination strike;
	strike.position = vec3(1000, 2000, 3000);
	strike.brightness = 2.0f;
	strike.colour = vec3(1, 0.5f, 0.25f);
	renderer.SetLightningIllumination(strike);
	terrain::TerrainCloudShadow shadow;
	shadow.shadowRangeMetres = 75000.0f;
	shadow.strength = 0.5f;
	renderer.SetCloudShadow(shadow);
	renderer.Render(context, 2.0f);
	{
		const std::vector<uint8_t> &c = LastDraw().constantBuffers.at(TerrainConstants::bindingIndex);
		// Offsets are in bytes: the vectors start on multiples of 16, and a float can fill the
		// last four bytes after a vec3, as at 188 = 176 + 12.
		ASSERT_EQ(c.size(), 272u);
		EXPECT_EQ(At<vec3>(c, 96).x, 0.0f) << "no sky interface: no sunlight";
		EXPECT_EQ(At<vec3>(c, 112).y, 0.0f) << "no sky interface: no ambient";
		EXPECT_EQ(At<vec3>(c, 192).y, 0.0f) << "no sky interface: no sky light";
		EXPECT_EQ(At<float>(c, 232), 75000.0f);
		EXPECT_EQ(At<float>(c, 236), 0.0f) << "no shadow without its texture";
		EXPECT_EQ(At<vec3>(c, 240).y, 2000.0f);
		// 1 x 2 x 2: red 1, brightness 2, exposure 2. The strike needs no sky interface.
		EXPECT_EQ(At<vec3>(c, 256).x, 4.0f) << "colour x brightness x exposure";
		EXPECT_EQ(At<crossplatform::vec4>(c, 64).z, 3000.0f) << "the eye";
		EXPECT_FALSE(LastDraw().state.textureAssignmentMap.usesSlot(1)) << "no cloud shadow texture bound";
	}

	// The renderer gets this object's address, so it must outlive the Render below. Its time is
	// set and its tables finished first, because the expected values are read from the same state.
	sky::SkyKeyframer sky(nullptr, nullptr, 8, 8, 300.0f);
	sky.SetTime(0.5f);
	sky.Update();
	sky.FinishTables();
	renderer.SetSkyInterface(&sky);
	renderer.Render(context, 2.0f);
	const std::vector<uint8_t> &c = LastDraw().constantBuffers.at(TerrainConstants::bindingIndex);
	EXPECT_EQ(At<vec3>(c, 96).z, 600.0f);
	EXPECT_EQ(At<vec3>(c, 112).x, 8.0f);
	EXPECT_EQ(At<vec3>(c, 80).z, sky.GetDirectionToLight().z);
	EXPECT_EQ(At<vec3>(c, 176).y, 2.0f) << "the moon's irradiance x exposure";
	EXPECT_EQ(At<float>(c, 188), 1.0f) << "the sun is the dominant light at noon";
	// The argument is in kilometres: the eye is 3000 m up.
	const vec3 skyIrradiance = sky.GetSkyIrradiance(3.0f);
	// A black sky would let the next check pass with zero against zero.
	ASSERT_GT(skyIrradiance.y, 0.0f);
	EXPECT_NEAR(At<vec3>(c, 192).y, 2.0f * skyIrradiance.y, 1e-6f * skyIrradiance.y) << "the sky's irradiance at the eye's altitude x exposure";
}
