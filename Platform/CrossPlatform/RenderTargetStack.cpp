/*
 * Keeps pointers to render target records, newest last, and routes every removal through pop, so
 * clear and the destructor delete temporary records by the same rule. Other records are only
 * forgotten and must outlive their time here.
 */
#include "Platform/CrossPlatform/RenderTargetStack.h"

#include "Base/Reports.h"

namespace vanto::crossplatform
{
	RenderTargetStack::~RenderTargetStack()
	{
		clear();
	}

	void RenderTargetStack::push(TargetsAndViewport *targets)
	{
		if (!targets)
		{
			VANTO_WARN << "Pushing null render targets; ignored." << std::endl;
			return;
		}
		records.push_back(targets);
	}

	void RenderTargetStack::pop()
	{
		if (records.empty())
		{
			VANTO_BREAK_ONCE("Popping render targets from an empty stack; the default targets stay active.");
			return;
		}
		TargetsAndViewport *t = records.back();
		records.pop_back();
		if (t->temporary)
			delete t;
	}

	TargetsAndViewport *RenderTargetStack::top() const
	{
		return records.empty() ? nullptr : records.back();
	}

	void RenderTargetStack::clear()
	{
		while (!records.empty())
			pop();
	}
}
