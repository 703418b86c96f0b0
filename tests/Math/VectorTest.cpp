/*
 * Checks a growable float vector whose storage is aligned to 16 bytes and padded with zeros up to
 * the next multiple of four elements. Tests build vectors from literal lists, change them, and
 * read them back either through Elements, which sees only the first size values, or through values
 * directly, which also shows what lies beyond. Size mismatches throw BadSize, though some
 * operations accept a longer or an empty operand.
 */
#include "Math/Vector.h"
#include "Math/Vector3.h"
#include "support/MathValues.h"
#include "support/StreamCapture.h"

#include <gtest/gtest.h>
#include <cmath>
#include <cstdint>
#include <vector>

using namespace vanto::math;
using vanto::test::MakeVector;
using vanto::test::StreamCapture;

namespace
{

	std::vector<float> Elements(const Vector &v)
	{
		return std::vector<float>(v.values, v.values + v.size);
	}

	// Everything from size up to the next multiple of four must read as zero.
	void ExpectPaddingClear(const Vector &v)
	{
		// Rounds the size up to a multiple of four: size 5 gives (5 + 3) & ~3 = 8, so elements 5
		// to 7 are read. Sizes 0 and 4 give themselves, so nothing is read and an empty vector's
		// null pointer is never followed.
		for (unsigned i = v.size; i < ((v.size + 3u) & ~3u); i++)
			EXPECT_EQ(v.values[i], 0.f) << "padding element " << i;
	}
}

TEST(Vector, StorageGeometry)
{
	Vector five(5);
	EXPECT_EQ(five.capacity, 12u);
	EXPECT_EQ(reinterpret_cast<uintptr_t>(five.values) % 16, 0u);
	for (unsigned i = 0; i < 8; i++)
		EXPECT_EQ(five.values[i], 0.f);
	EXPECT_EQ(Vector(1, 2, 3).capacity, 8u);
	EXPECT_EQ(Vector(Vector3(1, 2, 3)).capacity, 8u);
	Vector empty;
	EXPECT_EQ(empty.values, nullptr);
	EXPECT_EQ(empty.capacity, 0u);
}

TEST(Vector, ResizeKeepsStorageAndClearsNewPadding)
{
	Vector v = MakeVector({1, 2, 3, 4, 5, 6, 7, 8});
	float *storage = v.values;
	v.Resize(2);
	EXPECT_EQ(v.values, storage);
	EXPECT_EQ(v.values[2], 0.f);
	EXPECT_EQ(v.values[3], 0.f);
	// Shrinking to 2 clears only the rest of the last group of four, elements 2 and 3; element 4
	// keeps its 5 and shows again after Resize(8).
	EXPECT_EQ(v.values[4], 5.f);
	v.Resize(8);
	EXPECT_EQ(Elements(v), (std::vector<float>{1, 2, 0, 0, 5, 6, 7, 8}));
	// Growing past the capacity reallocates with zeros: nothing is kept.
	v.Resize(9);
	EXPECT_EQ(v.capacity, 16u);
	EXPECT_EQ(Elements(v), std::vector<float>(9, 0.f));
}

TEST(Vector, AppendInsertRemove)
{
	Vector v;
	v.Append(4);
	EXPECT_EQ(Elements(v), (std::vector<float>{4}));
	Vector four = MakeVector({1, 2, 3, 4});
	four.Append(5);
	EXPECT_EQ(four.capacity, 12u);
	EXPECT_EQ(Elements(four), (std::vector<float>{1, 2, 3, 4, 5}));
	ExpectPaddingClear(four);

	Vector a = MakeVector({1, 2, 3});
	a.Insert(1);
	EXPECT_EQ(Elements(a), (std::vector<float>{1, 0, 2, 3}));
	a.Insert(4);
	EXPECT_EQ(Elements(a), (std::vector<float>{1, 0, 2, 3, 0}));
	Vector e;
	e.Insert(0);
	EXPECT_EQ(Elements(e), (std::vector<float>{0}));
	EXPECT_THROW(e.Insert(2), Vector::BadSize);

	Vector r = MakeVector({1, 2, 3});
	r.Remove(0);
	EXPECT_EQ(Elements(r), (std::vector<float>{2, 3}));
	EXPECT_EQ(r.values[2], 0.f);
	Vector s = MakeVector({1, 2, 3});
	// The last element fills the gap, so the order changes: {1, 2, 3} becomes {3, 2}, where Remove
	// gives {2, 3}.
	s.RemoveBySwap(0);
	EXPECT_EQ(Elements(s), (std::vector<float>{3, 2}));
	EXPECT_EQ(s.values[2], 0.f);
	EXPECT_THROW(s.Remove(2), Vector::BadSize);
	EXPECT_THROW(s.RemoveBySwap(5), Vector::BadSize);

	Vector from = MakeVector({7, 8, 9}), to = MakeVector({1});
	to.TakeElement(from, 1);
	EXPECT_EQ(Elements(to), (std::vector<float>{1, 8}));
	EXPECT_EQ(Elements(from), (std::vector<float>{7, 9}));
	EXPECT_THROW(to.TakeElement(from, 2), Vector::BadSize);
}

