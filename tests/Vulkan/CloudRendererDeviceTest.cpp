// The cloud renderer on lavapipe: the combined volume mixed from two uploaded
// keyframe volumes equals the CPU blend, and the cloud shadow of a slab of
// known density and thickness gives the transmittance of Beer's law along
// the slanted sun path; the shadow of a lumpier volume follows the CPU twin
// texel for texel, and so does its rain map; the map of empty cells keeps
// every cell where a sample can find cloud. A hidden layer's shadow is the
// cloudless one, and it is drawn afresh when the layer shows again; shown
// again, a layer holds what one never hidden holds. Writes
// cloud-shadow-*.png beside the test program.
#include "CloudLayerDeviceFixture.h"

#include "Clouds/CloudVolumeMath.h"
#include "support/BytesAs.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iostream>
#include <memory>
#include <random>

using namespace vanto;
using crossplatform::PixelFormat;
using crossplatform::vec3;

namespace
{
	using namespace test::cloudlayer;
	constexpr float kCloudRendererWidthKm = 10.0f, kCloudRendererHeightKm = 2.0f, kCloudRendererExtinction = 0.002f;

	// The layer the renderer draws: the keyframer's interpolated keyframe,
	// which the ring's smoothing takes part of the way to the keyframes.
	struct Layer
	{
		float widthMetres, heightMetres, extinction;
	};

	class CloudRendererDevice : public test::CloudLayerDeviceTest
	{
	protected:
		void SetUp() override
		{
			ASSERT_NO_FATAL_FAILURE(CloudLayerDeviceTest::SetUp());
			keyframer.subdivisionMethod = sky::FIXED_GAMETIME;
			keyframer.gameTimeStep = 0.01f;
			keyframer.CreateKeyframe(0.0f);
			keyframer.CreateKeyframe(0.5f);
			for (int i = 0; i < keyframer.GetNumKeyframes(); i++)
			{
				clouds::CloudKeyframe *k = keyframer.GetKeyframe(i);
				k->cloudWidth = kCloudRendererWidthKm;
				k->cloudHeight = kCloudRendererHeightKm;
				k->cloudBase = 1.0f;
				k->extinction = kCloudRendererExtinction;
				k->precipitation = 0.8f;
			}
			// A quarter of the way through the first subdivision.
			keyframer.Update(0.0025f);
			RestoreRenderer();
		}

		// Uploads the two keyframe volumes the mix reads and runs one frame.
		void RunFrame(const std::vector<uint8_t> &earlier, const std::vector<uint8_t> &later)
		{
			BeginFrame(earlier, later);
			renderer.PreRenderUpdate(context, 1.0f);
			renderer.RenderCloudShadow(context);
			ASSERT_TRUE(device.SubmitAndWait());
			context.frameNumber++;
		}

		std::vector<uint8_t> ReadVolume(crossplatform::Texture *t)
		{
			EXPECT_EQ(t->GetWidth() * t->GetLength() * t->GetDepth(), kWidth * kLength * kHeight);
			return device.ReadTexture(t);
		}

		std::vector<float> ReadShadow()
		{
			crossplatform::Texture *t = renderer.GetCloudShadowTexture();
			return test::BytesAs<float>(device.ReadTexture(t));
		}

		// The transmittance channel, white for clear sky.
		void WriteShadowPng(const std::string &name, const std::vector<float> &shadow, int size)
		{
			std::vector<unsigned char> rgba;
			for (int i = 0; i < size * size; i++)
			{
				const auto c = (unsigned char)(255.0f * std::clamp(shadow[size_t(4 * i)], 0.0f, 1.0f));
				rgba.insert(rgba.end(), {c, c, c, 255});
			}
			test::WritePng(name, size, size, rgba);
		}

		static std::vector<uint8_t> Volume(float (*density)(float x, float y, float z))
		{
			std::vector<uint8_t> v(kTexels * 4);
			for (int z = 0; z < kHeight; z++)
				for (int y = 0; y < kLength; y++)
					for (int x = 0; x < kWidth; x++)
					{
						uint8_t *t = &v[4 * ((size_t(z) * kLength + y) * kWidth + x)];
						t[0] = uint8_t(std::lround(255.0f * density((x + 0.5f) / kWidth, (y + 0.5f) / kLength, (z + 0.5f) / kHeight)));
						t[1] = 200;
						t[2] = 100;
						t[3] = 255;
					}
			return v;
		}

