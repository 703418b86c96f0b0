// The sky renderer's celestial objects on lavapipe, checked against where
// the sky model puts them: the catalogue's bright stars at their projected
// positions after the sky's rotation, the sun disc's centre, size and
// radiance, the moon's lit fraction against the ephemeris' phase, and the
// sun occlusion query behind a depth quad. PNGs of each view are written
// beside the test program.
#include "PackedTexels.h"
#include "RendererDeviceFixture.h"

#include "Platform/CrossPlatform/DebugConstants.h"
#include "Platform/CrossPlatform/Effect.h"
#include "Platform/CrossPlatform/ProjectionMatrices.h"
#include "Platform/CrossPlatform/Query.h"
#include "Platform/CrossPlatform/ViewMatrices.h"
#include "Platform/CrossPlatform/BaseFramebuffer.h"
#include "Sky/BaseSkyRenderer.h"
#include "Sky/Celestial.h"
#include "Sky/OpticsRenderer.h"
#include "Sky/SkyKeyframer.h"
#include "support/Pi.h"
#include "support/ReversedView.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

using namespace vanto;
using crossplatform::PixelFormat;
using crossplatform::vec3;
using crossplatform::vec4;

namespace
{
	constexpr int kCelestialView = 5;
	using vanto::test::kPiF;

	struct Pixel
	{
		float x, y; // window position, y down, pixel centres at + 0.5
		bool inFront;
	};

	class CelestialDevice : public test::RendererDeviceTest
	{
	protected:
		void SetUp() override
		{
			ASSERT_NO_FATAL_FAILURE(RendererDeviceTest::SetUp());
			keyframer.SetNumAltitudes(4);
			keyframer.SetMoonTexture("Moon.png");
			context.viewStruct.view_id = kCelestialView;
			renderer.RestoreDeviceObjects(&platform);
		}
		void TearDown() override
		{
			target.reset();
			renderer.InvalidateDeviceObjects();
			RendererDeviceTest::TearDown();
		}

		void SetTime(float t)
		{
			keyframer.SetTime(t);
			keyframer.Update();
			keyframer.FinishTables();
			keyframer.Update();
		}

		// A camera at sea level looking along direction with the given horizontal field of view.
		void Look(const vec3 &direction, float horizontalFov, int width, int height, PixelFormat format = PixelFormat::RGBA_32_FLOAT)
		{
			const float eye[3] = {0.0f, 0.0f, 0.0f};
			const float verticalFov = 2.0f * std::atan(std::tan(horizontalFov / 2.0f) * float(height) / float(width));
			test::SetReversedView(context.viewStruct, eye, &direction.x, horizontalFov, verticalFov, 1.0f, 100000.0f);
			width_ = width;
			height_ = height;
			target.reset(platform.CreateTexture("celestial target"));
			target->ensureTexture2DSizeAndFormat(&platform, width, height, format, true, true);
		}

		// Where a world direction lands in the window.
		Pixel Project(const vec3 &d) const
		{
			float vp[16];
			crossplatform::MakeCentredViewProjMatrix(vp, context.viewStruct.view.m, context.viewStruct.proj.m);
			// vp is transposed: row i of it is column i of the product.
			float clip[4];
			for (int i = 0; i < 4; i++)
				clip[i] = vp[4 * i] * d.x + vp[4 * i + 1] * d.y + vp[4 * i + 2] * d.z + vp[4 * i + 3];
			if (clip[3] <= 0.0f)
				return {0.0f, 0.0f, false};
			return {(clip[0] / clip[3] * 0.5f + 0.5f) * float(width_), (0.5f - clip[1] / clip[3] * 0.5f) * float(height_), true};
		}

		float PixelsPerRadian() const { return context.viewStruct.proj.m[0] * float(width_) / 2.0f; }

		vec4 Viewport() const { return vec4(0.0f, 0.0f, float(width_), float(height_)); }

		// Begins a frame: the renderer's update and the view's fades, then the target cleared and bound.
		void BeginFrame(int64_t frame)
		{
			context.frameNumber = frame;
			device.Begin();
			renderer.PreRenderUpdate(context);
			ASSERT_TRUE(renderer.Render2DFades(context, 0, 0));
			platform.ClearTexture(context, target.get(), vec4(0.0f, 0.0f, 0.0f, 0.0f));
			target->activateRenderTarget(context, -1, 0);
		}

		// Ends the frame and reads the target back as RGBA floats (from 32- or
		// 16-bit floats or 8-bit unsigned normalised texels).
		std::vector<float> EndFrame()
		{
			target->deactivateRenderTarget(context);
			return SubmitAndReadTarget();
		}

		std::vector<float> SubmitAndReadTarget()
		{
			EXPECT_TRUE(device.SubmitAndWait());
			const PixelFormat format = target->GetFormat();
			const int texelBytes = format == PixelFormat::RGBA_16_FLOAT ? 8 : format == PixelFormat::RGBA_8_UNORM ? 4 : 16;
			std::vector<unsigned char> bytes = Read(target.get(), texelBytes);
			std::vector<float> rgba(bytes.size() * 4 / size_t(texelBytes));
			if (texelBytes == 16)
				std::memcpy(rgba.data(), bytes.data(), bytes.size());
			else if (texelBytes == 8)
				for (size_t i = 0; i < rgba.size(); i++)
					rgba[i] = test::HalfToFloat(uint16_t(bytes[2 * i] | bytes[2 * i + 1] << 8));
			else
				for (size_t i = 0; i < rgba.size(); i++)
					rgba[i] = float(bytes[i]) / 255.0f;
			return rgba;
		}

