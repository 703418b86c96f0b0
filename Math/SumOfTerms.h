#pragma once

namespace vanto::math
{
	// term(0) + term(1) + ... + term(count - 1), added in that order from zero,
	// so that every caller rounds its sums the same way.
	template <class Scalar, class Term>
	Scalar SumOfTerms(int count, Term term)
	{
		Scalar sum = Scalar(0);
		for (int k = 0; k < count; k++)
			sum += term(k);
		return sum;
	}
}
