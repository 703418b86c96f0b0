/*
 * Exercises the star catalogue: its built-in stars, the constellations that index them, the
 * fixed-column file reader and the export as source text. Loading replaces the catalogue only when
 * a file yields stars; a refused file leaves the previous contents alone. Most file tests write a
 * temporary file, load it while capturing the error stream, then check both the stars kept and the
 * report for the lines dropped.
 */
#include "Sky/ConstellationTable.h"
#include "Sky/StarCatalogue.h"
#include "support/StreamCapture.h"
#include "support/TestData.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <string>
#include <unistd.h>
#ifndef _WIN32
#include <sys/wait.h>
#endif

using vanto::sky::Star;
using vanto::sky::StarCatalogue;

using vanto::test::DataDir;

namespace
{
	// A catalogue line with the fields this reader uses, padded to full width.
	std::string StarLine(const char *name, const char *ra, const char *dec, const char *magnitude)
	{
		// Columns count from 0. Each field must be exactly as wide as the span it replaces, or the
		// later columns would shift.
		std::string line(120, ' ');
		line.replace(4, 10, name);
		line.replace(75, 8, ra);
		line.replace(83, 7, dec);
		line.replace(102, 5, magnitude);
		return line;
	}

	// A file name of this process alone: copies of the program run side by
	// side (each with the same unseeded rand()) share the temporary folder.
	std::string TempName()
	{
		// The counter separates names within a process and the process id separates processes.
		// After a fork both sides hold the same count, so the id alone tells them apart.
		static int made = 0;
		return testing::TempDir() + "stars_" + std::to_string(getpid()) + "_" + std::to_string(made++) + ".txt";
	}

	std::string WriteTemp(const std::string &text)
	{
		std::string path = TempName();
		// Binary mode keeps the line endings as given. The unnamed stream closes at the end of the
		// statement, so the file is complete before its path is returned.
		std::ofstream(path, std::ios::binary) << text;
		return path;
	}
}

#ifndef _WIN32
// A second process at the same point of its run names its files otherwise.
TEST(StarCatalogue, TemporaryFileNamesDifferBetweenProcesses)
{
	int pipeEnds[2];
	ASSERT_EQ(pipe(pipeEnds), 0);
	const pid_t child = fork();
	ASSERT_GE(child, 0);
	if (child == 0)
	{
		const std::string name = TempName();
		const ssize_t written = write(pipeEnds[1], name.data(), name.size());
		// Leaves at once, without running the exit handlers and stream flushes the child inherited
		// from the test program.
		_exit(written == ssize_t(name.size()) ? 0 : 1);
	}
	// The parent must give up its own write end; while that stays open, the read loop below would
	// never see the end of the data.
	close(pipeEnds[1]);
	// Taken after the fork, so both processes build their name from the same counter value.
	const std::string mine = TempName();
	std::string theirs;
	char buffer[256];
	for (ssize_t n; (n = read(pipeEnds[0], buffer, sizeof(buffer))) > 0;)
		theirs.append(buffer, size_t(n));
	close(pipeEnds[0]);
	int status = 0;
	ASSERT_EQ(waitpid(child, &status, 0), child);
	ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
	ASSERT_FALSE(theirs.empty());
	EXPECT_NE(mine, theirs);
}
#endif

TEST(StarCatalogue, BuiltInCounts)
{
	StarCatalogue c;
	EXPECT_EQ(9110, c.GetNumStars());
	EXPECT_EQ(5591, c.GetNumVisibleStars());
	EXPECT_EQ(88u, c.GetConstellations().size());
	int withConstellation = 0;
	// Both start values lie outside the catalogue's magnitudes, so the first star replaces them.
	double brightest = 100, faintest = -100;
	for (int i = 0; i < c.GetNumStars(); i++)
	{
		const Star &s = c.GetStar(i);
		withConstellation += s.constellation >= 0;
		brightest = std::min(brightest, s.magnitude);
		faintest = std::max(faintest, s.magnitude);
	}
	EXPECT_EQ(3145, withConstellation);
	EXPECT_NEAR(-1.4, brightest, 1e-9);
	EXPECT_NEAR(7.9, faintest, 1e-9);

	// Smaller magnitudes are brighter, so a limit of -2 lies beyond even the brightest star at
	// -1.4 and hides the whole catalogue.
	c.SetMaxMagnitude(-2.0f);
	EXPECT_EQ(0, c.GetNumVisibleStars());
	c.SetMaxMagnitude(8.0f);
	EXPECT_EQ(9110, c.GetNumVisibleStars());
	// A star exactly at the limit is visible.
	c.SetMaxMagnitude(-1.4f);
	EXPECT_EQ(1, c.GetNumVisibleStars());
}

