/*
 * Brings compiled effects up to date by running the effect compiler as a separate process, and
 * supplies the Vulkan techniques. Load tries a rebuild and then lets the base class read the
 * compiled file, while Compile finds one source file on the shader paths and compiles it. Both
 * fill an EffectRebuildSettings and leave the command line to BuildEffectRebuildCommand. The
 * default source root is shared by all effects in the process.
 */
#include "Platform/Vulkan/Effect.h"
#include "Platform/Vulkan/EffectPass.h"

#include "Base/EnvironmentVariables.h"
#include "Base/FileLoader.h"
#include "Base/Reports.h"
#include "Base/RunCommandLine.h"
#include "Platform/Vulkan/EffectRebuildCommand.h"
#include "Platform/CrossPlatform/RenderPlatform.h"
#include "Platform/CrossPlatform/ConstantBuffer.h"
#include "Platform/CrossPlatform/PlatformConstantBuffer.h"

#include <iostream>

namespace vanto::vulkan
{
	// Returns true also when there was nothing to run: no platform, no name, or an empty command.
	// The source root is passed on as read, without the default root that Compile falls back to.
	bool Effect::RebuildEffect(crossplatform::RenderPlatform *renderPlatform, const char *filename)
	{
		if (!renderPlatform || !filename)
			return true;
		EffectRebuildSettings settings;
		settings.buildMode = int(renderPlatform->GetShaderBuildMode());
		settings.sourceRoot = base::EnvironmentVariables::GetVantoEnvironmentVariable("VANTO");
		settings.buildRoot = base::EnvironmentVariables::GetVantoEnvironmentVariable("VANTO_BUILD");
		settings.platformName = renderPlatform->GetName();
		settings.configFileName = renderPlatform->GetEffectCompilerConfigFilename();
		settings.shaderBinaryPath = renderPlatform->GetShaderBinaryPath();
		settings.effectName = filename;
		std::vector<std::string> command = BuildEffectRebuildCommand(settings);
		if (command.empty())
			return true;
		// The compiler's own messages go to the error stream unchanged; a
		// failing exit is reported and the effect is read as it was compiled.
		bool ok = base::RunCommandLine(command, [](const std::string &text) { std::cerr << text; });
		if (!ok)
			VANTO_WARN << "Effect " << filename << ": the effect compiler failed; loading the compiled effect as it stands." << std::endl;
		return ok;
	}

	namespace
	{
		std::string &DefaultSourceRoot()
		{
			// A function-local static is built at its first use, so the root can be set even while
			// other static objects are still being constructed.
			static std::string root = ".";
			return root;
		}
	}

	void Effect::SetDefaultSourceRoot(const std::string &root)
	{
		DefaultSourceRoot() = root;
	}

	void Effect::Compile(const char *filename)
	{
		if (!renderPlatform || !filename)
			return;
		std::string file = filename;
		if (file.find('.') == std::string::npos)
			file += ".ekt";
		const std::vector<std::string> paths = renderPlatform->GetShaderPathsList();
		const int index = base::GetFileLoader()->FindIndexInPaths(file.c_str(), paths);
		// Set before the search result is tested, so after a miss it holds the bare name with its
		// extension.
		filenameInUse = file;
		// An index of -1 is not a miss here: it passes this test and the next one, and the name is
		// compiled as given, without a folder.
		if (index == -2 || index >= int(paths.size()))
		{
			VANTO_WARN << "Failed to find shader source file " << filename << std::endl;
			return;
		}
		if (index >= 0)
		{
			const std::string &folder = paths[size_t(index)];
			// The slash is added where it is missing: "shaders" and "sky.ekt" give
			// "shaders/sky.ekt", and "shaders/" gives the same.
			filenameInUse = folder + (folder.empty() || folder.back() == '/' ? "" : "/") + file;
		}
		EffectRebuildSettings settings;
		settings.sourceRoot = base::EnvironmentVariables::GetVantoEnvironmentVariable("VANTO");
		if (settings.sourceRoot.empty())
			settings.sourceRoot = DefaultSourceRoot();
		settings.buildRoot = base::EnvironmentVariables::GetVantoEnvironmentVariable("VANTO_BUILD");
		settings.platformName = renderPlatform->GetName();
		settings.configFileName = renderPlatform->GetEffectCompilerConfigFilename();
		settings.shaderBinaryPath = renderPlatform->GetShaderBinaryPath();
		settings.sourceFile = filenameInUse;
		base::RunCommandLine(BuildEffectRebuildCommand(settings), [](const std::string &text) { std::cerr << text; });
	}

	void Effect::Load(crossplatform::RenderPlatform *r, const char *filename, const crossplatform::EffectDefines &defines)
	{
		// Must come before the base class reads the compiled file. The result is dropped because a
		// failed rebuild still leaves the earlier compiled effect to load.
		RebuildEffect(r, filename);
		crossplatform::Effect::Load(r, filename, defines);
	}

	crossplatform::EffectTechnique *Effect::CreateTechnique()
	{
		return new EffectTechnique(renderPlatform, this);
	}

	crossplatform::EffectTechnique *Effect::GetTechniqueByIndex(int index)
	{
		auto it = techniques_by_index.find(index);
		return it == techniques_by_index.end() ? nullptr : it->second;
	}

	void Effect::InvalidateBindingsForReapply(crossplatform::DeviceContext &deviceContext)
	{
		// Only the flags are cleared; the assignments in the maps stay as they are.
		deviceContext.contextState.textureAssignmentMapValid = false;
		deviceContext.contextState.rwTextureAssignmentMapValid = false;
	}
}
