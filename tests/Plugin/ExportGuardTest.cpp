/*
 * Runs callables through GuardExport, checking both the value that comes back and the text left on
 * std::cerr when they throw.
 */
#include "Plugins/UE4/PluginRenderInterface/ExportGuard.h"
#include "support/StreamCapture.h"

#include <gtest/gtest.h>

#include <stdexcept>

TEST(ExportGuard, AnExceptionIsReportedAndAnsweredWithTheFailureValue)
{
	vanto::test::StreamCapture errors(std::cerr);
	EXPECT_EQ(vanto::GuardExport("StaticAnswer", 100, [] { return 0; }), 0);
	EXPECT_EQ(vanto::GuardExport("StaticAnswer", 100, []() -> int { throw std::runtime_error("no device"); }), 100);
	// An int is not a std::exception and has no what() to quote, hence the generic wording
	// expected below.
	vanto::GuardExport("StaticNothing", [] { throw 7; });
	const std::string text = errors.str();
	EXPECT_NE(text.find("Exception in StaticAnswer: no device"), std::string::npos) << text;
	EXPECT_NE(text.find("Exception in StaticNothing: unknown exception"), std::string::npos) << text;
}