		Layer CurrentLayer() const
		{
			const clouds::CloudKeyframe &kf = keyframer.GetInterpolatedCloudKeyframe();
			return {kf.cloudWidth * 1000.0f, kf.cloudHeight * 1000.0f, kf.extinction};
		}
	};
}

TEST_P(CloudRendererDevice, MixingTwoKeyframeVolumesAtAQuarterEqualsTheCpuBlend)
{
	std::mt19937 random(7);
	std::vector<uint8_t> earlier(kTexels * 4), later(kTexels * 4);
	for (size_t i = 0; i < earlier.size(); i++)
	{
		earlier[i] = uint8_t(random());
		later[i] = uint8_t(random());
	}
	ASSERT_NO_FATAL_FAILURE(RunFrame(earlier, later));
	ASSERT_FLOAT_EQ(renderer.GetCloudConstants().interpolation, 0.25f);
	const std::vector<uint8_t> mixed = ReadVolume(renderer.GetCloudTexture());
	ASSERT_EQ(mixed.size(), kTexels * 4);
	int worst = 0;
	for (size_t i = 0; i < kTexels; i++)
	{
		uint8_t expected[4];
		clouds::MixCloudTexel(&earlier[4 * i], &later[4 * i], 0.25f, expected);
		for (int c = 0; c < 4; c++)
			worst = std::max(worst, std::abs(int(mixed[4 * i + size_t(c)]) - int(expected[c])));
	}
	EXPECT_LE(worst, 1) << "largest difference, in 1/255";
	std::cout << "mix at 0.25: largest difference from the CPU blend " << worst << " / 255" << std::endl;
}

TEST_P(CloudRendererDevice, TheShadowOfASlabFollowsBeersLawAlongTheSunPath)
{
	// Density 48 / 255 in the middle half of the layer, everywhere across it.
	const std::vector<uint8_t> slab = Volume([](float, float, float z) { return z > 0.25f && z < 0.75f ? 48.0f / 255.0f : 0.0f; });
	const Layer layer = CurrentLayer();
	ASSERT_GT(layer.extinction, 0.0f);
	const float density = 48.0f / 255.0f, thicknessMetres = 0.5f * layer.heightMetres;
	const int size = keyframer.GetShadowTextureSize();
	for (float zenithDegrees : {0.0f, 40.0f, 70.0f})
	{
		SCOPED_TRACE(zenithDegrees);
		const float zenith = zenithDegrees * 3.14159265f / 180.0f;
		sky.sun = vec3(std::sin(zenith) * 0.6f, std::sin(zenith) * 0.8f, std::cos(zenith));
		ASSERT_NO_FATAL_FAILURE(RunFrame(slab, slab));
		const std::vector<float> shadow = ReadShadow();
		ASSERT_EQ(shadow.size(), size_t(size * size * 4));
		const float expected = std::exp(-density * layer.extinction * thicknessMetres / std::cos(zenith));
		float worst = 0.0f;
		for (int i = 0; i < size * size; i++)
			worst = std::max(worst, std::fabs(shadow[size_t(4 * i)] / expected - 1.0f));
		EXPECT_LE(worst, 0.02f) << "transmittance " << shadow[0] << " against " << expected;
		std::cout << "zenith " << zenithDegrees << ": transmittance " << shadow[0] << ", Beer " << expected << ", worst relative error " << worst
				  << std::endl;
		if (zenithDegrees == 40.0f)
			WriteShadowPng("cloud-shadow-slab.png", shadow, size);
	}
}

