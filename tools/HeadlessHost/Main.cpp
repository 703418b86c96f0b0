// A headless host for the Vulkan back end: creates a device on the first
// Vulkan driver (lavapipe on machines without a GPU), hands it to the render
// platform, draws one frame through the platform and writes it as a PNG.
// The frame uses every kind of pass the renderers need: a framebuffer with
// colour and depth, a cubemap framebuffer drawn face by face, a compute pass
// that fills a volume, and triangles read from a structured buffer.
//   vanto-headless-host [output.png] [--shaders folder] [--no-validation]
#include "Platform/Vulkan/Framebuffer.h"
#include "Platform/Vulkan/RenderPlatform.h"
#include "Platform/Vulkan/Texture.h"
#include "tools/HeadlessHost/HeadlessDevice.h"
#include "tools/HeadlessHost/ImageFiles.h"

#include "Platform/CrossPlatform/ConstantBuffer.h"
#include "Platform/CrossPlatform/DebugConstants.h"
#include "Platform/CrossPlatform/Effect.h"
#include "Platform/CrossPlatform/EffectPass.h"
#include "Platform/CrossPlatform/EffectTechnique.h"
#include "Platform/CrossPlatform/StructuredBuffer.h"

#include <cmath>
#include <iostream>
#include <memory>
#include <set>
#include <string>

using namespace vanto;
using crossplatform::PixelFormat;
using crossplatform::vec4;

namespace
{
	// A vertex of the scene effect's triangle lists.
	struct SceneVertex
	{
		vec4 position; // clip space; z is the depth
		vec4 colour;
	};

	constexpr int kFrameSize = 256;
	constexpr int kCubeSize = 32;
	constexpr int kVolumeSize = 8;

	bool HasShaders(crossplatform::Effect &effect, const char *technique, bool compute)
	{
		crossplatform::EffectTechnique *t = effect.GetTechniqueByName(technique);
		crossplatform::EffectPass *pass = t ? t->GetPass(0) : nullptr;
		if (!pass)
			return false;
		if (compute)
			return pass->HasShader(crossplatform::SHADERTYPE_COMPUTE);
		return pass->HasShader(crossplatform::SHADERTYPE_VERTEX) && pass->HasShader(crossplatform::SHADERTYPE_PIXEL);
	}

	// Everything the frame draws with, made once the platform has its device.
	class HostFrame
	{
	public:
		explicit HostFrame(vulkan::RenderPlatform &p) : platform(p)
		{
			pattern.reset(platform.CreateEffect("test_pattern"));
			scene.reset(platform.CreateEffect("scene"));
			debug = platform.GetDebugEffect();
			frame.reset(static_cast<vulkan::Framebuffer *>(platform.CreateFramebuffer("frame")));
			frame->SetFormat(PixelFormat::RGBA_8_UNORM);
			frame->SetDepthFormat(PixelFormat::D_32_FLOAT);
			frame->SetWidthAndHeight(kFrameSize, kFrameSize, 1);
			frame->RestoreDeviceObjects(&platform);
			cube.reset(static_cast<vulkan::Framebuffer *>(platform.CreateFramebuffer("cube")));
			cube->SetAsCubemap(kCubeSize, 1, PixelFormat::RGBA_8_UNORM);
			cube->RestoreDeviceObjects(&platform);
			volume.reset(static_cast<vulkan::Texture *>(platform.CreateTexture("volume")));
			volume->ensureTexture3DSizeAndFormat(&platform, kVolumeSize, kVolumeSize, kVolumeSize, PixelFormat::RGBA_8_UNORM, true);
			triangles.RestoreDeviceObjects(&platform, 9);
		}

		~HostFrame() { triangles.InvalidateDeviceObjects(); }

		// Every technique the frame draws with, each with the shaders of its
		// first pass: a truncated effect file can name a pass and no shader.
		bool IsComplete() const
		{
			return pattern && scene && debug && HasShaders(*pattern, "pattern", false) && HasShaders(*scene, "fill_volume", true) &&
				   HasShaders(*scene, "buffer_triangles", false);
		}