		// The host's nearest depth and the colour over the left half of the bound
		// target, drawn with the debug effect's clear.
		void DrawNearDepthOverLeftHalf(const vec4 &colour)
		{
			crossplatform::Effect *debug = platform.GetDebugEffect();
			ASSERT_NE(debug, nullptr);
			crossplatform::ConstantBuffer<crossplatform::DebugConstants> &constants = platform.GetDebugConstantBuffer();
			const crossplatform::Viewport half{0, 0, width_ / 2, height_}, full{0, 0, width_, height_};
			platform.SetViewports(context, 1, &half);
			constants.debugColour = colour;
			constants.reserved0 = {1.0f, 0.0f, 0.0f, 0.0f}; // clear_both's depth
			DrawDebugQuad(*debug, constants, "clear_both", 0);
			platform.SetViewports(context, 1, &full);
		}

		// A four-sample framebuffer of the view's size.
		std::unique_ptr<crossplatform::BaseFramebuffer> MultisampledFramebuffer(const char *name, PixelFormat colour, PixelFormat depth)
		{
			std::unique_ptr<crossplatform::BaseFramebuffer> fb(platform.CreateFramebuffer(name));
			fb->SetFormat(colour);
			fb->SetDepthFormat(depth);
			fb->SetAntialiasing(4);
			fb->SetWidthAndHeight(width_, height_, 1);
			fb->RestoreDeviceObjects(&platform);
			return fb;
		}

		// Begins a frame as BeginFrame does, but draws the host's scene (black,
		// at the nearest depth over the left half) into the given framebuffer
		// and binds no target.
		void DrawHostScene(int64_t frame, crossplatform::BaseFramebuffer &scene)
		{
			context.frameNumber = frame;
			device.Begin();
			renderer.PreRenderUpdate(context);
			ASSERT_TRUE(renderer.Render2DFades(context, 0, 0));
			scene.Activate(context);
			scene.Clear(context, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f);
			ASSERT_NO_FATAL_FAILURE(DrawNearDepthOverLeftHalf(vec4(0.0f, 0.0f, 0.0f, 1.0f)));
			scene.Deactivate(context);
		}

		float Red(const std::vector<float> &rgba, int x, int y) const { return rgba[(size_t(y) * size_t(width_) + size_t(x)) * 4]; }

		// The host's scene covers the left half: nothing of the sky shows there.
		void ExpectOnlyTheRightHalfLit(const std::vector<float> &rgba) const
		{
			double left = 0.0, right = 0.0;
			for (int y = 0; y < height_; y++)
				for (int x = 0; x < width_; x++)
					(x < width_ / 2 ? left : right) += Red(rgba, x, y);
			EXPECT_EQ(left, 0.0);
			EXPECT_GT(right, 0.0);
		}

		// The picture as a PNG, scaled so that the given value is white.
		void Write(const std::string &name, const std::vector<float> &rgba, float white, float gamma = 0.5f) const
		{
			std::vector<unsigned char> out;
			for (size_t i = 0; i < rgba.size(); i += 4)
			{
				for (int c = 0; c < 3; c++)
					out.push_back((unsigned char)(255.0f * std::pow(std::clamp(rgba[i + size_t(c)] / white, 0.0f, 1.0f), gamma)));
				out.push_back(255);
			}
			test::WritePng(name, width_, height_, out);
		}

		int errnoCleared = (errno = 0); // left by the device's creation; the sky model reports it
		sky::SkyKeyframer keyframer{nullptr, nullptr, 16, 32, 300.0f};
		sky::BaseSkyRenderer renderer{&keyframer, nullptr};
		std::unique_ptr<crossplatform::Texture> target;
		int width_ = 0, height_ = 0;
	};
}