TEST_P(CloudRendererDevice, TheShadowOfALumpyVolumeMatchesTheCpuTwin)
{
	// A wrapped blob off centre, darkest where the sun's path runs through its core.
	const std::vector<uint8_t> blob = Volume([](float x, float y, float z) {
		const float dx = x - 0.35f, dy = y - 0.6f, dz = (z - 0.5f) * 0.5f;
		return 0.4f * std::clamp(1.0f - std::sqrt(dx * dx + dy * dy + dz * dz) / 0.3f, 0.0f, 1.0f);
	});
	keyframer.SetShadowTextureSize(32);
	sky.sun = vec3(0.5f, 0.2f, 0.84f);
	ASSERT_NO_FATAL_FAILURE(RunFrame(blob, blob));
	const std::vector<float> shadow = ReadShadow();
	const int size = 32;
	ASSERT_EQ(shadow.size(), size_t(size * size * 4));
	WriteShadowPng("cloud-shadow-blob.png", shadow, size);

	const Layer layer = CurrentLayer();
	const clouds::CloudVolumeView view{blob.data(), kWidth, kLength, kHeight, true};
	float len = std::sqrt(0.5f * 0.5f + 0.2f * 0.2f + 0.84f * 0.84f);
	const vec3 sun(0.5f / len, 0.2f / len, 0.84f / len);
	float worst = 0.0f, darkest = 1.0f;
	for (int j = 0; j < size; j++)
		for (int i = 0; i < size; i++)
		{
			const float depth = clouds::CloudShadowOpticalDepth(view, (i + 0.5f) / size, (j + 0.5f) / size, sun, layer.widthMetres,
																 layer.heightMetres, layer.extinction);
			const float *texel = &shadow[size_t(4 * (j * size + i))];
			// The sampler's filter weights are coarser than the CPU's.
			// The device's filter weights are coarser than the CPU's (lavapipe
			// keeps 8 bits of them): allow 0.02 and 1 % of the depth.
			worst = std::max(worst, std::fabs(texel[1] - depth) / (0.02f + 0.01f * depth));
			darkest = std::min(darkest, texel[0]);
		}
	EXPECT_LE(worst, 1.0f) << "optical depth against the CPU twin, in units of the allowance";
	EXPECT_LT(darkest, 0.5f) << "the blob casts a shadow";
	std::cout << "blob: worst optical-depth error in units of the allowance " << worst << ", darkest " << darkest << std::endl;

	// The rain map, at half the grid's resolution: the mean density of the
	// band at the base from which rain leaves the cloud, and the rain.
	crossplatform::Texture *rain = renderer.GetRainMapTexture();
	ASSERT_EQ(rain->GetWidth(), kWidth / 2);
	const std::vector<unsigned char> map = device.ReadTexture(rain);
	ASSERT_EQ(map.size(), size_t(kWidth / 2 * kLength / 2 * 4));
	const float band = renderer.GetCloudConstants().precipitationThreshold;
	const float precipitation = keyframer.GetInterpolatedCloudKeyframe().precipitation;
	ASSERT_GT(band, 0.0f);
	ASSERT_GT(precipitation, 0.0f);
	int worstDensity = 0, worstRain = 0, raining = 0;
	for (int j = 0; j < kLength / 2; j++)
		for (int i = 0; i < kWidth / 2; i++)
		{
			const float u = (i + 0.5f) / (kWidth / 2), w = (j + 0.5f) / (kLength / 2);
			float density = 0.0f;
			for (int k = 0; k < 4; k++)
				density += 0.25f * clouds::SampleCloudDensity(view, vec3(u, w, band * (k + 0.5f) / 4.0f));
			const float t = std::clamp((density - 0.05f) / 0.3f, 0.0f, 1.0f);
			const float expectedRain = precipitation * t * t * (3.0f - 2.0f * t);
			const unsigned char *texel = &map[size_t(4 * (j * (kWidth / 2) + i))];
			worstDensity = std::max(worstDensity, std::abs(int(texel[1]) - int(std::lround(255.0f * density))));
			worstRain = std::max(worstRain, std::abs(int(texel[0]) - int(std::lround(255.0f * expectedRain))));
			raining += texel[0] > 0;
		}
	EXPECT_LE(worstDensity, 2) << "band density, in 1/255";
	EXPECT_LE(worstRain, 3) << "rain, in 1/255";
	EXPECT_GT(raining, 0);
	EXPECT_LT(raining, kWidth / 2 * kLength / 2) << "no rain where there is no cloud";
}

