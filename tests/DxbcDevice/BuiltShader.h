#pragma once
// The DXBC of one of the build's SPIR-V shaders (in the shader-binary folder),
// translated as the effect compiler's Direct3D writer translates it; empty,
// with a test failure, when it cannot be read or translated.
#include "tools/EffectCompiler/Dxbc/SpirvToDxbc.h"

#include "Base/BoundedFileRead.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace vanto::test
{
	inline dxbc::Bytes TranslatedShader(const std::string &shader)
	{
		std::string bytes, error;
		dxbc::Bytes blob;
		EXPECT_TRUE(base::ReadBoundedFile(std::string(VANTO_SHADER_BINARY_DIR) + "/" + shader, size_t(16) << 20, bytes, error)) << error;
		std::vector<uint32_t> words(bytes.size() / 4);
		std::memcpy(words.data(), bytes.data(), words.size() * 4);
		EXPECT_TRUE(dxbc::TranslateSpirv(words, blob, error)) << shader << ": " << error;
		return blob;
	}
}
