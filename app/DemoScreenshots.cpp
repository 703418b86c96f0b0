#include "app/DemoScreenshots.h"

#include "Base/MemoryInterface.h"
#include "Frame/CelvaneRenderer.h"
#include "Clouds/Environment.h"
#include "Platform/CrossPlatform/Camera.h"
#include "Platform/CrossPlatform/Texture.h"
#include "Platform/Vulkan/RenderPlatform.h"
#include "Platform/Vulkan/TextureFile.h"
#include "Sky/SkyKeyframer.h"
#include "Terrain/BaseTerrainRenderer.h"
#include "Terrain/TerrainHeightMap.h"
#include "tools/HeadlessHost/HeadlessDevice.h"
#include "tools/HeadlessHost/ImageFiles.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <memory>
#include <numbers>

namespace vanto::demo
{
	namespace
	{
		constexpr float kDegrees = std::numbers::pi_v<float> / 180.0f;
		// "sunrise" and "sunset": the sun this high, low enough for the
		// long light path through the air and still clear of the ground.
		constexpr float kLowSunElevation = 2.0f * kDegrees;
		// The camera stands this far above the ground below it and looks
		// toward the sun's azimuth, pitched up so that the picture reaches
		// from a little below the horizon to the zenith.
		constexpr float kCameraClearanceMetres = 300.0f;
		constexpr float kCameraPitch = 40.0f * kDegrees;
		constexpr float kVerticalFieldOfView = 100.0f * kDegrees;

		// Frames drawn before each screenshot.
		constexpr int kSettlingFrames = 4;

		// Records one frame with the next frame number, submits it and waits.
		template <typename Draw>
		bool DrawFrame(vulkan::HeadlessDevice &device, crossplatform::DeviceContext &immediate, Draw draw)
		{
			immediate.frameNumber++;
			device.Begin();
			const bool drawn = draw();
			return device.SubmitAndWait() && drawn;
		}

		bool Fail(const std::string &message)
		{
			std::cerr << "celvane-demo: " << message << std::endl;
			return false;
		}

		bool ResolveHours(clouds::Environment &environment, const DemoTime &time, float &hours)
		{
			if (time.kind == DemoTime::Kind::Hours)
			{
				hours = time.hours;
				return true;
			}
			const bool rising = time.kind == DemoTime::Kind::Sunrise;
			return FindSunElevationTime(environment, kLowSunElevation, rising, hours) ||
				   Fail(std::string("the sun does not ") + (rising ? "rise" : "set") + " in this sequence, so there is no " + time.name);
		}

		// Faces the sun's azimuth (north when the sun is at the zenith or nadir).
		void AimCamera(crossplatform::Camera &camera, const crossplatform::vec3 &toSun, float height)
		{
			const float across = std::sqrt(toSun.x * toSun.x + toSun.y * toSun.y);
			const float x = across < 1e-4f ? 0.0f : toSun.x / across, y = across < 1e-4f ? 1.0f : toSun.y / across;
			const float look[3] = {x * std::cos(kCameraPitch), y * std::cos(kCameraPitch), std::sin(kCameraPitch)};
			camera.SetPosition(0.0f, 0.0f, height);
			camera.LookInDirection(look);
		}

		// The picture for people: the saved radiance read back from its file,
		// which also shows that the file is there and whole.
		bool WritePreview(const std::string &hdrPath, const std::string &pngPath)
		{
			vulkan::FloatTextureFileImage image;
			std::string problem;
			if (!vulkan::DecodeFloatTextureFile(hdrPath, image, &problem))
				return Fail("the screenshot " + hdrPath + " was not written: " + problem);
			const std::vector<unsigned char> picture = vulkan::ToneMap(image.texels, vulkan::ChooseExposure(image.texels));
			if (!vulkan::WritePngFile(pngPath, image.width, image.height, picture, problem))
				return Fail("cannot write " + pngPath + ": " + problem);
			std::printf("Wrote %s and %s (%dx%d)\n", hdrPath.c_str(), pngPath.c_str(), image.width, image.height);
			return true;
		}
	}

	bool FindSunElevationTime(clouds::Environment &environment, float elevation, bool rising, float &hours)
	{
		sky::SkyKeyframer *sky = environment.skyKeyframer;
		if (!sky)
			return false;
		// Minute steps over the half day, then halving between the two minutes that straddle it.
		constexpr int kSteps = 12 * 60;
		const float start = rising ? 0.0f : 12.0f, step = 12.0f / float(kSteps);
		const float target = std::sin(elevation);
		auto above = [&](float h) { return sky->GetDirectionToSunAt(h / 24.0f).z > target; };
		bool previous = above(start);
		for (int i = 1; i <= kSteps; ++i)
		{
			float low = start + step * float(i - 1), high = start + step * float(i);
			if (above(high) == previous)
				continue;
			for (int k = 0; k < 16; ++k)
			{
				const float mid = 0.5f * (low + high);
				(above(mid) == previous ? low : high) = mid;
			}
			// Rising: below, then above; setting: above, then below.
			if (previous != rising)
			{
				hours = 0.5f * (low + high);
				return true;
			}
			previous = !previous;
		}
		return false;
	}