TEST_P(CloudRendererDevice, HiddenCloudsLeaveTheShadowAsACloudlessDrawLeavesIt)
{
	sky.sun = vec3(0.5f, 0.2f, 0.84f);
	const int size = keyframer.GetShadowTextureSize();
	ASSERT_NE(size, 32);
	ASSERT_NO_FATAL_FAILURE(RunFrame(std::vector<uint8_t>(kTexels * 4, 0), std::vector<uint8_t>(kTexels * 4, 0)));
	const std::vector<float> cloudless = ReadShadow();
	ASSERT_GE(cloudless.size(), 4u);
	// A fresh renderer mixes the blob, the layer shows, hides and shows again.
	RestoreRenderer();
	const std::vector<uint8_t> blob = Volume([](float x, float y, float z) {
		const float dx = x - 0.4f, dy = y - 0.5f, dz = z - 0.5f;
		return std::clamp(1.0f - 3.0f * std::sqrt(dx * dx + dy * dy + dz * dz), 0.0f, 1.0f);
	});
	ASSERT_NO_FATAL_FAILURE(RunFrame(blob, blob));
	const std::vector<float> drawn = ReadShadow();
	ASSERT_EQ(drawn.size(), cloudless.size());
	float darkest = 1.0f;
	for (size_t i = 0; i < drawn.size(); i += 4)
		darkest = std::min(darkest, drawn[i]);
	EXPECT_LT(darkest, 0.5f) << "the blob casts a shadow";
	keyframer.SetVisible(false);
	for (int frame = 0; frame < 2; frame++)
	{
		ASSERT_NO_FATAL_FAILURE(RunFrame(blob, blob));
		EXPECT_TRUE(ReadShadow() == cloudless) << "hidden, frame " << frame;
	}
	// A map resized while the layer is hidden is made clear as well.
	keyframer.SetShadowTextureSize(32);
	ASSERT_NO_FATAL_FAILURE(RunFrame(blob, blob));
	const std::vector<float> resized = ReadShadow();
	ASSERT_EQ(resized.size(), size_t(32 * 32 * 4));
	for (size_t i = 0; i < resized.size(); i++)
		ASSERT_EQ(resized[i], cloudless[i % 4]) << "resized, float " << i;
	keyframer.SetShadowTextureSize(size);
	keyframer.SetVisible(true);
	ASSERT_NO_FATAL_FAILURE(RunFrame(blob, blob));
	EXPECT_TRUE(ReadShadow() == drawn) << "shown again";
}

TEST_P(CloudRendererDevice, AHostVolumeWithMipsGetsEachMipAveragedFromTheOneAbove)
{
	std::unique_ptr<crossplatform::Texture> host(platform.CreateTexture("host cloud volume"));
	host->ensureTexture3DSizeAndFormat(&platform, kWidth, kLength, kHeight, PixelFormat::RGBA_8_UNORM, true, 3, false);
	renderer.SetExternalCloudTexture(host.get());
	std::mt19937 random(11);
	std::vector<uint8_t> volume(kTexels * 4);
	for (uint8_t &t : volume)
		t = uint8_t(random());
	ASSERT_NO_FATAL_FAILURE(RunFrame(volume, volume));

	std::vector<uint8_t> finer = volume;
	int fw = kWidth, fl = kLength, fh = kHeight;
	for (int mip = 1; mip < 3; mip++)
	{
		const int w = fw / 2, l = fl / 2, h = fh / 2;
		const std::vector<uint8_t> gpu = device.ReadTexture(host.get(), {0, mip});
		ASSERT_EQ(gpu.size(), size_t(w * l * h * 4)) << mip;
		std::vector<uint8_t> expected(gpu.size());
		int worst = 0;
		for (int z = 0; z < h; z++)
			for (int y = 0; y < l; y++)
				for (int x = 0; x < w; x++)
					for (int c = 0; c < 4; c++)
					{
						float sum = 0.0f;
						for (int k = 0; k < 8; k++)
							sum += finer[4 * ((size_t(2 * z + (k >> 2)) * fl + size_t(2 * y + ((k >> 1) & 1))) * fw + size_t(2 * x + (k & 1))) + size_t(c)];
						const size_t i = 4 * ((size_t(z) * l + y) * w + x) + size_t(c);
						expected[i] = uint8_t(std::lround(sum / 8.0f));
						worst = std::max(worst, std::abs(int(gpu[i]) - int(expected[i])));
					}
		EXPECT_LE(worst, 1) << "mip " << mip << ", in 1/255";
		// The next mip averages what the device stored in this one.
		finer = gpu;
		fw = w;
		fl = l;
		fh = h;
	}
	renderer.InvalidateDeviceObjects();
	host->InvalidateDeviceObjects();
}

