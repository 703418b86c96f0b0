// The GPU cloud generator on the recording platform: the work of each
// completion quarter, the cells a dispatch covers, the mask passes, the
// placement-texture restarts, the constants the phases leave, and what a
// missing effect or a new grid size does.
#include "Clouds/BaseGpuCloudGenerator.h"
#include "Clouds/RadialMaskFunction.h"
#include "CrossPlatform/EffectFixtures.h"
#include "support/RecordingRenderPlatform.h"
#include "support/StreamCapture.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <memory>
#include <vector>

using namespace vanto;
using namespace vanto::test;
using clouds::BaseGpuCloudGenerator;
using clouds::GpuCloudConstants;
using crossplatform::int3;
using crossplatform::vec2;
using crossplatform::vec4;

namespace
{
	// A compiled effect as text, giving the generator real techniques and slots to bind without a
	// shader compiler. Slots from 1000 up are the writable ones, and c:(8) is the constant buffer
	// that the tests read back. The %DYNAMICS% mark is replaced before the text is used.
	const char *const kEffectText = "texture volumeNoiseTexture 3d read 0\n"
									"texture maskTexture 2d read 1\n"
									"texture worleyTexture3D 3d read 2\n"
									"texture densityTexture 3d read 3\n"
									"texture cloudVolumes StructuredBuffer read 4\n"
									"texture inputTexture3D 3d read 5\n"
									"texture inputTexture3DB 3d read 6\n"
									"texture inputTexture3DC 3d read 7\n"
									"texture inputTexture3DD 3d read 8\n"
									"texture cloudAffectors StructuredBuffer read 9\n"
									"texture targetTexture1 3d read_write 1000\n"
									"texture targetTexture 3d read_write 1001\n"
									"texture outputTexture 3d read_write 1002\n"
									"{\n"
									"\ttechnique jacobi\n\t{\n"
									"\t\tpass clear\n\t\t{\n\t\t\tcompute: j.spv(main), c:(8) u:(1002)\n\t\t}\n"
									"\t\tpass iterate\n\t\t{\n\t\t\tcompute: j.spv(main), c:(8) t:(5,6) u:(1002)\n\t\t}\n\t}\n"
									"\ttechnique gpu_density_compute\n\t{\n"
									"\t\tpass wrap\n\t\t{\n\t\t\tcompute: d.spv(main), c:(8) t:(0,1,2) u:(1000) b:(4)\n\t\t}\n"
									"\t\tpass dont_wrap\n\t\t{\n\t\t\tcompute: d.spv(main), c:(8) t:(0,1,2) u:(1000) b:(4)\n\t\t}\n\t}\n"
									"\ttechnique density_mask\n\t{\n\t\tpass p0\n\t\t{\n\t\t\tpixel: m.spv(main), c:(8)\n\t\t}\n\t}\n"
									"\ttechnique cloud_placement_texture\n\t{\n\t\tpass p0\n\t\t{\n\t\t\tpixel: p.spv(main), c:(8) t:(1)\n\t\t}\n\t}\n"
									"\ttechnique gpu_transform_compute\n\t{\n\t\tpass p0\n\t\t{\n\t\t\tcompute: t.spv(main), c:(8) t:(3) u:(1001)\n\t\t}\n\t}\n"
									"%DYNAMICS%"
									"}\n";
	// These have one pass each and can share a template. The jacobi technique is spelled out above
	// because it needs separate clear and iterate passes.
	const char *const kDynamicsTechniques[] = {"init_vantoation", "advection", "diffusion", "vorticity", "vorticity_field", "force",
											   "divergence", "subtract_gradient", "cloud_update", "vantoated_to_target"};

	std::string EffectText()
	{
		std::string dynamics;
		for (const char *t : kDynamicsTechniques)
			dynamics += std::string("\ttechnique ") + t + "\n\t{\n\t\tpass p0\n\t\t{\n\t\t\tcompute: x.spv(main), c:(8) t:(5,6,7,8) u:(1001,1002) b:(9)\n\t\t}\n\t}\n";
		std::string text = kEffectText;
		// The 10 is the length of the mark, so the two must change together.
		text.replace(text.find("%DYNAMICS%"), 10, dynamics);
		return text;
	}

