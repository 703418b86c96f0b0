// The cloud noise volumes on lavapipe: the random volume is the CPU twin's
// hash texel for texel, every volume tiles (across each face the texels
// continue as between interior neighbours), and the small Worley volume's
// distances and the Perlin-Worley volume's Worley fBm channels follow the
// CPU brute-force distance to the nearest feature point of the whole
// periodic lattice, as closely as 8 bits can show it.
#include "RendererDeviceFixture.h"
#include "WorleyBruteForce.h"

#include "Clouds/CloudNoiseMaths.h"
#include "Clouds/CloudNoiseVolumes.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>

using namespace vanto;
using clouds::CloudNoiseVolumes;

namespace
{
	class CloudNoiseDevice : public test::RendererDeviceTest
	{
	protected:
		void TearDown() override
		{
			volumes.InvalidateDeviceObjects();
			RendererDeviceTest::TearDown();
		}

		std::vector<unsigned char> ReadVolume(crossplatform::Texture *t) { return device.ReadTexture(t); }

		CloudNoiseVolumes volumes;
	};

	// One channel of an n-cubed volume as floats, x fastest.
	using Channel = std::function<float(int x, int y, int z)>;

	struct SeamStatistics
	{
		float seamMax = 0, seamMean = 0, interiorMax = 0, interiorMean = 0;
	};

	// Differences between neighbours along every axis: across the seam (last
	// texel to first) and inside the volume.
	SeamStatistics Seams(const Channel &v, int n)
	{
		SeamStatistics s;
		double seamSum = 0, interiorSum = 0;
		long seamCount = 0, interiorCount = 0;
		for (int axis = 0; axis < 3; axis++)
			for (int a = 0; a < n; a++)
				for (int b = 0; b < n; b++)
					for (int c = 0; c < n; c++)
					{
						int p[3] = {a, b, c}, q[3] = {a, b, c};
						q[axis] = (p[axis] + 1) % n;
						const float d = std::fabs(v(p[0], p[1], p[2]) - v(q[0], q[1], q[2]));
						if (p[axis] == n - 1)
						{
							s.seamMax = std::max(s.seamMax, d);
							seamSum += d;
							seamCount++;
						}
						else
						{
							s.interiorMax = std::max(s.interiorMax, d);
							interiorSum += d;
							interiorCount++;
						}
					}
		s.seamMean = float(seamSum / double(seamCount));
		s.interiorMean = float(interiorSum / double(interiorCount));
		return s;
	}

	void ExpectTiles(const Channel &v, int n, const std::string &what)
	{
		const SeamStatistics s = Seams(v, n);
		EXPECT_GT(s.interiorMax, 0.0f) << what << " is flat";
		EXPECT_LE(s.seamMax, s.interiorMax) << what << ": largest step across the seam";
		EXPECT_LE(s.seamMean, 1.5f * s.interiorMean) << what << ": mean step across the seam";
	}

	// Two by two copies of slice z of an RGBA8 volume, so that a seam would show.
	void WriteTiledSlice(const std::string &name, const std::vector<unsigned char> &texels, int n, int z, bool isSigned)
	{
		std::vector<unsigned char> rgba;
		for (int y = 0; y < 2 * n; y++)
			for (int x = 0; x < 2 * n; x++)
			{
				const unsigned char *t = &texels[size_t(((z * n + y % n) * n + x % n) * 4)];
				for (int c = 0; c < 3; c++)
					rgba.push_back(isSigned ? (unsigned char)(int(int8_t(t[c])) + 128) : t[c]);
				rgba.push_back(255);
			}
		test::WritePng(name, 2 * n, 2 * n, rgba);
	}

	// An RGBA8 volume n a side read back: every channel tiles, and its first
	// slice is written as a PNG of that name.
	void ExpectTilingVolume(const std::vector<unsigned char> &texels, int n, bool isSigned, const std::string &what, const std::string &png)
	{
		ASSERT_EQ(texels.size(), size_t(n * n * n * 4));
		for (int c = 0; c < 4; c++)
			ExpectTiles(
				[&](int x, int y, int z) {
					const unsigned char b = texels[size_t(((z * n + y) * n + x) * 4 + c)];
					return isSigned ? float(int8_t(b)) / 127.0f : float(b) / 255.0f;
				},
				n, what + " channel " + std::to_string(c));
		WriteTiledSlice(png, texels, n, 0, isSigned);
	}
}

