#pragma once
// The device tests run on each back end that is built: a suite's tests are
// value-parameterised over the rows of BackEndRows() that meet its needs
// (VANTO_DEVICE_SUITE below), each on its back end's test host with the
// platform restored on it reading the built shaders, and a context recording
// into the host's command buffer or list. A test fails if the device's debug
// layer said anything by the time the platform is invalidated.
#include "support/TestHost.h"

#include "Platform/CrossPlatform/ConstantBuffer.h"
#include "Platform/CrossPlatform/DebugConstants.h"
#include "Platform/CrossPlatform/DeviceContext.h"
#include "Platform/CrossPlatform/Effect.h"
#include "support/TestData.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace vanto::test
{
	class DeviceTest : public ::testing::TestWithParam<const BackEndRow *>
	{
	protected:
		DeviceTest() : testHost(GetParam()->make()), device(*testHost), platform(testHost->GetPlatform()) {}

		// Fixtures that add their own set-up call this first and stop on a
		// fatal failure (ASSERT_NO_FATAL_FAILURE), as nothing works without
		// the device.
		void SetUp() override
		{
			ASSERT_TRUE(device.IsValid()) << device.GetFailure();
			device.RestorePlatform();
			context.platform_context = device.GetContextRecord();
			context.renderPlatform = &platform;
			context.frameNumber = 1;
			// A fixture's own set-up still runs (and is torn down); the body does not.
			if (const char *why = KnownFault())
				GTEST_SKIP() << GetParam()->name << ": " << why;
		}

		// Fixtures that own device objects release them before calling this.
		void TearDown() override
		{
			device.Finish();
			platform.InvalidateDeviceObjects();
			const std::vector<std::string> messages = device.GetMessages();
			EXPECT_TRUE(messages.empty()) << messages.front();
		}

		// The named effect of the built shaders: call it inside
		// ASSERT_NO_FATAL_FAILURE, as a test cannot go on without it.
		void LoadEffect(std::unique_ptr<crossplatform::Effect> &effect, const char *name)
		{
			effect.reset(platform.CreateEffect(name));
			ASSERT_NE(effect, nullptr) << name;
		}

		// The effect "debug" with its constants linked, to draw textures with.
		void MakeDebugEffect(std::unique_ptr<crossplatform::Effect> &debug,
							 crossplatform::ConstantBuffer<crossplatform::DebugConstants> &constants)
		{
			ASSERT_NO_FATAL_FAILURE(LoadEffect(debug, "debug"));
			constants.RestoreDeviceObjects(&platform);
			constants.LinkToEffect(debug.get(), "DebugConstants");
		}

		// A full-screen quad through a pass of the debug effect, named or by
		// index, with its constants.
		template <typename Pass>
		void DrawDebugQuad(crossplatform::Effect &debug, crossplatform::ConstantBuffer<crossplatform::DebugConstants> &constants,
						   const char *technique, Pass pass)
		{
			debug.SetConstantBuffer(context, &constants);
			debug.Apply(context, technique, pass);
			platform.DrawQuad(context);
			debug.Unapply(context);
		}

		// The row's reason for failing this test, if it lists one.
		const char *KnownFault() const
		{
			const ::testing::TestInfo *info = ::testing::UnitTest::GetInstance()->current_test_info();
			const std::string name = info->name();
			return GetParam()->WhyFails(std::string(info->test_suite_name()) + "." + name.substr(0, name.find('/')));
		}

		std::unique_ptr<TestHost> testHost;
		TestHost &device;
		crossplatform::RenderPlatform &platform;
		crossplatform::DeviceContext context;
	};

	// Device tests that draw with the platform's own debug effect.
	class DebugEffectDeviceTest : public DeviceTest
	{
	protected:
		void SetUp() override
		{
			ASSERT_NO_FATAL_FAILURE(DeviceTest::SetUp());
			ASSERT_NE(platform.GetDebugEffect(), nullptr);
		}
	};

	// The rows that meet a suite's needs, and the test names' suffix.
	std::vector<const BackEndRow *> RowsMeeting(Needs needs);
	std::string RowName(const ::testing::TestParamInfo<const BackEndRow *> &info);
	// Registers one skipped test "<suite>/<back end>.NotRun" for each row that
	// does not meet the needs, giving the row's reason.
	bool RegisterSkips(const char *suite, Needs needs, const char *file, int line);
}

// Runs the suite's TEST_P tests on each back end that meets its needs.
#define VANTO_DEVICE_SUITE(suite, needs)                                                                                                \
	INSTANTIATE_TEST_SUITE_P(, suite, ::testing::ValuesIn(::vanto::test::RowsMeeting(needs)), ::vanto::test::RowName);              \
	[[maybe_unused]] static const bool suite##SkipsRegistered = ::vanto::test::RegisterSkips(#suite, needs, __FILE__, __LINE__)
