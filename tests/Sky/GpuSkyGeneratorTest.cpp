// The GPU sky generator on the recording platform: which columns each call
// dispatches, how a slot's progress and keyframe restart it, what a resize
// clears, the constants the passes see and what a missing effect does.
#include "CrossPlatform/EffectFixtures.h"
#include "Sky/GpuSkyGenerator.h"
#include "support/RecordingRenderPlatform.h"
#include "support/StreamCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <vector>

using namespace vanto;
using namespace vanto::test;
using crossplatform::vec3;
using sky::GpuSkyConstants;
using sky::GpuSkyGenerator;

namespace
{
	// Clears are recorded by the texture they clear.
	class ClearRecordingPlatform : public RecordingRenderPlatform
	{
	public:
		void ClearTexture(crossplatform::DeviceContext &, crossplatform::Texture *t, crossplatform::vec4) override { cleared.push_back(t); }
		std::vector<crossplatform::Texture *> cleared;
	};

	// In the order of their stages; the multiple-scattering pass (index 4) runs before the skylight reads its table.
	const char *const kTechniques[] = {"gpu_loss_compute", "gpu_insc_compute", "gpu_skyl_compute", "gpu_light_table_compute",
									   "gpu_multiple_scattering_compute"};
	constexpr int kAllTechniques = 5;

	std::string EffectText(int techniques)
	{
		std::string text = "texture density_texture 2d read 0\ntexture optical_depth_texture 2d read 1\n"
						   "texture multiple_scattering_texture 3d read 2\ntexture targetTexture 3d read_write 1000\n{\n";
		for (int i = 0; i < techniques; i++)
			text += std::string("\ttechnique ") + kTechniques[i] + "\n\t{\n\t\tpass p0\n\t\t{\n\t\t\tcompute: sky.spv(main),(c:(8),t:(0,1,2),u:(1000))\n\t\t}\n\t}\n";
		return text + "}\n";
	}

	struct GpuSkyGeneratorTest : ::testing::Test
	{
		void SetUp() override
		{
			folder.WriteRaw("vanto_gpu_sky.ekto", EffectText(kAllTechniques));
			folder.Use(platform);
			ctx.renderPlatform = &platform;
			for (int s = 0; s < 3; s++)
			{
				loss[s] = std::make_unique<RecordingTexture>("loss");
				insc[s] = std::make_unique<RecordingTexture>("insc");
				skyl[s] = std::make_unique<RecordingTexture>("skyl");
			}
			generator.RestoreDeviceObjects(&platform);
			crossplatform::Texture *l[3] = {loss[0].get(), loss[1].get(), loss[2].get()};
			crossplatform::Texture *i[3] = {insc[0].get(), insc[1].get(), insc[2].get()};
			crossplatform::Texture *k[3] = {skyl[0].get(), skyl[1].get(), skyl[2].get()};
			generator.SetTargetTables(l, i, k, &lightTable);

			p.numAltitudes = 4;
			p.numElevations = 32;
			p.numDistances = 32;
			p.minAltitudeKm = 0.0f;
			p.maxAltitudeKm = 15.0f;
			p.maxDistanceKm = 300.0f;
			p.fillLimit = 4096;
			p.keyframeChecksum = 17;
			p.storeAsColours = 0.0f;
			p.sunIrradiance = sky::float4(1.5f, 1.8f, 2.0f, 0.0f);
			p.starlight = sky::float4(1e-5f, 2e-5f, 3e-5f, 0.0f);
			p.hazeStruct.haze = 2.0f;
			p.hazeStruct.hazeEccentricity = 0.76f;
			p.hazeStruct.mie = sky::float4(0.006f, 0.008f, 0.012f, 0.0f);
			p.hazeStruct.rayleigh = sky::float4(0.0071f, 0.0132f, 0.0274f, 0.0f);
			p.ozone = sky::float4(0.001f, 0.002f, 0.0f, 0.0f);
			p.shadowAltitudeKm = 2.5f;
			p.moonIrradiance = vec3(1e-5f, 1e-5f, 1e-5f);
			density.assign(8, sky::float4(1.0f, 0.5f, 0.0f, 1.0f));
			lightPath.assign(64, sky::float4(1.0f, 1.0f, 0.0f, 1.0f));
			tables.densityTable = density.data();
			tables.lightPathTable = lightPath.data();
			tables.blackBodyTable = density.data();
			tables.tableSize = 8;
			tables.atmosphereThicknessKm = 64.0f;
			tables.tablesVersion = 3;
			tables.planetRadiusKm = 6378.0f;
		}
		void TearDown() override { generator.InvalidateDeviceObjects(); }

