/*
 * Splits a shader blob into chunks, decodes the resource table, both signatures and the first two
 * program words into a ShaderReflection, and turns its resource list into slot masks.
 * ReflectShader goes first, since SlotMasksOf works on the definitions it fills. Instructions are
 * not decoded here.
 */
#include "tools/EffectCompiler/Dxbc/DxbcReflection.h"

namespace vanto::dxbc
{
	bool ReflectShader(const uint8_t *data, size_t size, ShaderReflection &out, std::string &error)
	{
		// Clears results of an earlier call; a failure further down can still leave part of the
		// fields filled.
		out = ShaderReflection();
		std::vector<Chunk> chunks;
		if (!ParseContainer(data, size, chunks, error))
			return false;
		const Chunk *rdef = FindChunk(chunks, FourCC("RDEF"));
		const Chunk *isgn = FindChunk(chunks, FourCC("ISGN"));
		const Chunk *osgn = FindChunk(chunks, FourCC("OSGN"));
		const Chunk *shex = FindChunk(chunks, FourCC("SHEX"));
		// Shader model 4 programs use the SHDR name; their first two words have the same layout.
		if (!shex)
			shex = FindChunk(chunks, FourCC("SHDR"));
		if (!rdef || !isgn || !osgn || !shex)
		{
			error = "the shader lacks one of its RDEF, ISGN, OSGN and SHEX chunks";
			return false;
		}
		if (!ReadResourceDefinitions(rdef->data, out.resources, error) || !ReadSignature(isgn->data, out.inputs, error) ||
			!ReadSignature(osgn->data, out.outputs, error))
			return false;
		ChunkReader program(shex->data);
		out.programVersion = program.Word(0);
		out.programWords = program.Word(4);
		// The length word counts itself and the version word, so a program of 10 words needs a
		// chunk of exactly 40 bytes. Widening to size_t before multiplying keeps a huge count from
		// wrapping round to a match.
		if (!program.Ok() || size_t(out.programWords) * 4 != shex->data.size())
		{
			error = "the program chunk's length does not match its size";
			return false;
		}
		return true;
	}

	SlotMasks SlotMasksOf(const ResourceDefinitions &defs, std::vector<std::string> &warnings)
	{
		SlotMasks m;
		for (const BoundResource &r : defs.boundResources)
		{
			// Register classes number independently: t3 and u3 give the same bit, and the mask
			// chosen below keeps them apart.
			const uint32_t bit = SlotMasks::Bit(int(r.bindPoint));
			switch (r.type)
			{
			case InputType::ConstantBuffer:
				if (r.flags)
					m.constantBufferSlots |= bit;
				break;
			case InputType::TextureBuffer:
				warnings.push_back("Check this");
				break;
			case InputType::Texture:
				m.textureSlots |= bit;
				break;
			case InputType::Sampler:
				m.samplerSlots |= bit;
				break;
			case InputType::ReadWriteTyped:
				m.rwTextureSlots |= bit;
				break;
			case InputType::Structured:
				m.structuredBufferSlots |= bit;
				break;
			case InputType::ReadWriteStructured:
				m.rwStructuredBufferSlots |= bit;
				break;
			// The engine's structured buffers reach our shaders as byte-address
			// buffers at their slots: they are bound as structured buffers.
			case InputType::ByteAddress:
				m.structuredBufferSlots |= bit;
				break;
			case InputType::ReadWriteByteAddress:
				m.rwStructuredBufferSlots |= bit;
				break;
			case InputType::AppendStructured:
			case InputType::ConsumeStructured:
			case InputType::ReadWriteStructuredWithCounter:
				warnings.push_back("");
				break;
			default:
				warnings.push_back("Unknown slot type.");
				break;
			}
		}
		return m;
	}
}