TEST_P(CloudRendererDevice, TheMapOfEmptyCellsKeepsEveryCellASampleCanFindCloudInOnEitherAddressing)
{
	// One dense texel in the corner of a 32 x 32 x 8 grid: 16 x 16 x 4 cells
	// of 2 texels. A cell may hold cloud where a sample in it reads that texel
	// (its trilinear footprint reaches a texel beyond the cell) or the edge
	// noise can move a sample in it onto one that does: one cell further
	// across here, two up.
	constexpr int w = 32, l = 32, h = 8;
	keyframer.GetCloudGridSizeInterface()->SetGridSize(w, l, h);
	std::vector<uint8_t> corner(size_t(w) * l * h * 4, 0);
	corner[0] = 255;
	struct Case
	{
		bool wraps;
		// Whether the map must keep the cell (x, y, z).
		bool (*occupied)(int x, int y, int z);
	};
	const Case cases[] = {
		// The periodic sampler reads the corner texel from the far cells too, at every height.
		{true, [](int x, int y, int) { return (x <= 1 || x >= 14) && (y <= 1 || y >= 14); }},
		{false, [](int x, int y, int z) { return x <= 1 && y <= 1 && z <= 2; }},
	};
	for (const Case &c : cases)
	{
		SCOPED_TRACE(c.wraps ? "periodic" : "clamped");
		keyframer.GetCloudGridInterface()->SetWrap(c.wraps);
		device.Begin();
		UploadRingVolumes(renderer, {&corner, &corner}, w, l, h);
		renderer.PreRenderUpdate(context, 1.0f);
		ASSERT_TRUE(device.SubmitAndWait());
		context.frameNumber++;
		const unsigned size[3] = {w, l, h};
		const crossplatform::int3 reach = clouds::BaseCloudRenderer::EmptyCellReach(renderer.GetCloudConstants().fractalScales, size, c.wraps);
		ASSERT_TRUE(reach.x == 1 && reach.y == 1 && reach.z == 2) << "the cases assume the noise reaches one cell across and two up: " << reach.x << ", "
																 << reach.y << ", " << reach.z;
		crossplatform::Texture *map = renderer.GetEmptyCellTexture();
		ASSERT_TRUE(map && map->GetWidth() == 16 && map->GetLength() == 16 && map->GetDepth() == 4) << "no map was made";
		const std::vector<uint8_t> empty = device.ReadTexture(map);
		ASSERT_EQ(empty.size(), size_t(16 * 16 * 4 * 4));
		int wrong = 0;
		for (int z = 0; z < 4; z++)
			for (int y = 0; y < 16; y++)
				for (int x = 0; x < 16; x++)
				{
					const int expected = c.occupied(x, y, z) ? 0 : 255, got = empty[4 * size_t((z * 16 + y) * 16 + x)];
					if (got != expected && wrong++ < 8)
						ADD_FAILURE() << "cell " << x << ", " << y << ", " << z << ": " << got << " where " << expected;
				}
		EXPECT_EQ(wrong, 0);
	}
}

VANTO_DEVICE_SUITE(CloudRendererDevice, test::kDrawing);

namespace
{
	// Two layers alike, each with its own keyframer and a renderer that
	// generates its ring; the one is hidden for a while, the other never.
	class HiddenCloudLayerDevice : public test::RendererDeviceTest
	{
	protected:
		struct Layer
		{
			clouds::CloudKeyframer keyframer{nullptr, false};
			clouds::BaseCloudRenderer renderer{&keyframer, nullptr};
		};