TEST_P(CelestialDevice, BrightStarsAreLocalMaximaWhereTheSkyRotationPutsThem)
{
	// A midnight at 50 degrees north with the moon down: the Great Bear stands high in the north.
	keyframer.SetLatitudeRadians(50.0f * kPiF / 180.0f);
	float midnight = -1.0f;
	for (int day = 1; day < 30 && midnight < 0.0f; day++)
		if (keyframer.GetDirectionToMoonAt(float(day)).z < -0.1f && keyframer.GetDirectionToSunAt(float(day)).z < -0.2f)
			midnight = float(day);
	ASSERT_GT(midnight, 0.0f);
	SetTime(midnight);
	ASSERT_LT(keyframer.GetDirectionToMoon().z, 0.0f);
	const sky::StarCatalogue &catalogue = keyframer.GetStarCatalogue();
	const math::Matrix4x4 rotation = keyframer.GetInterpolatedSkyRotation();
	auto toWorld = [&](const sky::Star &s) {
		const vec3 e = sky::StarDirection(s);
		return vec3(e.x * rotation.m[0] + e.y * rotation.m[4] + e.z * rotation.m[8], e.x * rotation.m[1] + e.y * rotation.m[5] + e.z * rotation.m[9],
					e.x * rotation.m[2] + e.y * rotation.m[6] + e.z * rotation.m[10]);
	};
	const sky::Constellation *bear = catalogue.GetConstellation("Ursa Major");
	ASSERT_NE(bear, nullptr);
	vec3 centre(0.0f, 0.0f, 0.0f);
	for (int i : bear->stars)
		if (catalogue.GetStar(i).magnitude <= 3.0)
		{
			const vec3 w = toWorld(catalogue.GetStar(i));
			centre = vec3(centre.x + w.x, centre.y + w.y, centre.z + w.z);
		}
	ASSERT_GT(centre.z, 0.0f) << "the Great Bear is above the horizon";
	Look(centre, 70.0f * kPiF / 180.0f, 640, 360);

	ASSERT_NO_FATAL_FAILURE(BeginFrame(1));
	EXPECT_TRUE(renderer.RenderPointStars(context, context.viewStruct, nullptr, Viewport(), 1.0f, 1.0f));
	renderer.RenderPlanets(context, context.viewStruct, nullptr, Viewport(), 1.0f);
	const std::vector<float> rgba = EndFrame();
	EXPECT_EQ(renderer.GetNumStarsDrawn(), catalogue.GetNumVisibleStars());

	int inView = 0, found = 0;
	std::string missed;
	for (int i = 0; i < catalogue.GetNumVisibleStars(); i++)
	{
		const sky::Star &s = catalogue.GetVisibleStar(i);
		if (s.magnitude > 3.0 || sky::IsBlankStar(s))
			continue;
		const Pixel p = Project(toWorld(s));
		if (!p.inFront || p.x < 2.0f || p.y < 2.0f || p.x > float(width_) - 2.0f || p.y > float(height_) - 2.0f)
			continue;
		inView++;
		bool isMaximum = false;
		for (int y = int(p.y) - 2; y <= int(p.y) + 2 && !isMaximum; y++)
			for (int x = int(p.x) - 2; x <= int(p.x) + 2 && !isMaximum; x++)
			{
				const float dx = float(x) + 0.5f - p.x, dy = float(y) + 0.5f - p.y;
				if (dx * dx + dy * dy > 1.5f * 1.5f || x < 1 || y < 1 || x >= width_ - 1 || y >= height_ - 1)
					continue;
				const float v = Red(rgba, x, y);
				bool highest = v > 0.0f;
				for (int j = -1; j <= 1; j++)
					for (int k = -1; k <= 1; k++)
						highest = highest && Red(rgba, x + k, y + j) <= v;
				isMaximum = highest;
			}
		if (isMaximum)
			found++;
		else
			missed += " (" + std::to_string(p.x) + ", " + std::to_string(p.y) + ")";
	}
	std::cout << "stars of magnitude 3 or brighter in view: " << inView << ", local maxima at their positions: " << found << std::endl;
	EXPECT_GE(inView, 10);
	EXPECT_GE(float(found), 0.9f * float(inView)) << "missed at" << missed;

	// The blank catalogue rows lie at the equinox point: nothing is drawn there.
	const Pixel equinox = Project(toWorld(sky::Star{0.0, 0.0, 0.0, -1}));
	if (equinox.inFront && equinox.x >= 0.0f && equinox.y >= 0.0f && equinox.x < float(width_) && equinox.y < float(height_))
	{
		EXPECT_LT(Red(rgba, int(equinox.x), int(equinox.y)), 1e-3f);
	}
	float brightest = 0.0f;
	for (size_t i = 0; i < rgba.size(); i += 4)
		brightest = std::max(brightest, rgba[i]);
	Write("celestial-stars.png", rgba, brightest * 0.3f);
}

