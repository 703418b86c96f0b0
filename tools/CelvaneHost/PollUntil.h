#pragma once
// Waiting on a device that answers only when asked (a fence's value, a
// query's data): asks every interval until the answer is there, has failed,
// or the limit has passed, when it never will (a lost device).
#include <chrono>
#include <thread>

namespace vanto::host
{
	enum class PollAnswer
	{
		Pending,
		Ready,
		Failed
	};

	// True once ask() says Ready; false when it says Failed or the limit passes first.
	template <typename Ask>
	bool PollUntil(std::chrono::seconds limit, std::chrono::microseconds interval, Ask &&ask)
	{
		const auto deadline = std::chrono::steady_clock::now() + limit;
		for (;;)
		{
			const PollAnswer answer = ask();
			if (answer != PollAnswer::Pending)
				return answer == PollAnswer::Ready;
			if (std::chrono::steady_clock::now() > deadline)
				return false;
			std::this_thread::sleep_for(interval);
		}
	}
}
