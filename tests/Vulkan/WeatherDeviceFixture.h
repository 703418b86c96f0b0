#pragma once
// The weather renderer on lavapipe over an environment of the test's own,
// whose sky gives light as it is (no brightness adaptation between day and
// night) from four altitude rows of tables.
#include "RendererDeviceFixture.h"

#include "Clouds/Environment.h"
#include "Sky/SkyKeyframer.h"
#include "Weather/BaseWeatherRenderer.h"

#include <memory>

namespace vanto::test
{
	class WeatherDeviceTest : public RendererDeviceTest
	{
	protected:
		void SetUp() override
		{
			ASSERT_NO_FATAL_FAILURE(RendererDeviceTest::SetUp());
			sky = environment.skyKeyframer;
			sky->SetNumAltitudes(4);
			sky->SetBrightnessPower(1.0f);
		}
		// Fixtures that own more device objects release them before calling this.
		void TearDown() override
		{
			weather.reset();
			RendererDeviceTest::TearDown();
		}

		// The weather renderer over the environment, restored on the platform.
		void RestoreWeather()
		{
			weather = std::make_unique<clouds::BaseWeatherRenderer>(&environment, nullptr);
			weather->RestoreDeviceObjects(&platform);
		}

		clouds::Environment environment;
		sky::SkyKeyframer *sky = nullptr;
		std::unique_ptr<clouds::BaseWeatherRenderer> weather;
	};
}
