// The reference sky of the atmosphere tests (see support/SkyReference.h).
#include "support/SkyReference.h"
#include "support/Pi.h"

#include <algorithm>
#include <cmath>

namespace vanto::test
{
	namespace
	{
		constexpr double kMinSinSun = -0.35; // below this no point of the atmosphere sees the sun
		// Three quarters of the sun's nodes lie below this sine, where the
		// light changes fastest with the sun's elevation (twilight, low sun),
		// half of them below the horizon; one lies on it, where the light of
		// a point on the ground has a kink.
		constexpr double kLowSunSine = 0.25;

		struct Vec
		{
			double x, y, z;
		};
		Vec operator+(const Vec &a, const Vec &b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
		Vec operator-(const Vec &a, const Vec &b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
		Vec operator*(const Vec &a, double s) { return {a.x * s, a.y * s, a.z * s}; }
		double Dot(const Vec &a, const Vec &b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

		// The profiles' exponential: exactly 0 once the exponent passes -10.
		double ProfileExp(double x)
		{
			// The cap at 10 bounds the result at about 22026, however large the argument.
			return x < -10.0 ? 0.0 : std::exp(std::min(x, 10.0));
		}

		// The 1976 standard atmosphere's density relative to sea level.
		double AirDensity(double h)
		{
			if (h < 0.0)
				return 1.0;
			// The density is a product of one factor per layer, from the ground up: a layer passed
			// completely gives its ratio from base to top, the last one its ratio from base to z.
			// At 15 km the first layer gives about 0.297, and the second adds the fall over the
			// remaining 4 km.
			const double Rstar = 8314.32, g0 = 9.80665, M = 28.9644;
			struct Layer
			{
				// The top is in km but the base in metres; T is the temperature at the base in K
				// and lapse its change in K per metre.
				double top, base, T, lapse;
			};
			static const Layer layers[] = {{11.0, 0.0, 288.15, -0.0065},
										   {20.0, 11000.0, 216.65, 0.0},
										   {32.0, 20000.0, 216.65, 0.001},
										   {47.0, 32000.0, 228.65, 0.0028},
										   {1e9, 47000.0, 270.65, 0.0}};
			double rho = 1.0;
			const double z = 1000.0 * h;
			for (const Layer &l : layers)
			{
				const double zEnd = std::min(z, l.top * 1000.0);
				double f;
				// A layer of constant temperature needs the exponential form, since the power law
				// divides by the lapse.
				if (l.lapse == 0.0)
					f = ProfileExp(-g0 * M * (zEnd - l.base) / (Rstar * l.T));
				else
					f = std::pow(l.T / (l.T + l.lapse * (zEnd - l.base)), 1.0 + g0 * M / (Rstar * l.lapse));
				rho *= f;
				if (h <= l.top)
					break;
			}
			return rho;
		}

		double OzoneDensity(double h)
		{
			// At 22 km the result is 0.1 + 0.9 = 1, as the last term is cut to 0. At the ground
			// the middle term is cut instead, which leaves 0.1 + 0.2 = 0.3.
			const double a = (h - 22.0) / 5.0, b = h / 2.0;
			return 0.1 + 0.9 * ProfileExp(-a * a) + 0.2 * ProfileExp(-b * b);
		}

		double RayleighPhase(double c)
		{
			return 3.0 / (16.0 * kPi) * (1.0 + c * c);
		}

		double HenyeyGreenstein(double g, double c)
		{
			// Like the Rayleigh phase above, this integrates to 1 over the sphere. A positive g
			// favours c near 1, which is light carried on forward.
			return (1.0 - g * g) / (4.0 * kPi * std::pow(1.0 + g * g - 2.0 * g * c, 1.5));
		}

		// Gauss-Legendre nodes and weights on [a, b].
		void GaussLegendre(int n, double a, double b, std::vector<double> &x, std::vector<double> &w)
		{
			// Appends to x and w without clearing them, so two calls can join two ranges. The
			// cosine guess falls as i grows, so the nodes come out in descending order and a
			// caller that needs them ascending must sort.
			for (int i = 0; i < n; i++)
			{
				double t = std::cos(kPi * (i + 0.75) / (n + 0.5)), dp = 1.0;
				for (int it = 0; it < 100; it++)
				{
					// The recurrence leaves the Legendre polynomial of degree n in p1 and that of
					// degree n - 1 in p0. Their combination gives the derivative dp, which serves
					// both the Newton step and the weight.
					double p0 = 1.0, p1 = t;
					for (int k = 2; k <= n; k++)
					{
						const double p2 = ((2.0 * k - 1.0) * t * p1 - (k - 1.0) * p0) / k;
						p0 = p1;
						p1 = p2;
					}
					dp = n * (t * p1 - p0) / (t * t - 1.0);
					const double step = p1 / dp;
					t -= step;
					if (std::fabs(step) < 1e-15)
						break;
				}
				x.push_back(0.5 * (a + b) + 0.5 * (b - a) * t);
				w.push_back((b - a) / ((1.0 - t * t) * dp * dp));
			}
		}

		// Fractional position of v among ascending nodes, clamped to the ends.
		void Bracket(const std::vector<double> &nodes, double v, int &i, double &f)
		{
			// Needs at least two nodes. Past the last one it returns cell n - 2 with fraction 1,
			// not cell n - 1, so that callers can read node i + 1 without a check.
			const int n = int(nodes.size());
			if (v <= nodes[0])
			{
				i = 0, f = 0.0;
				return;
			}
			if (v >= nodes[n - 1])
			{
				i = n - 2, f = 1.0;
				return;
			}
			i = int(std::upper_bound(nodes.begin(), nodes.end(), v) - nodes.begin()) - 1;
			f = (v - nodes[i]) / (nodes[i + 1] - nodes[i]);
		}

		// Between two sun elevations the light is blended geometrically where
		// both are lit: in twilight it falls about exponentially as the sun
		// sinks, which a linear blend overstates several times.
		double SunBlend(double p, double q, double f)
		{
			// Halfway between 1 and 0.01 this gives 0.1, where a linear blend gives 0.505. A zero
			// has no logarithm, so the blend is linear if either side is dark.
			return p > 0.0 && q > 0.0 ? std::exp((1.0 - f) * std::log(p) + f * std::log(q)) : (1.0 - f) * p + f * q;
		}

		void UniformBracket(double x, int n, int &i, double &f)
		{
			x = std::clamp(x, 0.0, double(n - 1));
			// x is counted in nodes, and n must be at least 2. With n = 5 and x = 4 this gives
			// cell 3 and fraction 1, which keeps i + 1 inside the table.
			i = std::min(int(x), n - 2);
			f = x - i;
		}

		// Points along [0, length] of a ray, crowded about its lowest point
		// lowest, each with its length: steps on each side.
		void RayNodes(double length, double lowest, int steps, std::vector<double> &s, std::vector<double> &ds)
		{
			s.clear();
			ds.clear();
			// A ray that climbs from its start has a negative lowest point, clamped to 0, and gets
			// only the far side. One that stops before its lowest point has it clamped to length
			// and gets only the near side.
			lowest = std::clamp(lowest, 0.0, length);
			// k runs downward here so that s ascends along the whole ray; Trace sums the depth in
			// this order and would attenuate wrongly otherwise. The lengths come from the
			// derivative of t * t and add up to the side's length: for two steps, t is 0.25 and
			// 0.75, and 2 * t / 2 sums to 1.
			for (int k = steps - 1; k >= 0 && lowest > 0.0; k--)
			{
				const double t = (k + 0.5) / steps;
				s.push_back(lowest - lowest * t * t);
				ds.push_back(2.0 * lowest * t / steps);
			}
			const double rest = length - lowest;
			for (int k = 0; k < steps && rest > 0.0; k++)
			{
				const double t = (k + 0.5) / steps;
				s.push_back(lowest + rest * t * t);
				ds.push_back(2.0 * rest * t / steps);
			}
		}
	}

	ReferenceAtmosphere ReferenceAtmosphere::From(const sky::HazeStruct &h)
	{
		ReferenceAtmosphere a;
		const float *R = h.rayleigh, *M = h.mie, *O = h.ozone;
		for (int c = 0; c < 3; c++)
		{
			a.rayleigh[c] = R[c];
			// The haze amount and the ozone strength are folded into the coefficients here, so
			// later steps must not apply them again. The radii and the thickness are not taken
			// from h and keep their defaults.
			a.mie[c] = double(M[c]) * h.haze;
			a.ozone[c] = double(O[c]) * h.ozoneStrength;
		}
		a.hazeBaseKm = h.hazeBaseKm;
		a.hazeScaleKm = h.hazeScaleKm;
		a.g = h.hazeEccentricity;
		return a;
	}

	SkyReference::Optics SkyReference::OpticsAt(double h) const
	{
		Optics o{};
		if (h > atm.thicknessKm)
			return o;
		const double air = AirDensity(h), ozone = OzoneDensity(h);
		// Haze is uniform up to its base and then decays, reaching exactly 0 past ten scale
		// heights. With a base of 1 km and a scale of 0.5 km there is none above 6 km.
		const double haze = h <= atm.hazeBaseKm ? 1.0 : ProfileExp(-(h - atm.hazeBaseKm) / atm.hazeScaleKm);
		for (int c = 0; c < 3; c++)
		{
			o.scatterR[c] = atm.rayleigh[c] * air;
			o.scatterM[c] = atm.mie[c] * haze;
			// Ozone only absorbs, so it enters the extinction and neither scattering term; air and
			// haze lose just what they scatter.
			o.extinction[c] = o.scatterR[c] + o.scatterM[c] + atm.ozone[c] * ozone;
		}
		return o;
	}

	double SkyReference::DistanceAlongRay(double r, double mu, bool &hitsGround) const
	{
		const double R = atm.planetRadiusKm, rt = R + atm.thicknessKm;
		// The square of the distance from the planet's centre to the ray's line. The ground is hit
		// only if the ray descends and this is less than R squared; the nearer crossing is then
		// the end, otherwise the farther crossing with the top. The max calls keep rounding from
		// giving a negative length or root.
		const double tangent2 = r * r * (1.0 - mu * mu);
		hitsGround = mu < 0.0 && tangent2 < R * R;
		if (hitsGround)
			return std::max(-r * mu - std::sqrt(R * R - tangent2), 0.0);
		return std::max(-r * mu + std::sqrt(std::max(rt * rt - tangent2, 0.0)), 0.0);
	}

	Rgb SkyReference::OpticalDepthToSpace(double r, double mu) const
	{
		bool ground;
		const double length = DistanceAlongRay(r, mu, ground);
		std::vector<double> s, ds;
		// The ray's lowest point lies -r * mu along it, where the air is densest and the nodes
		// must crowd.
		RayNodes(length, -r * mu, 128, s, ds);
		Rgb depth{0.0, 0.0, 0.0};
		for (size_t k = 0; k < s.size(); k++)
		{
			// The law of cosines gives the radius at distance s without building the point.
			const double h = std::sqrt(r * r + s[k] * s[k] + 2.0 * r * s[k] * mu) - atm.planetRadiusKm;
			const Optics o = OpticsAt(h);
			for (int c = 0; c < 3; c++)
				depth[c] += o.extinction[c] * ds[k];
		}
		return depth;
	}

	double SkyReference::DiscVisible(double r, double muSun) const
	{
		const double R = atm.planetRadiusKm;
		// Seen from a height, the horizon dips below the horizontal. x is the height of the sun's
		// centre above it in sun radii: 1 or more is a whole disc, 0 exactly half, -1 or less
		// none.
		const double horizon = r > R ? -std::acos(R / r) : 0.0;
		const double x = (std::asin(std::clamp(muSun, -1.0, 1.0)) - horizon) / atm.sunRadius;
		if (x >= 1.0)
			return 1.0;
		if (x <= -1.0)
			return 0.0;
		// The part of a disc above a line x radii below its centre.
		return 1.0 - (std::acos(x) - x * std::sqrt(1.0 - x * x)) / kPi;
	}

	// Looks up the depth table and scales by the visible part of the disc. The square roots invert
	// the squared spacing with which the constructor fills tau, so the two must change together.
	Rgb SkyReference::SunTransmittance(double r, double muSun) const
	{
		const double R = atm.planetRadiusKm;
		const double h = std::clamp(r - R, 0.0, atm.thicknessKm);
		const double horizon = h > 0.0 ? -std::acos(R / (R + h)) : 0.0;
		// The centre of a partly set sun is below the horizon, where the table has no entries, so
		// its depth is taken at the horizon. DiscVisible still gets the true elevation and does
		// the dimming.
		const double el = std::max(std::asin(std::clamp(muSun, -1.0, 1.0)), horizon);
		int i, j;
		double fi, fj;
		UniformBracket((tauRows - 1) * std::sqrt(h / atm.thicknessKm), tauRows, i, fi);
		UniformBracket((tauColumns - 1) * std::sqrt((el - horizon) / (kPi / 2 - horizon)), tauColumns, j, fj);
		const double v = DiscVisible(r, muSun);
		Rgb t;
		for (int c = 0; c < 3; c++)
		{
			const double a = tau[i * tauColumns + j][c] * (1 - fj) + tau[i * tauColumns + j + 1][c] * fj;
			const double b = tau[(i + 1) * tauColumns + j][c] * (1 - fj) + tau[(i + 1) * tauColumns + j + 1][c] * fj;
			// The blend is of depths, not transmittances, so it stays accurate where the light
			// falls off steeply near the horizon.
			t[c] = v * std::exp(-(a * (1 - fi) + b * fi));
		}
		return t;
	}

	// Does what SunTransmittance does but integrates the depth directly, so the result carries no
	// interpolation error from the table.
	Rgb SkyReference::TransmittanceToSun(double altitudeKm, double elevation) const
	{
		const double R = atm.planetRadiusKm, r = R + altitudeKm;
		const double horizon = altitudeKm > 0.0 ? -std::acos(R / r) : 0.0;
		const Rgb depth = OpticalDepthToSpace(r, std::sin(std::max(elevation, horizon)));
		const double v = DiscVisible(r, std::sin(elevation));
		return {v * std::exp(-depth[0]), v * std::exp(-depth[1]), v * std::exp(-depth[2])};
	}

	int SkyReference::FieldIndex(int ir, int is, int im, int ip) const
	{
		// Returns the index of the first of three channels. Zenith and azimuth vary fastest, so
		// all directions for one altitude and sun are contiguous; the constructor depends on this
		// when it adds 3 * o to a base index.
		return 3 * (((ir * res.sunElevations + is) * int(muNodes.size()) + im) * res.azimuths + ip);
	}

	void SkyReference::InterpolateSource(const std::vector<double> &gR, const std::vector<double> &gM,
										 const RayPoint &point, double muSun, double phi, Rgb &out) const
	{
		const int ir = point.altitudeCell, im = point.muCell;
		const double fr = point.altitudeFraction, fm = point.muFraction;
		int is, ip;
		double fs, fp;
		Bracket(sunNodes, muSun, is, fs);
		// Azimuth runs from 0 to pi only, as the light is mirror symmetric about the sun's
		// vertical plane.
		UniformBracket(phi / kPi * (res.azimuths - 1), res.azimuths, ip, fp);
		// Each of the two sun elevations' slices blended in altitude and
		// direction, then the slices as the sun's elevations blend.
		const Optics &o = point.optics;
		Rgb slice[2] = {{0.0, 0.0, 0.0}, {0.0, 0.0, 0.0}};
		for (int corner = 0; corner < 16; corner++)
		{
			// Four bits choose a corner in altitude, sun, zenith and azimuth. The sun's bit b
			// picks the slice and is left out of the weight, because SunBlend handles that axis
			// afterwards.
			const int a = corner & 1, b = (corner >> 1) & 1, m = (corner >> 2) & 1, p = (corner >> 3) & 1;
			const double w = (a ? fr : 1 - fr) * (m ? fm : 1 - fm) * (p ? fp : 1 - fp);
			if (w == 0.0)
				continue;
			const int k = FieldIndex(ir + a, is + b, im + m, ip + p);
			for (int c = 0; c < 3; c++)
				slice[b][c] += w * (o.scatterR[c] * gR[k + c] + o.scatterM[c] * gM[k + c]);
		}
		for (int c = 0; c < 3; c++)
		{
			out[c] = SunBlend(slice[0][c], slice[1][c], fs);
		}
	}

	// Stores what depends only on the ray and not on the sun, so that one trace can serve many
	// calls to Gather. The zenith at the start is +z, and view must be a unit vector.
	void SkyReference::Trace(double r, const double *viewIn, int stepsPerSide, std::vector<RayPoint> &points) const
	{
		const Vec view{viewIn[0], viewIn[1], viewIn[2]};
		const Vec P{0.0, 0.0, r};
		bool ground;
		const double length = DistanceAlongRay(r, view.z, ground);
		std::vector<double> s, ds;
		RayNodes(length, -r * view.z, stepsPerSide, s, ds);
		points.resize(s.size());
		Rgb depth{0.0, 0.0, 0.0};
		for (size_t k = 0; k < s.size(); k++)
		{
			RayPoint &q = points[k];
			const Vec Y = P + view * s[k];
			const double rY = std::sqrt(Dot(Y, Y));
			const Vec up = Y * (1.0 / rY);
			q.optics = OpticsAt(rY - atm.planetRadiusKm);
			q.radius = rY;
			q.ds = ds[k];
			q.mu = Dot(view, up);
			// The horizontal part of the view in the point's own frame, left unnormalised; its
			// length is kept so that Gather can divide by it.
			const Vec across = view - up * q.mu;
			q.acrossLength = std::sqrt(Dot(across, across));
			q.up[0] = up.x, q.up[1] = up.y, q.up[2] = up.z;
			q.across[0] = across.x, q.across[1] = across.y, q.across[2] = across.z;
			const double h = std::clamp(rY - atm.planetRadiusKm, 0.0, atm.thicknessKm);
			UniformBracket((res.altitudes - 1) * std::sqrt(h / atm.thicknessKm), res.altitudes, q.altitudeCell,
						   q.altitudeFraction);
			Bracket(muNodes, q.mu, q.muCell, q.muFraction);
			for (int c = 0; c < 3; c++)
			{
				// Half of the step's depth is added before the attenuation is taken and half
				// after, so the value belongs to the middle of the step.
				const double half = q.optics.extinction[c] * ds[k] * 0.5;
				depth[c] += half;
				q.attenuation[c] = std::exp(-depth[c]);
				depth[c] += half;
			}
		}
	}

	Rgb SkyReference::Gather(const std::vector<RayPoint> &points, const double *viewIn, const double *sunIn,
							 const std::vector<double> *gR, const std::vector<double> *gM) const
	{
		const Vec view{viewIn[0], viewIn[1], viewIn[2]}, sun{sunIn[0], sunIn[1], sunIn[2]};
		// View and sun directions are the same along the whole ray, so one scattering angle, and
		// one pair of phase values, serves every point.
		const double cosine = Dot(view, sun);
		const double phaseR = RayleighPhase(cosine), phaseM = HenyeyGreenstein(atm.g, cosine);
		Rgb sum{0.0, 0.0, 0.0};
		for (const RayPoint &q : points)
		{
			const Vec up{q.up[0], q.up[1], q.up[2]};
			const Optics &o = q.optics;
			const double muSun = Dot(sun, up);
			Rgb J;
			// Null tables mean single scattering: direct sunlight times the phase functions.
			// Otherwise the tables hold light that is already weighted by phase, so no phase is
			// applied in that branch. gR and gM must be given together.
			if (!gR)
			{
				const Rgb t = SunTransmittance(q.radius, muSun);
				for (int c = 0; c < 3; c++)
					J[c] = (o.scatterR[c] * phaseR + o.scatterM[c] * phaseM) * t[c];
			}
			else
			{
				// The view and the sun in the point's own frame.
				const Vec vh{q.across[0], q.across[1], q.across[2]}, sh = sun - up * muSun;
				const double nv = q.acrossLength, ns = std::sqrt(Dot(sh, sh));
				// With the view or the sun at the local zenith or nadir the azimuth is undefined;
				// 1 picks azimuth 0 and avoids a division by zero. The clamp keeps rounding out of
				// acos.
				const double cosPhi = nv > 1e-9 && ns > 1e-9 ? std::clamp(Dot(vh, sh) / (nv * ns), -1.0, 1.0) : 1.0;
				InterpolateSource(*gR, *gM, q, muSun, std::acos(cosPhi), J);
			}
			for (int c = 0; c < 3; c++)
				sum[c] += q.attenuation[c] * J[c] * q.ds;
		}
		return sum;
	}

	Rgb SkyReference::March(double r, const double *view, const double *sun, const std::vector<double> *gR,
							const std::vector<double> *gM, int stepsPerSide) const
	{
		std::vector<RayPoint> points;
		Trace(r, view, stepsPerSide, points);
		return Gather(points, view, sun, gR, gM);
	}

	// Builds the tables in the order they are needed: the sun's depths, which single scattering
	// reads; the nodes; the phase matrices; then the light order by order. The altitude, azimuth
	// and table row and column counts must be at least 2, since the spacings divide by count - 1.
	SkyReference::SkyReference(const ReferenceAtmosphere &a, const ReferenceResolution &r) : atm(a), res(r)
	{
		const double R = atm.planetRadiusKm;
		// The sun's optical depth table.
		tau.resize(size_t(tauRows) * tauColumns);
		for (int i = 0; i < tauRows; i++)
		{
			// Squaring f crowds the rows toward the ground, where density changes fastest: the
			// middle of the range lies at a quarter of the thickness. The columns crowd toward the
			// horizon in the same way.
			const double f = double(i) / (tauRows - 1), h = atm.thicknessKm * f * f;
			const double horizon = h > 0.0 ? -std::acos(R / (R + h)) : 0.0;
			for (int j = 0; j < tauColumns; j++)
			{
				const double u = double(j) / (tauColumns - 1);
				const double el = horizon + (kPi / 2 - horizon) * u * u;
				tau[size_t(i) * tauColumns + j] = OpticalDepthToSpace(R + h, std::sin(el));
			}
		}
		// The field's nodes.
		for (int i = 0; i < res.altitudes; i++)
		{
			const double f = double(i) / (res.altitudes - 1);
			altitudeNodes.push_back(atm.thicknessKm * f * f);
		}
		// For 16 elevations this gives 6 below the horizon, 6 from 0 up to kLowSunSine, and high =
		// 3, whose inclusive loop adds 4.
		const int below = std::max(1, res.sunElevations * 3 / 8), low = std::max(1, res.sunElevations * 3 / 8),
				  high = std::max(1, res.sunElevations - 1 - below - low);
		for (int i = 0; i < below; i++)
			sunNodes.push_back(kMinSinSun * (below - i) / below);
		for (int i = 0; i < low; i++)
			sunNodes.push_back(kLowSunSine * i / low);
		for (int i = 0; i <= high; i++)
			sunNodes.push_back(kLowSunSine + (1.0 - kLowSunSine) * i / high);
		// The minimum of one per range can raise the total, as a request for 3 yields 4 nodes. The
		// count must be corrected before FieldIndex or the field's size uses it.
		res.sunElevations = int(sunNodes.size());
		// Each hemisphere gets its own nodes, so a sharp change of light at the horizontal falls
		// between the two rules and not inside one.
		GaussLegendre(res.zenithNodes, -1.0, 0.0, muNodes, muWeights);
		GaussLegendre(res.zenithNodes, 0.0, 1.0, muNodes, muWeights);
		std::vector<size_t> byMu(muNodes.size());
		for (size_t i = 0; i < byMu.size(); i++)
			byMu[i] = i;
		// Bracket needs ascending nodes, and the weights must move with them.
		std::sort(byMu.begin(), byMu.end(), [&](size_t p, size_t q) { return muNodes[p] < muNodes[q]; });
		std::vector<double> sortedMu, sortedW;
		for (size_t i : byMu)
			sortedMu.push_back(muNodes[i]), sortedW.push_back(muWeights[i]);
		muNodes = sortedMu;
		muWeights = sortedW;
		for (int i = 0; i < res.azimuths; i++)
			phiNodes.push_back(kPi * i / (res.azimuths - 1));

		// The number of azimuths around the whole circle: 5 stored ones from 0 to pi stand for 8
		// in steps of pi / 4.
		const int nm = int(muNodes.size()), na = res.azimuths, full = 2 * (na - 1);
		auto direction = [](double mu, double phi) {
			const double s = std::sqrt(std::max(1.0 - mu * mu, 0.0));
			return Vec{s * std::cos(phi), s * std::sin(phi), mu};
		};
		// Phase matrices from every gathered direction (all azimuths) to every
		// stored one, normalised so that each scatters exactly all its light.
		const int outputs = nm * na, inputs = nm * full;
		std::vector<double> matR(size_t(outputs) * inputs), matM(size_t(outputs) * inputs);
		std::vector<int> inputField(static_cast<size_t>(inputs));
		for (int om = 0; om < nm; om++)
			for (int op = 0; op < na; op++)
			{
				const Vec w = direction(muNodes[om], phiNodes[op]);
				const int o = om * na + op;
				double sumR = 0.0, sumM = 0.0;
				for (int im = 0; im < nm; im++)
					for (int q = 0; q < full; q++)
					{
						const double c = Dot(w, direction(muNodes[im], kPi * q / (na - 1)));
						const double weight = muWeights[im] * 2.0 * kPi / full;
						const int i = im * full + q;
						matR[size_t(o) * inputs + i] = RayleighPhase(c) * weight;
						matM[size_t(o) * inputs + i] = HenyeyGreenstein(atm.g, c) * weight;
						sumR += matR[size_t(o) * inputs + i];
						sumM += matM[size_t(o) * inputs + i];
						// Directions past pi read their mirror image: with 5 stored azimuths, q =
						// 6 at 270 degrees maps to 8 - 6 = 2, at 90 degrees.
						inputField[size_t(i)] = im * na + (q <= na - 1 ? q : full - q);
					}
				// Making each row sum to 1 cancels the quadrature's error in the phase function,
				// which would otherwise create or lose light and compound with each order.
				for (int i = 0; i < inputs; i++)
				{
					matR[size_t(o) * inputs + i] /= sumR;
					matM[size_t(o) * inputs + i] /= sumM;
				}
			}

		const size_t fieldSize = size_t(3) * res.altitudes * res.sunElevations * nm * na;
		std::vector<double> radiance(fieldSize), gatheredR(fieldSize), gatheredM(fieldSize);
		sourceR.assign(fieldSize, 0.0);
		sourceM.assign(fieldSize, 0.0);
		// The field's rays are traced once each, then gathered for every sun
		// elevation and order.
		std::vector<std::vector<RayPoint>> rays(size_t(res.altitudes) * nm * na);
		for (int ir = 0; ir < res.altitudes; ir++)
			for (int im = 0; im < nm; im++)
				for (int ip = 0; ip < na; ip++)
				{
					const Vec w = direction(muNodes[size_t(im)], phiNodes[size_t(ip)]);
					const double view[3] = {w.x, w.y, w.z};
					Trace(R + altitudeNodes[size_t(ir)], view, res.fieldSteps, rays[(size_t(ir) * nm + im) * na + ip]);
				}
		auto marchAll = [&](const std::vector<double> *gR, const std::vector<double> *gM) {
			for (int ir = 0; ir < res.altitudes; ir++)
				for (int im = 0; im < nm; im++)
					for (int ip = 0; ip < na; ip++)
					{
						const Vec w = direction(muNodes[size_t(im)], phiNodes[size_t(ip)]);
						const double view[3] = {w.x, w.y, w.z};
						const std::vector<RayPoint> &points = rays[(size_t(ir) * nm + im) * na + ip];
						for (int is = 0; is < res.sunElevations; is++)
						{
							const double ms = sunNodes[size_t(is)];
							// The sun stands at azimuth 0, so a direction's phi is its azimuth
							// relative to the sun, as InterpolateSource assumes.
							const double sun[3] = {std::sqrt(1.0 - ms * ms), 0.0, ms};
							const Rgb L = Gather(points, view, sun, gR, gM);
							const int k = FieldIndex(ir, is, im, ip);
							for (int c = 0; c < 3; c++)
								radiance[size_t(k + c)] = L[c];
						}
					}
		};
		// Fills radiance with the once scattered light arriving at every node, the input for order
		// 2.
		marchAll(nullptr, nullptr);
		// Each pass turns the previous order's arriving light into this order's source, then
		// marches that source to get the light the next pass needs. With orders = 1 the loop does
		// not run and both sources stay zero.
		for (int order = 2; order <= res.orders; order++)
		{
			// Each point's arriving light in the phase rows' order, one channel
			// after another, so that the rows run over contiguous light.
			std::vector<double> arriving(size_t(3) * inputs);
			for (int ir = 0; ir < res.altitudes; ir++)
				for (int is = 0; is < res.sunElevations; is++)
				{
					const int base = FieldIndex(ir, is, 0, 0);
					for (int c = 0; c < 3; c++)
						for (int i = 0; i < inputs; i++)
							arriving[size_t(c) * inputs + i] = radiance[size_t(base + 3 * inputField[size_t(i)] + c)];
					for (int o = 0; o < outputs; o++)
						for (int c = 0; c < 3; c++)
						{
							double sR = 0.0, sM = 0.0;
							const double *rowR = &matR[size_t(o) * inputs], *rowM = &matM[size_t(o) * inputs];
							const double *L = &arriving[size_t(c) * inputs];
							for (int i = 0; i < inputs; i++)
							{
								sR += rowR[i] * L[i];
								sM += rowM[i] * L[i];
							}
							gatheredR[size_t(base + 3 * o + c)] = sR;
							gatheredM[size_t(base + 3 * o + c)] = sM;
						}
				}
			// The sums over orders are what Radiance uses later; the gathered arrays hold just the
			// current order, which is all the next march may see.
			for (size_t k = 0; k < fieldSize; k++)
			{
				sourceR[k] += gatheredR[k];
				sourceM[k] += gatheredM[k];
			}
			// The last order's radiance would have no pass to feed, so the march is skipped.
			if (order < res.orders)
				marchAll(&gatheredR, &gatheredM);
		}
	}

	void SkyReference::Radiance(double altitudeKm, double viewElevation, double sunElevation, double relativeAzimuth,
								Rgb &single, Rgb &multiple) const
	{
		// The view lies in the y-z plane and the sun is turned from it by the relative azimuth.
		// Angles are in radians, and multiple leaves out the single scattering, so the full light
		// is the sum of both.
		const double view[3] = {0.0, std::cos(viewElevation), std::sin(viewElevation)};
		const double sun[3] = {std::sin(relativeAzimuth) * std::cos(sunElevation),
							   std::cos(relativeAzimuth) * std::cos(sunElevation), std::sin(sunElevation)};
		const double r = atm.planetRadiusKm + altitudeKm;
		single = March(r, view, sun, nullptr, nullptr, res.viewSteps);
		multiple = March(r, view, sun, &sourceR, &sourceM, res.viewSteps);
	}

	Rgb SkyReference::MeanScatteredLight(double altitudeKm, double sunElevation) const
	{
		// The gathered light of each order passes all light on, so its mean
		// over the directions is the mean of the light arriving.
		const double h = std::clamp(altitudeKm, 0.0, atm.thicknessKm);
		int ir, is;
		double fr, fs;
		UniformBracket((res.altitudes - 1) * std::sqrt(h / atm.thicknessKm), res.altitudes, ir, fr);
		Bracket(sunNodes, std::sin(sunElevation), is, fs);
		const int nm = int(muNodes.size()), na = res.azimuths;
		Rgb slice[2] = {{0.0, 0.0, 0.0}, {0.0, 0.0, 0.0}};
		// Each slice's weights sum to 1: the zenith weights give 2 * 0.5, and with 5 azimuths the
		// trapezoid gives (0.5 + 3 + 0.5) / 4. The sun's two slices stay apart for SunBlend.
		for (int b = 0; b < 2; b++)
			for (int a = 0; a < 2; a++)
				for (int im = 0; im < nm; im++)
					for (int ip = 0; ip < na; ip++)
					{
						// Trapezoidal weights over [0, pi] in azimuth; the mu weights sum to 2.
						const double w = (a ? fr : 1.0 - fr) * muWeights[size_t(im)] * 0.5 *
										 ((ip == 0 || ip == na - 1) ? 0.5 : 1.0) / double(na - 1);
						const int k = FieldIndex(ir + a, is + b, im, ip);
						for (int c = 0; c < 3; c++)
							slice[b][c] += w * sourceR[size_t(k + c)];
					}
		Rgb out;
		for (int c = 0; c < 3; c++)
			out[c] = SunBlend(slice[0][c], slice[1][c], fs);
		return out;
	}
}