		void Record(crossplatform::DeviceContext &context)
		{
			DrawCubeFaces(context);
			FillVolume(context);
			frame->Activate(context);
			frame->Clear(context, 0.02f, 0.03f, 0.08f, 1.0f, 1.0f);
			pattern->Apply(context, "pattern", 0);
			platform.DrawQuad(context);
			pattern->Unapply(context);
			DrawTriangles(context);
			ShowCubeFaces(context);
			ShowVolume(context);
			frame->Deactivate(context);
		}

		vulkan::Texture *GetColour() const { return static_cast<vulkan::Texture *>(frame->GetTexture()); }

	private:
		// Each face of the cubemap gets its own colour and a bar of its complement.
		void DrawCubeFaces(crossplatform::DeviceContext &context)
		{
			static const vec4 faceColours[6] = {{0.9f, 0.2f, 0.2f, 1}, {0.2f, 0.8f, 0.2f, 1}, {0.2f, 0.3f, 0.9f, 1},
												{0.9f, 0.8f, 0.2f, 1}, {0.2f, 0.8f, 0.8f, 1}, {0.8f, 0.2f, 0.8f, 1}};
			for (int face = 0; face < 6; ++face)
			{
				const vec4 &c = faceColours[face];
				cube->SetCubeFace(face);
				cube->Activate(context);
				cube->Clear(context, c.x, c.y, c.z, 1.0f, 1.0f);
				DebugQuad(context, "untextured", nullptr, {-0.8f, -0.2f + 0.1f * float(face), 1.6f, 0.25f}, {1 - c.x, 1 - c.y, 1 - c.z, 1});
				cube->Deactivate(context);
			}
		}

		void FillVolume(crossplatform::DeviceContext &context)
		{
			scene->SetUnorderedAccessView(context, "volumeOut", volume.get());
			scene->Apply(context, "fill_volume", 0);
			platform.DispatchCompute(context, (kVolumeSize + 3) / 4, (kVolumeSize + 3) / 4, (kVolumeSize + 3) / 4);
			scene->Unapply(context);
			scene->UnbindTextures(context);
		}

		// Three overlapping triangles at different depths, drawn far to near
		// and near to far: the depth test sorts them either way.
		void DrawTriangles(crossplatform::DeviceContext &context)
		{
			const SceneVertex vertices[9] = {
				{{-0.7f, -0.6f, 0.3f, 1}, {1.0f, 0.4f, 0.1f, 1}}, {{0.1f, -0.6f, 0.3f, 1}, {1.0f, 0.7f, 0.1f, 1}}, {{-0.3f, 0.4f, 0.3f, 1}, {0.9f, 0.2f, 0.1f, 1}},
				{{-0.4f, -0.8f, 0.6f, 1}, {0.1f, 0.9f, 0.3f, 1}}, {{0.5f, -0.8f, 0.6f, 1}, {0.1f, 0.6f, 0.2f, 1}}, {{0.05f, 0.2f, 0.6f, 1}, {0.3f, 1.0f, 0.5f, 1}},
				{{-0.1f, -0.4f, 0.1f, 1}, {0.2f, 0.4f, 1.0f, 1}}, {{0.7f, -0.4f, 0.1f, 1}, {0.4f, 0.7f, 1.0f, 1}}, {{0.3f, 0.5f, 0.1f, 1}, {0.1f, 0.2f, 0.9f, 1}}};
			std::copy(std::begin(vertices), std::end(vertices), triangles.GetBuffer(context));
			triangles.Apply(context, scene.get(), "SceneVertices");
			scene->Apply(context, "buffer_triangles", 0);
			platform.Draw(context, 3, 3);
			platform.Draw(context, 3, 6);
			platform.Draw(context, 3, 0);
			scene->Unapply(context);
			scene->UnbindTextures(context);
		}

