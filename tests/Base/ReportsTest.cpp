/*
 * Checks the text and destination of the report macros, when they break into a debugger, the errno
 * forms, and the exception that reports itself. Captured streams give the text to compare, and a
 * FakeDebugger counts breaks instead of stopping the process. Expected lines contain file and line
 * number, so a macro and its __LINE__ must stay on the same source line, which is why formatting
 * is switched off around them.
 */
#include "Base/Reports.h"
#include "Base/RuntimeError.h"
#include "Base/System.h"
#include "support/StreamCapture.h"

#include <gtest/gtest.h>
#include <cerrno>
#include <sstream>
#include <string>

using namespace vanto::base;
using vanto::test::FakeDebugger;
using vanto::test::CountOf;
using vanto::test::StreamCapture;

namespace
{
	// Builds the start of a report line, such as "file(12): warning B0001: ". The tag begins with
	// the closing bracket, so a caller can replace the whole rest, as the info lines do.
	std::string Prefix(int line, const char *tag = "): warning B0001: ")
	{
		return std::string(__FILE__) + "(" + std::to_string(line) + tag;
	}

	// The break switch is process-wide and one test leaves it off, so it is turned on both before
	// and after each test.
	struct ReportsTest : ::testing::Test
	{
		void SetUp() override { EnableDebugBreaks(true); }
		void TearDown() override { EnableDebugBreaks(true); }
	};
}

TEST_F(ReportsTest, LinesHaveTheirExactShapes)
{
	FakeDebugger debugger;
	StreamCapture err(std::cerr), out(std::cout);
	// With x at 1 the first two conditions fail and the last one holds. The passing assertion and
	// V_CHECK(0) must add nothing to the expected text.
	int x = 1;
	// clang-format off
	VANTO_WARN << "plain " << 5 << std::endl; int warnLine = __LINE__;
	VANTO_ASSERT(x == 2); int assertLine = __LINE__;
	VANTO_ASSERT_WARN(x > 3, "too small"); int softLine = __LINE__;
	VANTO_INFO << "hello" << std::endl; int infoLine = __LINE__;
	V_CHECK(-2); int checkLine = __LINE__;
	V_CHECK(0);
	VANTO_ASSERT(x == 1);
	// clang-format on
	EXPECT_EQ(err.str(), Prefix(warnLine) + "plain 5\n" +
							 Prefix(assertLine) + "VANTO_ASSERT failed on: x == 2\n" +
							 Prefix(softLine) + "VANTO_ASSERT_WARN failed : x > 3 too small\n" +
							 Prefix(checkLine, "): error B0001: V_CHECK error, return value is ") +
							 vanto::os::ResultCodeText(-2) + "\n");
	// Information goes to standard output, apart from the warnings and errors.
	EXPECT_EQ(out.str(), Prefix(infoLine, "): info: ") + "hello\n");
	// The assertion and the API check break; warnings and soft assertions do not.
	EXPECT_EQ(debugger.breaks(), 2);
}

TEST_F(ReportsTest, InformationGoesToTheInfoStreamAHostSets)
{
	StreamCapture out(std::cout);
	std::ostringstream host;
	SetInfoStream(&host);
	// The detail setting outlives the test, so it is saved here and put back below.
	const bool detailWasOn = DetailReportsEnabled();
	EnableDetailReports(true);
	// clang-format off
	VANTO_INFO << "routed" << std::endl; int infoLine = __LINE__;
	VANTO_INFO_DETAIL << "detail" << std::endl; int detailLine = __LINE__;
	// clang-format on
	InfoStream() << "plain text" << std::endl;
	EnableDetailReports(detailWasOn);
	// Null leads information back to std::cout. It must come before the local stream is destroyed,
	// or later reports would write to a dead object.
	SetInfoStream(nullptr);
	InfoStream() << "back" << std::endl;
	EXPECT_EQ(host.str(), Prefix(infoLine, "): info: ") + "routed\n" + Prefix(detailLine, "): info: ") + "detail\nplain text\n");
	EXPECT_EQ(out.str(), "back\n");
}