	// Exposes the affector buffer the step fills.
	struct InspectableGenerator : BaseGpuCloudGenerator
	{
		// The buffer is a member of the base class, so a derived type is used to reach it. The
		// pointer gives access to what the last step wrote.
		const clouds::CloudAffector *Affectors(crossplatform::DeviceContext &ctx) { return cloudAffectors.GetBuffer(ctx); }
		int AffectorCapacity() const { return cloudAffectors.GetCount(); }
	};

	// Holds a copy of the constants as they were when the dispatch was made, since later passes
	// overwrite the same buffer.
	struct Dispatch
	{
		std::string technique;
		int groups[3];
		GpuCloudConstants constants;
	};

	struct GpuCloudGeneratorTest : ::testing::Test
	{
		// The effect file has to be written and its folder in use before RestoreDeviceObjects,
		// which is given no other source for it. The record describes a layer 40 km wide and 4 km
		// high, with 64 x 64 x 32 = 131072 density cells.
		void SetUp() override
		{
			folder.WriteRaw("vanto_gpu_clouds.ekto", EffectText());
			folder.Use(platform);
			ctx.renderPlatform = &platform;
			generator.RestoreDeviceObjects(&platform);
			crossplatform::Texture *t[3] = {&targets[0], &targets[1], &targets[2]};
			generator.SetTargetTextures(t);
			record.densityGridSize[0] = 64;
			record.densityGridSize[1] = 64;
			record.densityGridSize[2] = 32;
			record.lightGridSize[0] = 32;
			record.lightGridSize[1] = 32;
			record.lightGridSize[2] = 32;
			record.noiseResolution = 4;
			// Four values a side make 4 x 4 x 4 = 64. The record points into this vector, so it
			// must not be resized while the record is in use.
			noise.assign(64, 0.5f);
			record.noiseValues = noise.data();
			record.noiseGeneration = 1;
			record.noiseOctaves = 3;
			record.persistence = 0.5f;
			record.extentMetres[0] = record.extentMetres[1] = 40000.0f;
			record.extentMetres[2] = 4000.0f;
			record.cornerMetres[0] = record.cornerMetres[1] = -20000.0f;
			record.cornerMetres[2] = 2000.0f;
			record.stamp = 11;
			// Sixteen different values make this matrix easy to tell from the layer matrix, which
			// shares the same constant.
			for (int i = 0; i < 16; i++)
				record.gridToLightMatrix[i] = float(i + 1);
		}
		// Runs while the platform and the target textures still exist. Members are destroyed in
		// reverse order, so the targets would otherwise go before the generator that was given
		// them.
		void TearDown() override { generator.InvalidateDeviceObjects(); }

		// Runs one update up to the given completion and returns the dispatches that it alone
		// added to the log. Quads are left out; Quads() counts those. The stamp stays as the test
		// set it, so repeated calls continue the same generation.
		std::vector<Dispatch> Update(float completion, int slot = 0)
		{
			record.generationTarget = completion;
			const size_t before = platform.calls.size();
			generator.Update(ctx, slot, record);
			std::vector<Dispatch> d;
			for (size_t i = before; i < platform.calls.size(); i++)
			{
				const RecordedCall &call = platform.calls[i];
				if (call.kind != "DispatchCompute")
					continue;
				Dispatch x{generator.GetEffect()->GetTechniqueName(call.state.currentTechnique), {call.args[0], call.args[1], call.args[2]}, {}};
				// Copies slot 8 as raw bytes; at() throws if the pass had no constant buffer bound
				// there.
				std::memcpy(&x.constants, call.constantBuffers.at(8).data(), sizeof(GpuCloudConstants));
				d.push_back(x);
			}
			return d;
		}

		// Technique and pass of every dispatch since the log was last cleared.
		std::vector<std::string> Passes() const
		{
			// Unlike Update, this reads the whole log, so a test clears platform.calls to look at
			// one step alone.
			std::vector<std::string> passes;
			for (const RecordedCall &call : platform.calls)
				if (call.kind == "DispatchCompute")
					passes.push_back(std::string(generator.GetEffect()->GetTechniqueName(call.state.currentTechnique)) + ":" +
									 call.state.currentEffectPass->name);
			return passes;
		}

		int Quads() const { return int(platform.CallsOf("DrawQuad").size()); }

