#pragma once

namespace vanto::clouds
{
	// Reshapes each octave of 2D noise before it is summed (terrain uses it to
	// sharpen ridges, for example).
	class NoiseFilter
	{
	public:
		virtual float Filter(float value) const = 0;

	protected:
		~NoiseFilter() = default;
	};
}
