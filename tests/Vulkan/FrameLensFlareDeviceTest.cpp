// The frame owner's lens flare on lavapipe: drawn for the sun with the
// sunlight at the camera when the sun is in view, and nothing at all when
// the camera looks away from it. PNGs of both views are written beside the
// test program.
#include "WeatherDeviceFixture.h"

#include "Frame/CelvaneRenderer.h"
#include "Sky/OpticsRenderer.h"

#include <iostream>

using namespace vanto;

namespace
{
	class FrameLensFlareDevice : public test::WeatherDeviceTest
	{
	protected:
		void TearDown() override
		{
			if (owner)
				owner->InvalidateDeviceObjects();
			owner.reset();
			WeatherDeviceTest::TearDown();
		}

		// The flare alone over a target cleared to black.
		test::WeatherPicture DrawFlare(const std::string &pngName)
		{
			device.Begin();
			target->Activate(context);
			target->Clear(context, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f);
			owner->RenderLensFlare(context, 1.0f);
			target->Deactivate(context);
			EXPECT_TRUE(device.SubmitAndWait());
			context.frameNumber++;
			return ReadPicture(pngName);
		}

		std::unique_ptr<clouds::CelvaneRenderer> owner;
	};

	double Sum(const test::WeatherPicture &p)
	{
		double s = 0.0;
		for (float v : p.rgba)
			s += double(v);
		return s;
	}
}

TEST_P(FrameLensFlareDevice, TheSunInViewHasItsFlareAndASunOutOfViewNone)
{
	owner = std::make_unique<clouds::CelvaneRenderer>(&environment, nullptr, nullptr, false);
	owner->RestoreDeviceObjects(&platform);
	ASSERT_NE(owner->GetOpticsRenderer()->GetEffect(), nullptr);
	MakeTargets(96, 64);
	SetClearSky(90.0f, 20.0f);
	const crossplatform::vec4 sunlight = owner->GetWeatherRenderer()->GetSunlightColour(0.0f);
	ASSERT_GT(sunlight.x, 0.0f);

	// The sun 10 degrees right of the view's centre, then behind the camera.
	LookToward(0.0f, 80.0f, 20.0f, 40.0f);
	const test::WeatherPicture toward = DrawFlare("frame-lens-flare-toward-sun.png");
	LookToward(0.0f, 270.0f, 20.0f, 40.0f);
	const test::WeatherPicture away = DrawFlare("frame-lens-flare-away-from-sun.png");

	// The flare's core, the brightest pixel, lies right of the centre, by the sun.
	int bx = 0, by = 0;
	for (int y = 0; y < height; y++)
		for (int x = 0; x < width; x++)
			if (toward.At(x, y).x > toward.At(bx, by).x)
			{
				bx = x;
				by = y;
			}
	std::cout << "lens flare toward the sun: sum " << Sum(toward) << ", core at (" << bx << ", " << by << "); away: sum " << Sum(away) << std::endl;
	EXPECT_GT(Sum(toward), 0.0);
	EXPECT_GT(bx, width / 2 + 4);
	EXPECT_NEAR(by, height / 2, 4);
	// The core is as bright as the sunlight makes it: the flare's colour is
	// the light's times a fixed small fraction, never the light itself.
	EXPECT_LT(toward.At(bx, by).x, sunlight.x);
	EXPECT_EQ(Sum(away), 0.0);
	EXPECT_EQ(owner->GetOpticsRenderer()->GetVisibility(), 0.0f);
}

VANTO_DEVICE_SUITE(FrameLensFlareDevice, test::kDrawing);
