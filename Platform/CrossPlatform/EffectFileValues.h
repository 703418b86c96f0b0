#pragma once
// Converters from the names and numbers written in compiled effect files to
// their codes. Names compare without regard to case and are trimmed first.
#include <string>

namespace vanto::crossplatform::effectfile
{
	// "WRAP" 0, "CLAMP" 1, "MIRROR" 2; anything else is reported and gives 0.
	int ToAddressMode(std::string name);
	// "POINT" 0, "LINEAR" 1, "ANISOTROPIC" 2; anything else is reported and gives 0.
	int ToFiltering(std::string name);
	// "CULL_NONE" 0, "CULL_FRONT" 1, "CULL_BACK" 2, "CULL_FRONTANDBACK" 3; else reported, 0.
	int ToCullMode(std::string name);
	// "PointList" 1 ... "TriangleStripAdjacency" 9; anything else is reported and gives 0.
	int ToTopology(std::string name);
	// "FILL_POINT" 0, "FILL_WIREFRAME" 1, "FILL_SOLID" 2; anything else gives 2 silently.
	int ToPolygonMode(std::string name);
	// True when the text begins with "true", false when it begins with "false";
	// anything else is reported as an unknown bool and reads as false.
	bool ToBool(std::string text);
	// Decimal: leading blanks, an optional sign, digits up to the first non-digit;
	// no digits gives 0, and values beyond the int range saturate.
	int ToInt(const std::string &text);
	// The pixel output format named in a "pixel(...)" key: 3, 4, 5 or 8; else 0.
	int ToPixelOutputFormat(std::string name);
}