TEST_P(CelestialDevice, TheSunDiscIsCentredOnTheSunWithItsAngularRadiusAndRadiance)
{
	keyframer.SetMaxSunRadiance(1e8f); // no cap: the disc keeps the sun's own radius
	SetTime(0.45f);
	const vec3 toSun = keyframer.GetDirectionToSun();
	ASSERT_GT(toSun.z, 0.2f);
	// Off the view's centre, so that a misplaced disc shows.
	const vec3 look(toSun.x + 0.004f, toSun.y - 0.003f, toSun.z + 0.002f);
	Look(look, 2.0f * kPiF / 180.0f, 128, 128);

	ASSERT_NO_FATAL_FAILURE(BeginFrame(1));
	renderer.RenderSun(context, context.viewStruct, nullptr, Viewport(), 1.0f);
	const std::vector<float> rgba = EndFrame();

	const sky::SunDisc disc = sky::CalcSunDisc(keyframer.GetSunIrradiance(), keyframer.GetMaxSunRadiance(), true);
	ASSERT_EQ(disc.radiusScale, 1.0f);
	const float radius = keyframer.GetAtmosphereInterface()->GetSunRadiusArcMinutes() / 60.0f * kPiF / 180.0f;
	const float expectedRadius = std::tan(radius) * PixelsPerRadian();
	const Pixel centre = Project(toSun);
	// The loss of the fade's far column towards the sun.
	const float farKm = std::pow((float(keyframer.GetNumDistances()) - 0.5f) / float(keyframer.GetNumDistances()), 2.0f) * keyframer.GetMaxDistanceKm();
	const sky::float4 loss = keyframer.LookupLoss(0.0f, std::asin(toSun.z), farKm);
	const float meanRadiance = disc.colour.x * disc.discBrightness * loss.x;

	double sum = 0.0, sx = 0.0, sy = 0.0;
	int inside = 0;
	for (int y = 0; y < height_; y++)
		for (int x = 0; x < width_; x++)
		{
			const float v = Red(rgba, x, y);
			sum += v;
			sx += v * (x + 0.5);
			sy += v * (y + 0.5);
			// The dimmest lit edge is (1 - u) / (1 - u / 3) = half the mean.
			if (v > 0.25f * meanRadiance)
				inside++;
		}
	ASSERT_GT(sum, 0.0);
	const float cx = float(sx / sum), cy = float(sy / sum), measuredRadius = std::sqrt(float(inside) / kPiF);
	std::cout << "sun disc: centre (" << cx << ", " << cy << ") expected (" << centre.x << ", " << centre.y << "), radius " << measuredRadius
			  << " px expected " << expectedRadius << ", centre radiance " << Red(rgba, int(centre.x), int(centre.y)) << std::endl;
	EXPECT_NEAR(cx, centre.x, 1.0f);
	EXPECT_NEAR(cy, centre.y, 1.0f);
	EXPECT_NEAR(measuredRadius, expectedRadius, 1.0f);
	EXPECT_GT(expectedRadius, 10.0f);
	// Limb darkening at the centre: 1 / (1 - u / 3) of the mean.
	EXPECT_NEAR(Red(rgba, int(centre.x), int(centre.y)), meanRadiance * sky::SunLimbDarkening(0.0f), 0.03f * meanRadiance);
	// The disc sends the sun's irradiance, less the loss: radiance times solid angle per pixel.
	const float irradiance = float(sum) / (PixelsPerRadian() * PixelsPerRadian());
	EXPECT_NEAR(irradiance, keyframer.GetSunIrradiance().x * loss.x, 0.03f * keyframer.GetSunIrradiance().x * loss.x);
	Write("celestial-sun.png", rgba, meanRadiance * 1.3f, 1.0f);
}

// The sun at its default radiance cap (150000, beyond a half float's 65504)
// drawn at brightness 1: a float target keeps its radiance, a half-float
// one its brightest value a half float holds (never infinity), and an 8-bit
// one display white with the disc's colour, not clipped to white.
TEST_P(CelestialDevice, TheSunDiscIsHeldToWhatItsTargetKeepsWithItsColour)
{
	SetTime(0.45f);
	const vec3 toSun = keyframer.GetDirectionToSun();
	ASSERT_GT(toSun.z, 0.2f);
	const sky::SunDisc disc = sky::CalcSunDisc(keyframer.GetSunIrradiance(), keyframer.GetMaxSunRadiance(), keyframer.GetAdjustSunRadius());
	ASSERT_GT(disc.discBrightness, 65504.0f);
	const float farKm = std::pow((float(keyframer.GetNumDistances()) - 0.5f) / float(keyframer.GetNumDistances()), 2.0f) * keyframer.GetMaxDistanceKm();
	const sky::float4 loss = keyframer.LookupLoss(0.0f, std::asin(toSun.z), farKm);
	// The disc's centre before any clamp: its hue, and its brightest channel.
	const vec3 centre(disc.colour.x * loss.x, disc.colour.y * loss.y, disc.colour.z * loss.z);
	const float brightest = std::max({centre.x, centre.y, centre.z});
	const float unclamped = brightest * disc.discBrightness * sky::SunLimbDarkening(0.0f);
	struct Case
	{
		PixelFormat format;
		float peak;		 // the centre's brightest channel
		float tolerance; // relative
	};
	const Case cases[] = {{PixelFormat::RGBA_32_FLOAT, unclamped, 0.03f}, {PixelFormat::RGBA_16_FLOAT, 65504.0f, 0.001f}, {PixelFormat::RGBA_8_UNORM, 1.0f, 0.0f}};
	int frame = 1;
	for (const Case &c : cases)
	{
		SCOPED_TRACE(int(c.format));
		Look(toSun, 2.0f * kPiF / 180.0f, 64, 64, c.format);
		ASSERT_NO_FATAL_FAILURE(BeginFrame(frame++));
		renderer.RenderSun(context, context.viewStruct, nullptr, Viewport(), 1.0f);
		const std::vector<float> rgba = EndFrame();
		const float *p = &rgba[(size_t(height_ / 2) * size_t(width_) + size_t(width_ / 2)) * 4];
		for (float v : rgba)
			ASSERT_TRUE(std::isfinite(v));
		std::cout << "sun disc centre in format " << int(c.format) << ": (" << p[0] << ", " << p[1] << ", " << p[2] << ")" << std::endl;
		const float peak = std::max({p[0], p[1], p[2]});
		EXPECT_NEAR(peak, c.peak, c.tolerance * c.peak + 1e-6f);
		// The hue survives the clamp: 8 bits round each channel by up to half a step.
		const float step = c.format == PixelFormat::RGBA_8_UNORM ? 0.5f / 255.0f : 0.0f;
		for (int i = 0; i < 3; i++)
			EXPECT_NEAR(p[i] / peak, (&centre.x)[i] / brightest, 0.01f + 2.0f * step) << "channel " << i;
		if (c.format == PixelFormat::RGBA_8_UNORM)
			Write("celestial-sun-8-bit.png", rgba, 1.0f, 1.0f);
	}
}

