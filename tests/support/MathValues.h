#pragma once
// Matrices and vectors written out in tests: values row by row.
#include "Math/Matrix.h"
#include "Math/Vector.h"

#include <initializer_list>

namespace vanto::test
{
	inline math::Matrix MakeMatrix(unsigned rows, unsigned columns, std::initializer_list<float> values)
	{
		math::Matrix m(rows, columns);
		m = values.begin();
		return m;
	}

	inline math::Vector MakeVector(std::initializer_list<float> values)
	{
		math::Vector v(unsigned(values.size()));
		v = values.begin();
		return v;
	}
}