TEST(StarCatalogue, NamedStars)
{
	StarCatalogue c;
	struct Case
	{
		int index;
		double declination, rightAscension, magnitude;
		int constellation;
	};
	// The index is the HR number less one, so HR 2491 is star 2490. Magnitudes keep one decimal
	// and are cut, not rounded: -1.46 becomes -1.4. A constellation of -1 means the star has none.
	const Case cases[] = {
		{0, 0.789398, 0.0225366, 6.7, -1},
		{3, 0.233806, 0.0248709, 5.5, 61},
		{6, 1.12043, 0.0281071, 5.5, 17},
		{9109, 1.07013, 0.0222675, 5.8, -1},
		// Sirius (HR 2491): RA 6h45m08.9s, Dec -16 deg 42' 58", V -1.46.
		{2490, -(16 + 42.0 / 60 + 58.0 / 3600) * M_PI / 180, (6 + 45.0 / 60 + 8.9 / 3600) * M_PI / 12, -1.4, 13},
		// Polaris (HR 424): RA 2h31m48.7s, Dec +89 deg 15' 51", V 2.02.
		{423, (89 + 15.0 / 60 + 51.0 / 3600) * M_PI / 180, (2 + 31.0 / 60 + 48.7 / 3600) * M_PI / 12, 2.0, 83},
	};
	for (const Case &e : cases)
	{
		const Star &s = c.GetStar(e.index);
		EXPECT_NEAR(e.declination, s.declination, 1e-5 * std::fabs(e.declination)) << e.index;
		EXPECT_NEAR(e.rightAscension, s.rightAscension, 1e-5 * std::fabs(e.rightAscension)) << e.index;
		EXPECT_NEAR(e.magnitude, s.magnitude, 1e-9) << e.index;
		EXPECT_EQ(e.constellation, s.constellation) << e.index;
	}
	EXPECT_EQ(1u, c.GetConstellation("Ursa Minor")->stars.count(423));
}

// Names must match in case and in full; abbreviations are not accepted as keys.
TEST(StarCatalogue, ConstellationsByExactName)
{
	StarCatalogue c;
	ASSERT_NE(nullptr, c.GetConstellation("Ursa Major"));
	EXPECT_EQ(nullptr, c.GetConstellation("ursa major"));
	EXPECT_EQ(nullptr, c.GetConstellation("UMa"));
	EXPECT_STREQ("Bootes", vanto::sky::constellationTable[8].name);
	EXPECT_STREQ("Vul", vanto::sky::constellationTable[87].abbreviation);
	size_t members = 0;
	// The member lists add up to the number of stars that carry a constellation, so no star is
	// listed twice or left out.
	for (const auto &entry : c.GetConstellations())
		members += entry.second->stars.size();
	EXPECT_EQ(3145u, members);
}

TEST(StarCatalogue, BuiltInTableFollowsTheFileRules)
{
	// The built-in stars are the data file read by LoadStarFile, to six digits.
	StarCatalogue builtIn, loaded;
	// A limit of 100 is far fainter than any star here, so none is filtered out and the indices
	// line up.
	ASSERT_TRUE(loaded.LoadStarFile((DataDir() + "/bsc5.dat").c_str(), 100.0f));
	ASSERT_EQ(builtIn.GetNumStars(), loaded.GetNumStars());
	for (int i = 0; i < loaded.GetNumStars(); i++)
	{
		const Star &a = builtIn.GetStar(i), &b = loaded.GetStar(i);
		// The small constant keeps the tolerance above zero for a coordinate of exactly 0.
		ASSERT_NEAR(b.declination, a.declination, 1e-5 * std::fabs(b.declination) + 1e-12) << i;
		ASSERT_NEAR(b.rightAscension, a.rightAscension, 1e-5 * std::fabs(b.rightAscension) + 1e-12) << i;
		ASSERT_NEAR(b.magnitude, a.magnitude, 1e-6) << i;
		ASSERT_EQ(b.constellation, a.constellation) << i;
	}
}