		EffectFolder folder;
		RecordingRenderPlatform platform;
		crossplatform::DeviceContext ctx;
		InspectableGenerator generator;
		RecordingTexture targets[3] = {RecordingTexture("slot 0"), RecordingTexture("slot 1"), RecordingTexture("slot 2")};
		clouds::CloudGeneratorParameters record;
		std::vector<float> noise;
	};
}

TEST(GpuCloudWorkRange, DispatchAndSlabCoverTheSameWholeColumns)
{
	// 64 x 64 x 32 has 8 x 8 x 4 groups; cells [49152, 65536) are x columns 24 to 31.
	clouds::GpuCloudWorkRange r = BaseGpuCloudGenerator::GetWorkRange(int3(64, 64, 32), 49152, 16384);
	// A column of constant x has 64 x 32 = 2048 cells, so 49152 / 2048 = 24 is the first column
	// and eight columns make one group. In zRange, x is the start and y the width as fractions of
	// the grid: 24 / 64 and 8 / 64.
	EXPECT_EQ(r.groups, int3(1, 8, 4));
	EXPECT_EQ(r.threadOffset, int3(24, 0, 0));
	EXPECT_EQ(r.zRange, vec4(0.375f, 0.125f, 0.0f, 0.0f));

	struct Case
	{
		int3 grid;
		int first, count;
	};
	// These are ranges that do not line up with groups or grids that are not multiples of 8. In
	// the 20 x 12 x 10 grid a column has 120 cells, so the 11 cells from 1190 end at 1200 and
	// touch columns 9 and 10.
	const Case cases[] = {
		{{64, 64, 32}, 0, 1},		  {{64, 64, 32}, 100, 70000}, {{20, 12, 10}, 0, 2400},
		{{20, 12, 10}, 1190, 11},	  {{20, 12, 10}, 2280, 120},  {{9, 9, 9}, 500, 229},
		{{16, 16, 16}, 4095, 1},
	};
	for (const Case &c : cases)
	{
		SCOPED_TRACE(testing::Message() << c.grid.x << "x" << c.grid.y << "x" << c.grid.z << " [" << c.first << ", +" << c.count << ")");
		r = BaseGpuCloudGenerator::GetWorkRange(c.grid, c.first, c.count);
		ASSERT_FALSE(r.Empty());
		// Columns the dispatch writes (threads past the grid do nothing) and those the slab names.
		const int dispatched0 = r.threadOffset.x, dispatched1 = std::min(c.grid.x, r.threadOffset.x + 8 * r.groups.x);
		// Adding a half before truncating recovers the whole column even if the fraction, such as
		// 16 / 20, is not exact in a float.
		const int slab0 = int(r.zRange.x * float(c.grid.x) + 0.5f), slab1 = int((r.zRange.x + r.zRange.y) * float(c.grid.x) + 0.5f);
		EXPECT_EQ(dispatched0, slab0);
		EXPECT_EQ(dispatched1, slab1);
		EXPECT_EQ(r.groups.y * 8 >= c.grid.y && r.groups.z * 8 >= c.grid.z, true);
		// Every cell of the range, in x-major order, lies in the slab.
		const int column = c.grid.y * c.grid.z;
		EXPECT_GE(c.first / column, dispatched0);
		EXPECT_LE((c.first + c.count - 1) / column, dispatched1 - 1);
	}
	// A count of zero or less must give an empty range, not a dispatch of zero or negative size.
	EXPECT_TRUE(BaseGpuCloudGenerator::GetWorkRange(int3(64, 64, 32), 10, 0).Empty());
	EXPECT_TRUE(BaseGpuCloudGenerator::GetWorkRange(int3(64, 64, 32), 10, -5).Empty());
}

