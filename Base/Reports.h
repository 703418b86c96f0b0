#pragma once
// The report forms. Every line begins with the source path, "(", the line
// number and a tag. Warnings go to standard error, information to the info
// stream (standard output by default). Only the breaking forms break, and only
// when debug breaks are enabled and a debugger is attached; no form stops the
// program.
#include <cerrno>
#include <iostream>
#include <string>

namespace vanto::base
{
	void EnableDebugBreaks(bool enable);
	bool DebugBreaksEnabled();
	// Detail lines (VANTO_INFO_DETAIL): off unless VANTO_VERBOSE is set or they are enabled here.
	void EnableDetailReports(bool enable);
	bool DetailReportsEnabled();
	// The stream the engine's information goes to: standard output unless a
	// host sets another (null sets standard output again). Lines written to it
	// directly carry no source prefix.
	std::ostream &InfoStream();
	void SetInfoStream(std::ostream *stream);

	namespace detail
	{
		// Breaks into an attached debugger when breaks are enabled.
		void BreakIfDebugging();
		// A stream that swallows what a once-only form writes after its first time.
		std::ostream &NullStream();
		// Returns std::cerr the first time a place is reached, the null stream after.
		inline std::ostream &FirstTime(bool &once)
		{
			if (once)
				return NullStream();
			once = true;
			return std::cerr;
		}
		void ReportResultCode(const char *file, int line, long code);
		void ReportErrno(const char *file, int line, bool breaking);
	}
}

#define VANTO_REPORT_PREFIX(tag) __FILE__ << "(" << __LINE__ << tag

#define VANTO_WARN std::cerr << VANTO_REPORT_PREFIX("): warning B0001: ")

#define VANTO_WARN_ONCE \
	::vanto::base::detail::FirstTime([]() -> bool & { static bool once = false; return once; }()) << VANTO_REPORT_PREFIX("): warning B0001: ")

#define VANTO_INFO ::vanto::base::InfoStream() << VANTO_REPORT_PREFIX("): info: ")

// An info line for events that recur in normal running (once a frame or so):
// swallowed unless detail reports are on.
#define VANTO_INFO_DETAIL \
	(::vanto::base::DetailReportsEnabled() ? ::vanto::base::InfoStream() : ::vanto::base::detail::NullStream()) << VANTO_REPORT_PREFIX("): info: ")

#define VANTO_BREAK(msg)                                                          \
	do                                                                            \
	{                                                                             \
		std::cerr << VANTO_REPORT_PREFIX("): warning B0001: ") << msg << std::endl; \
		::vanto::base::detail::BreakIfDebugging();                               \
	} while (0)

#define VANTO_BREAK_ONCE(msg)                                                     \
	do                                                                            \
	{                                                                             \
		static bool vantoBrokeOnce_ = false;                                      \
		std::cerr << VANTO_REPORT_PREFIX("): warning B0001: ") << msg << std::endl; \
		if (!vantoBrokeOnce_)                                                     \
			::vanto::base::detail::BreakIfDebugging();                           \
		vantoBrokeOnce_ = true;                                                   \
	} while (0)

#define VANTO_ASSERT(cond)                                                                          \
	do                                                                                              \
	{                                                                                               \
		if (!(cond))                                                                                \
		{                                                                                           \
			std::cerr << VANTO_REPORT_PREFIX("): warning B0001: ") << "VANTO_ASSERT failed on: " #cond \
					  << std::endl;                                                                 \
			::vanto::base::detail::BreakIfDebugging();                                             \
		}                                                                                           \
	} while (0)

#define VANTO_ASSERT_WARN(cond, msg)                                                                  \
	do                                                                                                \
	{                                                                                                 \
		if (!(cond))                                                                                  \
			std::cerr << VANTO_REPORT_PREFIX("): warning B0001: ") << "VANTO_ASSERT_WARN failed : " #cond \
					  << " " << msg << std::endl;                                                     \
	} while (0)

#define VANTO_ASSERT_WARN_ONCE(cond, msg)                                                             \
	do                                                                                                \
	{                                                                                                 \
		static bool vantoReportedOnce_ = false;                                                       \
		if (!vantoReportedOnce_ && !(cond))                                                           \
		{                                                                                             \
			vantoReportedOnce_ = true;                                                                \
			std::cerr << VANTO_REPORT_PREFIX("): warning B0001: ") << "VANTO_ASSERT_WARN failed : " #cond \
					  << " " << msg << std::endl;                                                     \
			::vanto::base::detail::BreakIfDebugging();                                               \
		}                                                                                             \
	} while (0)

#define V_CHECK(result)                                                            \
	do                                                                             \
	{                                                                              \
		long vantoResult_ = long(result);                                          \
		if (vantoResult_ < 0)                                                      \
			::vanto::base::detail::ReportResultCode(__FILE__, __LINE__, vantoResult_); \
	} while (0)

#define ERRNO_CHECK ::vanto::base::detail::ReportErrno(__FILE__, __LINE__, false)
#define ERRNO_BREAK ::vanto::base::detail::ReportErrno(__FILE__, __LINE__, true)
