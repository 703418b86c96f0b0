/*
 * Loads a compiled shader through the file loader and derives its slot masks from the bytecode.
 * load keeps the bytes of vertex, pixel and compute shaders and clears the reflected flag; Reflect
 * then parses them once and reports errors and warnings. SlotMasksOfBlob does the parsing, both
 * for Reflect and for callers with a blob of their own.
 */
#include "Platform/Direct3D12/Shader.h"

#include "Base/FileLoader.h"
#include "Base/Reports.h"
#include "Platform/CrossPlatform/RenderPlatform.h"
#include "tools/EffectCompiler/Dxbc/DxbcReflection.h"

#include <algorithm>
#include <cctype>

namespace vanto::dx12
{
	namespace
	{
		std::vector<uint8_t> ReadWhole(const std::string &path)
		{
			std::vector<uint8_t> bytes;
			base::FileLoader *loader = base::GetFileLoader();
			void *data = nullptr;
			unsigned int size = 0;
			if (loader)
				loader->ReadFileContents(&data, &size, path.c_str(), false);
			if (data)
			{
				bytes.assign(static_cast<const uint8_t *>(data), static_cast<const uint8_t *>(data) + size);
				// The buffer is the loader's, so it goes back there once copied.
				loader->FreeFileContents(data);
			}
			return bytes;
		}
	}

	void Shader::load(crossplatform::RenderPlatform *r, const char *file, crossplatform::ShaderType t)
	{
		renderPlatform = r;
		filename = file ? file : "";
		std::string path = std::string(r ? r->GetShaderBinaryPath() : "") + "/" + filename;
		std::vector<uint8_t> bytes = ReadWhole(path);
		if (bytes.empty())
		{
			// The second try lower-cases the whole path, folder included, which matters where file
			// names are case-sensitive.
			std::transform(path.begin(), path.end(), path.begin(), [](unsigned char c) { return char(std::tolower(c)); });
			bytes = ReadWhole(path);
		}
		// A missing file is silent: the pass that needs the shader reports it.
		if (bytes.empty())
			return;
		// Reached only with bytes in hand: a failed read keeps the earlier type and bytecode.
		type = t;
		reflected = false;
		switch (t)
		{
		case crossplatform::SHADERTYPE_VERTEX:
		case crossplatform::SHADERTYPE_PIXEL:
		case crossplatform::SHADERTYPE_COMPUTE:
			bytecode = std::move(bytes);
			break;
		case crossplatform::SHADERTYPE_GEOMETRY:
			VANTO_WARN << "Geometry shaders are not implemented in Dx12" << std::endl;
			break;
		default:
			break;
		}
	}

	bool Shader::SlotMasksOfBlob(const std::vector<uint8_t> &blob, Shader &into, std::vector<std::string> &warnings, std::string &error)
	{
		dxbc::ShaderReflection reflection;
		if (!dxbc::ReflectShader(blob.data(), blob.size(), reflection, error))
			return false;
		static_cast<crossplatform::SlotMasks &>(into) = dxbc::SlotMasksOf(reflection.resources, warnings);
		return true;
	}

	void Shader::Reflect()
	{
		if (bytecode.empty() || reflected)
			return;
		// Set before parsing, so a malformed blob is reported once and not on each call; its masks
		// stay cleared.
		reflected = true;
		ClearSlotMasks();
		std::vector<std::string> warnings;
		std::string error;
		if (!SlotMasksOfBlob(bytecode, *this, warnings, error))
			VANTO_WARN << "Failed check: res == S_OK (" << filename << ": " << error << ")" << std::endl;
		for (const std::string &w : warnings)
			VANTO_WARN << w << std::endl;
	}
}
