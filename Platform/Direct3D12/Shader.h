#pragma once
// One compiled DXBC file of a stage, kept for pipeline-state creation, and the
// slots its resource definitions bind (read back by our own DXBC reader).
#include "Platform/CrossPlatform/Shader.h"

#include <cstdint>
#include <string>
#include <vector>

namespace vanto::dx12
{
	class Shader : public crossplatform::Shader
	{
	public:
		void load(crossplatform::RenderPlatform *renderPlatform, const char *filename, crossplatform::ShaderType type) override;

		bool HasBytecode() const { return !bytecode.empty(); }
		const std::vector<uint8_t> &GetBytecode() const { return bytecode; }
		// Sets the six slot masks from the bytecode's bound resources; a
		// shader without bytecode keeps its masks. Warnings are reported.
		void Reflect();
		// The same on any blob, for the masks alone; false for a malformed one.
		static bool SlotMasksOfBlob(const std::vector<uint8_t> &blob, Shader &into, std::vector<std::string> &warnings, std::string &error);

	private:
		std::vector<uint8_t> bytecode;
		bool reflected = false;
	};
}