TEST_F(GpuCloudGeneratorTest, EachCompletionQuarterDoesItsPhase)
{
	// Below 0 nothing is due.
	EXPECT_TRUE(Update(-0.5f).empty());
	// A quarter fills the whole density volume at once.
	std::vector<Dispatch> d = Update(0.25f);
	ASSERT_EQ(d.size(), 1u);
	EXPECT_EQ(d[0].technique, "gpu_density_compute");
	EXPECT_EQ(d[0].groups[0], 8);
	EXPECT_EQ(d[0].groups[1], 8);
	EXPECT_EQ(d[0].groups[2], 4);
	// Progress is counted in cells.
	EXPECT_EQ(generator.GetProgress(0).densityDone, 64 * 64 * 32);
	// The second and third quarters dispatch nothing.
	EXPECT_TRUE(Update(0.5f).empty());
	EXPECT_TRUE(Update(0.75f).empty());
	// The last quarter writes the slot's volume in proportion: half of it at 0.875.
	d = Update(0.875f);
	ASSERT_EQ(d.size(), 1u);
	EXPECT_EQ(d[0].technique, "gpu_transform_compute");
	// Completion 0.875 is halfway through the last quarter: (0.875 - 0.75) / 0.25 = 0.5. That is
	// 65536 cells, or 32 columns, hence four groups in x. The next update starts at column 32 and
	// covers the remaining half.
	EXPECT_EQ(generator.GetProgress(0).transformDone, 64 * 64 * 16);
	EXPECT_EQ(d[0].groups[0], 4);
	EXPECT_EQ(d[0].constants.threadOffset, int3(0, 0, 0));
	d = Update(1.0f);
	ASSERT_EQ(d.size(), 1u);
	EXPECT_EQ(d[0].constants.threadOffset, int3(32, 0, 0));
	EXPECT_EQ(d[0].constants.zRange, vec4(0.5f, 0.5f, 0.0f, 0.0f));
	EXPECT_TRUE(Update(1.0f).empty());
	// A new record starts again; above 1 everything is due at once.
	record.stamp = 12;
	// Without the new stamp nothing would be dispatched, as the generation was complete.
	d = Update(1.5f);
	ASSERT_EQ(d.size(), 2u);
	EXPECT_EQ(d[0].technique, "gpu_density_compute");
	EXPECT_EQ(d[1].technique, "gpu_transform_compute");
	EXPECT_EQ(d[1].groups[0], 8);
	EXPECT_EQ(generator.GetProgress(0).transformDone, 64 * 64 * 32);
	EXPECT_EQ(targets[0].GetDepth(), 32);
	EXPECT_EQ(targets[0].GetFormat(), crossplatform::PixelFormat::RGBA_8_UNORM);
}

TEST_F(GpuCloudGeneratorTest, MasksDrawIntoTheMaskFramebuffer)
{
	// No masks and no placement textures: cleared to (0, 0, 0, 1), no pass drawn.
	Update(0.25f);
	auto *fb = static_cast<RecordingFramebuffer *>(generator.GetMaskFramebuffer());
	EXPECT_EQ(fb->lastClear, vec4(0.0f, 0.0f, 0.0f, 1.0f));
	EXPECT_EQ(Quads(), 0);
	// Two masks: cleared to nothing and one quad each, with the mask in metres.
	std::map<int, clouds::Mask> masks;
	// The map is ordered by key, so mask 1 is drawn first and mask 3 second, whatever the order of
	// insertion. The constants read further down are therefore those of mask 3, with kilometres
	// turned into metres.
	masks[3] = {1.0f, 2.0f, 4.0f, 0.5f};
	masks[1] = {-1.0f, 0.0f, 2.0f, 1.0f};
	// The record keeps a pointer to this local map, which must stay alive through the last update.
	record.masks = &masks;
	// The density of stamp 11 is already complete, so a new stamp is needed for the masks to be
	// drawn.
	record.stamp = 12;
	platform.calls.clear();
	std::vector<Dispatch> d = Update(0.25f);
	EXPECT_EQ(fb->lastClear, vec4(0.0f, 0.0f, 0.0f, 0.0f));
	ASSERT_EQ(Quads(), 2);
	GpuCloudConstants last;
	// The log was cleared before the update, so index 1 is the second mask's quad. Both quads come
	// before the density dispatch that uses their result.
	std::memcpy(&last, platform.calls[1].constantBuffers.at(8).data(), sizeof(last));
	EXPECT_EQ(last.maskCentre, vec2(1000.0f, 2000.0f));
	EXPECT_EQ(last.maskRadius, 4000.0f);
	EXPECT_EQ(last.maskHalfRadius, 2000.0f);
	EXPECT_EQ(last.maskThickness, 0.5f);
	ASSERT_EQ(d.size(), 1u);
	EXPECT_EQ(d[0].constants.wrap, 0);
}