TEST(StarCatalogue, LoadStarFileColumnsAndErrors)
{
	vanto::test::StreamCapture err(std::cerr);
	// Four of these lines become stars: the first three and the short one. The first ends in a
	// carriage return as well, which must not disturb its columns, and the star after the empty
	// line is never reached.
	std::string text = StarLine("  1       ", "000001.1", "-003011", " 6.70") + "\r\n" +
					   StarLine(" 33    Psc", "000013.0", "-061601", " 4.61") + "\n" +
					   StarLine("  5    Xyz", "000013.0", "+061601", " 4.61") + "\n" +
					   StarLine("  6    And", "0000x3.0", "+061601", " 4.61") + "\n" + // malformed
					   StarLine("  7    And", "000013.0", "+061601", " 9.00") + "\n" +  // too faint
					   "short line\n" +
					   "\n" + // ends the file
					   StarLine("  8    And", "000013.0", "+061601", " 1.00") + "\n";
	std::string path = WriteTemp(text);
	StarCatalogue c;
	ASSERT_TRUE(c.LoadStarFile(path.c_str(), 7.0f));
	ASSERT_EQ(4, c.GetNumStars());
	// The degrees field is "-00", whose sign would vanish in a plain number. It must still apply
	// to the minutes and seconds: 0 degrees 30' 11" south is -0.00878 radians.
	EXPECT_NEAR(-(30.0 / 60 + 11.0 / 3600) * 3.1415926536 / 180, c.GetStar(0).declination, 1e-12);
	EXPECT_NEAR(-0.00878, c.GetStar(0).declination, 1e-5);
	EXPECT_NEAR(6.7, c.GetStar(0).magnitude, 1e-12);
	EXPECT_EQ(-1, c.GetStar(0).constellation);
	EXPECT_EQ(65, c.GetStar(1).constellation);
	EXPECT_EQ(-1, c.GetStar(2).constellation);
	// A short line reads as blanks: a star at 0, 0 of magnitude 0.
	EXPECT_EQ(0.0, c.GetStar(3).magnitude);
	// After a file load only constellations that received stars exist.
	EXPECT_EQ(1u, c.GetConstellations().size());
	EXPECT_EQ(1u, c.GetConstellation("Pisces")->stars.count(1));
	EXPECT_EQ(4, c.GetNumVisibleStars());
	// An unknown abbreviation is reported, but the star stays, without a constellation.
	EXPECT_NE(std::string::npos, err.str().find("Constellation Xyz not found\n"));
	EXPECT_NE(std::string::npos, err.str().find("malformed star line 4 skipped."));
	std::remove(path.c_str());

	// An unopenable file changes nothing.
	EXPECT_FALSE(c.LoadStarFile("/nonexistent/UrsaMajor.txt", 7.0f));
	EXPECT_EQ(4, c.GetNumStars());
}

// A file that yields no stars, or is mostly malformed, must fail as a whole instead of emptying
// the catalogue.
TEST(StarCatalogue, FilesWithoutStarsAreRefusedAndKeepTheCatalogue)
{
	std::string empty = WriteTemp("");
	std::string blankFirst = WriteTemp("\n" + StarLine(" 33    Psc", "000013.0", "-061601", " 4.61") + "\n");
	std::string malformed = WriteTemp(std::string(120, '\0') + "\n");
	// Random bytes: its short lines read as blank stars, the rest are malformed.
	std::string noise;
	// The generator gets a constant seed, and its output is set by the C++ standard, so each run
	// reads the same bytes.
	std::mt19937 random(71);
	for (int i = 0; i < 64 * 1024; ++i)
		noise += char(random() % 256);
	// Blank lines would end the file early.
	noise[0] = 'x';
	// Turns the second of two neighbouring line ends into a letter, so no empty line cuts the
	// noise short.
	for (size_t i = 1; i < noise.size(); ++i)
		if (noise[i] == '\n' && noise[i - 1] == '\n')
			noise[i] = 'x';
	std::string randomBytes = WriteTemp(noise);
	struct Case
	{
		std::string path, report;
	} cases[] = {
		{testing::TempDir(), "is a folder"},
		{empty, "holds no star line"},
		{blankFirst, "holds no star line"},
		{malformed, "holds no star line"},
		{randomBytes, "lines are malformed, so it is not a star file; the stars are kept."},
		{"/proc/self/mem", "Can't open star file /proc/self/mem: "}, // a read error
		{"/dev/zero", "is larger than"},							// never ends
	};
	for (const Case &c : cases)
	{
		// A fresh catalogue for each case starts with the built-in stars, so the counts below show
		// that nothing was replaced.
		StarCatalogue catalogue;
		vanto::test::StreamCapture err(std::cerr);
		EXPECT_FALSE(catalogue.LoadStarFile(c.path.c_str(), 7.0f)) << c.path;
		EXPECT_NE(std::string::npos, err.str().find(c.report)) << c.path << ": " << err.str();
		EXPECT_EQ(9110, catalogue.GetNumStars()) << c.path;
		EXPECT_EQ(88u, catalogue.GetConstellations().size()) << c.path;
	}
	for (const std::string &path : {empty, blankFirst, malformed, randomBytes})
		std::remove(path.c_str());
}