		void SetUp() override
		{
			ASSERT_NO_FATAL_FAILURE(RendererDeviceTest::SetUp());
			for (Layer *layer : {&shown, &hidden})
			{
				clouds::CloudKeyframer &k = layer->keyframer;
				k.GetCloudGridSizeInterface()->SetGridSize(kWidth, kLength, kHeight);
				k.GetCloudGridInterface()->SetWrap(true);
				k.subdivisionMethod = sky::FIXED_GAMETIME;
				k.gameTimeStep = 0.01f;
				for (float t : {0.0f, 0.05f})
					k.CreateKeyframe(t)->cloudiness = t == 0.0f ? 0.5f : 0.8f;
				k.Update(0.0f);
				layer->renderer.SetSkyInterface(&sky);
				layer->renderer.worleySize = 16;
				layer->renderer.RestoreDeviceObjects(&platform);
			}
		}

		void TearDown() override
		{
			shown.renderer.InvalidateDeviceObjects();
			hidden.renderer.InvalidateDeviceObjects();
			RendererDeviceTest::TearDown();
		}

		// One frame of both layers at the time (days).
		void RunFrame(float time)
		{
			device.Begin();
			for (Layer *layer : {&shown, &hidden})
			{
				layer->keyframer.Update(time);
				layer->renderer.PreRenderUpdate(context, 1.0f + time);
				layer->renderer.RenderCloudShadow(context);
			}
			ASSERT_TRUE(device.SubmitAndWait());
			context.frameNumber++;
		}

		static constexpr int kWidth = 16, kLength = 16, kHeight = 8;
		test::FixedSkyInterface sky;
		Layer shown, hidden;
	};
}

// Hidden while subdivisions pass and its ring turns, then shown, a layer
// holds what a layer never hidden holds, bit for bit: the ring, the combined
// volume, the map of empty cells the raytrace steps over, and
// the shadow.
TEST_P(HiddenCloudLayerDevice, ShownAgainALayerIsAsIfItHadNeverBeenHidden)
{
	sky.sun = vec3(0.3f, 0.2f, 0.93f);
	float time = 0.0f;
	for (int frame = 0; frame < 3; frame++, time += 0.003f)
		ASSERT_NO_FATAL_FAILURE(RunFrame(time));
	hidden.keyframer.SetVisible(false);
	const int cycle = hidden.renderer.GetTextureCycle();
	// Subdivisions of 0.01 days: the ring turns twice.
	for (int frame = 0; frame < 5; frame++, time += 0.003f)
		ASSERT_NO_FATAL_FAILURE(RunFrame(time));
	ASSERT_NE(hidden.renderer.GetTextureCycle(), cycle) << "the ring turned while the layer was hidden";
	hidden.keyframer.SetVisible(true);
	ASSERT_NO_FATAL_FAILURE(RunFrame(time));
	ASSERT_EQ(hidden.renderer.GetTextureCycle(), shown.renderer.GetTextureCycle());
	const auto same = [&](crossplatform::Texture *a, crossplatform::Texture *b, const test::TextureRead &location, const char *what) {
		ASSERT_TRUE(a && b) << what;
		const std::vector<uint8_t> x = device.ReadTexture(a, location), y = device.ReadTexture(b, location);
		ASSERT_FALSE(x.empty()) << what;
		EXPECT_TRUE(x == y) << what;
	};
	for (int i = 0; i < 3; i++)
		same(shown.renderer.GetRingTexture(i), hidden.renderer.GetRingTexture(i), {0}, "ring slot");
	crossplatform::Texture *volume = shown.renderer.GetCloudTexture();
	ASSERT_TRUE(volume);
	for (int mip = 0; mip < volume->GetMipCount(); mip++)
		same(volume, hidden.renderer.GetCloudTexture(), {0, mip}, "combined volume");
	same(shown.renderer.GetEmptyCellTexture(), hidden.renderer.GetEmptyCellTexture(), {0}, "empty cells");
	same(shown.renderer.GetCloudShadowTexture(), hidden.renderer.GetCloudShadowTexture(), {0}, "shadow");
	// The layer had cloud to hide.
	const std::vector<uint8_t> texels = device.ReadTexture(volume, {0});
	int cloudy = 0;
	for (size_t i = 0; i < texels.size(); i += 4)
		cloudy += texels[i] > 0;
	EXPECT_GT(cloudy, 0);
	EXPECT_LT(cloudy, kWidth * kLength * kHeight);
}