TEST_P(CelestialDevice, TheMoonsLitFractionIsTheEphemerisPhase)
{
	// A night with the moon well up and partly lit.
	float t = -1.0f;
	for (float s = 0.0f; s < 30.0f && t < 0.0f; s += 0.01f)
	{
		const vec3 moon = keyframer.GetDirectionToMoonAt(s), sun = keyframer.GetDirectionToSunAt(s);
		const float f = sky::MoonIlluminatedFraction(sun, moon);
		if (moon.z > 0.5f && sun.z < -0.1f && f > 0.3f && f < 0.7f)
			t = s;
	}
	ASSERT_GE(t, 0.0f) << "no such night in a month";
	SetTime(t);
	const vec3 toMoon = keyframer.GetDirectionToMoon(), toSun = keyframer.GetDirectionToSun();
	const float expected = sky::MoonIlluminatedFraction(toSun, toMoon);
	Look(toMoon, 1.0f * kPiF / 180.0f, 128, 128);

	ASSERT_NO_FATAL_FAILURE(BeginFrame(1));
	renderer.RenderPlanets(context, context.viewStruct, nullptr, Viewport(), 1.0f);
	const std::vector<float> rgba = EndFrame();

	const sky::PlanetStruct *moon = renderer.GetPlanet(sky::BaseSkyRenderer::kMoonIndex);
	ASSERT_NE(moon, nullptr);
	const float radius = std::tan(moon->apparentRadius) * PixelsPerRadian();
	ASSERT_GT(radius, 25.0f);
	const Pixel c = Project(toMoon);
	float brightest = 0.0f;
	for (size_t i = 0; i < rgba.size(); i += 4)
		brightest = std::max(brightest, rgba[i]);
	ASSERT_GT(brightest, 0.0f);
	int disc = 0, lit = 0;
	for (int y = 0; y < height_; y++)
		for (int x = 0; x < width_; x++)
		{
			const float dx = float(x) + 0.5f - c.x, dy = float(y) + 0.5f - c.y;
			if (dx * dx + dy * dy >= radius * radius)
				continue;
			disc++;
			if (Red(rgba, x, y) > 1e-3f * brightest)
				lit++;
		}
	const float measured = float(lit) / float(disc);
	std::cout << "moon: lit fraction " << measured << ", the ephemeris' " << expected << " (disc of " << radius << " px)" << std::endl;
	EXPECT_NEAR(measured, expected, 0.05f);
	Write("celestial-moon.png", rgba, brightest);
}

TEST_P(CelestialDevice, ADepthQuadOverHalfTheSunHidesHalfOfIt)
{
	SetTime(0.45f);
	const vec3 toSun = keyframer.GetDirectionToSun();
	Look(toSun, 2.0f * kPiF / 180.0f, 128, 128);
	std::unique_ptr<crossplatform::BaseFramebuffer> fb(platform.CreateFramebuffer("occlusion"));
	fb->SetFormat(PixelFormat::RGBA_8_UNORM);
	fb->SetDepthFormat(PixelFormat::D_32_FLOAT);
	fb->SetWidthAndHeight(width_, height_, 1);
	fb->RestoreDeviceObjects(&platform);
	float occlusion = 0.0f, combined = 0.0f;
	// Enough frames for a query's ring on every back end (six on Direct3D 12).
	for (int64_t frame = 1; frame <= crossplatform::Query::kQueryLatency; frame++)
	{
		context.frameNumber = frame;
		device.Begin();
		renderer.PreRenderUpdate(context);
		fb->Activate(context);
		fb->Clear(context, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f);
		// Near depth over the left half of the view, which holds the sun's centre on its edge.
		ASSERT_NO_FATAL_FAILURE(DrawNearDepthOverLeftHalf(vec4(1.0f, 1.0f, 1.0f, 1.0f)));
		occlusion = renderer.CalcSunOcclusion(context, 0.0f);
		combined = renderer.CalcSunOcclusion(context, 0.5f);
		fb->Deactivate(context);
		ASSERT_TRUE(device.SubmitAndWait());
		// Until the first answer arrives the sun counts as hidden.
		if (frame <= 3)
		{
			EXPECT_EQ(occlusion, 1.0f) << "frame " << frame;
		}
	}
	std::cout << "sun occlusion behind half a depth quad: " << occlusion << ", with 0.5 from elsewhere " << combined << std::endl;
	EXPECT_NEAR(occlusion, 0.5f, 0.05f);
	EXPECT_NEAR(combined, 0.75f, 0.05f);
	fb->InvalidateDeviceObjects();
}

namespace
{
	// An sRGB texture's texels sampled as the device does: bilinear, wrapping in u, clamped in v, linear colour.
	struct Image
	{
		int width = 0, height = 0;
		std::vector<float> linear;

