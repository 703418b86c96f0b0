// Makes the terrain's two ground textures procedurally: "terrain.png" (rock
// and soil) and "moss.png", 256 x 256 sRGB albedo that tiles in both
// directions. Run by hand; the images are kept in data/Textures.
//   TerrainTextureGenerator <output folder>
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb/stb_image_write.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace
{
	constexpr int kSize = 256;

	// Periodic value noise: a lattice of period cells a side, smoothly interpolated.
	class TileableNoise
	{
	public:
		TileableNoise(int tilePeriod, uint32_t seed) : period(tilePeriod), values(size_t(tilePeriod) * size_t(tilePeriod))
		{
			uint32_t state = seed * 747796405u + 2891336453u;
			for (float &v : values)
			{
				state = state * 747796405u + 2891336453u;
				uint32_t word = ((state >> ((state >> 28u) + 4u)) ^ state) * 277803737u;
				v = float((word >> 22u) ^ word) / 4294967296.0f;
			}
		}

		// u, v in [0, 1) over one tile.
		float At(float u, float v) const
		{
			const float x = u * float(period), y = v * float(period);
			const int i = int(std::floor(x)), j = int(std::floor(y));
			const float fx = Smooth(x - float(i)), fy = Smooth(y - float(j));
			const float a = Lattice(i, j) + (Lattice(i + 1, j) - Lattice(i, j)) * fx;
			const float b = Lattice(i, j + 1) + (Lattice(i + 1, j + 1) - Lattice(i, j + 1)) * fx;
			return a + (b - a) * fy;
		}

	private:
		static float Smooth(float t) { return t * t * (3.0f - 2.0f * t); }
		float Lattice(int i, int j) const
		{
			i = ((i % period) + period) % period;
			j = ((j % period) + period) % period;
			return values[size_t(i) + size_t(j) * size_t(period)];
		}

		int period;
		std::vector<float> values;
	};

	// Octaves of doubling frequency and halving amplitude, in [0, 1].
	float Fractal(const std::vector<TileableNoise> &octaves, float u, float v)
	{
		float sum = 0.0f, total = 0.0f, amplitude = 1.0f;
		for (const TileableNoise &n : octaves)
		{
			sum += n.At(u, v) * amplitude;
			total += amplitude;
			amplitude *= 0.5f;
		}
		return sum / total;
	}

	std::vector<TileableNoise> Octaves(int firstPeriod, int count, uint32_t seed)
	{
		std::vector<TileableNoise> octaves;
		for (int k = 0; k < count; k++)
			octaves.emplace_back(firstPeriod << k, seed + uint32_t(k) * 1013u);
		return octaves;
	}

	uint8_t Byte(float linear)
	{
		linear = std::clamp(linear, 0.0f, 1.0f);
		const float srgb = linear <= 0.0031308f ? linear * 12.92f : 1.055f * std::pow(linear, 1.0f / 2.4f) - 0.055f;
		return uint8_t(std::lround(srgb * 255.0f));
	}

	// Linear albedo per texel from a function of the tile coordinates.
	template <class Albedo>
	bool Write(const std::string &path, Albedo albedo)
	{
		std::vector<uint8_t> rgba(size_t(kSize) * kSize * 4);
		for (int y = 0; y < kSize; y++)
			for (int x = 0; x < kSize; x++)
			{
				float rgb[3];
				albedo(float(x) / kSize, float(y) / kSize, rgb);
				uint8_t *p = &rgba[(size_t(y) * kSize + size_t(x)) * 4];
				p[0] = Byte(rgb[0]);
				p[1] = Byte(rgb[1]);
				p[2] = Byte(rgb[2]);
				p[3] = 255;
			}
		return stbi_write_png(path.c_str(), kSize, kSize, 4, rgba.data(), kSize * 4) != 0;
	}
}

int main(int argc, char **argv)
{
	if (argc != 2)
	{
		std::fprintf(stderr, "usage: TerrainTextureGenerator <output folder>\n");
		return 2;
	}
	const std::string folder = argv[1];
	const auto rockNoise = Octaves(4, 6, 11u), soilNoise = Octaves(8, 5, 23u);
	const auto mossNoise = Octaves(4, 6, 37u), tuftNoise = Octaves(32, 3, 41u);
	// Grey-brown rock (albedo about 0.2) with patches of darker soil.
	const bool rock = Write(folder + "/terrain.png", [&](float u, float v, float *rgb) {
		const float grain = Fractal(rockNoise, u, v), soil = Fractal(soilNoise, u, v);
		const float patch = std::clamp((soil - 0.45f) * 4.0f, 0.0f, 1.0f);
		const float light = 0.13f + 0.16f * grain;
		const float rockRgb[3] = {light * 1.08f, light, light * 0.9f};
		const float soilRgb[3] = {0.12f * (0.8f + 0.4f * grain), 0.09f * (0.8f + 0.4f * grain), 0.06f * (0.8f + 0.4f * grain)};
		for (int k = 0; k < 3; k++)
			rgb[k] = rockRgb[k] + (soilRgb[k] - rockRgb[k]) * patch;
	});
	// Moss and grass: green, albedo about 0.1, with lighter tufts.
	const bool moss = Write(folder + "/moss.png", [&](float u, float v, float *rgb) {
		const float base = Fractal(mossNoise, u, v), tuft = Fractal(tuftNoise, u, v);
		const float light = 0.7f + 0.6f * base + 0.25f * (tuft - 0.5f);
		rgb[0] = 0.045f * light;
		rgb[1] = 0.09f * light;
		rgb[2] = 0.03f * light;
	});
	if (!rock || !moss)
	{
		std::fprintf(stderr, "TerrainTextureGenerator: cannot write into %s\n", folder.c_str());
		return 1;
	}
	return 0;
}