// While the time moves within a subdivision the combined volume is mixed
// every frame from the same keyframe pair, and the map of empty cells, made
// once for the pair, holds for each mix: no texel a sample in an empty cell
// can read, within the edge noise's reach, has density. Once the time holds,
// the volume's own map is made, once, and holds too.
TEST_P(HiddenCloudLayerDevice, TheMapOfAKeyframePairHoldsForEveryMixOfIt)
{
	sky.sun = vec3(0.3f, 0.2f, 0.93f);
	clouds::BaseCloudRenderer &r = shown.renderer;
	// A grid wide enough for cloud and clear sky, and keyframes far apart, so
	// that the map has empty cells and the pair's volumes differ.
	constexpr int W = 64, L = 64, H = 8;
	shown.keyframer.GetCloudGridSizeInterface()->SetGridSize(W, L, H);
	for (int i = 0; i < shown.keyframer.GetNumKeyframes(); i++)
		shown.keyframer.GetKeyframe(i)->cloudiness = i == 0 ? 0.1f : 0.9f;
	float time = 0.0f;
	for (int frame = 0; frame < 12; frame++, time += 0.003f)
		ASSERT_NO_FATAL_FAILURE(RunFrame(time));
	const int cycle = r.GetTextureCycle(), maps = r.GetEmptyCellMapsMade();
	const unsigned size[3] = {W, L, H};
	const crossplatform::int3 reach = clouds::BaseCloudRenderer::EmptyCellReach(r.GetCloudConstants().fractalScales, size, true);
	const int cells[3] = {W / 2, L / 2, H / 2}, reaches[3] = {reach.x, reach.y, reach.z};
	std::vector<uint8_t> first;
	int frames = 0, emptyCells = 0;
	for (; r.GetTextureCycle() == cycle && frames < 9; frames++, time += frames < 3 ? 0.0005f : 0.0f)
	{
		if (frames == 3)
		{
			EXPECT_EQ(r.GetEmptyCellMapsMade(), maps) << "the pair's map is made once";
		}
		ASSERT_NO_FATAL_FAILURE(RunFrame(time));
		if (r.GetTextureCycle() != cycle)
			break;
		const std::vector<uint8_t> volume = device.ReadTexture(r.GetCloudTexture(), {0}), map = device.ReadTexture(r.GetEmptyCellTexture(), {0});
		ASSERT_EQ(map.size(), size_t(cells[0]) * cells[1] * cells[2] * 4) << "no map was made";
		if (first.empty())
			first = volume;
		for (int c = 0; c < cells[0] * cells[1] * cells[2]; c++)
		{
			if (map[size_t(c) * 4] == 0)
				continue;
			emptyCells++;
			const int cell[3] = {c % cells[0], c / cells[0] % cells[1], c / (cells[0] * cells[1])};
			int lo[3], hi[3];
			for (int a = 0; a < 3; a++)
			{
				lo[a] = 2 * (cell[a] - reaches[a]) - 1;
				hi[a] = 2 * (cell[a] + reaches[a]) + 2;
			}
			for (int z = lo[2]; z <= hi[2]; z++)
				for (int y = lo[1]; y <= hi[1]; y++)
					for (int x = lo[0]; x <= hi[0]; x++)
					{
						const int wx = (x % W + W) % W, wy = (y % L + L) % L, wz = (z % H + H) % H;
						ASSERT_EQ(volume[size_t((wz * L + wy) * W + wx) * 4], 0)
							<< "cloud in reach of empty cell " << cell[0] << ", " << cell[1] << ", " << cell[2] << " at frame " << frames;
					}
		}
	}
	ASSERT_EQ(frames, 9) << "the ring turned too soon";
	EXPECT_FALSE(device.ReadTexture(r.GetCloudTexture(), {0}) == first) << "the volume was mixed anew";
	EXPECT_GT(emptyCells, 0);
	EXPECT_EQ(r.GetEmptyCellMapsMade(), maps + 1) << "the still volume's own map is made once";
}

VANTO_DEVICE_SUITE(HiddenCloudLayerDevice, test::kDrawing);
