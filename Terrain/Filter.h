#pragma once
// A terrain filter: a named lookup table that reshapes normalised heights.
#include <vector>

namespace vanto::terrain
{
	class Filter
	{
	public:
		virtual const char *GetName() const = 0;
		virtual ~Filter() = default;

		const std::vector<float> &GetTable() const { return table; }

	protected:
		std::vector<float> table;
	};
}