TEST(Vector, AppendAfterShrinkKeepsPaddingZero)
{
	// Shrinking keeps old values beyond the size; growing again by appending
	// must not expose them as padding.
	Vector v = MakeVector({1, 2, 3, 4, 5, 6, 7, 8});
	v.Resize(4);
	// The 9 lands on the old 5, and the old 6, 7 and 8 after it must be cleared.
	v.Append(9);
	EXPECT_EQ(Elements(v), (std::vector<float>{1, 2, 3, 4, 9}));
	ExpectPaddingClear(v);
}

TEST(Vector, CheckedAccessAndSizeErrors)
{
	Vector v = MakeVector({1, 2, 3});
	EXPECT_EQ(v(2), 3.f);
	EXPECT_THROW(v(3), Vector::BadSize);
	Vector four = MakeVector({1, 2, 3, 4});
	// DotProduct runs over the first operand's size, so a shorter second one is rejected but a
	// longer one is not: v with four gives 1 + 4 + 9 = 14.
	EXPECT_THROW(DotProduct(four, v), Vector::BadSize);
	EXPECT_EQ(DotProduct(Vector(), v), 0.f);
	EXPECT_FLOAT_EQ(DotProduct(v, four), 14.f);
	EXPECT_THROW(v += four, Vector::BadSize);
	EXPECT_THROW(Vector() += Vector(), Vector::BadSize);
	EXPECT_THROW(v.SubVector(2, 2), Vector::BadSize);
	EXPECT_THROW(v.SubVector(0, 0), Vector::BadSize);
	EXPECT_EQ(Elements(four.SubVector(1, 2)), (std::vector<float>{2, 3}));
	EXPECT_THROW(v.SetThree(v.values, 1), Vector::BadSize);
	float three[3];
	EXPECT_THROW(v.GetThree(three, 1), Vector::BadSize);
	EXPECT_THROW(v.DotAtLeast(four, 0), Vector::BadSize);
	// Scaled forms run over the argument's size: a shorter target is rejected.
	EXPECT_THROW(v.AddScaled(2, four), Vector::BadSize);
	EXPECT_THROW(four.AddScaledLeading(2, v), Vector::BadSize);
	Vector two = MakeVector({1, 2});
	EXPECT_THROW(two.SetCross(v, v), Vector::BadSize);
	EXPECT_THROW(Cross(two, v), Vector::BadSize);
	// Eight floats must exist behind every operand, whatever its size.
	Vector eight(8), emptyTarget(0);
	EXPECT_THROW(emptyTarget.MultiplyEight(eight, eight), Vector::BadSize);
	// The capture must be in place before the failing addition, because the assertion writes its
	// text to std::cerr before the exception leaves.
	StreamCapture err(std::cerr);
	EXPECT_THROW(v + four, Vector::BadSize);
	EXPECT_NE(err.str().find("VANTO_ASSERT failed on: v1.size==v2.size"), std::string::npos);
}