	bool SaveDemoScreenshots(clouds::Environment &environment, const DemoOptions &options)
	{
		std::error_code ec;
		std::filesystem::create_directories(options.screenshotFolder, ec);
		if (ec || !std::filesystem::is_directory(options.screenshotFolder))
			return Fail("cannot make the folder " + options.screenshotFolder + (ec ? ": " + ec.message() : ": it is not a folder"));
		// Every time is checked before the device is made.
		std::vector<float> hours(options.times.size());
		for (size_t i = 0; i < options.times.size(); ++i)
			if (!ResolveHours(environment, options.times[i], hours[i]))
				return false;

		vulkan::HeadlessDevice device(options.validation);
		if (!device.IsValid())
			return Fail("no Vulkan device: " + device.GetFailure());
		vulkan::RenderPlatform platform;
		platform.SetShaderBinaryPath(VANTO_SHADER_BINARY_DIR);
		platform.PushTexturePath(VANTO_DATA_DIR "/Textures");
		platform.RestoreDeviceObjects(device.GetDeviceRecord());
		crossplatform::DeviceContext &immediate = platform.GetImmediateContext();
		immediate.platform_context = device.GetCommandBufferPointer();
		immediate.renderPlatform = &platform;

		bool ok = true;
		{
			clouds::CelvaneRenderer owner(&environment, nullptr, base::GetDefaultMemoryInterface(), true);
			owner.environment = &environment;
			owner.RestoreDeviceObjects(&platform);
			owner.RecompileShaders();
			crossplatform::Camera camera;
			camera.SetVerticalFieldOfViewDegrees(kVerticalFieldOfView / kDegrees);
			owner.SetCamera(0, &camera);
			// Screenshots are taken of view 0, which settles in a target of the same size.
			owner.AddView(false);
			std::unique_ptr<crossplatform::Texture> scratch(platform.CreateTexture("settling"));
			scratch->ensureTexture2DSizeAndFormat(&platform, options.width, options.height, crossplatform::PixelFormat::RGBA_16_FLOAT, false, true);
			terrain::BaseTerrainRenderer *ground = owner.GetTerrainRenderer();
			const float cameraHeight = std::max(ground ? ground->GetHeightMap().GetHeightAt(0.0f, 0.0f) : 0.0f, 0.0f) + kCameraClearanceMetres;
			for (size_t i = 0; ok && i < options.times.size(); ++i)
			{
				sky::SkyKeyframer *sky = environment.skyKeyframer;
				sky->SetTime(hours[i] / 24.0f);
				environment.SetRealTime(double(hours[i]) * 3600.0);
				environment.Update();
				sky->FinishTables();
				AimCamera(camera, sky->GetDirectionToSun(), cameraHeight);
				std::printf("%s: %.2f h, sun %.1f degrees high\n", options.times[i].name.c_str(), hours[i],
							std::asin(std::clamp(sky->GetDirectionToSun().z, -1.0f, 1.0f)) / kDegrees);

				const std::filesystem::path folder(options.screenshotFolder);
				const std::string hdrPath = (folder / (options.times[i].name + ".hdr")).string();
				const std::string pngPath = (folder / (options.times[i].name + ".png")).string();
				// The light that the sky's queries read back and the clouds'
				// generation take some frames to arrive: view 0 is drawn until
				// they have, then shot.
				for (int f = 0; ok && f < kSettlingFrames; ++f)
					ok = DrawFrame(device, immediate, [&] {
						crossplatform::DeviceContext context = immediate;
						context.viewStruct.view_id = 0;
						scratch->activateRenderTarget(context);
						owner.RenderView(context);
						scratch->deactivateRenderTarget(context);
						return true;
					});
				ok = ok && DrawFrame(device, immediate, [&] { return owner.SaveScreenshot(hdrPath.c_str(), options.width, options.height, 1.0f, 0.44f); });
				// The platform writes a saved texture once its frame is done. The
				// driver's threads may have left a stale error number, which the
				// file writer would report as its own.
				errno = 0;
				platform.WriteSavedTextures();
				ok = ok ? WritePreview(hdrPath, pngPath) : Fail("the screenshot " + hdrPath + " was refused");
			}
			scratch.reset();
			owner.InvalidateDeviceObjects();
		}
		platform.InvalidateDeviceObjects();
		if (options.validation && !device.GetValidationMessages().empty())
		{
			for (const std::string &message : device.GetValidationMessages())
				std::cerr << message << std::endl;
			return Fail(std::to_string(device.GetValidationMessages().size()) + " validation messages");
		}
		return ok;
	}
}
