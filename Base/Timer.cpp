/*
 * Measures elapsed milliseconds as the difference of two counter readings divided by the ticks per
 * millisecond. The first timer stores the cost of a reading for the whole process; StartTime
 * copies it and UpdateTime takes it off. Without a counter frequency the timer is not started and
 * its times stay 0.
 */
#include "Base/Timer.h"
#include "Base/System.h"

#include <atomic>

namespace vanto::base
{
	namespace
	{
		// Ticks that reading the counter costs, measured by the first timer.
		std::atomic<int64_t> timerOverhead{0};

		// Not inlined, and with an empty asm statement, so that the measured call is not optimised
		// away.
		__attribute__((noinline)) void EmptyOperation()
		{
			asm volatile("");
		}
	}

	Timer::Timer()
	{
		int64_t frequency = os::CounterFrequency();
		if (frequency <= 0)
			return;
		ticksPerMillisecond = float(double(frequency) / 1000.0);
		if (timerOverhead.load() == 0)
			MeasureOverhead();
		StartTime();
	}

	void Timer::MeasureOverhead()
	{
		// Interruptions can only lengthen a try, so the smallest of 200 counts. The result lies
		// between 1 and 200 and is thus not 0, which would make the next timer measure again.
		int64_t smallest = 200;
		for (int i = 0; i < 200; i++)
		{
			int64_t before = os::QueryCounter();
			EmptyOperation();
			int64_t difference = os::QueryCounter() - before;
			if (difference > 0 && difference < smallest)
				smallest = difference;
		}
		timerOverhead = smallest;
	}

	void Timer::StartTime()
	{
		overhead = timerOverhead.load();
		startCounter = os::QueryCounter();
	}

	float Timer::UpdateTime()
	{
		currentCounter = os::QueryCounter();
		const double elapsed = ticksPerMillisecond > 0.0f ? double(currentCounter - startCounter - overhead) / double(ticksPerMillisecond) : 0.0;
		lastTime = float(elapsed);
		// Calls at 5 ms and 8 ms after one start add 13 ms; UpdateTimeAndRestart keeps the spans
		// from overlapping.
		totalTime += lastTime;
		totalMilliseconds += elapsed;
		return lastTime;
	}

	float Timer::GetTime()
	{
		currentCounter = os::QueryCounter();
		return ticksPerMillisecond > 0.0f ? float(double(currentCounter - startCounter) / double(ticksPerMillisecond)) : 0.0f;
	}

	float Timer::UpdateTimeAndRestart()
	{
		float elapsed = UpdateTime();
		StartTime();
		return elapsed;
	}
}
