#pragma once
// The process-wide stack of active render targets; its top is what drawing
// goes to, and when it is empty the host's default targets apply. It owns the
// records marked temporary. Used from the rendering thread only.
#include "Platform/CrossPlatform/TargetsAndViewport.h"

#include <cstddef>
#include <deque>

namespace vanto::crossplatform
{
	class RenderTargetStack
	{
	public:
		~RenderTargetStack();

		// A null record is reported and not pushed.
		void push(TargetsAndViewport *targets);
		// Removes the top, deleting it when it is temporary. An empty stack is reported.
		void pop();
		// The top record, or null when the stack is empty.
		TargetsAndViewport *top() const;
		bool empty() const { return records.empty(); }
		size_t size() const { return records.size(); }
		// Removes every record (deleting the temporary ones).
		void clear();

	private:
		std::deque<TargetsAndViewport *> records;
	};
}
