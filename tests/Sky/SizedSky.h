#pragma once
// The sky keyframer the sky's tests build: tables of a given size out to
// 300 km, its own atmosphere, no host memory.
#include "Sky/SkyKeyframer.h"

namespace vanto::test
{
	template <int Elevations, int Distances>
	struct SizedSky
	{
		sky::SkyKeyframer k{nullptr, nullptr, Elevations, Distances, 300.0f};
	};

	// Small tables keep the per-update CPU table work short.
	using SmallSky = SizedSky<8, 8>;
	// As the environment builds it.
	using EnvironmentSky = SizedSky<32, 32>;
}
