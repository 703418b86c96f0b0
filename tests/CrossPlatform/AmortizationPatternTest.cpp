/*
 * Checks the order in which an amortized update visits the cells of its grid. SetAmortization
 * turns a factor into a grid and shuffles the cells, NextFrame advances a counter, and
 * GetJitterOffset picks the cell for that counter. The tests compare the result with a shuffle
 * worked out separately here, so both have to draw from the generator in the same way.
 */
#include "Platform/CrossPlatform/AmortizationPattern.h"
#include "Math/RandomNumberGenerator.h"

#include <gtest/gtest.h>
#include <list>

using namespace vanto::crossplatform;

namespace
{
	// The shuffle worked out independently: cells in column order, each drawn
	// from what remains with a freshly made generator.
	std::vector<int3> ExpectedOrder(int columns, int rows)
	{
		std::list<int3> cells;
		for (int i = 0; i < columns; i++)
			for (int j = 0; j < rows; j++)
				cells.push_back(int3(i, j, 0));
		// Made anew on each call, so the draws repeat and a given grid size has one fixed order.
		vanto::math::RandomNumberGenerator random;
		std::vector<int3> order;
		while (!cells.empty())
		{
			auto it = cells.begin();
			// The draw is an index into the cells still left. Erasing the chosen cell keeps the
			// rest in order, so no cell comes twice.
			std::advance(it, random.URand(unsigned(cells.size())));
			order.push_back(*it);
			cells.erase(it);
		}
		return order;
	}
}

TEST(AmortizationPattern, StartsWithoutAmortization)
{
	AmortizationPattern p;
	EXPECT_EQ(p.GetAmortization(), 1);
	EXPECT_EQ(p.GetScale(), int3(1, 1, 1));
	EXPECT_EQ(p.GetJitterOffset(), int3(0, 0, 0));
	EXPECT_EQ(p.GetPatternLength(), 1);
}

TEST(AmortizationPattern, GridSizeHasAtLeastAsManyCellsAsTheFactor)
{
	const struct
	{
		int factor;
		// From 2 upwards the grid is factor / 2 + 1 by (factor + 1) / 2 in whole numbers: 4 gives
		// 3 by 2, six cells. Smaller factors, negative ones included, give a single cell.
		int3 scale;
	} cases[] = {
		{-3, {1, 1, 1}}, {0, {1, 1, 1}}, {1, {1, 1, 1}}, {2, {2, 1, 1}}, {3, {2, 2, 1}},
		{4, {3, 2, 1}}, {5, {3, 3, 1}}, {6, {4, 3, 1}}, {7, {4, 4, 1}}, {8, {5, 4, 1}},
	};
	for (const auto &c : cases)
	{
		AmortizationPattern p;
		p.SetAmortization(c.factor);
		EXPECT_EQ(p.GetScale(), c.scale) << "factor " << c.factor;
		EXPECT_GE(p.GetScale().x * p.GetScale().y, c.factor);
	}
}

TEST(AmortizationPattern, ShuffledOrderIsFixedPerFactor)
{
	for (int factor : {2, 3, 4, 7})
	{
		AmortizationPattern p;
		p.SetAmortization(factor);
		int3 scale = p.GetScale();
		std::vector<int3> expected = ExpectedOrder(scale.x, scale.y);
		EXPECT_EQ(p.GetPattern(), expected) << "factor " << factor;
		EXPECT_EQ(p.GetPatternLength(), scale.x * scale.y);
		// Changing away and back builds the same order again.
		p.SetAmortization(5);
		p.SetAmortization(factor);
		EXPECT_EQ(p.GetPattern(), expected);
	}
}

TEST(AmortizationPattern, JitterStepsThroughTheGridAndRepeats)
{
	AmortizationPattern p;
	p.SetAmortization(4);
	std::vector<int3> expected = ExpectedOrder(3, 2);
	// Thirteen frames run through the six cells twice and then return to the first.
	for (int frame = 0; frame < 13; frame++)
	{
		EXPECT_EQ(p.GetJitterOffset(), expected[frame % 6]) << "frame " << frame;
		EXPECT_EQ(p.NextFrame(0, 0, 64, 64), frame + 1);
	}
	EXPECT_EQ(p.GetUpdateRegion(), int4(0, 0, 64, 64));

	// Each offset held for two frames.
	p.ResetCounter();
	// Frames 0 and 1 now share the first cell, 2 and 3 the second, so twelve frames make one
	// round.
	p.framesPerStep = 2;
	for (int frame = 0; frame < 12; frame++, p.NextFrame(0, 0, 1, 1))
		EXPECT_EQ(p.GetJitterOffset(), expected[(frame / 2) % 6]) << "frame " << frame;

	// Setting the same factor keeps the counter and the pattern.
	int counter = p.GetFrameCounter();
	p.SetAmortization(4);
	EXPECT_EQ(p.GetFrameCounter(), counter);

	// Back to 1: no pattern, no jitter.
	p.SetAmortization(1);
	EXPECT_TRUE(p.GetPattern().empty());
	EXPECT_EQ(p.GetJitterOffset(), int3(0, 0, 0));
	EXPECT_EQ(p.GetScale(), int3(1, 1, 1));
}

TEST(AmortizationPattern, ZeroFramesPerStepDoesNotDivideByZero)
{
	AmortizationPattern p;
	p.SetAmortization(2);
	p.framesPerStep = 0;
	p.NextFrame(0, 0, 1, 1);
	int3 offset = p.GetJitterOffset();
	// Factor 2 has just these two cells. Either is accepted, as the test asks for a valid offset
	// and not a particular one.
	EXPECT_TRUE(offset == int3(0, 0, 0) || offset == int3(1, 0, 0));
}
