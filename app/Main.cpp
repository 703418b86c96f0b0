// A small program that exercises what the engine has so far; it will become
// the frame-rendering demo once the render path exists.
#include "Base/MemoryInterface.h"
#include "Base/Reports.h"

#include <iostream>

int main()
{
	using namespace vanto::base;
	MemoryInterface *memory = GetDefaultMemoryInterface();
	double *values = new (memory) double[4]{1.0, 2.0, 3.0, 4.0};
	double sum = values[0] + values[1] + values[2] + values[3];
	operator delete[](values, memory);
	VANTO_INFO << "Celvane base services ready, checksum " << sum << std::endl;
	return sum == 10.0 ? 0 : 1;
}
