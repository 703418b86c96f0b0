#pragma once
#include "Platform/CrossPlatform/Values/ShaderValueTypes.h"

namespace vanto::sky
{
	// What the sky asks of a cloud layer to darken itself under the clouds.
	class CloudOvercastInterface
	{
	public:
		// (overcast fraction 0..1, effective cloud base km, effective thickness km) at a time in days.
		virtual crossplatform::vec3 GetOvercast(double time) const = 0;

	protected:
		~CloudOvercastInterface() = default;
	};
}
