/*
 * Checks how humidity is scaled over a cloud layer's height, and how a grid node combines such
 * scalings for a cell. The profile tests set base, transition and upper density on local objects
 * and compare the multiplier at chosen heights. The thread test works on the one shared profile,
 * so it notes the values it finds and puts them back once its threads have ended. The grid tests
 * register small callbacks of their own and read the result through GetCellHumidity.
 */
#include "Clouds/DefaultHumidityCallback.h"
#include "Clouds/HumidityCloudNode.h"

#include <gtest/gtest.h>

#include <atomic>
#include <iterator>
#include <thread>
#include <vector>

using namespace vanto::clouds;

namespace
{
	// Ignores the position, so a cell's expected humidity is a plain product of the values.
	class ConstantHumidity : public HumidityCallbackInterface
	{
	public:
		explicit ConstantHumidity(float v) : value(v) {}
		float GetHumidityMultiplier(float, float, float) const override { return value; }
		float value;
	};
}

TEST(DefaultHumidityCallback, ProfileWithInitialValues)
{
	DefaultHumidityCallback profile;
	struct Case
	{
		// The multiplier falls from 1 to 0.7 between 0.46 and 0.66, so halfway, at 0.56, it is
		// 0.85. It falls again over the top 0.2 to three quarters of that: 0.7 x 0.875 = 0.6125 at
		// 0.9 and 0.7 x 0.75 = 0.525 at 1.
		float h, expected;
	} cases[] = {{0.0f, 1.0f}, {0.46f, 1.0f}, {0.56f, 0.85f}, {0.66f, 0.7f}, {0.8f, 0.7f}, {0.9f, 0.6125f}, {1.0f, 0.525f}};
	for (const Case &c : cases)
		EXPECT_NEAR(profile.GetHumidityMultiplier(0.0f, 0.0f, c.h), c.expected, 1e-5f) << "h = " << c.h;
	// x and y play no part.
	for (float h : {0.1f, 0.5f, 0.95f})
		EXPECT_EQ(profile.GetHumidityMultiplier(0.0f, 0.0f, h), profile.GetHumidityMultiplier(0.9f, 0.3f, h));
}

TEST(DefaultHumidityCallback, FollowsAppliedKeyframeValues)
{
	DefaultHumidityCallback profile;
	profile.SetProfile(0.46f, 0.2f, 0.3f);
	// The quarter lost at the top applies to the new upper density: 0.3 x 0.75 = 0.225. The lower
	// density is not among SetProfile's arguments and stays 1.
	EXPECT_NEAR(profile.GetHumidityMultiplier(0.0f, 0.0f, 1.0f), 0.225f, 1e-6f);
	EXPECT_FLOAT_EQ(profile.GetHumidityMultiplier(0.0f, 0.0f, 0.0f), 1.0f);
	EXPECT_FLOAT_EQ(profile.GetLowerDensity(), 1.0f);
}

TEST(DefaultHumidityCallback, ZeroTransitionGivesStepsWithoutNaN)
{
	DefaultHumidityCallback profile;
	profile.SetProfile(0.5f, 0.0f, 0.4f);
	// At the exact step heights 0/0 would be NaN; the limit of a vanishing transition is used.
	EXPECT_FLOAT_EQ(profile.GetHumidityMultiplier(0, 0, 0.5f), 1.0f);
	// At the top the step counts as finished, while at the base height it counts as not yet begun.
	EXPECT_FLOAT_EQ(profile.GetHumidityMultiplier(0, 0, 1.0f), 0.4f * 0.75f);
	EXPECT_FLOAT_EQ(profile.GetHumidityMultiplier(0, 0, 0.25f), 1.0f);
	EXPECT_FLOAT_EQ(profile.GetHumidityMultiplier(0, 0, 0.75f), 0.4f);
}

