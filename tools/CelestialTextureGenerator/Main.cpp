// Makes the sky's celestial textures procedurally, from smooth models and
// fixed seeds, so that they are the same on every run:
//   "Moon.png"          the moon's near side as seen from the Earth (north
//                       up, Mare Crisium to the right): half the relative albedo,
//                       maria and craters placed by selenographic position;
//   "MilkyWay.png"      the cosmic background on a latitude-longitude sphere
//                       in galactic coordinates (centre in the middle,
//                       longitude growing to the left, north pole at the
//                       top): the galactic disc and bulge, the dust lanes and
//                       the Magellanic Clouds;
//   "SunFlare.png"      the flare sprite drawn over a bright light;
//   "FlareRainbow.png", "FlarePentagon.png", "SunHalo.png"
//                       the lens flare's artifacts (ring, aperture ghost, halo).
// Run by hand; the images are kept in data/Textures.
//   CelestialTextureGenerator <output folder>
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb/stb_image_write.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace
{
	constexpr double kPi = 3.14159265358979;
	constexpr double kRad = kPi / 180.0;

	// A small deterministic generator (PCG-style) for crater placement and noise lattices.
	class Random
	{
	public:
		explicit Random(uint32_t seed) : state(seed * 747796405u + 2891336453u) {}
		// Uniform in [0, 1).
		double Next()
		{
			state = state * 747796405u + 2891336453u;
			const uint32_t word = ((state >> ((state >> 28u) + 4u)) ^ state) * 277803737u;
			return double((word >> 22u) ^ word) / 4294967296.0;
		}

	private:
		uint32_t state;
	};

	// Smooth value noise on the unit sphere's direction, through a 3D lattice.
	class Noise3
	{
	public:
		Noise3(int edge, uint32_t seed) : size(edge), values(size_t(edge) * size_t(edge) * size_t(edge))
		{
			Random r(seed);
			for (double &v : values)
				v = r.Next();
		}
		double At(double x, double y, double z) const
		{
			const int i = int(std::floor(x)), j = int(std::floor(y)), k = int(std::floor(z));
			const double fx = Smooth(x - i), fy = Smooth(y - j), fz = Smooth(z - k);
			double result = 0.0;
			for (int c = 0; c < 8; c++)
			{
				const int di = c & 1, dj = (c >> 1) & 1, dk = (c >> 2) & 1;
				result += (di ? fx : 1.0 - fx) * (dj ? fy : 1.0 - fy) * (dk ? fz : 1.0 - fz) * Lattice(i + di, j + dj, k + dk);
			}
			return result;
		}
		// Octaves of doubling frequency and halving amplitude, about [0, 1].
		double Fractal(double x, double y, double z, int octaves) const
		{
			double sum = 0.0, amplitude = 0.5, total = 0.0;
			for (int o = 0; o < octaves; o++)
			{
				sum += amplitude * At(x, y, z);
				total += amplitude;
				x *= 2.0;
				y *= 2.0;
				z *= 2.0;
				amplitude *= 0.5;
			}
			return sum / total;
		}

	private:
		static double Smooth(double t) { return t * t * (3.0 - 2.0 * t); }
		double Lattice(int i, int j, int k) const
		{
			auto wrap = [this](int a) { return ((a % size) + size) % size; };
			return values[size_t(wrap(i)) + size_t(size) * (size_t(wrap(j)) + size_t(size) * size_t(wrap(k)))];
		}
		int size;
		std::vector<double> values;
	};

	double LinearToSrgb(double c)
	{
		c = std::clamp(c, 0.0, 1.0);
		return c <= 0.0031308 ? 12.92 * c : 1.055 * std::pow(c, 1.0 / 2.4) - 0.055;
	}

	// shade(u, v, rgb) gives linear colour at the pixel centre (u, v in [0, 1], v down).
	bool Write(const std::string &path, int width, int height, const std::function<void(double, double, double *)> &shade)
	{
		std::vector<unsigned char> rgba(size_t(width) * size_t(height) * 4);
		for (int y = 0; y < height; y++)
			for (int x = 0; x < width; x++)
			{
				double rgb[3] = {0.0, 0.0, 0.0};
				shade((x + 0.5) / width, (y + 0.5) / height, rgb);
				unsigned char *p = &rgba[(size_t(y) * size_t(width) + size_t(x)) * 4];
				for (int c = 0; c < 3; c++)
					p[c] = (unsigned char)std::lround(255.0 * LinearToSrgb(rgb[c]));
				p[3] = 255;
			}
		const bool ok = stbi_write_png(path.c_str(), width, height, 4, rgba.data(), width * 4) != 0;
		std::printf("%s %s\n", ok ? "wrote" : "could not write", path.c_str());
		return ok;
	}

	// Unit vector of a selenographic (or galactic) longitude and latitude in radians.
	void Direction(double longitude, double latitude, double *d)
	{
		d[0] = std::cos(latitude) * std::cos(longitude);
		d[1] = std::cos(latitude) * std::sin(longitude);
		d[2] = std::sin(latitude);
	}

	double Dot(const double *a, const double *b)
	{
		return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
	}

	// The moon's near side: a mare is a dark patch with a soft edge, a crater a
	// dark floor, a bright rim and, for the young ones, bright rays.
	struct Mare
	{
		double longitude, latitude, radius; // degrees
	};
	struct Crater
	{
		double longitude, latitude, radius; // degrees
		double rays;						// brightness of the ray system
	};

	void MakeMoon(const std::string &folder)
	{
		const Mare maria[] = {{-15, 33, 17},  {17, 28, 10},	 {31, 8, 11},	{59, 17, 8},  {51, -4, 9},	{-17, -21, 9},
							  {-57, 18, 26}, {-40, 0, 18},	 {35, -15, 6},	{-39, -24, 6}, {-3, 19, 5},	 {-25, 8, 6},
							  {-7, -3, 6},	 {22, -8, 5},	 {87, 0, 6},	{-48, -8, 7}};
		std::vector<Crater> craters = {{-11.4, -43.3, 2.8, 1.0}, {-20.1, 9.6, 2.7, 0.8}, {-38.0, 8.1, 1.5, 0.6}, {-47.5, 23.7, 1.3, 0.7},
									   {-14.2, -29.5, 1.2, 0.0}, {30.9, -12.9, 1.6, 0.0}, {26.4, -11.2, 1.6, 0.0}};
		Random r(20231);
		for (int i = 0; i < 260; i++)
		{
			const double lon = (r.Next() * 2.0 - 1.0) * 90.0, lat = std::asin(r.Next() * 2.0 - 1.0) / kRad;
			const double size = 0.3 + 2.2 * std::pow(r.Next(), 3.0);
			craters.push_back({lon, lat, size, 0.0});
		}
		const Noise3 noise(32, 77);
		Write(folder + "/Moon.png", 256, 256, [&](double u, double v, double *rgb) {
			// The disc seen from the Earth's north: positive selenographic
			// longitude (Mare Crisium's side) to the right, north up.
			double x = 2.0 * u - 1.0, y = 1.0 - 2.0 * v;
			const double r2 = x * x + y * y;
			if (r2 > 1.0)
			{
				x /= std::sqrt(r2);
				y /= std::sqrt(r2);
			}
			const double z = std::sqrt(std::max(0.0, 1.0 - x * x - y * y));
			// Selenographic: longitude from the central meridian towards x, latitude up.
			const double p[3] = {z, x, y};
			double albedo = 0.62 + 0.12 * (noise.Fractal(4.0 * p[0] + 8.0, 4.0 * p[1] + 8.0, 4.0 * p[2] + 8.0, 5) - 0.5);
			double mare = 0.0;
			for (const Mare &m : maria)
			{
				double c[3];
				Direction(m.longitude * kRad, m.latitude * kRad, c);
				const double angle = std::acos(std::clamp(Dot(p, c), -1.0, 1.0)) / kRad;
				const double edge = 1.0 + 0.35 * (noise.At(9.0 * p[0] + 3.0, 9.0 * p[1] + 3.0, 9.0 * p[2] + 3.0) - 0.5);
				mare = std::max(mare, 1.0 - std::clamp((angle / m.radius - edge + 0.25) / 0.5, 0.0, 1.0));
			}
			albedo = albedo * (1.0 - 0.45 * mare);
			for (const Crater &k : craters)
			{
				double c[3];
				Direction(k.longitude * kRad, k.latitude * kRad, c);
				const double angle = std::acos(std::clamp(Dot(p, c), -1.0, 1.0)) / kRad;
				const double s = angle / k.radius;
				if (s < 0.8)
					albedo *= 0.9;
				else if (s < 1.15)
					albedo *= 1.12;
				if (k.rays > 0.0 && s < 10.0)
				{
					// Rays: narrow bright streaks fading with distance.
					const double bearing = std::atan2(p[2] - c[2], p[1] - c[1]);
					const double streak = std::pow(std::fabs(std::cos(bearing * 9.0 + k.longitude)), 40.0);
					albedo += 0.08 * k.rays * streak * std::exp(-s / 3.0) * (s > 1.0 ? 1.0 : 0.0);
				}
			}
			albedo = std::clamp(albedo * 0.8, 0.05, 1.0);
			rgb[0] = albedo * 1.0;
			rgb[1] = albedo * 0.97;
			rgb[2] = albedo * 0.92;
		});
	}

	// The Milky Way in galactic coordinates: an exponential disc seen from
	// inside (brighter towards the centre), the bulge, dust lanes along the
	// plane and the Magellanic Clouds, with a noise of star clouds.
	void MakeMilkyWay(const std::string &folder)
	{
		const Noise3 clouds(32, 1234), dust(32, 4321);
		Write(folder + "/MilkyWay.png", 1024, 512, [&](double u, double v, double *rgb) {
			const double l = (0.5 - u) * 2.0 * kPi, b = (0.5 - v) * kPi;
			double d[3];
			Direction(l, b, d);
			const double cosL = std::cos(l);
			// The disc's thickness on the sky grows towards the anticentre (we look through less of it).
			const double width = (7.0 + 5.0 * (1.0 - cosL) * 0.5) * kRad;
			const double disc = (0.75 * std::exp(-std::pow(b / width, 2.0)) + 0.25 * std::exp(-std::pow(b / (2.5 * width), 2.0))) *
								(0.3 + 0.7 * std::exp(-(1.0 - cosL) * 1.6));
			const double bulgeAngle = std::acos(std::clamp(d[0], -1.0, 1.0));
			const double bulge = 1.2 * std::exp(-std::pow(bulgeAngle / (11.0 * kRad), 2.0)) * (1.0 - 0.4 * std::fabs(std::sin(b)) / (std::fabs(std::sin(bulgeAngle)) + 1e-3));
			const double texture = std::pow(0.2 + 1.6 * clouds.Fractal(5.0 * d[0] + 16.0, 5.0 * d[1] + 16.0, 5.0 * d[2] + 16.0, 6), 1.5);
			// Dust: the Great Rift along the plane from Cygnus to the centre, and patchy lanes elsewhere.
			const double riftLongitude = std::fabs(std::remainder(l, 2.0 * kPi)) < 90.0 * kRad ? 1.0 : 0.4;
			const double lane = std::exp(-std::pow((b - 0.8 * kRad) / (3.0 * kRad), 2.0)) * riftLongitude;
			const double patches = std::clamp(1.6 * dust.Fractal(9.0 * d[0] + 5.0, 9.0 * d[1] + 5.0, 9.0 * d[2] + 5.0, 5) - 0.6, 0.0, 1.0);
			const double extinction = std::exp(-1.8 * lane * (0.2 + 1.2 * patches));
			double light = (disc * texture + std::max(0.0, bulge)) * extinction;
			// The Magellanic Clouds.
			struct Blob
			{
				double l, b, radius, brightness;
			};
			const Blob blobs[] = {{280.5, -32.9, 3.5, 0.55}, {302.8, -44.3, 1.8, 0.35}, {121.2, -21.6, 0.8, 0.2}};
			for (const Blob &blob : blobs)
			{
				double c[3];
				Direction(blob.l * kRad, blob.b * kRad, c);
				const double a = std::acos(std::clamp(Dot(d, c), -1.0, 1.0)) / (blob.radius * kRad);
				light += blob.brightness * std::exp(-a * a);
			}
			// The faint glow of unresolved stars over the whole sky.
			light = 0.004 + 0.6 * light;
			// Old stars near the centre are yellower, the disc's young ones bluer.
			const double warm = std::clamp(bulge, 0.0, 1.0);
			rgb[0] = light * (0.85 + 0.2 * warm);
			rgb[1] = light * (0.88 + 0.05 * warm);
			rgb[2] = light * (1.0 - 0.25 * warm);
		});
	}

	// The flare sprite: a bright core, a wide glow and thin radial streaks, fading to black at the edge.
	void MakeSunFlare(const std::string &folder)
	{
		Write(folder + "/SunFlare.png", 256, 256, [&](double u, double v, double *rgb) {
			const double x = 2.0 * u - 1.0, y = 2.0 * v - 1.0, r = std::sqrt(x * x + y * y);
			const double a = std::atan2(y, x);
			const double streaks = 0.5 * std::pow(std::fabs(std::cos(a * 3.0)), 60.0) + 0.25 * std::pow(std::fabs(std::cos(a * 11.0 + 0.4)), 30.0);
			const double fade = std::clamp(1.0 - r, 0.0, 1.0);
			const double core = std::exp(-r * r / 0.004), glow = 0.35 * std::exp(-r * 5.0);
			const double value = (core + glow + streaks * std::exp(-r * 3.0)) * fade;
			rgb[0] = value;
			rgb[1] = value * 0.95;
			rgb[2] = value * 0.85;
		});
	}

	// Spectral colour of a fraction of the visible range, red outside to violet inside.
	void Spectrum(double t, double *rgb)
	{
		const double h = std::clamp(t, 0.0, 1.0) * 4.0;
		rgb[0] = std::clamp(std::fabs(h - 3.0) - 1.0, 0.0, 1.0) * 0.5 + std::clamp(1.0 - std::fabs(h - 0.0), 0.0, 1.0) * 0.5;
		rgb[1] = std::clamp(2.0 - std::fabs(h - 2.0), 0.0, 1.0);
		rgb[2] = std::clamp(2.0 - std::fabs(h - 4.0), 0.0, 1.0) * 0.8;
		rgb[0] = std::max(rgb[0], std::clamp(1.0 - h, 0.0, 1.0));
	}

	void MakeFlareArtifacts(const std::string &folder)
	{
		// A thin ring of the spectrum, red outermost.
		Write(folder + "/FlareRainbow.png", 128, 128, [&](double u, double v, double *rgb) {
			const double x = 2.0 * u - 1.0, y = 2.0 * v - 1.0, r = std::sqrt(x * x + y * y);
			const double band = (0.9 - r) / 0.25;
			double c[3];
			Spectrum(band, c);
			const double w = std::exp(-std::pow((r - 0.78) / 0.09, 2.0)) * 0.6;
			for (int i = 0; i < 3; i++)
				rgb[i] = c[i] * w;
		});
		// The image of a five-bladed aperture: a soft-edged pentagon, brighter at its rim.
		Write(folder + "/FlarePentagon.png", 128, 128, [&](double u, double v, double *rgb) {
			const double x = 2.0 * u - 1.0, y = 1.0 - 2.0 * v;
			const double a = std::atan2(y, x) - kPi / 2.0, r = std::sqrt(x * x + y * y);
			const double sector = 2.0 * kPi / 5.0;
			const double local = std::remainder(a, sector);
			const double edge = 0.8 * std::cos(sector / 2.0) / std::cos(local);
			const double inside = std::clamp((edge - r) / 0.04, 0.0, 1.0);
			const double rim = std::exp(-std::pow((edge - r) / 0.06, 2.0));
			const double value = inside * (0.18 + 0.25 * rim);
			rgb[0] = value * 0.7;
			rgb[1] = value * 0.9;
			rgb[2] = value;
		});
		// A broad, faint halo.
		Write(folder + "/SunHalo.png", 128, 128, [&](double u, double v, double *rgb) {
			const double x = 2.0 * u - 1.0, y = 2.0 * v - 1.0, r = std::sqrt(x * x + y * y);
			const double value = 0.3 * std::exp(-std::pow((r - 0.6) / 0.22, 2.0)) * std::clamp((1.0 - r) / 0.1, 0.0, 1.0);
			rgb[0] = value;
			rgb[1] = value * 0.92;
			rgb[2] = value * 0.8;
		});
	}
}

int main(int argc, char **argv)
{
	if (argc != 2)
	{
		std::fprintf(stderr, "usage: CelestialTextureGenerator <output folder>\n");
		return 2;
	}
	const std::string folder = argv[1];
	MakeMoon(folder);
	MakeMilkyWay(folder);
	MakeSunFlare(folder);
	MakeFlareArtifacts(folder);
	return 0;
}
