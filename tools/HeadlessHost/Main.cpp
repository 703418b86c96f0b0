// A headless host for the Vulkan back end: creates a device on the first
// Vulkan driver (lavapipe on machines without a GPU), hands it to the render
// platform, draws the test picture into a texture through the platform and
// writes it as a PNG.
//   vanto-headless-host [output.png] [--shaders folder] [--no-validation]
#include "Platform/Vulkan/RenderPlatform.h"
#include "Platform/Vulkan/Texture.h"
#include "tools/HeadlessHost/HeadlessDevice.h"

#include "Platform/CrossPlatform/ConstantBuffer.h"
#include "Platform/CrossPlatform/DebugConstants.h"
#include "Platform/CrossPlatform/Effect.h"

#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb/stb_image_write.h>

#include <iostream>
#include <memory>
#include <string>

using namespace vanto;

int main(int argc, char **argv)
{
	std::string output = "celvane-frame.png";
	std::string shaders = VANTO_SHADER_BINARY_DIR;
	bool validation = true;
	for (int i = 1; i < argc; ++i)
	{
		std::string a = argv[i];
		if (a == "--shaders" && i + 1 < argc)
			shaders = argv[++i];
		else if (a == "--no-validation")
			validation = false;
		else
			output = a;
	}

	vulkan::HeadlessDevice device(validation);
	if (!device.IsValid())
	{
		std::cerr << "vanto-headless-host: no Vulkan device: " << device.GetFailure() << std::endl;
		return 1;
	}
	std::cout << "Device: " << device.GetDeviceName() << (validation ? " (validation on)" : "") << std::endl;

	const int size = 256;
	int status = 0;
	{
		vulkan::RenderPlatform platform;
		platform.SetShaderBinaryPath(shaders.c_str());
		platform.RestoreDeviceObjects(device.GetDeviceRecord());

		crossplatform::DeviceContext context;
		context.platform_context = device.GetCommandBufferPointer();
		context.renderPlatform = &platform;
		context.frameNumber = 1;

		std::unique_ptr<crossplatform::Effect> pattern(platform.CreateEffect("test_pattern"));
		std::unique_ptr<crossplatform::Effect> debug(platform.CreateEffect("debug"));
		crossplatform::ConstantBuffer<crossplatform::DebugConstants> constants;
		constants.RestoreDeviceObjects(&platform);
		std::unique_ptr<vulkan::Texture> target(static_cast<vulkan::Texture *>(platform.CreateTexture("frame")));
		target->ensureTexture2DSizeAndFormat(&platform, size, size, crossplatform::PixelFormat::RGBA_8_UNORM, false, true);
		if (!pattern || !debug || !pattern->GetTechniqueByName("pattern"))
		{
			std::cerr << "vanto-headless-host: the test effects are missing from " << shaders << std::endl;
			status = 1;
		}
		else
		{
			device.Begin();
			target->activateRenderTarget(context);
			pattern->Apply(context, "pattern", 0);
			platform.DrawQuad(context);
			pattern->Unapply(context);
			// A translucent dark band across the lower middle, drawn over the
			// picture in a render pass of its own.
			constants.rect = {-0.75f, -0.6f, 1.5f, 0.2f};
			constants.multiplier = {0.0f, 0.0f, 0.0f, 0.6f};
			debug->SetConstantBuffer(context, &constants);
			debug->Apply(context, "untextured", "blend");
			platform.DrawQuad(context);
			debug->Unapply(context);
			target->deactivateRenderTarget(context);
			if (!device.SubmitAndWait())
			{
				std::cerr << "vanto-headless-host: submitting the frame failed" << std::endl;
				status = 1;
			}
			else
			{
				std::vector<unsigned char> pixels =
					device.ReadImage(target->GetImage(), target->GetLayout(0, 0), target->GetLayout(0, 0), size, size, 4);
				if (pixels.size() != size_t(size * size * 4) || !stbi_write_png(output.c_str(), size, size, 4, pixels.data(), size * 4))
				{
					std::cerr << "vanto-headless-host: cannot write " << output << std::endl;
					status = 1;
				}
				else
					std::cout << "Wrote " << output << " (" << size << "x" << size << ")" << std::endl;
			}
		}
		target.reset();
		pattern.reset();
		debug.reset();
		constants.InvalidateDeviceObjects();
		platform.InvalidateDeviceObjects();
	}
	for (const std::string &m : device.GetValidationMessages())
		std::cerr << "validation: " << m << std::endl;
	if (!device.GetValidationMessages().empty())
		status = 1;
	return status;
}