TEST_F(GpuCloudGeneratorTest, DensityPhaseAlwaysSetsTheLayerMatrix)
{
	// The transform phase leaves the record's grid-to-light matrix behind;
	// the next density phase, without masks, puts the layer matrix back.
	Update(1.0f);
	record.stamp = 12;
	std::vector<Dispatch> d = Update(0.25f);
	ASSERT_EQ(d.size(), 1u);
	// If the record's matrix had been left in place, the diagonal would read 1, 6 and 11.
	const crossplatform::mat4 &m = d[0].constants.transformMatrix;
	// Transposed column-vector layer matrix: scale on the diagonal, translation in the last row.
	EXPECT_EQ(m.m[0], 40000.0f);
	EXPECT_EQ(m.m[5], 40000.0f);
	EXPECT_EQ(m.m[10], 4000.0f);
	EXPECT_EQ(m.m[12], -20000.0f);
	EXPECT_EQ(m.m[14], 2000.0f);
	// Three octaves with persistence 0.5 add up to 0.5 + 0.25 + 0.125 = 0.875, and the constant is
	// the inverse of that sum.
	EXPECT_EQ(d[0].constants.octaveNormalisation, 1.0f / 0.875f);
}

TEST_F(GpuCloudGeneratorTest, PlacementTexturesRestartTheSlotsOnlyWhenTheyChange)
{
	RecordingTexture placement("placement");
	Update(0.25f);
	ASSERT_EQ(generator.GetProgress(0).checksum, 11);
	generator.SetCloudPlacementTexture(5, &placement, vec2(1, 2), vec2(3, 4));
	// A checksum of 0 no longer matches the record's stamp of 11, so the next update starts the
	// slot again although the record is unchanged.
	EXPECT_EQ(generator.GetProgress(0).checksum, 0);
	Update(0.25f);
	generator.SetCloudPlacementTexture(5, &placement, vec2(1, 2), vec2(3, 4));
	EXPECT_EQ(generator.GetProgress(0).checksum, 11) << "the same texture, offset and scale restart nothing";
	// Erasing an id that is not there still restarts.
	generator.SetCloudPlacementTexture(9, nullptr, vec2(), vec2());
	EXPECT_EQ(generator.GetProgress(0).checksum, 0);
	// The placement pass draws one quad with the texture's offset and scale.
	platform.calls.clear();
	Update(0.25f);
	ASSERT_EQ(Quads(), 1);
	GpuCloudConstants c;
	std::memcpy(&c, platform.calls[0].constantBuffers.at(8).data(), sizeof(c));
	// The placement pass reuses the mask constants: the offset goes into maskCentre without the
	// conversion to metres that masks get, and the scale into the first two parts of extentKm.
	EXPECT_EQ(c.maskCentre, vec2(1, 2));
	EXPECT_EQ(c.extentKm, crossplatform::vec3(3, 4, 0));
}

TEST_F(GpuCloudGeneratorTest, ANewDepthAloneRemakesTheVolumesAndRestarts)
{
	Update(1.0f);
	ASSERT_EQ(generator.GetProgress(0).transformDone, 64 * 64 * 32);
	// Same record checksum, only the depth changes.
	record.densityGridSize[2] = 16;
	std::vector<Dispatch> d = Update(1.0f);
	// Slot 0 was updated, yet slot 1's volume has the new depth too: a change of grid remakes the
	// targets of the other slots as well.
	EXPECT_EQ(targets[1].GetDepth(), 16);
	ASSERT_EQ(d.size(), 2u);
	EXPECT_EQ(d[0].technique, "gpu_density_compute");
	EXPECT_EQ(d[0].groups[2], 2);
	EXPECT_EQ(d[1].technique, "gpu_transform_compute");
	EXPECT_EQ(generator.GetDensityTexture()->GetDepth(), 16);
	EXPECT_EQ(generator.GetProgress(0).transformDone, 64 * 64 * 16);
}

