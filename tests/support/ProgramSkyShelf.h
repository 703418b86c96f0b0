#pragma once
// One multiple-scattering shelf for the whole test program: a fixture whose
// keyframer takes it copies a table that an earlier test of the same haze
// record and settings already integrated, rather than integrating it again
// (the table is the same either way, so no check changes).
#include "Sky/AtmosphericScattering.h"

#include <memory>

namespace vanto::test
{
	inline std::shared_ptr<sky::MultipleScatteringShelf> ProgramSkyShelf()
	{
		static const auto shelf = std::make_shared<sky::MultipleScatteringShelf>();
		return shelf;
	}
}
