#include "Sky/StarCatalogue.h"
#include "Base/BoundedFileRead.h"
#include "Base/Reports.h"
#include "Sky/BuiltInStars.h"
#include "Sky/ConstellationTable.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>

namespace vanto::sky
{
	namespace
	{
		constexpr double Pi = 3.1415926536;
		// Lines are read to this many characters, and shorter ones padded with
		// blanks, as the catalogue trims trailing blanks.
		constexpr size_t MaxLineLength = 254;
		// The Yale catalogue's file is 1.7 MB; a file ten times larger is not a star file.
		constexpr size_t MaxStarFileBytes = 16u << 20;

		// A fixed-column number: blanks read as 0, anything else unparsable
		// marks the line malformed.
		bool ReadNumber(const std::string &line, size_t position, size_t length, double &value)
		{
			std::string field = line.substr(position, length);
			size_t begin = field.find_first_not_of(' ');
			if (begin == std::string::npos)
			{
				value = 0.0;
				return true;
			}
			size_t end = field.find_last_not_of(' ') + 1;
			const char *first = field.data() + begin;
			const char *last = field.data() + end;
			if (*first == '+')
				first++;
			auto result = std::from_chars(first, last, value);
			return result.ec == std::errc() && result.ptr == last;
		}

		// The columns read, and the values each may hold: lowest <= value < below.
		// The declination's degrees are whole and carry its sign.
		struct StarColumn
		{
			const char *name;
			size_t position, length;
			double lowest, below;
		};
		constexpr StarColumn starColumns[] = {
			{"right ascension hours", 75, 2, 0.0, 24.0},	{"right ascension minutes", 77, 2, 0.0, 60.0},
			{"right ascension seconds", 79, 4, 0.0, 60.0},	{"declination degrees", 83, 3, -90.0, 91.0},
			{"declination minutes", 86, 2, 0.0, 60.0},		{"declination seconds", 88, 2, 0.0, 60.0},
			{"magnitude", 102, 4, -HUGE_VAL, HUGE_VAL},
		};
		// Where the last column read ends.
		constexpr size_t StarColumnsEnd = 106;

		// Why a line whose columns parse holds no star, or empty. Numbers
		// stand at the end of their columns, so a line that ends inside a
		// number's columns was cut, as was the file's last line when it has no
		// line end and ends before the columns read.
		std::string StarLineDamage(const std::string &line, size_t length, bool lastWithoutEnd, const double (&values)[std::size(starColumns)])
		{
			if (lastWithoutEnd && length < StarColumnsEnd)
				return "the file ends inside it";
			for (size_t i = 0; i < std::size(starColumns); i++)
			{
				const StarColumn &f = starColumns[i];
				if (length > f.position && length < f.position + f.length && line.find_first_not_of(' ', f.position) < length)
					return std::string("it ends inside its ") + f.name;
				if (!std::isfinite(values[i]) || values[i] < f.lowest || values[i] >= f.below)
					return std::string("its ") + f.name + " column is out of range";
			}
			if (std::fabs(values[3]) == 90.0 && (values[4] != 0.0 || values[5] != 0.0))
				return "its declination is beyond the pole";
			return {};
		}
	}

	StarCatalogue::StarCatalogue()
	{
		LoadBuiltInStars();
	}

	StarCatalogue::~StarCatalogue()
	{
		DeleteConstellations();
		allStars.clear();
		visibleStars.clear();
	}

	void StarCatalogue::DeleteConstellations()
	{
		for (auto &entry : constellations)
			delete entry.second;
		constellations.clear();
	}

	void StarCatalogue::LoadBuiltInStars()
	{
		allStars.assign(builtInStars, builtInStars + numBuiltInStars);
		DeleteConstellations();
		for (const ConstellationRow &row : constellationTable)
			constellations[row.name] = new Constellation;
		for (size_t k = 0; k < allStars.size(); k++)
		{
			int c = allStars[k].constellation;
			if (c >= 0 && c < NumConstellations)
				constellations[constellationTable[c].name]->stars.insert(int(k));
		}
		SetMaxMagnitude(maxMagnitude);
	}

	void StarCatalogue::SetMaxMagnitude(float limit)
	{
		maxMagnitude = limit;
		visibleStars.clear();
		for (const Star &s : allStars)
			if (s.magnitude <= double(limit))
				visibleStars.push_back({s.declination, s.rightAscension, s.magnitude, -1});
	}

	Constellation *StarCatalogue::GetConstellation(const std::string &name) const
	{
		auto i = constellations.find(name);
		return i == constellations.end() ? nullptr : i->second;
	}

	bool StarCatalogue::LoadStarFile(float limit)
	{
		return LoadStarFile("UrsaMajor.txt", limit);
	}

