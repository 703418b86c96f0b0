#pragma once
// The extraterrestrial solar spectrum (Wehrli 1985), the sun's irradiance
// above the atmosphere that the sky's colours start from.

namespace vanto::sky
{
	struct SpectrumSample
	{
		double wavelengthNm;
		double irradianceWPerM2Nm;
	};

	constexpr int kWehrliSpectrumSize = 920;
	// Sorted by wavelength, 199.5 nm to 10075 nm.
	extern const SpectrumSample kWehrliSpectrum[kWehrliSpectrumSize];

	// Linear interpolation in the table, W m-2 nm-1. Outside the table's
	// range the nearest end value is returned.
	double SolarIrradianceAtWavelength(double wavelengthNm);
}
