// The plug-in's profiling text as celvane-host reads it: scopes by depth and
// by path, as names repeat under different parents.
#include "tools/CelvaneHost/ProfileReport.h"

#include <gtest/gtest.h>

using namespace vanto::host;

TEST(ProfileReport, ScopesKeepTheirDepthAndPathAndRepeatedNamesStayApart)
{
	// Indented as the profiler writes it: two spaces a level in each line's
	// own text, and as many again before each line of a subtree.
	const std::string text = "TOTAL 30.0000\n"
							 "  View 0 20.0000 (66.667%)\n"
							 "        RenderFades 8.0000 (40.000%)\n"
							 "            1 5.0000 (62.500%)\n"
							 "            2 3.0000 (37.500%)\n"
							 "        Celestial 2.0000 (10.000%)\n"
							 "            1 2.0000 (100.000%)\n"
							 "  PreRenderUpdate 10.0000 (33.333%)\n"
							 "\n"
							 "Time spent waiting for queries: 0.1ms\n"
							 "Not measured (timestamps disjoint or overflowed): \"2\"\n"
							 "CPU\n"
							 "TOTAL 4.0000\n"
							 "  PreRenderUpdate 4.0000 (100.000%)\n";
	const ProfileReport report = ParseProfileReport(text);
	ASSERT_EQ(report.gpu.size(), 8u);
	ASSERT_EQ(report.cpu.size(), 2u);
	struct Expected
	{
		const char *path;
		int depth;
		float milliseconds;
	};
	for (const Expected &e : {Expected{"TOTAL", 0, 30.0f}, Expected{"View 0/RenderFades/1", 3, 5.0f}, Expected{"View 0/RenderFades/2", 3, 3.0f},
							  Expected{"View 0/Celestial/1", 3, 2.0f}, Expected{"PreRenderUpdate", 1, 10.0f}})
	{
		const ScopeTime *scope = FindScopeAt(report.gpu, e.path);
		ASSERT_NE(scope, nullptr) << e.path;
		EXPECT_EQ(scope->depth, e.depth) << e.path;
		EXPECT_FLOAT_EQ(scope->milliseconds, e.milliseconds) << e.path;
	}
	EXPECT_EQ(FindScopeAt(report.gpu, "View 0/1"), nullptr);
	EXPECT_FLOAT_EQ(FindScope(report.cpu, "PreRenderUpdate")->milliseconds, 4.0f);
}
