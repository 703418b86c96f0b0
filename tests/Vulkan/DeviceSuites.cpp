/*
 * Splits the back ends of BackEndRows() by WhyNot(needs): rows that give no reason become a
 * suite's parameters, and for each other row a test is registered that does nothing but skip with
 * that reason.
 */
#include "DeviceTestFixture.h"

namespace vanto::test
{
	namespace
	{
		class NotRun : public ::testing::Test
		{
		public:
			explicit NotRun(std::string why) : reason(std::move(why)) {}
			void TestBody() override { GTEST_SKIP() << reason; }

		private:
			std::string reason;
		};
	}

	std::vector<const BackEndRow *> RowsMeeting(Needs needs)
	{
		std::vector<const BackEndRow *> rows;
		for (const BackEndRow &row : BackEndRows())
			if (!row.WhyNot(needs))
				rows.push_back(&row);
		return rows;
	}

	std::string RowName(const ::testing::TestParamInfo<const BackEndRow *> &info) { return info.param->name; }

	bool RegisterSkips(const char *suite, Needs needs, const char *file, int line)
	{
		for (const BackEndRow &row : BackEndRows())
			if (const char *why = row.WhyNot(needs))
			{
				// Copied into the lambda, because the test object is made when the test runs,
				// after this loop has ended.
				const std::string reason = std::string(row.name) + ": " + why;
				::testing::RegisterTest((std::string(suite) + "/" + row.name).c_str(), "NotRun", nullptr, nullptr, file, line,
										[reason]() -> ::testing::Test * { return new NotRun(reason); });
			}
		return true;
	}
}
