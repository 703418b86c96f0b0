#pragma once
// The weather renderer on lavapipe over an environment of the test's own,
// whose sky gives light as it is (no brightness adaptation between day and
// night) from four altitude rows of tables; one view drawn into a float
// target and read back as a picture of radiance.
#include "RendererDeviceFixture.h"

#include "Clouds/CloudKeyframe.h"
#include "Clouds/CloudKeyframer.h"
#include "Clouds/Environment.h"
#include "Platform/CrossPlatform/ProjectionAnalysis.h"
#include "Platform/CrossPlatform/ProjectionMatrices.h"
#include "Platform/CrossPlatform/ViewMatrices.h"
#include "Platform/CrossPlatform/BaseFramebuffer.h"
#include "Sky/SkyKeyframer.h"
#include "Weather/BaseWeatherRenderer.h"
#include "support/BytesAs.h"
#include "support/Pi.h"
#include "support/ProgramSkyShelf.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace vanto::test
{
	inline float Luminance(const crossplatform::vec3 &c) { return 0.2126f * c.x + 0.7152f * c.y + 0.0722f * c.z; }

	struct WeatherPicture
	{
		std::vector<float> rgba; // as drawn: radiance times the exposure
		int width = 0, height = 0;
		float exposure = 1.0f;
		// The radiance drawn at a pixel.
		crossplatform::vec3 At(int x, int y) const
		{
			const float *p = &rgba[size_t(y * width + x) * 4];
			return crossplatform::vec3(p[0], p[1], p[2]) / exposure;
		}
		// Mean over a block of rows and columns.
		crossplatform::vec3 Mean(int x0, int x1, int y0, int y1) const
		{
			crossplatform::vec3 s(0.0f, 0.0f, 0.0f);
			for (int y = y0; y < y1; y++)
				for (int x = x0; x < x1; x++)
					s = s + At(x, y);
			return s / float((x1 - x0) * (y1 - y0));
		}
	};

	class WeatherDeviceTest : public RendererDeviceTest
	{
	protected:
		void SetUp() override
		{
			ASSERT_NO_FATAL_FAILURE(RendererDeviceTest::SetUp());
			sky = environment.skyKeyframer;
			sky->ShareMultipleScattering(test::ProgramSkyShelf());
			sky->SetNumAltitudes(4);
			sky->SetBrightnessPower(1.0f);
		}
		// Fixtures that own more device objects release them before calling this.
		void TearDown() override
		{
			target.reset();
			depth.reset();
			weather.reset();
			RendererDeviceTest::TearDown();
		}

		// The weather renderer over the environment, restored on the platform.
		void RestoreWeather()
		{
			weather = std::make_unique<clouds::BaseWeatherRenderer>(&environment, nullptr);
			// Cloud faces of 128 texels keep about a texel to a pixel of the
			// small views here; at the default 512 the faces were most of a
			// frame's work on lavapipe.
			weather->SetMaxCubemapResolution(128);
			weather->RestoreDeviceObjects(&platform);
			UseSmallWorleyVolume();
		}

		// The smallest Worley volume the clouds take, set once the restore has
		// made the cloud renderer: at the default size its generation is most
		// of a first frame on lavapipe, and these tests look at where clouds,
		// their shadows and the sky are, not at the clouds' fine shape (the
		// noise tests check the volumes themselves).
		void UseSmallWorleyVolume() { weather->GetCloudRenderer()->worleySize = 16; }

		// The view's float target and its depth, which every frame sets to the
		// surfaces placed (none at first: the far plane of reversed depth,
		// nothing but sky and cloud).
		void MakeTargets(int w, int h)
		{
			width = w;
			height = h;
			depths.assign(size_t(width * height), 0.0f);
			target.reset(platform.CreateFramebuffer("weather"));
			target->SetFormat(crossplatform::PixelFormat::RGBA_32_FLOAT);
			target->SetWidthAndHeight(width, height, 1);
			target->RestoreDeviceObjects(&platform);
			depth.reset(platform.CreateTexture("depth"));
			depth->ensureTexture2DSizeAndFormat(&platform, width, height, crossplatform::PixelFormat::R_32_FLOAT);
		}

		// A clear sky (the cloud layer hidden, its keyframes kept) with the sun
		// where given, its tables made.
		void SetClearSky(float sunAzimuthDegrees, float sunElevationDegrees)
		{
			sky->OverrideSunDirection(sunAzimuthDegrees * kDegrees, sunElevationDegrees * kDegrees);
			sky->OverrideMoonDirection(0.0f, -60.0f * kDegrees);
			clouds::CloudKeyframer *c = environment.cloudKeyframer;
			c->SetVisible(false);
			if (c->GetNumKeyframes() == 0)
				for (float t : {0.0f, 1.0f})
					c->CreateKeyframe(t);
			sky->Reset();
			environment.Update();
			sky->FinishTables();
			environment.Update();
		}

		// The cloud layer's keyframes by name, as a host changes them: low
		// cloud based at 1 km, broken cloud of 0.01 per metre, or, given an
		// extinction per metre at full density, a deck 2 km deep, dense from
		// base to top without gaps.
		void SetCloudKeyframes(float cloudiness, float deckExtinction = 0.0f)
		{
			clouds::CloudKeyframer *c = environment.cloudKeyframer;
			if (c->GetNumKeyframes() == 0)
				for (float t : {0.0f, 1.0f})
					c->CreateKeyframe(t);
			const bool deck = deckExtinction > 0.0f;
			const clouds::CloudKeyframe usual;
			const std::pair<const char *, float> values[] = {
				{"cloudiness", cloudiness},
				{"cloudBase", 1.0f},
				{"extinction", deck ? deckExtinction : 0.01f},
				{"cloudHeight", deck ? 2.0f : usual.cloudHeight},
				{"distributionBaseLayer", deck ? 1.0f : usual.distributionBaseLayer},
				{"distributionTransition", deck ? 0.05f : usual.distributionTransition},
				{"upperDensity", deck ? 1.0f : usual.upperDensity},
			};
			for (int i = 0; i < c->GetNumKeyframes(); i++)
				for (const auto &[name, value] : values)
					c->GetKeyframe(i)->SetFloat(name, value);
		}

		// The layer eases from its last state toward changed keyframes,
		// subdivision by subdivision: each new generation of the volumes
		// comes nearer, until the layer holds the cloudiness.
		void WaitForCloudiness(float cloudiness)
		{
			clouds::CloudKeyframer *c = environment.cloudKeyframer;
			bool reached = false;
			for (int i = 0; i < 30 && !reached; i++)
			{
				weather->GetCloudRenderer()->InvalidateCloudTextures();
				environment.Update();
				reached = true;
				for (int slot = 0; slot < 3; slot++)
					reached = reached && std::fabs(c->GetSubdivisionKeyframe(slot)->cloudiness - cloudiness) < 0.01f;
			}
			ASSERT_TRUE(reached) << "the cloud layer took the changed keyframes";
		}

		// The camera at an altitude looking toward an azimuth, pitched up, with the vertical field (degrees).
		void LookToward(float altitudeMetres, float azimuthDegrees, float pitchDegrees, float verticalFovDegrees)
		{
			const float az = azimuthDegrees * kDegrees, pitch = pitchDegrees * kDegrees;
			const float look[3] = {std::sin(az) * std::cos(pitch), std::cos(az) * std::cos(pitch), std::sin(pitch)};
			LookAlong(look, altitudeMetres, verticalFovDegrees * kDegrees);
		}

		// A surface this far along the view's axis in the pixel (reversed depth, near plane 1 m).
		void PlaceSurface(int x, int y, float axisMetres) { depths[size_t(y * width + x)] = 1.0f / axisMetres; }

		// The distance (km) to the pixel's surface along its ray, as the
		// composite reads it from the depth; the fades' end without one.
		float PixelDistanceKm(int x, int y) const
		{
			const float maxKm = sky->GetMaxDistanceKm(), d = depths[size_t(y * width + x)];
			if (d <= 0.0f)
				return maxKm;
			const crossplatform::ViewStruct &v = context.viewStruct;
			const crossplatform::vec4 p = crossplatform::GetDepthToDistanceParameters(v, maxKm * 1000.0f);
			const float tx = ((float(x) + 0.5f) / float(width) * 2.0f - 1.0f + v.frustum.horizontalOffset) * v.frustum.tanHalfHorizontalFov;
			const float ty = (1.0f - (float(y) + 0.5f) / float(height) * 2.0f + v.frustum.verticalOffset) * v.frustum.tanHalfVerticalFov;
			const float fraction = (p.x / (d * p.y + p.z) + d * p.w) * std::sqrt(1.0f + tx * tx + ty * ty);
			return std::min(fraction, 1.0f) * maxKm;
		}

		// View 1: a camera at the altitude looking along the direction, z up,
		// with the vertical field and reversed depth.
		void LookAlong(const float look[3], float altitudeMetres, float verticalFov)
		{
			const float up[3] = {0.0f, 0.0f, 1.0f}, position[3] = {0.0f, 0.0f, altitudeMetres};
			crossplatform::ViewStruct &view = context.viewStruct;
			view.view_id = 1;
			crossplatform::MakeViewMatrixFromDirection(view.view, look, up, position);
			const float horizontalFov = 2.0f * std::atan(std::tan(verticalFov / 2.0f) * float(width) / float(height));
			view.proj = math::Matrix4x4(crossplatform::MakeDepthReversedProjectionMatrix(horizontalFov, verticalFov, 1.0f, 0.0f));
			crossplatform::ViewStruct::Init(view);
		}

		// The world direction of a pixel's centre, as the composite finds it
		// from the view's inverse view-projection.
		crossplatform::vec3 PixelDirection(int x, int y) const
		{
			const float ndc[4] = {(float(x) + 0.5f) / float(width) * 2.0f - 1.0f, 1.0f - (float(y) + 0.5f) / float(height) * 2.0f, 1.0f, 1.0f};
			const float *m = context.viewStruct.invViewProj;
			float p[4];
			for (int i = 0; i < 4; i++)
				p[i] = m[i] * ndc[0] + m[4 + i] * ndc[1] + m[8 + i] * ndc[2] + m[12 + i] * ndc[3];
			const crossplatform::vec3 d(p[0] / p[3], p[1] / p[3], p[2] / p[3]);
			return d / std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
		}

		// One frame: the weather's update at the time, then the view drawn
		// into the target cleared to the background radiance. afterUpdate
		// runs between the two.
		void DrawFrame(float time, clouds::RenderFlags flags, float exposure, const std::function<void()> &afterUpdate = {},
					   float background = 0.0f)
		{
			device.Begin();
			depth->setTexels(context, depths.data(), 0, width * height);
			weather->PreRenderUpdate(context, time);
			if (afterUpdate)
				afterUpdate();
			target->Activate(context);
			target->Clear(context, background, background, background, 0.0f, 0.0f);
			const crossplatform::int4 viewports[3] = {crossplatform::int4(0, 0, width, height), {}, {}};
			crossplatform::vec3 colour(1.0f, 1.0f, 1.0f);
			weather->Render(context, &context.viewStruct, flags, exposure, 1.0f, depth.get(), nullptr, viewports, nullptr, &colour, 0);
			target->Deactivate(context);
			EXPECT_TRUE(device.SubmitAndWait());
			context.frameNumber++;
		}

		// What the target holds, drawn with the exposure; also written as a
		// PNG exposed for its own mean, with a display gamma.
		WeatherPicture ReadPicture(const std::string &pngName, float exposure = 1.0f)
		{
			const std::vector<unsigned char> bytes = Read(target->GetTexture(), 16);
			WeatherPicture p;
			p.width = width;
			p.height = height;
			p.exposure = exposure;
			p.rgba = BytesAs<float>(bytes);
			double sum = 0.0;
			for (size_t i = 0; i + 3 < p.rgba.size(); i += 4)
				sum += Luminance(crossplatform::vec3(p.rgba[i], p.rgba[i + 1], p.rgba[i + 2]));
			const float scale = 0.3f / std::max(float(sum / double(width * height)), 1e-12f);
			std::vector<unsigned char> rgba;
			for (size_t i = 0; i + 3 < p.rgba.size(); i += 4)
			{
				for (int c = 0; c < 3; c++)
					rgba.push_back((unsigned char)(255.0f * std::pow(std::clamp(p.rgba[i + c] * scale, 0.0f, 1.0f), 1.0f / 2.2f)));
				rgba.push_back(255);
			}
			EXPECT_TRUE(WritePng(pngName, width, height, rgba));
			return p;
		}

		clouds::Environment environment;
		sky::SkyKeyframer *sky = nullptr;
		std::unique_ptr<clouds::BaseWeatherRenderer> weather;
		std::unique_ptr<crossplatform::BaseFramebuffer> target;
		std::unique_ptr<crossplatform::Texture> depth;
		std::vector<float> depths; // reversed depth a pixel: 1 / metres along the view's axis, 0 for none
		int width = 0, height = 0;
	};

	// The weather renderer restored and a view of Width x Height made before each test.
	template <int Width, int Height>
	class WeatherViewTest : public WeatherDeviceTest
	{
	protected:
		void SetUp() override
		{
			ASSERT_NO_FATAL_FAILURE(WeatherDeviceTest::SetUp());
			RestoreWeather();
			MakeTargets(Width, Height);
		}
	};
}
