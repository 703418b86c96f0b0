/*
 * Samples the sun's direction and light through the day and blends a night colour, a tint from the
 * sunlight and a day blue into one colour per sample. Two smooth steps of the sine of the sun's
 * elevation set the blend.
 */
#include "editor/Palavex/SkyColours.h"
#include "Sky/SkyKeyframer.h"

#include <algorithm>
#include <cmath>

namespace vanto::palavex
{
	namespace
	{
		float SmoothStep(float a, float b, float x)
		{
			const float t = std::clamp((x - a) / (b - a), 0.0f, 1.0f);
			return t * t * (3.0f - 2.0f * t);
		}
		float Mix(float a, float b, float f)
		{
			return a + (b - a) * f;
		}
	}

	std::vector<QColor> SkyColoursOverTheDay(sky::SkyKeyframer &keyframer, int samples)
	{
		std::vector<QColor> colours;
		const float night[3] = {0.02f, 0.03f, 0.09f}, day[3] = {0.36f, 0.58f, 0.95f};
		for (int i = 0; i < samples; i++)
		{
			// Samples sit mid-interval: of 96, the first is at 0.5 / 96, about 0.005.
			const float t = (float(i) + 0.5f) / float(samples);
			// These values stand when the keyframer throws or the light has no positive, finite
			// peak.
			float sinElevation = 0.0f, tint[3] = {1.0f, 0.55f, 0.25f};
			try
			{
				sinElevation = std::clamp(keyframer.GetDirectionToSunAt(t).z, -1.0f, 1.0f);
				const crossplatform::vec3 light = keyframer.GetSunlightAt(t, 0.0f);
				const float peak = std::max({light.x, light.y, light.z});
				if (std::isfinite(peak) && peak > 0.0f)
				{
					tint[0] = light.x / peak;
					tint[1] = light.y / peak;
					tint[2] = light.z / peak;
				}
			}
			catch (const std::exception &)
			{
			}
			// Twilight takes the sunlight's colour; the day turns blue as the sun climbs.
			const float brightness = SmoothStep(-0.15f, 0.3f, sinElevation);
			// At the horizon brightness is about 0.26 and blue 0; at a sine of 0.3 they are 1 and
			// about 0.72.
			const float blue = SmoothStep(0.02f, 0.45f, sinElevation);
			float c[3];
			for (int k = 0; k < 3; k++)
				c[k] = Mix(night[k], Mix(tint[k] * 0.85f, day[k], blue), brightness);
			colours.push_back(QColor::fromRgbF(double(c[0]), double(c[1]), double(c[2])));
		}
		return colours;
	}
}