TEST_F(GpuCloudGeneratorTest, NoiseIsUploadedOnlyWhenItsChecksumChanges)
{
	Update(0.25f);
	auto *noiseTexture = static_cast<RecordingTexture *>(generator.GetVolumeNoiseTexture());
	ASSERT_EQ(noiseTexture->texels.size(), 64u * 4u);
	// Emptying the recorded texels makes an upload visible, since only a new one could fill them
	// again. The changed stamp makes the density run once more while the noise generation stays
	// the same.
	noiseTexture->texels.clear();
	record.stamp = 12;
	Update(0.25f);
	EXPECT_TRUE(noiseTexture->texels.empty());
	record.stamp = 13;
	record.noiseGeneration = 2;
	Update(0.25f);
	EXPECT_EQ(noiseTexture->texels.size(), 64u * 4u);
}

TEST_F(GpuCloudGeneratorTest, DynamicsPassSequences)
{
	RecordingTexture target("combined");
	clouds::CloudDynamicsSettings settings;
	// Nothing without a time step or a reset.
	generator.StepDynamics(ctx, record, &target, 0.0f, false, settings, {});
	EXPECT_TRUE(Passes().empty());
	// A reset alone: still air, the properties from the target, the output.
	generator.StepDynamics(ctx, record, &target, 0.0f, true, settings, {});
	EXPECT_EQ(Passes(), (std::vector<std::string>{"jacobi:clear", "init_vantoation:p0", "vantoated_to_target:p0"}));
	// A full step in the fluid's order.
	platform.calls.clear();
	generator.StepDynamics(ctx, record, &target, 0.001f, false, settings, {});
	// Advection appears twice: at the start, and again after the pressure has been solved and its
	// gradient subtracted. The order matters, since later passes read what earlier ones wrote.
	// With default settings there are twelve diffusion passes and three pressure iterations.
	std::vector<std::string> expected = {"advection:p0"};
	for (int i = 0; i < 12; i++)
		expected.push_back("diffusion:p0");
	for (const char *p : {"vorticity:p0", "vorticity_field:p0", "force:p0", "divergence:p0", "jacobi:clear", "jacobi:iterate", "jacobi:iterate",
						  "jacobi:iterate", "subtract_gradient:p0", "advection:p0", "cloud_update:p0", "vantoated_to_target:p0"})
		expected.push_back(p);
	EXPECT_EQ(Passes(), expected);
	// Every pass covers the grid in whole groups.
	for (const RecordedCall &call : platform.calls)
	{
		if (call.kind == "DispatchCompute")
		{
			EXPECT_EQ((std::array<int, 3>{call.args[0], call.args[1], call.args[2]}), (std::array<int, 3>{8, 8, 4}));
		}
	}
	GpuCloudConstants c;
	std::memcpy(&c, platform.calls.back().constantBuffers.at(8).data(), sizeof(c));
	// The step is passed in days: 0.001 x 86400 = 86.4 seconds.
	EXPECT_FLOAT_EQ(c.timeStepSeconds, 86.4f);
	EXPECT_EQ(c.dynamicsConstant, 10.0f);
	EXPECT_FLOAT_EQ(c.layerHeightKm, 4.0f);
}

TEST_F(GpuCloudGeneratorTest, DynamicsCoverSidesThatAreNotWholeGroups)
{
	RecordingTexture target("combined");
	record.densityGridSize[0] = 20;
	record.densityGridSize[1] = 12;
	record.densityGridSize[2] = 10;
	// A reset together with a time step runs both sets of passes. The group counts have to round
	// up: 20, 12 and 10 cells need 3, 2 and 2 groups of eight, where rounding down would leave the
	// far edges untouched.
	generator.StepDynamics(ctx, record, &target, 0.001f, true, {}, {});
	// Keeps the loop from passing on an empty log.
	ASSERT_FALSE(platform.calls.empty());
	for (const RecordedCall &call : platform.calls)
	{
		if (call.kind == "DispatchCompute")
		{
			EXPECT_EQ((std::array<int, 3>{call.args[0], call.args[1], call.args[2]}), (std::array<int, 3>{3, 2, 2}));
		}
	}
}