		void Make(int slot)
		{
			generator.MakeSkyTables(&ctx, sky::float4(630.0f, 540.0f, 450.0f, 0.0f), slot, nullptr, p, tables, infrared);
		}

		// The dispatches since the last clear of the log, as (technique index, groups, first).
		std::vector<std::array<int, 3>> Dispatches() const
		{
			std::vector<std::array<int, 3>> d;
			for (const RecordedCall &call : platform.calls)
			{
				if (call.kind != "DispatchCompute")
					continue;
				int t = -1;
				for (int i = 0; i < kAllTechniques; i++)
					if (call.state.currentTechnique == generator.GetEffect()->GetTechniqueByName(kTechniques[i]))
						t = i;
				GpuSkyConstants c;
				std::memcpy(&c, call.constantBuffers.at(8).data(), sizeof(c));
				d.push_back({t, call.args[0], int(c.threadOffset.x)});
			}
			return d;
		}

		EffectFolder folder;
		ClearRecordingPlatform platform;
		crossplatform::DeviceContext ctx;
		std::unique_ptr<RecordingTexture> loss[3], insc[3], skyl[3];
		RecordingTexture lightTable{"light table"};
		GpuSkyGenerator generator;
		sky::SkyGeneratorParameters p;
		sky::AtmosphereTables tables;
		sky::InfraredParameters infrared;
		std::vector<sky::float4> density, lightPath;
	};
}

TEST_F(GpuSkyGeneratorTest, WorkRangesSplitTheJobIntoFourStagesOfColumns)
{
	struct Case
	{
		int progress, fillLimit;
		int first[4], count[4], groups[4];
	};
	// 4 altitudes x 32 elevations = 128 columns of 32 distances; a light table 1024 wide.
	const Case cases[] = {
		{0, 4096, {0, 0, 0, 0}, {128, 128, 128, 1024}, {16, 16, 16, 128}},
		{0, 1024, {0, 0, 0, 0}, {128, 0, 0, 0}, {16, 0, 0, 0}},
		{1024, 2048, {128, 0, 0, 0}, {0, 128, 0, 0}, {0, 16, 0, 0}},
		// A part column counts whole: 33 cells cover five columns (ceil(4 x 33 / 32)).
		{0, 33, {0, 0, 0, 0}, {5, 0, 0, 0}, {1, 0, 0, 0}},
		// The light table's texels follow the last stage's columns, D texels each.
		{3072, 3200, {128, 128, 128, 0}, {0, 0, 0, 512}, {0, 0, 0, 64}},
		{0, 0, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}},
		{4096, 1024, {128, 128, 128, 1024}, {0, 0, 0, 0}, {0, 0, 0, 0}},
	};
	for (const Case &c : cases)
	{
		SCOPED_TRACE(::testing::Message() << "progress " << c.progress << " fill " << c.fillLimit);
		sky::GpuSkyWorkRanges r = GpuSkyGenerator::GetWorkRanges(4, 32, 32, 1024, c.progress, c.fillLimit);
		for (int k = 0; k < 4; k++)
		{
			EXPECT_EQ(r.first[k], c.first[k]) << "stage " << k;
			EXPECT_EQ(r.count[k], c.count[k]) << "stage " << k;
			EXPECT_EQ(r.groups[k], c.groups[k]) << "stage " << k;
		}
	}
	EXPECT_EQ(GpuSkyGenerator::LightTableWidth(4), 1024);
	EXPECT_EQ(GpuSkyGenerator::LightTableWidth(16), 2048);
}