TEST(DefaultHumidityCallback, SharedInstanceIsOneObjectSafeAcrossThreads)
{
	DefaultHumidityCallback &shared = GetDefaultHumidityCallback();
	EXPECT_EQ(&shared, &GetDefaultHumidityCallback());
	const float base = shared.GetBaseLayer(), transition = shared.GetTransition(), upper = shared.GetUpperDensity();

	// Writers and readers at once: every value read is one of the profiles
	// written, at heights where the two profiles differ in every field's effect.
	struct Written
	{
		float base, transition, upper;
	};
	const Written profiles[2] = {{0.4f, 0.2f, 0.5f}, {0.6f, 0.05f, 0.9f}};
	// A mixed profile shows up at such heights. Base 0.4 with the other profile's 0.05 and 0.9
	// gives 0.9 at 0.45, where the real profiles give 0.875 and 1.
	const float heights[] = {0.0f, 0.45f, 0.55f, 0.62f, 0.7f, 0.97f, 1.0f};
	float expected[2][std::size(heights)];
	for (int p = 0; p < 2; ++p)
	{
		DefaultHumidityCallback reference;
		reference.SetProfile(profiles[p].base, profiles[p].transition, profiles[p].upper);
		for (size_t i = 0; i < std::size(heights); ++i)
			expected[p][i] = reference.GetHumidityMultiplier(0, 0, heights[i]);
	}
	// Written before any thread starts, so that an early reader cannot see the values from before
	// the test and count them as torn.
	shared.SetProfile(profiles[0].base, profiles[0].transition, profiles[0].upper);
	std::vector<std::thread> threads;
	std::atomic<int> torn{0};
	for (int t = 0; t < 4; ++t)
	{
		// t is copied because the loop goes on changing it; the rest is captured by reference and
		// outlives the threads, which are joined below. Even threads write and odd ones read.
		threads.emplace_back([&, t] {
			for (int n = 0; n < 200000; ++n)
			{
				if (t % 2 == 0)
				{
					const Written &w = profiles[n % 2];
					GetDefaultHumidityCallback().SetProfile(w.base, w.transition, w.upper);
				}
				else
				{
					const size_t i = size_t(n) % std::size(heights);
					const float v = GetDefaultHumidityCallback().GetHumidityMultiplier(0, 0, heights[i]);
					// Exact comparison is right here, since the expected values come from the same
					// function with the same inputs.
					if (v != expected[0][i] && v != expected[1][i])
						++torn;
				}
			}
		});
	}
	for (std::thread &thread : threads)
		thread.join();
	EXPECT_EQ(torn, 0);
	// This must follow the joins, or a writer still running could overwrite the restored values.
	shared.SetProfile(base, transition, upper);
}

TEST(HumidityCallbacks, ListHasNoDuplicatesAndMultipliesInOrder)
{
	HumidityCloudNode grid;
	grid.SetGridSize(16, 16, 8);
	// Two objects with equal values show that duplicates are told by address: adding half twice
	// counts once, and alsoHalf still counts, giving 0.8 x 0.5 x 0.5 = 0.2.
	ConstantHumidity half(0.5f), alsoHalf(0.5f), absent(3.0f);

	EXPECT_FLOAT_EQ(grid.GetCellHumidity(3, 4, 5, 0.8f), 0.8f);
	grid.AddHumidityCallback(&half);
	grid.AddHumidityCallback(&half);
	EXPECT_EQ(grid.GetHumidityCallbackCount(), 1u);
	grid.AddHumidityCallback(&alsoHalf);
	EXPECT_FLOAT_EQ(grid.GetCellHumidity(3, 4, 5, 0.8f), 0.2f);

	grid.RemoveHumidityCallback(&absent);
	EXPECT_EQ(grid.GetHumidityCallbackCount(), 2u);
	grid.RemoveHumidityCallback(&half);
	EXPECT_FLOAT_EQ(grid.GetCellHumidity(3, 4, 5, 0.8f), 0.4f);
	grid.ClearHumidityCallbacks();
	EXPECT_EQ(grid.GetHumidityCallbackCount(), 0u);
}

TEST(HumidityCallbacks, CalledWithCellFractions)
{
	struct Recorder : HumidityCallbackInterface
	{
		// The fields are mutable because the interface's method is const. They start at -1,
		// outside the range of fractions, so a callback that was never called would show.
		mutable float x = -1, y = -1, z = -1;
		float GetHumidityMultiplier(float a, float b, float c) const override
		{
			x = a;
			y = b;
			z = c;
			return 1.0f;
		}
	} recorder;
	HumidityCloudNode grid;
	grid.SetGridSize(16, 32, 8);
	grid.AddHumidityCallback(&recorder);
	// The fractions are index over size, 4/16, 8/32 and 2/8, so they mark the cell's lower edge;
	// its centre in x would be 4.5/16 = 0.28125.
	grid.GetCellHumidity(4, 8, 2, 1.0f);
	EXPECT_FLOAT_EQ(recorder.x, 0.25f);
	EXPECT_FLOAT_EQ(recorder.y, 0.25f);
	EXPECT_FLOAT_EQ(recorder.z, 0.25f);
}