TEST(Vector, Arithmetic)
{
	Vector a = MakeVector({1, 2, 3}), b = MakeVector({4, 5, 6});
	EXPECT_EQ(Elements(a + b), (std::vector<float>{5, 7, 9}));
	EXPECT_EQ(Elements(a - b), (std::vector<float>{-3, -3, -3}));
	// Subtraction takes the left operand's size and accepts a longer right one, unlike addition,
	// which throws here on unequal sizes.
	EXPECT_EQ(Elements(a - MakeVector({1, 1, 1, 1})), (std::vector<float>{0, 0, 0}));
	EXPECT_EQ(Elements(2.f * a), (std::vector<float>{2, 4, 6}));
	EXPECT_EQ(Elements(-a), (std::vector<float>{-1, -2, -3}));
	EXPECT_EQ(Elements(Cross(a, b)), (std::vector<float>{-3, 6, -3}));
	EXPECT_FLOAT_EQ(a.DotDifference(b, a), 1 * 3 + 2 * 3 + 3 * 3);
	EXPECT_FLOAT_EQ(a.DotSum(b, a), 1 * 5 + 2 * 7 + 3 * 9);
	// The dot product is 4 + 10 + 18 = 32, so the limit itself counts as reached.
	EXPECT_TRUE(a.DotAtLeast(b, 32));
	EXPECT_FALSE(a.DotAtLeast(b, 32.5f));

	Vector c = MakeVector({1, 1, 1});
	c.AddDoubleCross(MakeVector({1, 0, 0}), MakeVector({0, 1, 0})); // x × (x × y) = −y
	EXPECT_EQ(Elements(c), (std::vector<float>{1, 0, 1}));

	Vector eight(8), x8(8), y8(8);
	for (unsigned i = 0; i < 8; i++)
		x8(i) = float(i), y8(i) = 2;
	eight.MultiplyEight(x8, y8);
	EXPECT_EQ(eight(7), 14.f);

	Vector zero(3);
	EXPECT_FALSE(zero.Normalise());
	Vector n = MakeVector({3, 0, 4});
	EXPECT_TRUE(n.Normalise());
	EXPECT_FLOAT_EQ(n(2), 0.8f);
	// The squares sum to 0.75 + 0.81 = 1.56; without the fourth element the sum would stay below
	// 1.
	EXPECT_TRUE(MakeVector({0.5f, 0.5f, 0.5f, 0.9f}).MagnitudeExceeds(1));
	EXPECT_FALSE(Vector().MagnitudeExceeds(0));

	// The sizes differ though zero padding makes the stored floats alike, so equality must compare
	// sizes too.
	EXPECT_FALSE(MakeVector({1, 2}) == MakeVector({1, 2, 0}));
	EXPECT_TRUE(MakeVector({1, 2}) == MakeVector({1, 2}));
	EXPECT_TRUE(MakeVector({1, NAN}) != MakeVector({1, NAN}));

	// The derivative of v/|v| along w is perpendicular to v.
	Vector v = MakeVector({1, 2, 2}), w = MakeVector({0.5f, -1, 3}), d;
	d.SetNormaliseDerivative(v, w);
	EXPECT_NEAR(DotProduct(d, v), 0.f, 1e-6f);
	// A direction of another size does not throw: d takes its size, 4, and is filled with zeros.
	d.SetNormaliseDerivative(v, MakeVector({1, 1, 1, 1}));
	EXPECT_EQ(Elements(d), std::vector<float>(4, 0.f));
}

TEST(Vector, CopiesAndConversions)
{
	Vector a = MakeVector({1, 2, 3, 4, 5});
	Vector b;
	b = a;
	EXPECT_EQ(Elements(b), Elements(a));
	EXPECT_NE(b.values, a.values);
	Vector c(a);
	EXPECT_EQ(Elements(c), Elements(a));
	ExpectPaddingClear(c);
	// Three elements replace five, so the old 4 in element 3 must be cleared as padding.
	b = Vector3(7, 8, 9);
	EXPECT_EQ(Elements(b), (std::vector<float>{7, 8, 9}));
	ExpectPaddingClear(b);
	Swap(a, b);
	EXPECT_EQ(a.size, 3u);
	EXPECT_EQ(b.size, 5u);
	b.Release();
	EXPECT_EQ(b.values, nullptr);
	EXPECT_EQ(b.size, 0u);
}
