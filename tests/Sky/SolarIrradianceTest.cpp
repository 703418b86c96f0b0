/*
 * Checks the built-in solar spectrum table against its data file, and the function that
 * interpolates it at known wavelengths, over the whole range and beyond both ends. The table tests
 * come first in importance, since the lookups are judged by its rows.
 */
#include "Sky/SolarIrradiance.h"
#include "support/TestData.h"

#include <gtest/gtest.h>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <string>

using namespace vanto::sky;

using vanto::test::DataDir;

TEST(SolarIrradiance, BuiltInTableIsTheDataFile)
{
	std::ifstream file(DataDir() + "/wehrli1985.csv");
	ASSERT_TRUE(file) << DataDir();
	std::string line;
	std::getline(file, line);
	EXPECT_EQ(line, "wavelength_nm,irradiance_W_m2_nm");
	int row = 0;
	while (std::getline(file, line))
	{
		if (line.empty())
			continue;
		ASSERT_LT(row, kWehrliSpectrumSize);
		const size_t comma = line.find(',');
		ASSERT_NE(comma, std::string::npos) << line;
		// Compared for exact equality: table and file must parse to the same doubles.
		EXPECT_EQ(kWehrliSpectrum[row].wavelengthNm, std::stod(line.substr(0, comma))) << row;
		EXPECT_EQ(kWehrliSpectrum[row].irradianceWPerM2Nm, std::stod(line.substr(comma + 1))) << row;
		row++;
	}
	EXPECT_EQ(row, kWehrliSpectrumSize);
	// Strictly rising wavelengths leave no interval of zero width for the interpolation to divide
	// by.
	for (int i = 1; i < kWehrliSpectrumSize; i++)
		ASSERT_GT(kWehrliSpectrum[i].wavelengthNm, kWehrliSpectrum[i - 1].wavelengthNm) << i;
}

TEST(SolarIrradiance, SampleRowsAndInterpolation)
{
	struct Case
	{
		double wavelengthNm, expected, tolerance;
	};
	// Zero tolerance marks wavelengths that must return their value exactly; the others fall
	// between rows.
	const Case cases[] = {
		{199.5, 0.005, 0.0}, {380.5, 1.289, 0.0}, {450.5, 2.146, 0.0}, {500.5, 1.859, 0.0},
		{550.5, 1.864, 0.0}, {600.5, 1.748, 0.0}, {651.0, 1.608, 0.0}, {701.0, 1.388, 0.0},
		{10075.0, 0.0, 0.0}, {550.0, 1.8805, 1e-9}, {630.0, 1.66633, 1e-5}, {450.0, 2.0875, 1e-9},
	};
	for (const Case &c : cases)
		EXPECT_NEAR(SolarIrradianceAtWavelength(c.wavelengthNm), c.expected, c.tolerance) << c.wavelengthNm;
}

TEST(SolarIrradiance, IntegratesToTheSolarConstant)
{
	double trapezoid = 0.0;
	for (int i = 1; i < kWehrliSpectrumSize; i++)
	{
		const SpectrumSample &a = kWehrliSpectrum[i - 1], &b = kWehrliSpectrum[i];
		trapezoid += 0.5 * (a.irradianceWPerM2Nm + b.irradianceWPerM2Nm) * (b.wavelengthNm - a.wavelengthNm);
	}
	EXPECT_NEAR(trapezoid, 1365.2, 0.5);
	// The interpolating function integrates to the same total.
	double sum = 0.0;
	const double step = 0.25;
	// Samples the middle of each 0.25 nm step, starting at 199.625 nm, so neither end of the table
	// is counted twice.
	for (double w = 199.5 + step / 2; w < 10075.0; w += step)
		sum += SolarIrradianceAtWavelength(w) * step;
	EXPECT_NEAR(sum, trapezoid, 0.5);
}

TEST(SolarIrradiance, OutsideTheTableTakesTheNearestEnd)
{
	EXPECT_EQ(SolarIrradianceAtWavelength(100.0), 0.005);
	EXPECT_EQ(SolarIrradianceAtWavelength(-5.0), 0.005);
	// NaN fails ordinary comparisons, yet must still take the short-wavelength end.
	EXPECT_EQ(SolarIrradianceAtWavelength(std::nan("")), 0.005);
	EXPECT_EQ(SolarIrradianceAtWavelength(20000.0), 0.0);
	EXPECT_GT(SolarIrradianceAtWavelength(8500.0), 0.0);
}
