#pragma once
// The night sky's stars: the built-in Yale Bright Star Catalogue (9,110
// entries, J2000), the subset bright enough to draw, and the 88
// constellations with the indices of their stars. A catalogue file in the
// same fixed-column layout can replace the built-in stars.
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace vanto::sky
{
	struct Star
	{
		double declination;	   // radians, north positive
		double rightAscension; // radians
		double magnitude;	   // visual; smaller is brighter
		int8_t constellation;  // row of the constellation table, -1 for none
	};

	struct Constellation
	{
		std::set<int> stars; // indices into the full star list
	};

	class StarCatalogue
	{
	public:
		StarCatalogue();
		virtual ~StarCatalogue();
		StarCatalogue(const StarCatalogue &) = delete;
		StarCatalogue &operator=(const StarCatalogue &) = delete;

		// Keeps the stars of magnitude at most limit in the visible list.
		void SetMaxMagnitude(float limit);
		float GetMaxMagnitude() const { return maxMagnitude; }
		// Replaces the stars from "UrsaMajor.txt", or the named file, keeping
		// those of magnitude at most limit. Returns false with a report,
		// changing nothing, when the file cannot be read (a folder, a read
		// error, more than 16 MiB) or holds no well-formed star line.
		// Malformed lines (unparsable, out of their columns' range, or cut) are
		// reported and skipped; an empty line ends the file, with a report
		// when lines follow it.
		bool LoadStarFile(float limit);
		bool LoadStarFile(const char *filename, float limit);
		// Writes the stars and constellations as initialiser text.
		bool WriteStarsAsSource(const char *filename) const;

		int GetNumStars() const { return int(allStars.size()); }
		const Star &GetStar(int index) const { return allStars[size_t(index)]; }
		int GetNumVisibleStars() const { return int(visibleStars.size()); }
		const Star &GetVisibleStar(int index) const { return visibleStars[size_t(index)]; }
		// Exact, case-sensitive name; null when there is none.
		Constellation *GetConstellation(const std::string &name) const;
		const std::map<std::string, Constellation *> &GetConstellations() const { return constellations; }

	private:
		void LoadBuiltInStars();
		void DeleteConstellations();

		float maxMagnitude = 6.0f;
		std::vector<Star> allStars;
		std::vector<Star> visibleStars;
		std::map<std::string, Constellation *> constellations;
	};
}
