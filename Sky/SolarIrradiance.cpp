#include "Sky/SolarIrradiance.h"

#include <algorithm>

namespace vanto::sky
{
	double SolarIrradianceAtWavelength(double wavelengthNm)
	{
		const SpectrumSample *first = kWehrliSpectrum;
		const SpectrumSample *last = kWehrliSpectrum + kWehrliSpectrumSize - 1;
		// A NaN compares false with everything: treat it as below the table.
		if (!(wavelengthNm > first->wavelengthNm))
			return first->irradianceWPerM2Nm;
		if (wavelengthNm >= last->wavelengthNm)
			return last->irradianceWPerM2Nm;
		// The first sample beyond the wavelength closes its interval.
		const SpectrumSample *upper = std::upper_bound(first, last + 1, wavelengthNm,
			[](double w, const SpectrumSample &s) { return w < s.wavelengthNm; });
		const SpectrumSample *lower = upper - 1;
		const double t = (wavelengthNm - lower->wavelengthNm) / (upper->wavelengthNm - lower->wavelengthNm);
		return lower->irradianceWPerM2Nm + t * (upper->irradianceWPerM2Nm - lower->irradianceWPerM2Nm);
	}
}
