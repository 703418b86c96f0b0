#pragma once
// An independent reference of the sky's light for the atmosphere tests: the
// same planet, profiles and coefficients as the model, integrated in double
// precision with its own geometry, fine steps and successive orders of
// scattering over a field of directions. Slow and simple on purpose; it
// shares no code with the model but the record it is described by.
#include "Sky/HazeStruct.h"

#include <array>
#include <vector>

namespace vanto::test
{
	using Rgb = std::array<double, 3>;

	struct ReferenceAtmosphere
	{
		double planetRadiusKm = 6378.0;
		double thicknessKm = 64.0;
		Rgb rayleigh{}; // per km at sea level
		Rgb mie{};		// per km at full haze, the haze amount included
		Rgb ozone{};	// per km at unit ozone density, the strength included
		double hazeBaseKm = 0.0, hazeScaleKm = 1.0, g = 0.0;
		double sunRadius = 16.0 / 60.0 * 3.14159265358979323846 / 180.0;

		static ReferenceAtmosphere From(const sky::HazeStruct &haze);
	};

	// How finely the scattered-light field is resolved; the defaults keep a
	// run to a second or two.
	struct ReferenceResolution
	{
		int altitudes = 16;
		int sunElevations = 32; // three quarters below a sine of 0.25, one on the horizon
		int zenithNodes = 8; // Gauss-Legendre nodes per hemisphere
		int azimuths = 7;	 // over [0, pi], both ends included
		int fieldSteps = 16; // per side of a ray's lowest point
		int viewSteps = 120;
		int orders = 5; // highest order of scattering
	};

	class SkyReference
	{
	public:
		SkyReference(const ReferenceAtmosphere &atmosphere, const ReferenceResolution &resolution);

		// Transmittance from an altitude to space toward an elevation, the
		// visible part of the sun's disc included, by direct integration.
		Rgb TransmittanceToSun(double altitudeKm, double elevation) const;

		// Radiance per unit sun irradiance seen from altitudeKm along a view at
		// viewElevation, the sun at sunElevation and relativeAzimuth from the
		// view's azimuth: the single scattering (both phase functions) and
		// the light scattered two or more times. The ground is black.
		void Radiance(double altitudeKm, double viewElevation, double sunElevation, double relativeAzimuth, Rgb &single,
					  Rgb &multiple) const;

		// The light of the orders it gathers (one to orders - 1) arriving at a point at
		// altitudeKm, the sun at sunElevation, averaged over all directions
		// per unit sun irradiance.
		Rgb MeanScatteredLight(double altitudeKm, double sunElevation) const;

	private:
		struct Optics
		{
			Rgb scatterR, scatterM, extinction;
		};
		Optics OpticsAt(double altitudeKm) const;
		Rgb OpticalDepthToSpace(double r, double mu) const;
		Rgb SunTransmittance(double r, double muSun) const;
		double DiscVisible(double r, double muSun) const;
		double DistanceAlongRay(double r, double mu, bool &hitsGround) const;
		// A point of a ray: all that does not depend on the sun, worked out
		// once a ray rather than once for each of the field's sun elevations.
		struct RayPoint
		{
			double up[3], across[3]; // the vertical, and the view's part across it
			double radius, acrossLength, mu, ds;
			Optics optics;
			Rgb attenuation; // transmittance from the ray's start to the point
			int altitudeCell, muCell;
			double altitudeFraction, muFraction;
		};
		// Field indices and interpolation.
		int FieldIndex(int ir, int is, int im, int ip) const;
		void InterpolateSource(const std::vector<double> &gR, const std::vector<double> &gM, const RayPoint &point,
							   double muSun, double phi, Rgb &out) const;
		// The points of the view (unit vector) from the point at radius r on
		// the z axis.
		void Trace(double r, const double *view, int stepsPerSide, std::vector<RayPoint> &points) const;
		// Light gathered along a traced view, the sun along sun: the single
		// scattering, or with sources the light the gathered field scatters
		// into the ray.
		Rgb Gather(const std::vector<RayPoint> &points, const double *view, const double *sun,
				   const std::vector<double> *gR, const std::vector<double> *gM) const;
		Rgb March(double r, const double *view, const double *sun, const std::vector<double> *gR,
				  const std::vector<double> *gM, int stepsPerSide) const;

		ReferenceAtmosphere atm;
		ReferenceResolution res;
		// Sun optical depth table: altitude rows (quadratic), elevation columns
		// above the row's horizon (quadratic).
		int tauRows = 48, tauColumns = 192;
		std::vector<Rgb> tau;
		std::vector<double> altitudeNodes, sunNodes, muNodes, muWeights, phiNodes;
		// Gathered scattered light of orders 2 and up, per Rayleigh and Mie phase.
		std::vector<double> sourceR, sourceM;
	};
}