		Image(int w, int h, const std::vector<unsigned char> &rgba) : width(w), height(h)
		{
			for (unsigned char byte : rgba)
			{
				const float c = float(byte) / 255.0f;
				linear.push_back(c <= 0.04045f ? c / 12.92f : std::pow((c + 0.055f) / 1.055f, 2.4f));
			}
		}

		float Red(float u, float v) const
		{
			const float x = u * float(width) - 0.5f, y = std::clamp(v * float(height) - 0.5f, 0.0f, float(height - 1));
			const int x0 = int(std::floor(x)), y0 = int(std::floor(y)), y1 = std::min(y0 + 1, height - 1);
			const float fx = x - float(x0), fy = y - float(y0);
			auto at = [&](int i, int j) { return linear[(size_t(j) * size_t(width) + size_t(((i % width) + width) % width)) * 4]; };
			return (at(x0, y0) * (1.0f - fx) + at(x0 + 1, y0) * fx) * (1.0f - fy) + (at(x0, y1) * (1.0f - fx) + at(x0 + 1, y1) * fx) * fy;
		}
	};
}

TEST_P(CelestialDevice, TheCosmicBackgroundIsItsTextureOnTheGalacticSphere)
{
	// The texels the device samples, read back once a frame has uploaded them.
	std::unique_ptr<crossplatform::Texture> file(platform.CreateTexture("MilkyWay.png"));
	ASSERT_TRUE(file->IsValid());
	keyframer.SetBackgroundTexture("MilkyWay.png");
	keyframer.SetBackgroundBrightness(1.0f);
	SetTime(0.9f);
	const float brightness = keyframer.GetCurrentBackgroundBrightness();
	ASSERT_GE(brightness, 0.005f);
	const math::Matrix4x4 rotation = keyframer.GetInterpolatedSkyRotation();
	math::Matrix4x4 galacticToWorld, worldToGalactic;
	math::Multiply4x4(galacticToWorld, sky::GalacticToEquatorial(), rotation);
	galacticToWorld.Transpose(worldToGalactic);
	// Towards the galactic anticentre, which stands high in this night while
	// the centre is below the horizon, tilted off the plane so that both
	// show, and lowered so that the view's bottom lies below the horizon.
	const vec3 centre(-galacticToWorld.m[0] + 0.3f * galacticToWorld.m[8], -galacticToWorld.m[1] + 0.3f * galacticToWorld.m[9],
					  -galacticToWorld.m[2] + 0.3f * galacticToWorld.m[10] - 0.5f);
	Look(centre, 90.0f * kPiF / 180.0f, 128, 96);

	// The texture is made from its file on the first call and used from the next.
	for (int64_t frame = 1; frame <= 2; frame++)
	{
		ASSERT_NO_FATAL_FAILURE(BeginFrame(frame));
		file->FinishLoading(context);
		renderer.RenderCosmicBackground(context, context.viewStruct, nullptr, Viewport(), 1.0f);
		if (frame == 1)
			EndFrame();
	}
	const std::vector<float> rgba = EndFrame();
	const Image image(file->GetWidth(), file->GetLength(), Read(file.get(), 4));

	float inverse[16];
	crossplatform::MakeInvViewProjMatrix(inverse, context.viewStruct.view.m, context.viewStruct.proj.m);
	const float farKm = std::pow((float(keyframer.GetNumDistances()) - 0.5f) / float(keyframer.GetNumDistances()), 2.0f) * keyframer.GetMaxDistanceKm();
	const float horizonSine = std::sin(keyframer.GetHorizonElevation(context.viewStruct.cam_pos.z * 0.001f));
	int belowHorizon = 0;
	float worst = 0.0f, largest = 0.0f, smallest = 1e30f;
	for (int y = 0; y < height_; y += 3)
		for (int x = 0; x < width_; x += 3)
		{
			const float ndc[4] = {2.0f * (float(x) + 0.5f) / float(width_) - 1.0f, 1.0f - 2.0f * (float(y) + 0.5f) / float(height_), 0.5f, 1.0f};
			float w[4] = {0.0f, 0.0f, 0.0f, 0.0f};
			for (int j = 0; j < 4; j++)
				for (int i = 0; i < 4; i++)
					w[j] += ndc[i] * inverse[4 * i + j];
			vec3 world(w[0] / w[3], w[1] / w[3], w[2] / w[3]);
			const float l = std::sqrt(world.x * world.x + world.y * world.y + world.z * world.z);
			world = vec3(world.x / l, world.y / l, world.z / l);
			const vec3 g(world.x * worldToGalactic.m[0] + world.y * worldToGalactic.m[4] + world.z * worldToGalactic.m[8],
						 world.x * worldToGalactic.m[1] + world.y * worldToGalactic.m[5] + world.z * worldToGalactic.m[9],
						 world.x * worldToGalactic.m[2] + world.y * worldToGalactic.m[6] + world.z * worldToGalactic.m[10]);
			const crossplatform::vec2 uv = sky::BackgroundTexCoord(g);
			// The planet hides the background below the horizon.
			const bool above = sky::AboveHorizon(world, horizonSine);
			belowHorizon += above ? 0 : 1;
			const float expected = above ? image.Red(uv.x, uv.y) * brightness * keyframer.LookupLoss(0.0f, std::asin(world.z), farKm).x : 0.0f;
			const float gpu = Red(rgba, x, y);
			largest = std::max(largest, expected);
			smallest = above ? std::min(smallest, expected) : smallest;
			worst = std::max(worst, std::fabs(gpu - expected) / (expected + 0.02f * brightness));
		}
	std::cout << "cosmic background: worst error " << worst << " against the texture on the CPU" << std::endl;
	EXPECT_LE(worst, 0.08f);
	EXPECT_GT(largest, 5.0f * smallest) << "the galactic plane crosses the view";
	EXPECT_GT(belowHorizon, 0) << "the view reaches below the horizon";
	Write("celestial-background.png", rgba, largest, 1.0f / 2.2f);
	file.reset();
}