TEST(StarCatalogue, DamagedLinesAreSkippedWithAReport)
{
	// Each read as a star before: not a number, out of its column's range,
	// or cut by the end of the file or of its line.
	const std::string good = StarLine(" 33    Psc", "000013.0", "-061601", " 4.61");
	const std::string damagedMagnitude = "skipped: its magnitude column is out of range.";
	struct Case
	{
		std::string text, report;
	} cases[] = {
		{StarLine("  1    And", "000013.0", "-061601", "nan  ") + "\n", damagedMagnitude},
		{StarLine("  1    And", "000013.0", "-061601", "-inf ") + "\n", damagedMagnitude},
		{StarLine("  1    And", "0000inf ", "-061601", " 4.61") + "\n", "skipped: its right ascension seconds column is out of range."},
		{StarLine("  1    And", "240013.0", "-061601", " 4.61") + "\n", "skipped: its right ascension hours column is out of range."},
		{StarLine("  1    And", "009913.0", "-061601", " 4.61") + "\n", "skipped: its right ascension minutes column is out of range."},
		{StarLine("  1    And", "00-513.0", "-061601", " 4.61") + "\n", "skipped: its right ascension minutes column is out of range."},
		{StarLine("  1    And", "000013.0", "1810000", " 4.61") + "\n", "skipped: its declination degrees column is out of range."},
		{StarLine("  1    And", "000013.0", "+456000", " 4.61") + "\n", "skipped: its declination minutes column is out of range."},
		{StarLine("  1    And", "000013.0", "-900100", " 4.61") + "\n", "skipped: its declination is beyond the pole."},
		{good.substr(0, 85) + "\n", "skipped: it ends inside its declination degrees."},
		{good.substr(0, 60), "skipped: the file ends inside it."},
		{"\n" + good + "\n", "line 2 is empty, which ends the star file; the lines after it are not read."},
	};
	for (const Case &c : cases)
	{
		SCOPED_TRACE(c.report);
		const std::string path = WriteTemp(good + "\n" + c.text);
		StarCatalogue catalogue;
		vanto::test::StreamCapture err(std::cerr);
		ASSERT_TRUE(catalogue.LoadStarFile(path.c_str(), 7.0f));
		EXPECT_EQ(1, catalogue.GetNumStars());
		EXPECT_NE(std::string::npos, err.str().find(c.report)) << err.str();
		EXPECT_NEAR(4.6, catalogue.GetStar(0).magnitude, 1e-12);
		std::remove(path.c_str());
	}
}

TEST(StarCatalogue, WriteStarsAsSource)
{
	StarCatalogue c;
	std::string path = WriteTemp(StarLine(" 33    Psc", "000013.0", "-061601", " 4.61") + "\n");
	ASSERT_TRUE(c.LoadStarFile(path.c_str(), 7.0f));
	// Overwrites the file just loaded, which works because the stars are already held in memory.
	ASSERT_TRUE(c.WriteStarsAsSource(path.c_str()));
	std::ifstream in(path);
	std::string written((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
	char expected[200];
	// Numbers are padded to 15 characters with six significant digits. The magnitude is the cut
	// value 4.6, not the 4.61 of the file.
	snprintf(expected, sizeof(expected), "{%15g,%15g,%15g,%d},\n\"Pisces\",\n{\n0,0,\n}\n", c.GetStar(0).declination,
			 c.GetStar(0).rightAscension, 4.6, 65);
	EXPECT_EQ(expected, written);
	std::remove(path.c_str());
}