TEST_P(CloudNoiseDevice, VolumesTileAndWorleyIsTheNearestFeatureDistance)
{
	clouds::CloudNoiseSettings settings;
	settings.edgeNoiseFrequency = 4;
	settings.edgeNoiseTextureSize = 64;
	settings.edgeNoiseOctaves = 3;
	settings.edgeNoisePersistence = 0.5f;
	settings.worleySize = 16;
	settings.gridNoiseOctaves = 3;
	settings.gridNoisePersistence = 0.5f;
	settings.gridNoiseResolution = 2;
	volumes.RestoreDeviceObjects(&platform);
	ASSERT_NE(volumes.GetEffect(), nullptr);
	EXPECT_TRUE(volumes.NoiseSettingsChanged(settings));
	EXPECT_FALSE(volumes.NoiseSettingsChanged(settings));
	device.Begin();
	volumes.RenderNoiseVolumes(context, settings);
	ASSERT_TRUE(device.SubmitAndWait());

	// The random volume: the twin's hash, exactly.
	const int R = settings.edgeNoiseFrequency;
	std::vector<unsigned char> randomBytes = ReadVolume(volumes.GetRandomTexture3D());
	ASSERT_EQ(randomBytes.size(), size_t(R * R * R * 16));
	std::vector<crossplatform::vec4> random(size_t(R * R * R));
	std::memcpy(random.data(), randomBytes.data(), randomBytes.size());
	for (int z = 0; z < R; z++)
		for (int y = 0; y < R; y++)
			for (int x = 0; x < R; x++)
				ASSERT_EQ(random[size_t((z * R + y) * R + x)], clouds::RandomTexel(x, y, z)) << x << "," << y << "," << z;

	// The 3D noise (mip 0, 64 a side: four mips from a frequency of 4).
	ASSERT_EQ(volumes.GetNoiseTexture3D()->GetMipCount(), 5);
	const int S = volumes.GetNoiseTexture3D()->GetWidth();
	ASSERT_EQ(S, 64);
	std::vector<unsigned char> noise = ReadVolume(volumes.GetNoiseTexture3D());
	ASSERT_NO_FATAL_FAILURE(ExpectTilingVolume(noise, S, true, "3D noise", "cloud-noise-3d.png"));

	// The Perlin-Worley volume.
	const int W = settings.worleySize;
	std::vector<unsigned char> worley = ReadVolume(volumes.GetWorleyTexture());
	ASSERT_NO_FATAL_FAILURE(ExpectTilingVolume(worley, W, false, "Perlin-Worley", "cloud-noise-perlin-worley.png"));

	// Its green, blue and alpha channels: inverted Worley fBm of the clamped
	// brute-force distances at one, two and four times the base lattice (2
	// cells a side), each from that lattice and the next two; on the first,
	// a middle and the last slice (the finest lattice has 32768 points).
	{
		const int base = settings.gridNoiseResolution;
		for (int z : {0, W / 2, W - 1})
			for (int y = 0; y < W; y++)
				for (int x = 0; x < W; x++)
				{
					float inverted[5];
					for (int k = 0; k < 5; k++)
						inverted[k] = 1.0f - std::min(test::WorleyBruteForceSlice(W, z, base << k, R)[size_t(y * W + x)], 1.0f);
					for (int c = 1; c < 4; c++)
					{
						const float *i = inverted + (c - 1);
						const float cpu = 0.625f * i[0] + 0.25f * i[1] + 0.125f * i[2];
						const float gpu = float(worley[size_t(((z * W + y) * W + x) * 4 + c)]) / 255.0f;
						const float outside = std::max(0.0f, std::fabs(cpu - gpu) - 0.5f / 255.0f);
						ASSERT_LE(outside, 1e-3f) << "Perlin-Worley channel " << c << " texel " << x << "," << y << "," << z << ": gpu " << gpu
												  << " cpu " << cpu;
					}
				}
	}

	// The small Worley volume: tiling, and the distance channels against the
	// brute force on lattices of 4, 8 and 16 cells a side. A byte b stands for
	// [b - 0.5, b + 0.5] / 255: the CPU distance must lie within 1e-3 of it.
	const int N = CloudNoiseVolumes::kSmallWorleySize;
	std::vector<unsigned char> small = ReadVolume(volumes.GetSmallWorleyTexture());
	ASSERT_NO_FATAL_FAILURE(ExpectTilingVolume(small, N, false, "small Worley", "cloud-noise-worley-small.png"));
	for (int c = 0; c < 3; c++)
	{
		const int cells = 4 << c;
		for (int z = 0; z < N; z++)
			for (int y = 0; y < N; y++)
				for (int x = 0; x < N; x++)
				{
					const float cpu = std::min(test::WorleyBruteForceSlice(N, z, cells, R)[size_t(y * N + x)], 1.0f);
					const float gpu = float(small[size_t(((z * N + y) * N + x) * 4 + c)]) / 255.0f;
					const float outside = std::max(0.0f, std::fabs(cpu - gpu) - 0.5f / 255.0f);
					ASSERT_LE(outside, 1e-3f) << "lattice " << cells << " texel " << x << "," << y << "," << z << ": gpu " << gpu << " cpu " << cpu;
				}
	}
}

TEST(CloudNoiseVolumes, NoiseSizeAndMipsFollowTheFrequency)
{
	// A texture size of 256 halves to 64; a frequency of 8 needs 8, 16, 32 and 64.
	EXPECT_EQ(CloudNoiseVolumes::NoiseSize(256), 64);
	EXPECT_EQ(CloudNoiseVolumes::NoiseSize(48), 48);
	EXPECT_EQ(CloudNoiseVolumes::NoiseMipCount(8, 64), 4);
	EXPECT_EQ(CloudNoiseVolumes::NoiseMipCount(64, 64), 1);
	// A size that is not a power of two never gets a mip of no texels.
	EXPECT_EQ(CloudNoiseVolumes::NoiseMipCount(1, 48), 6);
}

VANTO_DEVICE_SUITE(CloudNoiseDevice, test::kDrawing);