TEST_P(CelestialDevice, TheLensFlareLiesOnTheLineFromTheLightThroughTheCentre)
{
	sky::OpticsRenderer optics;
	optics.RestoreDeviceObjects(&platform);
	ASSERT_NE(optics.GetEffect(), nullptr);
	const vec3 look(0.0f, 1.0f, 0.0f);
	Look(look, 90.0f * kPiF / 180.0f, 160, 120);
	vec3 light(0.45f, 1.0f, 0.25f);
	const float length = std::sqrt(light.x * light.x + light.y * light.y + light.z * light.z);
	light = vec3(light.x / length, light.y / length, light.z / length);
	const float direction[4] = {light.x, light.y, light.z, 0.0f}, colour[3] = {100.0f, 100.0f, 100.0f};
	ASSERT_NO_FATAL_FAILURE(BeginFrame(1));
	optics.Render(context, 1.0f, direction, colour);
	const std::vector<float> rgba = EndFrame();
	optics.InvalidateDeviceObjects();
	EXPECT_NEAR(optics.GetVisibility(), 1.0f / 3.0f, 1e-6f);

	const Pixel l = Project(light), c{float(width_) / 2.0f, float(height_) / 2.0f, true};
	// The flare's core sits on the light.
	int bx = 0, by = 0;
	for (int y = 0; y < height_; y++)
		for (int x = 0; x < width_; x++)
			if (Red(rgba, x, y) > Red(rgba, bx, by))
			{
				bx = x;
				by = y;
			}
	EXPECT_NEAR(float(bx) + 0.5f, l.x, 2.0f);
	EXPECT_NEAR(float(by) + 0.5f, l.y, 2.0f);
	// The artifacts' light, away from the flare's sprite, centres on the line through the view's centre.
	const float ax = c.x - l.x, ay = c.y - l.y, along = std::sqrt(ax * ax + ay * ay);
	double sum = 0.0, off = 0.0;
	const float spriteRadius = std::tan(0.1745328f / 3.0f) * PixelsPerRadian();
	for (int y = 0; y < height_; y++)
		for (int x = 0; x < width_; x++)
		{
			const float px = float(x) + 0.5f - l.x, py = float(y) + 0.5f - l.y;
			if (px * px + py * py < 1.5f * spriteRadius * spriteRadius * 1.5f)
				continue;
			const float v = Red(rgba, x, y);
			sum += v;
			off += v * (px * ay - py * ax) / along;
		}
	ASSERT_GT(sum, 0.0);
	std::cout << "lens flare: core at (" << bx << ", " << by << ") light at (" << l.x << ", " << l.y << "), artifacts' mean distance from the line "
			  << off / sum << " px" << std::endl;
	EXPECT_LT(std::fabs(off / sum), 2.0);
	float brightest = Red(rgba, bx, by);
	Write("celestial-lens-flare.png", rgba, brightest * 0.2f);
}

TEST_P(CelestialDevice, TheHostsDepthHidesTheSunBehindItsSceneInEitherConvention)
{
	keyframer.SetMaxSunRadiance(1e8f);
	SetTime(0.45f);
	const vec3 toSun = keyframer.GetDirectionToSun();
	// The host's depth: the scene covers the left half, the right half is the far plane.
	std::unique_ptr<crossplatform::Texture> depth(platform.CreateTexture("host depth"));
	for (bool reverse : {true, false})
	{
		SCOPED_TRACE(reverse ? "reverse depth" : "forward depth");
		Look(toSun, 2.0f * kPiF / 180.0f, 128, 128);
		if (!reverse)
		{
			const float verticalFov = 2.0f * kPiF / 180.0f;
			context.viewStruct.proj = math::Matrix4x4(crossplatform::MakeDepthForwardProjectionMatrix(verticalFov, verticalFov, 1.0f, 100000.0f));
			crossplatform::ViewStruct::Init(context.viewStruct);
		}
		const float nearDepth = reverse ? 0.7f : 0.3f, farDepth = reverse ? 0.0f : 1.0f;
		std::vector<float> texels(size_t(width_ * height_));
		for (int y = 0; y < height_; y++)
			for (int x = 0; x < width_; x++)
				texels[size_t(y * width_ + x)] = x < width_ / 2 ? nearDepth : farDepth;
		depth->ensureTexture2DSizeAndFormat(&platform, width_, height_, PixelFormat::R_32_FLOAT, false, false);
		ASSERT_NO_FATAL_FAILURE(BeginFrame(reverse ? 1 : 2));
		depth->setTexels(context, texels.data(), 0, int(texels.size()));
		renderer.RenderSun(context, context.viewStruct, depth.get(), Viewport(), 1.0f);
		const std::vector<float> rgba = EndFrame();
		ExpectOnlyTheRightHalfLit(rgba);
	}
	depth.reset();
}

