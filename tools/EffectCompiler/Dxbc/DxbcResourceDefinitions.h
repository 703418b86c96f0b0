#pragma once
// Resource definitions (RDEF): the constant buffers with their variables and
// offsets, and every bound resource with its register: what the Direct3D
// back ends reflect from a shader.
#include "tools/EffectCompiler/Dxbc/DxbcContainer.h"

#include <string>
#include <vector>

namespace vanto::dxbc
{
	enum class ShaderStage : uint32_t
	{
		Pixel = 0,
		Vertex = 1,
		Compute = 5
	};

	// Bound-resource kinds as the reflection numbers them.
	enum class InputType : uint32_t
	{
		ConstantBuffer = 0,
		TextureBuffer = 1,
		Texture = 2,
		Sampler = 3,
		ReadWriteTyped = 4,
		Structured = 5,
		ReadWriteStructured = 6,
		ByteAddress = 7,
		ReadWriteByteAddress = 8,
		AppendStructured = 9,
		ConsumeStructured = 10,
		ReadWriteStructuredWithCounter = 11
	};

	// Shader-resource-view dimensions as the reflection numbers them.
	enum class ResourceDimension : uint32_t
	{
		Unknown = 0,
		Buffer = 1,
		Texture1D = 2,
		Texture1DArray = 3,
		Texture2D = 4,
		Texture2DArray = 5,
		Texture2DMS = 6,
		Texture2DMSArray = 7,
		Texture3D = 8,
		TextureCube = 9,
		TextureCubeArray = 10,
		BufferEx = 11
	};

	// Element return types (1 unorm ... 5 float, 6 mixed, 3 sint, 4 uint).
	enum class ReturnType : uint32_t
	{
		None = 0,
		Unorm = 1,
		Snorm = 2,
		Sint = 3,
		Uint = 4,
		Float = 5,
		Mixed = 6
	};

	constexpr uint32_t kUserPacked = 1;		  // bound-resource flag: the register is given explicitly
	constexpr uint32_t kFourComponents = 0xc; // bound-resource flag: a texture returns four components
	constexpr uint32_t kVariableUsed = 2;

	struct BoundResource
	{
		std::string name;
		InputType type = InputType::Texture;
		ReturnType returnType = ReturnType::None;
		ResourceDimension dimension = ResourceDimension::Unknown;
		uint32_t numSamples = 0; // the element stride for structured buffers; ~0u for single-sampled textures
		uint32_t bindPoint = 0;
		uint32_t bindCount = 1;
		uint32_t flags = 0;
	};

	// Variable classes and base types as the reflection numbers them.
	enum class VariableClass : uint16_t
	{
		Scalar = 0,
		Vector = 1,
		MatrixRows = 2,
		MatrixColumns = 3,
		Object = 4,
		Struct = 5
	};
	enum class VariableType : uint16_t
	{
		Void = 0,
		Bool = 1,
		Int = 2,
		Float = 3,
		Uint = 19
	};

	struct ConstantVariable
	{
		std::string name;
		uint32_t offset = 0; // bytes from the buffer's start
		uint32_t size = 0;
		uint32_t flags = kVariableUsed;
		VariableClass varClass = VariableClass::Scalar;
		VariableType varType = VariableType::Float;
		uint16_t rows = 1, columns = 1, elements = 0;
	};

	struct ConstantBuffer
	{
		std::string name;
		uint32_t size = 0; // bytes, a multiple of 16
		std::vector<ConstantVariable> variables;
	};

	struct ResourceDefinitions
	{
		ShaderStage stage = ShaderStage::Pixel;
		std::string creator = "Celvane Ekt";
		std::vector<ConstantBuffer> constantBuffers;
		std::vector<BoundResource> boundResources;
	};

	Bytes WriteResourceDefinitions(const ResourceDefinitions &defs);
	bool ReadResourceDefinitions(const Bytes &chunk, ResourceDefinitions &defs, std::string &error);
}
