#pragma once
#include <cstdint>

namespace vanto::base
{
	// High-resolution timer in milliseconds. One timer belongs to one thread.
	class Timer
	{
	public:
		// Measures the counter-reading overhead once per process, then starts.
		Timer();
		~Timer() = default;

		void StartTime();
		// Milliseconds since the start, less the reading overhead; adds them
		// to the total. The start is not moved.
		float UpdateTime();
		// Milliseconds since the start without the overhead correction; the
		// profilers' clock. Changes neither the last time nor the total.
		float GetTime();
		float UpdateTimeAndRestart();

		float GetLastTime() const { return lastTime; }
		float GetTotalTime() const { return totalTime; }
		// The total in seconds, summed in double: a float of milliseconds
		// steps by 8 ms after a day and stops taking a frame's time in weeks.
		double GetTotalSeconds() const { return totalMilliseconds / 1000.0; }

	private:
		int64_t startCounter = 0;
		int64_t currentCounter = 0;
		float ticksPerMillisecond = 0.0f;
		int64_t overhead = 0;
		float lastTime = 0.0f;
		float totalTime = 0.0f;
		double totalMilliseconds = 0.0;

		void MeasureOverhead();
	};
}