		// The six faces along the top of the frame.
		void ShowCubeFaces(crossplatform::DeviceContext &context)
		{
			for (int face = 0; face < 6; ++face)
			{
				debug->SetTexture(context, "imageTexture", cube->GetTexture(), face, 0);
				DebugQuad(context, "textured", nullptr, {-0.95f + 0.32f * float(face), 0.66f, 0.28f, 0.28f}, {1, 1, 1, 1});
			}
			debug->UnbindTextures(context);
		}

		// The volume's middle slice in the lower-right corner.
		void ShowVolume(crossplatform::DeviceContext &context)
		{
			debug->SetTexture(context, "volumeTexture", volume.get());
			DebugQuad(context, "show_volume", nullptr, {0.55f, -0.95f, 0.4f, 0.4f}, {1, 1, 1, 1});
			debug->UnbindTextures(context);
		}

		void DebugQuad(crossplatform::DeviceContext &context, const char *technique, const char *pass, vec4 rect, vec4 multiplier)
		{
			crossplatform::ConstantBuffer<crossplatform::DebugConstants> &constants = platform.GetDebugConstantBuffer();
			constants.rect = rect;
			constants.multiplier = multiplier;
			constants.gamma = 1.0f;
			constants.displayLod = 0.0f;
			debug->SetConstantBuffer(context, &constants);
			debug->Apply(context, technique, pass ? pass : "noblend");
			platform.DrawQuad(context);
			debug->Unapply(context);
		}

		vulkan::RenderPlatform &platform;
		std::unique_ptr<crossplatform::Effect> pattern, scene;
		crossplatform::Effect *debug = nullptr;
		std::unique_ptr<vulkan::Framebuffer> frame, cube;
		std::unique_ptr<vulkan::Texture> volume;
		crossplatform::StructuredBuffer<SceneVertex> triangles;
	};

	size_t DistinctColours(const std::vector<unsigned char> &pixels)
	{
		std::set<uint32_t> colours;
		for (size_t i = 0; i + 3 < pixels.size(); i += 4)
			colours.insert(uint32_t(pixels[i]) | uint32_t(pixels[i + 1]) << 8 | uint32_t(pixels[i + 2]) << 16 | uint32_t(pixels[i + 3]) << 24);
		return colours.size();
	}
}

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

	int status = 0;
	{
		vulkan::RenderPlatform platform;
		platform.SetShaderBinaryPath(shaders.c_str());
		platform.RestoreDeviceObjects(device.GetDeviceRecord());

		crossplatform::DeviceContext context;
		context.platform_context = device.GetCommandBufferPointer();
		context.renderPlatform = &platform;
		context.frameNumber = 1;
		{
			HostFrame frame(platform);
			if (!frame.IsComplete())
			{
				std::cerr << "vanto-headless-host: the effects are missing from " << shaders << std::endl;
				status = 1;
			}
			else
			{
				device.Begin();
				frame.Record(context);
				vulkan::Texture *colour = frame.GetColour();
				if (!device.SubmitAndWait() || !colour)
				{
					std::cerr << "vanto-headless-host: submitting the frame failed" << std::endl;
					status = 1;
				}
				else
				{
					std::vector<unsigned char> pixels =
						device.ReadImage(colour->GetImage(), colour->GetLayout(0, 0), colour->GetLayout(0, 0), kFrameSize, kFrameSize, 4);
					std::string error;
					if (!vulkan::WritePngFile(output, kFrameSize, kFrameSize, pixels, error))
					{
						std::cerr << "vanto-headless-host: cannot write " << output << ": " << error << std::endl;
						status = 1;
					}
					else
						std::cout << "Wrote " << output << " (" << kFrameSize << "x" << kFrameSize << ", " << DistinctColours(pixels)
								  << " distinct colours)" << std::endl;
				}
			}
		}
		platform.InvalidateDeviceObjects();
	}
	for (const std::string &m : device.GetValidationMessages())
		std::cerr << "validation: " << m << std::endl;
	if (!device.GetValidationMessages().empty())
		status = 1;
	return status;
}