TEST_F(GpuSkyGeneratorTest, AFullFillDispatchesEveryStageAndLeavesNoTargetBound)
{
	Make(1);
	using D = std::array<int, 3>;
	// 32 x 16 multiple-scattering cells in 64 groups, in two passes, made before the skylight reads them.
	EXPECT_EQ(Dispatches(), (std::vector<D>{{0, 16, 0}, {1, 16, 0}, {4, 64, 0}, {4, 64, 0}, {2, 16, 0}, {3, 128, 0}}));
	EXPECT_EQ(generator.GetProgress(1), 4096);
	EXPECT_EQ(generator.GetSlotChecksum(1), 17);
	EXPECT_EQ(loss[1]->GetWidth(), 4);
	EXPECT_EQ(loss[1]->GetLength(), 32);
	EXPECT_EQ(loss[1]->GetDepth(), 32);
	EXPECT_EQ(lightTable.GetWidth(), 1024);
	EXPECT_EQ(lightTable.GetLength(), 3);
	EXPECT_EQ(lightTable.GetDepth(), 4);
	// Each pass writes its own table; the light-table pass writes this slot's slice.
	EXPECT_EQ(platform.calls[0].state.rwTextureAssignmentMap.at(0).texture, loss[1].get());
	EXPECT_EQ(platform.calls[1].state.rwTextureAssignmentMap.at(0).texture, insc[1].get());
	// The first multiple-scattering pass writes a table of its own, which the second reads (pass 1 in threadOffset.y).
	crossplatform::Texture *firstPass = platform.calls[2].state.rwTextureAssignmentMap.at(0).texture;
	ASSERT_NE(firstPass, nullptr);
	EXPECT_NE(firstPass, generator.GetMultipleScatteringTexture());
	EXPECT_EQ(platform.calls[3].state.rwTextureAssignmentMap.at(0).texture, generator.GetMultipleScatteringTexture());
	EXPECT_EQ(platform.calls[3].state.textureAssignmentMap.at(2).texture, firstPass);
	EXPECT_EQ(platform.calls[4].state.rwTextureAssignmentMap.at(0).texture, skyl[1].get());
	EXPECT_EQ(platform.calls[5].state.rwTextureAssignmentMap.at(0).texture, &lightTable);
	EXPECT_EQ(platform.calls[0].state.textureAssignmentMap.at(0).texture, generator.GetDensityTexture());
	EXPECT_EQ(platform.calls[0].state.textureAssignmentMap.at(1).texture, generator.GetOpticalDepthTexture());
	EXPECT_EQ(platform.calls[4].state.textureAssignmentMap.at(2).texture, generator.GetMultipleScatteringTexture());
	EXPECT_EQ(platform.calls[5].state.textureAssignmentMap.at(2).texture, generator.GetMultipleScatteringTexture());
	GpuSkyConstants first, second;
	std::memcpy(&first, platform.calls[2].constantBuffers.at(8).data(), sizeof(first));
	std::memcpy(&second, platform.calls[3].constantBuffers.at(8).data(), sizeof(second));
	EXPECT_EQ(first.threadOffset, crossplatform::uint3(0, 0, 0));
	EXPECT_EQ(second.threadOffset, crossplatform::uint3(0, 1, 0));
	EXPECT_EQ(generator.GetMultipleScatteringTexture()->GetWidth(), 32);
	EXPECT_EQ(generator.GetMultipleScatteringTexture()->GetLength(), 16);
	GpuSkyConstants c, light;
	std::memcpy(&c, platform.calls[1].constantBuffers.at(8).data(), sizeof(c));
	std::memcpy(&light, platform.calls[5].constantBuffers.at(8).data(), sizeof(light));
	EXPECT_EQ(c.tableDimensions, crossplatform::uint3(4, 32, 32));
	// The keyframe's own eccentricity, not 1.
	EXPECT_EQ(c.hazeEccentricity, 0.76f);
	EXPECT_EQ(c.hazeMie, vec3(0.012f, 0.016f, 0.024f));
	EXPECT_EQ(c.half, 0.5f);
	EXPECT_EQ(c.texCoordRange.y, 1.0f);
	EXPECT_EQ(light.threadOffset, crossplatform::uint3(0, 1, 0));
	EXPECT_EQ(light.tableDimensions, crossplatform::uint3(1024, 3, 4));
	EXPECT_EQ(light.lightTableAltitudeKm, 2.5f);
	// The atmosphere tables went up once, texel for texel.
	auto *densityTexels = static_cast<RecordingTexture *>(generator.GetDensityTexture());
	ASSERT_EQ(densityTexels->texels.size(), 8 * sizeof(sky::float4));
	EXPECT_EQ(std::memcmp(densityTexels->texels.data(), density.data(), densityTexels->texels.size()), 0);
	EXPECT_EQ(generator.GetOpticalDepthTexture()->GetLength(), 8);
	EXPECT_TRUE(platform.GetContextState(ctx).rwTextureAssignmentMap.at(0).texture == nullptr);
}

