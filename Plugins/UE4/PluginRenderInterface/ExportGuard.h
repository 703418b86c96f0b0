#pragma once
// No exception may cross the C interface: every export runs its body through
// GuardExport, which reports what was thrown and answers the export's
// failure value instead.
#include "Base/Reports.h"

#include <exception>
#include <type_traits>

namespace vanto
{
	namespace detail
	{
		inline void ReportExportException(const char *exportName, const char *what)
		{
			VANTO_WARN << "Exception in " << exportName << ": " << what << std::endl;
		}
	}

	// Runs body() and answers its result, or failure when it throws.
	template <typename Body, typename Result = std::invoke_result_t<Body>>
	Result GuardExport(const char *exportName, Result failure, Body &&body) noexcept
	{
		try
		{
			return body();
		}
		catch (const std::exception &e)
		{
			detail::ReportExportException(exportName, e.what());
		}
		catch (...)
		{
			detail::ReportExportException(exportName, "unknown exception");
		}
		return failure;
	}

	// The form for exports that answer nothing.
	template <typename Body>
	void GuardExport(const char *exportName, Body &&body) noexcept
	{
		GuardExport(exportName, true, [&] {
			body();
			return true;
		});
	}
}