	bool StarCatalogue::LoadStarFile(const char *filename, float limit)
	{
		const char *name = filename ? filename : "(null)";
		std::string text, error;
		if (!filename || !base::ReadBoundedFile(filename, MaxStarFileBytes, text, error))
		{
			VANTO_WARN << "Can't open star file " << name << (error.empty() ? "" : ": " + error) << std::endl;
			return false;
		}
		std::vector<std::string> lines;
		std::vector<size_t> lengths;
		bool lastLineEnded = true;
		for (size_t start = 0; start < text.size();)
		{
			size_t end = std::min(text.find('\n', start), text.size());
			std::string line = text.substr(start, end - start);
			const bool ended = end < text.size();
			start = end + 1;
			if (!line.empty() && line.back() == '\r')
				line.pop_back();
			if (line.empty())
			{
				if (text.find_first_not_of("\r\n", start) != std::string::npos)
					VANTO_WARN << name << ": line " << lines.size() + 1 << " is empty, which ends the star file; the lines after it are not read."
							   << std::endl;
				break;
			}
			lastLineEnded = ended;
			lengths.push_back(line.size());
			line.resize(MaxLineLength, ' ');
			lines.push_back(std::move(line));
		}

		std::map<std::string, int> rowOfAbbreviation;
		for (int i = 0; i < NumConstellations; i++)
			rowOfAbbreviation[constellationTable[i].abbreviation] = i;

		// The new stars are gathered apart, so that a file without a single
		// readable line leaves the catalogue as it was.
		std::vector<Star> stars;
		std::map<std::string, std::set<int>> members;
		stars.reserve(lines.size());
		size_t readable = 0;
		for (size_t n = 0; n < lines.size(); n++)
		{
			const std::string &line = lines[n];
			double values[std::size(starColumns)];
			bool parsed = true;
			for (size_t i = 0; i < std::size(starColumns) && parsed; i++)
				parsed = ReadNumber(line, starColumns[i].position, starColumns[i].length, values[i]);
			if (!parsed)
			{
				VANTO_WARN << name << ": malformed star line " << n + 1 << " skipped." << std::endl;
				continue;
			}
			if (std::string damage = StarLineDamage(line, lengths[n], n + 1 == lines.size() && !lastLineEnded, values); !damage.empty())
			{
				VANTO_WARN << name << ": malformed star line " << n + 1 << " skipped: " << damage << "." << std::endl;
				continue;
			}
			const double raH = values[0], raM = values[1], raS = values[2], decD = values[3], decM = values[4], decS = values[5],
						 magnitude = values[6];
			readable++;
			if (magnitude > double(limit))
				continue;
			// The sign stands before the degrees and applies to the whole
			// angle, also when the degrees are zero.
			double sign = line.substr(83, 3).find('-') != std::string::npos ? -1.0 : 1.0;
			Star star;
			star.rightAscension = raH * Pi / 12.0 + raM * Pi / (12.0 * 60.0) + raS * Pi / (12.0 * 3600.0);
			star.declination = sign * (std::fabs(decD) * Pi / 180.0 + decM * Pi / (180.0 * 60.0) + decS * Pi / (180.0 * 3600.0));
			star.magnitude = magnitude;
			star.constellation = -1;
			int index = int(stars.size());

			// Flamsteed numbers and blanks before the abbreviation are dropped.
			std::string abbreviation = line.substr(11, 3);
			size_t start = 0;
			while (start < abbreviation.size() && abbreviation[start] <= '9')
				start++;
			abbreviation.erase(0, start);
			while (!abbreviation.empty() && abbreviation.back() == ' ')
				abbreviation.pop_back();
			if (!abbreviation.empty())
			{
				auto row = rowOfAbbreviation.find(abbreviation);
				if (row == rowOfAbbreviation.end())
					std::cerr << "Constellation " << abbreviation << " not found\n";
				else
				{
					members[constellationTable[row->second].name].insert(index);
					star.constellation = int8_t(row->second);
				}
			}
			stars.push_back(star);
		}
		if (readable == 0)
		{
			VANTO_WARN << "Star file " << name << " holds no star line; the stars are kept." << std::endl;
			return false;
		}
		// Short lines read as blanks, so a file of anything but stars still
		// gives a few: one whose lines are mostly malformed is no star file.
		const size_t malformed = lines.size() - readable;
		if (malformed > readable)
		{
			VANTO_WARN << "Star file " << name << ": " << malformed << " of its " << lines.size()
					   << " lines are malformed, so it is not a star file; the stars are kept." << std::endl;
			return false;
		}

		DeleteConstellations();
		allStars = std::move(stars);
		for (auto &[constellationName, indices] : members)
			constellations[constellationName] = new Constellation{std::move(indices)};
		SetMaxMagnitude(limit);
		return true;
	}

	bool StarCatalogue::WriteStarsAsSource(const char *filename) const
	{
		FILE *f = filename ? fopen(filename, "w") : nullptr;
		if (!f)
		{
			VANTO_WARN << "Can't write star source " << (filename ? filename : "(null)") << std::endl;
			return false;
		}
		for (const Star &s : allStars)
			fprintf(f, "{%15g,%15g,%15g,%d},\n", s.declination, s.rightAscension, s.magnitude, int(s.constellation));
		for (const auto &entry : constellations)
			fprintf(f, "\"%s\",\n", entry.first.c_str());
		fprintf(f, "{\n");
		for (const auto &entry : constellations)
		{
			for (int i : entry.second->stars)
				fprintf(f, "%d,", i);
			fprintf(f, "0,\n");
		}
		fprintf(f, "}\n");
		return fclose(f) == 0;
	}
}