TEST_F(GpuSkyGeneratorTest, FillLimitsProgressAndChecksumsDecideWhatIsDispatched)
{
	using D = std::array<int, 3>;
	// Fill 0: nothing, not even the light table's size.
	p.fillLimit = 0;
	Make(2);
	EXPECT_TRUE(Dispatches().empty());
	EXPECT_EQ(lightTable.GetWidth(), 0);
	EXPECT_FALSE(static_cast<RecordingTexture *>(generator.GetDensityTexture())->IsValid());

	// A quarter: the whole loss stage and nothing else.
	p.fillLimit = 1024;
	Make(2);
	EXPECT_EQ(Dispatches(), (std::vector<D>{{0, 16, 0}}));
	EXPECT_EQ(generator.GetProgress(2), 1024);

	// The same limit again does nothing; a larger one continues where it stopped.
	platform.calls.clear();
	Make(2);
	EXPECT_TRUE(Dispatches().empty());
	p.fillLimit = 2100; // 263 columns: seven of the skylight stage, one group
	Make(2);
	EXPECT_EQ(Dispatches(), (std::vector<D>{{1, 16, 0}, {4, 64, 0}, {4, 64, 0}, {2, 1, 0}}));
	EXPECT_EQ(generator.GetProgress(2), 2100);

	// A new keyframe restarts the slot although the limit is unchanged; its
	// haze is the same, so the multiple-scattering table is kept.
	platform.calls.clear();
	p.keyframeChecksum = 18;
	Make(2);
	EXPECT_EQ(Dispatches(), (std::vector<D>{{0, 16, 0}, {1, 16, 0}, {2, 1, 0}}));
	EXPECT_EQ(generator.GetSlotChecksum(2), 18);

	// Other haze, or new atmosphere tables, make it again.
	for (auto change : {+[](GpuSkyGeneratorTest &t) { t.p.hazeStruct.hazeEccentricity = 0.7f; },
						+[](GpuSkyGeneratorTest &t) { t.tables.tablesVersion++; }})
	{
		platform.calls.clear();
		change(*this);
		p.keyframeChecksum++;
		Make(2);
		EXPECT_EQ(Dispatches(), (std::vector<D>{{0, 16, 0}, {1, 16, 0}, {4, 64, 0}, {4, 64, 0}, {2, 1, 0}}));
	}
}

