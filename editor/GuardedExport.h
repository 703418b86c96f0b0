#pragma once
// No exception leaves an export: each runs its work through Guarded, which
// reports "Exception in <name>: <what>" (or "Exception in <name>" for a
// foreign exception) and answers the export's neutral result.
#include <exception>
#include <iostream>
#include <type_traits>

namespace vanto::editor
{
	void ReportException(const char *exportName, const std::exception *e);

	template <typename Work, typename Result = std::invoke_result_t<Work>>
	Result Guarded(const char *exportName, Work &&work, Result neutral = Result())
	{
		try
		{
			return work();
		}
		catch (const std::exception &e)
		{
			ReportException(exportName, &e);
		}
		catch (...)
		{
			ReportException(exportName, nullptr);
		}
		return neutral;
	}

	template <typename Work>
	void GuardedVoid(const char *exportName, Work &&work)
	{
		Guarded(exportName, [&]() { work(); return 0; });
	}
}
