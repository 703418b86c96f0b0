/*
 * Sets up one plug-in view and everything it draws into in the constructor, then lets a test draw
 * it repeatedly and read the picture back. The device context built there is reused by each Draw,
 * which renews only its frame number; it is public, so a test can change the view between draws.
 * Draw returns after the submission, and ReadColour then copies the colour target out. The device
 * and the renderer are held by reference and must outlive the object.
 */
#pragma once
// A host's frame for the plug-in renderer on lavapipe: a half-float colour
// target with its reversed depth at the far plane, and one view looking
// along a pitch from 100 m up; Draw records, submits and waits for a frame.
#include "Plugins/UE4/PluginRenderInterface/InterfaceCodes.h"
#include "Plugins/UE4/PluginRenderInterface/PluginCelvaneRenderer.h"

#include "Platform/CrossPlatform/ProjectionMatrices.h"
#include "Platform/CrossPlatform/ViewMatrices.h"
#include "Platform/Vulkan/Framebuffer.h"
#include "Platform/Vulkan/Texture.h"
#include "support/Pi.h"
#include "tools/HeadlessHost/HeadlessDevice.h"

#include <cmath>
#include <memory>
#include <vector>

namespace vanto::test
{
	class HostFrame
	{
	public:
		HostFrame(vulkan::HeadlessDevice &hostDevice, PluginCelvaneRenderer &plugin, int targetWidth, int targetHeight, float pitchDegrees,
				  float verticalFovDegrees)
			: device(hostDevice), renderer(plugin), width(targetWidth), height(targetHeight)
		{
			// The platform is used at once, so the renderer must already have one when a HostFrame
			// is made.
			crossplatform::RenderPlatform *platform = renderer.GetRenderPlatform();
			target.reset(static_cast<vulkan::Framebuffer *>(platform->CreateFramebuffer("host")));
			target->SetFormat(crossplatform::PixelFormat::RGBA_16_FLOAT);
			target->SetWidthAndHeight(width, height, 1);
			target->RestoreDeviceObjects(platform);
			depth.reset(platform->CreateTexture("host depth"));
			depth->ensureTexture2DSizeAndFormat(platform, width, height, crossplatform::PixelFormat::R_32_FLOAT);

			context.platform_context = device.GetCommandBufferPointer();
			context.renderPlatform = platform;
			crossplatform::ViewStruct &view = context.viewStruct;
			view.view_id = renderer.AddView(true);
			const float pitch = pitchDegrees * kDegrees, verticalFov = verticalFovDegrees * kDegrees;
			// A positive pitch tips the view upwards from +y towards +z: 30 degrees gives a look
			// of about (0, 0.87, 0.5).
			const float look[3] = {0.0f, std::cos(pitch), std::sin(pitch)}, up[3] = {0.0f, 0.0f, 1.0f}, position[3] = {0.0f, 0.0f, 100.0f};
			crossplatform::MakeViewMatrixFromDirection(view.view, look, up, position);
			// The aspect ratio scales the tangent of the half angle, not the angle: at 90 degrees
			// vertical on a 2:1 target, 2 * atan(1 * 2) is about 127 degrees, not 180.
			const float horizontalFov = 2.0f * std::atan(std::tan(verticalFov / 2.0f) * float(width) / float(height));
			view.proj = math::Matrix4x4(crossplatform::MakeDepthReversedProjectionMatrix(horizontalFov, verticalFov, 1.0f, 0.0f));
			crossplatform::ViewStruct::Init(view);
		}

		// One frame of the view; false when the frame call or the submission failed.
		bool Draw(int frameNumber)
		{
			context.frameNumber = frameNumber;
			device.Begin();
			// With reversed depth 0 is the far plane, so no geometry hides the sky.
			const std::vector<float> far(size_t(width * height), 0.0f);
			depth->setTexels(context, far.data(), 0, width * height);
			target->Activate(context);
			target->Clear(context, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f);
			const crossplatform::Viewport viewports[3] = {{0, 0, width, height}, {}, {}};
			const int result = renderer.RenderFrame(context, depth.get(), viewports, viewports, 0, 1.0f, 1.0f, frameNumber);
			target->Deactivate(context);
			// The submission stands first so that the commands are submitted and waited for even
			// when the frame call failed.
			return device.SubmitAndWait() && result == RESULT_DONE;
		}

		// The colour target's texels, 8 bytes (four halves) each.
		std::vector<unsigned char> ReadColour()
		{
			auto *colour = static_cast<vulkan::Texture *>(target->GetTexture());
			return device.ReadImage(colour->GetImage(), colour->GetLayout(0, 0), colour->GetLayout(0, 0), uint32_t(width), uint32_t(height), 8);
		}

		crossplatform::DeviceContext context;

	private:
		vulkan::HeadlessDevice &device;
		PluginCelvaneRenderer &renderer;
		int width, height;
		std::unique_ptr<vulkan::Framebuffer> target;
		std::unique_ptr<crossplatform::Texture> depth;
	};
}