TEST_F(GpuSkyGeneratorTest, ResizingTheTablesClearsThemAndRestartsEverySlot)
{
	for (int s = 0; s < 3; s++)
		Make(s);
	EXPECT_EQ(platform.cleared.size(), 10u); // created: the nine tables and the light table cleared once each
	platform.cleared.clear();
	platform.calls.clear();
	p.numAltitudes = 2;
	p.fillLimit = 2 * 32 * 32;
	Make(0);
	EXPECT_EQ(platform.cleared.size(), 10u);
	for (int s = 0; s < 3; s++)
		EXPECT_EQ(loss[s]->GetWidth(), 2);
	EXPECT_EQ(generator.GetProgress(0), 2048);
	EXPECT_EQ(generator.GetProgress(1), 0);
	EXPECT_EQ(generator.GetSlotChecksum(1), 0);
	EXPECT_EQ(lightTable.GetWidth(), 512);
	using D = std::array<int, 3>;
	EXPECT_EQ(Dispatches(), (std::vector<D>{{0, 8, 0}, {1, 8, 0}, {2, 8, 0}, {3, 64, 0}}));
}

// The light table's slice of a slot is written last, at the end of the slot's
// fill: until then it must read as not made, and a new table holds zeros, not
// whatever its memory held.
TEST_F(GpuSkyGeneratorTest, ALightTableSliceIsMadeOnlyOnceTheSlotsFillHasWrittenIt)
{
	auto cleared = [&] { return std::count(platform.cleared.begin(), platform.cleared.end(), &lightTable); };
	p.fillLimit = 3072; // the three tables of four altitudes, not the light table
	Make(0);
	EXPECT_EQ(cleared(), 1);
	EXPECT_FALSE(generator.IsLightTableMade(0));
	p.fillLimit = 4096;
	Make(0);
	Make(1);
	EXPECT_TRUE(generator.IsLightTableMade(0));
	EXPECT_TRUE(generator.IsLightTableMade(1));
	EXPECT_FALSE(generator.IsLightTableMade(2));
	EXPECT_FALSE(generator.IsLightTableMade(3));
	EXPECT_EQ(cleared(), 1);

	// A new keyframe restarts the slot: its slice holds the old keyframe's light.
	p.keyframeChecksum = 18;
	p.fillLimit = 3072;
	Make(1);
	EXPECT_FALSE(generator.IsLightTableMade(1));
	EXPECT_TRUE(generator.IsLightTableMade(0));

	// A resized light table is cleared and no slice of it is made.
	p.numAltitudes = 2;
	p.fillLimit = 2 * 32 * 32 * 3 / 4;
	Make(0);
	EXPECT_EQ(cleared(), 2);
	EXPECT_FALSE(generator.IsLightTableMade(0));
	EXPECT_FALSE(generator.IsLightTableMade(1));
	p.fillLimit = 2 * 32 * 32;
	Make(0);
	EXPECT_TRUE(generator.IsLightTableMade(0));
	generator.ResetProgress();
	EXPECT_FALSE(generator.IsLightTableMade(0));
}

TEST_F(GpuSkyGeneratorTest, ARingIndexOutsideTheRingSkipsTheLightTable)
{
	EXPECT_TRUE(generator.DispatchTables(ctx, nullptr, p, tables, infrared, 0, loss[0].get(), insc[0].get(), nullptr, -1));
	using D = std::array<int, 3>;
	EXPECT_EQ(Dispatches(), (std::vector<D>{{0, 16, 0}, {1, 16, 0}}));
}

TEST_F(GpuSkyGeneratorTest, AMissingTechniqueIsReportedOnceAndKeepsTheProgress)
{
	folder.WriteRaw("vanto_gpu_sky.ekto", EffectText(kAllTechniques - 1));
	generator.RecompileShaders();
	StreamCapture err(std::cerr);
	Make(0);
	Make(0);
	EXPECT_TRUE(Dispatches().empty());
	EXPECT_EQ(generator.GetProgress(0), 0);
	EXPECT_EQ(CountOf(err.str(), "vanto_gpu_sky"), 1);

	// The effect comes back: the slot is made in full.
	folder.WriteRaw("vanto_gpu_sky.ekto", EffectText(kAllTechniques));
	generator.RecompileShaders();
	Make(0);
	EXPECT_EQ(Dispatches().size(), 6u);
	EXPECT_EQ(generator.GetProgress(0), 4096);
}