TEST_P(CelestialDevice, AMultisampledHostDepthHidesTheSunBehindItsScene)
{
	keyframer.SetMaxSunRadiance(1e8f);
	SetTime(0.45f);
	Look(keyframer.GetDirectionToSun(), 2.0f * kPiF / 180.0f, 128, 128);
	// The host's scene, drawn into a four-sample framebuffer, covers the left half.
	std::unique_ptr<crossplatform::BaseFramebuffer> scene = MultisampledFramebuffer("msaa scene", PixelFormat::RGBA_8_UNORM, PixelFormat::D_32_FLOAT);
	ASSERT_NO_FATAL_FAILURE(DrawHostScene(1, *scene));
	ASSERT_GT(scene->GetDepthTexture()->GetSampleCount(), 1);
	platform.ClearTexture(context, target.get(), vec4(0.0f, 0.0f, 0.0f, 0.0f));
	target->activateRenderTarget(context, -1, 0);
	renderer.RenderSun(context, context.viewStruct, scene->GetDepthTexture(), Viewport(), 1.0f);
	const std::vector<float> rgba = EndFrame();
	ExpectOnlyTheRightHalfLit(rgba);
	scene->InvalidateDeviceObjects();
}

// The background and the stars drawn into a four-sample target over the
// host's four-sample depth, resolved: where the host's scene stands nothing
// shows, elsewhere the same light as the one-sample draw without depth.
TEST_P(CelestialDevice, TheMultisampledBackgroundAndStarsResolveToTheOneSampleSky)
{
	keyframer.SetBackgroundTexture("MilkyWay.png");
	keyframer.SetBackgroundBrightness(1.0f);
	SetTime(0.9f);
	ASSERT_GE(keyframer.GetCurrentBackgroundBrightness(), 0.005f);
	ASSERT_GE(keyframer.GetCurrentStarBrightness(), 0.05f);
	// A wide view of the high night sky: the galaxy's glow and some hundred stars.
	Look(vec3(0.3f, 0.4f, 0.85f), 60.0f * kPiF / 180.0f, 64, 64, PixelFormat::RGBA_16_FLOAT);
	auto drawSky = [&](crossplatform::Texture *depth) {
		renderer.RenderCosmicBackground(context, context.viewStruct, depth, Viewport(), 1.0f);
		renderer.RenderPointStars(context, context.viewStruct, depth, Viewport(), 1.0f, 0.0f);
	};
	// The background texture is made on the first call and drawn from the next.
	ASSERT_NO_FATAL_FAILURE(BeginFrame(1));
	drawSky(nullptr);
	EndFrame();
	ASSERT_NO_FATAL_FAILURE(BeginFrame(2));
	drawSky(nullptr);
	const std::vector<float> single = EndFrame();

	std::unique_ptr<crossplatform::BaseFramebuffer> scene = MultisampledFramebuffer("msaa scene", PixelFormat::RGBA_16_FLOAT, PixelFormat::D_32_FLOAT);
	std::unique_ptr<crossplatform::BaseFramebuffer> sky = MultisampledFramebuffer("msaa sky", PixelFormat::RGBA_16_FLOAT, PixelFormat::UNKNOWN);
	ASSERT_NO_FATAL_FAILURE(DrawHostScene(3, *scene));
	sky->Activate(context);
	sky->Clear(context, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f);
	ASSERT_GT(sky->GetTexture()->GetSampleCount(), 1);
	drawSky(scene->GetDepthTexture());
	sky->Deactivate(context);
	platform.Resolve(context, target.get(), sky->GetTexture());
	const std::vector<float> resolved = SubmitAndReadTarget();
	sky->InvalidateDeviceObjects();
	scene->InvalidateDeviceObjects();

	double left = 0.0, right = 0.0, reference = 0.0, largestDifference = 0.0, brightest = 0.0;
	for (int y = 0; y < height_; y++)
		for (int x = 0; x < width_; x++)
		{
			const float v = Red(resolved, x, y), r = Red(single, x, y);
			brightest = std::max(brightest, double(r));
			if (x < width_ / 2)
				left += v;
			else
			{
				right += v;
				reference += r;
				largestDifference = std::max(largestDifference, double(std::fabs(v - r)));
			}
		}
	std::cout << "multisampled sky: right half " << right << " against " << reference << " one-sample, largest difference " << largestDifference
			  << " of the brightest " << brightest << std::endl;
	EXPECT_EQ(left, 0.0);
	ASSERT_GT(reference, 0.0);
	EXPECT_NEAR(right / reference, 1.0, 0.01);
	EXPECT_LE(largestDifference, 0.01 * brightest);
	Write("celestial-msaa-sky.png", resolved, float(brightest) * 0.5f);
}

VANTO_DEVICE_SUITE(CelestialDevice, test::kDrawing);