TEST_F(GpuCloudGeneratorTest, AffectorsAreMovedIntoTheLayersTile)
{
	RecordingTexture target("combined");
	std::map<int, clouds::CloudAffector> affectors;
	for (int id = 0; id < 25; id++)
		affectors[id].radius = float(id);
	// The layer's corner is at (-20, -20) km and it is 40 km wide.
	const float ox = -20.0f, oy = -20.0f, e = 40.0f;
	// This puts the affector at (80, -40) km. Moving it by whole layer widths, two back in x and
	// one forward in y, gives (0, 0), inside the tile from -20 to 20. The height of 1.5 is not
	// wrapped.
	affectors[7].position = crossplatform::vec3(ox + 2.5f * e, oy - 0.5f * e, 1.5f);
	generator.StepDynamics(ctx, record, &target, 0.001f, false, {}, affectors);
	// Twice the count once the 20 it starts with are too few; in id order.
	ASSERT_EQ(generator.AffectorCapacity(), 50);
	const clouds::CloudAffector *written = generator.Affectors(ctx);
	ASSERT_NE(written, nullptr);
	for (int id = 0; id < 25; id++)
		EXPECT_EQ(written[id].radius, float(id));
	EXPECT_EQ(written[7].position, crossplatform::vec3(ox + 0.5f * e, oy + 0.5f * e, 1.5f));
}

TEST(GpuCloudGenerator, MissingEffectGeneratesNothingAndSaysSoOnce)
{
	EffectFolder empty;
	RecordingRenderPlatform platform;
	empty.Use(platform);
	crossplatform::DeviceContext ctx;
	ctx.renderPlatform = &platform;
	BaseGpuCloudGenerator generator;
	// Capturing starts before the device objects are restored, so a report made there counts as
	// well as one made during an update.
	StreamCapture errors(std::cerr);
	generator.RestoreDeviceObjects(&platform);
	EXPECT_TRUE(generator.IsReady());
	clouds::CloudGeneratorParameters record;
	record.densityGridSize[0] = record.densityGridSize[1] = record.densityGridSize[2] = 8;
	record.generationTarget = 1.0f;
	record.stamp = 3;
	generator.Update(ctx, 0, record);
	// A new stamp gives the generator fresh work, and with it a second occasion to report the
	// missing effect.
	record.stamp = 4;
	generator.Update(ctx, 0, record);
	for (const RecordedCall &call : platform.calls)
		EXPECT_NE(call.kind, "DispatchCompute");
	const std::string text = errors.str();
	const size_t first = text.find("vanto_gpu_clouds");
	EXPECT_NE(first, std::string::npos);
	// The inner search finds the first report and the outer one starts a character later, so npos
	// means that there is no second.
	EXPECT_EQ(text.find("is missing", text.find("is missing") + 1), std::string::npos) << text;
	generator.InvalidateDeviceObjects();
}

TEST(RadialMaskFunction, DiscThatNarrowsWithHeight)
{
	clouds::RadialMaskFunction f;
	EXPECT_EQ(f.GetHumidityMultiplier(0.5f, 0.5f, 0.0f), 1.0f);
	// The point lies 0.4 from the centre of a disc with radius 0.5, a fraction of 0.8. The
	// multiplier falls in a line from 1 at a fraction of 0.7 to 0 at the rim, here to two thirds.
	EXPECT_FLOAT_EQ(f.GetHumidityMultiplier(0.9f, 0.5f, 0.0f), (1.0f - 0.8f) / 0.3f);
	EXPECT_EQ(f.GetHumidityMultiplier(0.5f, 1.01f, 0.0f), 0.0f);
	// Above an eighth of the height the radius is 0.3 times the height fraction.
	EXPECT_EQ(f.GetHumidityMultiplier(0.5f, 0.5f + 0.16f, 0.5f), 0.0f);
	// At half height the radius is 0.3 x 0.5 = 0.15, so 0.16 is outside. A distance of 0.1 gives
	// (1 - 0.667) / 0.3, about 1.11, which is capped at 1.
	EXPECT_EQ(f.GetHumidityMultiplier(0.5f, 0.5f + 0.1f, 0.5f), 1.0f);
}

TEST(GpuCloudGenerator, SaturationAtSeaLevelUsesOneHundredKilopascals)
{
	// The arguments are the temperature in kelvin and the height. At 288.15 the exponent is about
	// 1.035, so the expected ratio is near 0.0107.
	const float S = BaseGpuCloudGenerator::SaturationMixingRatio(288.15f, 0.0f);
	EXPECT_FLOAT_EQ(S, (0.38016f / 100.0f) * std::exp(17.67f - 4302.645f / (288.15f - 29.5f)));
}