TEST_F(ReportsTest, OnceFormsReportOnce)
{
	FakeDebugger debugger;
	StreamCapture err(std::cerr);
	for (int i = 0; i < 1000; i++)
		VANTO_WARN_ONCE << "once " << i << std::endl;
	EXPECT_EQ(CountOf(err.str(), "once "), 1);
	// The one line kept is that of the first pass.
	EXPECT_NE(err.str().find("once 0\n"), std::string::npos);
	EXPECT_EQ(debugger.breaks(), 0);

	err.clear();
	for (int i = 0; i < 1000; i++)
		VANTO_BREAK_ONCE("break once");
	// Here "once" limits the break and not the text: 1000 lines, one break.
	EXPECT_EQ(CountOf(err.str(), "break once\n"), 1000);
	EXPECT_EQ(debugger.breaks(), 1);

	err.clear();
	for (int i = 0; i < 5; i++)
	{
		VANTO_ASSERT_WARN_ONCE(i < 2, "late failure " << i);
	}
	// The condition holds for 0 and 1 and first fails at 2; the failures at 3 and 4 stay silent.
	EXPECT_EQ(CountOf(err.str(), "VANTO_ASSERT_WARN failed : i < 2 late failure 2\n"), 1);
	EXPECT_EQ(CountOf(err.str(), "late failure"), 1);
	// Unlike the plain soft assertion, the once form also breaks, which raises the count from 1 to
	// 2.
	EXPECT_EQ(debugger.breaks(), 2);
}

TEST_F(ReportsTest, BreaksNeedTheFlagAndADebugger)
{
	struct Case
	{
		bool enabled, attached;
		int breaks;
	};
	// Only the switch and a debugger together let both statements below break; any other pair
	// gives 0.
	for (Case c : {Case{true, true, 2}, Case{false, true, 0}, Case{true, false, 0}, Case{false, false, 0}})
	{
		FakeDebugger debugger(c.attached);
		StreamCapture err(std::cerr);
		EnableDebugBreaks(c.enabled);
		VANTO_BREAK("breaking " << 1);
		// The expected count is 0 or 2, so this condition fails in every case.
		VANTO_ASSERT(c.breaks < 0);
		EXPECT_EQ(debugger.breaks(), c.breaks) << c.enabled << c.attached;
		// The text is written whether or not a break follows.
		EXPECT_NE(err.str().find("): warning B0001: breaking 1\n"), std::string::npos);
	}
}

TEST_F(ReportsTest, ErrnoFormsReportAndClear)
{
	FakeDebugger debugger;
	StreamCapture err(std::cerr);
	errno = 0;
	ERRNO_CHECK;
	EXPECT_EQ(err.str(), "");
	errno = ENOENT;
	ERRNO_CHECK;
	// The check clears the code it reported, so that the next check does not report the same error
	// again.
	EXPECT_EQ(errno, 0);
	EXPECT_NE(err.str().find("): warning B0001: WARNING: errno!=0: No such file or directory\n"), std::string::npos);
	EXPECT_EQ(debugger.breaks(), 0);
	errno = EACCES;
	ERRNO_BREAK;
	EXPECT_EQ(errno, 0);
	// This form names the error number as well, and it breaks, which ERRNO_CHECK does not.
	EXPECT_NE(err.str().find("WARNING: errno==" + std::to_string(EACCES) + ": Permission denied\n"), std::string::npos);
	EXPECT_EQ(debugger.breaks(), 1);
}

TEST(RuntimeError, WritesItsMessageToStandardError)
{
	StreamCapture err(std::cerr);
	try
	{
		throw RuntimeError("BadParameter");
	}
	catch (const std::runtime_error &e)
	{
		EXPECT_STREQ(e.what(), "BadParameter");
	}
	// The handler prints nothing, so the line comes from the exception itself, with a newline that
	// what() does not have.
	EXPECT_EQ(err.str(), "BadParameter\n");
}

TEST(Debugger, NoTracerMeansNoDebugger)
{
	// Under plain ctest nothing traces the test process.
	if (getenv("VANTO_TEST_UNDER_DEBUGGER"))
		GTEST_SKIP();
	EXPECT_FALSE(vanto::os::IsDebuggerPresent());
}
