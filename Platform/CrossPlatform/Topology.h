#pragma once

namespace vanto::crossplatform
{
	// Primitive topology codes, shared with the compiled effect files.
	enum class Topology : int
	{
		UNDEFINED = 0,
		POINTLIST = 1,
		LINELIST = 2,
		LINESTRIP = 3,
		TRIANGLELIST = 4,
		TRIANGLESTRIP = 5,
		LINELIST_ADJ = 6,
		LINESTRIP_ADJ = 7,
		TRIANGLELIST_ADJ = 8,
		TRIANGLESTRIP_ADJ = 9
	};
}
