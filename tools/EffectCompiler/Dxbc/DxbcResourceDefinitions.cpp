/*
 * Converts resource definitions to and from the RDEF chunk, a header and tables linked by byte
 * offsets from the chunk's start. The writer reserves a word wherever an offset is not yet known,
 * appends the target later and patches the word. The reader follows those offsets in any layout
 * and relies on the chunk reader to remember an out-of-range access. Both sides share the record
 * sizes below, so a field added to a record means changing its size, the writer and the reader
 * together.
 */
#include "tools/EffectCompiler/Dxbc/DxbcResourceDefinitions.h"

namespace vanto::dxbc
{
	namespace
	{
		// Sizes in bytes of what the writer emits: the header is 15 words, a buffer 6, a resource
		// 8, a variable 10 and a type 9. The reader steps through its tables with them.
		constexpr uint32_t kRdefHeaderSize = 60;
		constexpr uint32_t kBufferSize = 24;
		constexpr uint32_t kResourceSize = 32;
		constexpr uint32_t kVariableSize = 40;
		constexpr uint32_t kTypeSize = 36;
		constexpr uint32_t kMemberSize = 12;
		constexpr uint32_t kNoSlot = 0xffffffffu;

		uint32_t VersionWord(ShaderStage stage)
		{
			// Stage kind in the high half, version 5.0 in the low: a vertex shader gives
			// 0xfffe0500. A stage that is neither pixel nor vertex is written as compute.
			uint32_t kind = stage == ShaderStage::Pixel ? 0xffffu : stage == ShaderStage::Vertex ? 0xfffeu : 0x4353u;
			return kind << 16 | 0x0500;
		}

		// Looks at the high half alone, so the shader model's version does not matter. An unknown
		// kind leaves stage untouched.
		bool StageOfVersion(uint32_t version, ShaderStage &stage)
		{
			switch (version >> 16)
			{
			case 0xffffu:
				stage = ShaderStage::Pixel;
				return true;
			case 0xfffeu:
				stage = ShaderStage::Vertex;
				return true;
			case 0x4353u:
				stage = ShaderStage::Compute;
				return true;
			default:
				return false;
			}
		}
	}

	Bytes WriteResourceDefinitions(const ResourceDefinitions &defs)
	{
		ChunkWriter w;
		w.Word(uint32_t(defs.constantBuffers.size()));
		size_t buffersAt = w.Placeholder();
		w.Word(uint32_t(defs.boundResources.size()));
		size_t resourcesAt = w.Placeholder();
		w.Word(VersionWord(defs.stage));
		w.Word(0x100); // compiled without a preshader
		size_t creatorAt = w.Placeholder();
		// These 8 words follow the 7 above and complete the 60-byte header.
		for (uint32_t v : {FourCC("RD11"), kRdefHeaderSize, kBufferSize, kResourceSize, kVariableSize, kTypeSize, kMemberSize, 0u})
			w.Word(v);

		// Strings are placed last; remember where each name goes.
		std::vector<std::pair<size_t, std::string>> names;
		w.Patch(resourcesAt, uint32_t(w.Size()));
		for (const BoundResource &r : defs.boundResources)
		{
			names.push_back({w.Placeholder(), r.name});
			for (uint32_t v : {uint32_t(r.type), uint32_t(r.returnType), uint32_t(r.dimension), r.numSamples, r.bindPoint, r.bindCount, r.flags})
				w.Word(v);
		}
		// Resource records are 32 bytes, so two of them after the 60-byte header put the buffer
		// table at 124.
		w.Patch(buffersAt, uint32_t(w.Size()));
		std::vector<size_t> variablesAt;
		for (const ConstantBuffer &b : defs.constantBuffers)
		{
			names.push_back({w.Placeholder(), b.name});
			w.Word(uint32_t(b.variables.size()));
			variablesAt.push_back(w.Placeholder());
			w.Word(b.size);
			w.Word(0); // flags
			w.Word(0); // an ordinary constant buffer
		}
		// Variables need a second pass because the buffer records must lie side by side for the
		// reader's fixed step. variablesAt holds one reserved word per buffer, in the same order.
		for (size_t i = 0; i < defs.constantBuffers.size(); ++i)
		{
			const ConstantBuffer &b = defs.constantBuffers[i];
			w.Patch(variablesAt[i], uint32_t(w.Size()));
			std::vector<size_t> typesAt;
			for (const ConstantVariable &v : b.variables)
			{
				names.push_back({w.Placeholder(), v.name});
				w.Word(v.offset);
				w.Word(v.size);
				w.Word(v.flags);
				typesAt.push_back(w.Placeholder());
				w.Word(0); // no default value
				for (uint32_t u : {kNoSlot, 0u, kNoSlot, 0u})
					w.Word(u);
			}
			// Type records follow all variables of their buffer, for the same reason. With two
			// variables starting at V, the types land at V + 80 and V + 116.
			for (size_t j = 0; j < b.variables.size(); ++j)
			{
				const ConstantVariable &v = b.variables[j];
				w.Patch(typesAt[j], uint32_t(w.Size()));
				w.Half(uint16_t(v.varClass));
				w.Half(uint16_t(v.varType));
				w.Half(v.rows);
				w.Half(v.columns);
				w.Half(v.elements);
				w.Half(0); // members
				w.Word(0); // member offset
				for (int k = 0; k < 5; ++k)
					w.Word(0);
			}
		}
		// String appends the text and yields its offset before Patch stores it, so text of varying
		// length never shifts a record.
		w.Patch(creatorAt, w.String(defs.creator));
		for (const auto &[at, name] : names)
			w.Patch(at, w.String(name));
		return w.Take();
	}

	bool ReadResourceDefinitions(const Bytes &chunk, ResourceDefinitions &defs, std::string &error)
	{
		defs = ResourceDefinitions();
		ChunkReader r(chunk);
		uint32_t bufferCount = r.Word(0), buffersAt = r.Word(4), resourceCount = r.Word(8), resourcesAt = r.Word(12);
		if (!r.Ok() || !StageOfVersion(r.Word(16), defs.stage))
		{
			error = "the resource definitions name no vertex, pixel or compute stage";
			return false;
		}
		defs.creator = r.String(r.Word(24));
		// Bounds the loops before they allocate: a 320-byte chunk can hold at most 10 resource
		// records, so a count of 11 is refused. Where the tables lie is left to the final Ok
		// check.
		if (bufferCount > chunk.size() / kBufferSize || resourceCount > chunk.size() / kResourceSize)
		{
			error = "the resource definitions name more entries than they hold";
			return false;
		}
		for (uint32_t i = 0; i < resourceCount; ++i)
		{
			size_t at = resourcesAt + size_t(i) * kResourceSize;
			BoundResource b;
			b.name = r.String(r.Word(at));
			b.type = InputType(r.Word(at + 4));
			b.returnType = ReturnType(r.Word(at + 8));
			b.dimension = ResourceDimension(r.Word(at + 12));
			b.numSamples = r.Word(at + 16);
			b.bindPoint = r.Word(at + 20);
			b.bindCount = r.Word(at + 24);
			b.flags = r.Word(at + 28);
			defs.boundResources.push_back(b);
		}
		// A failed read, even one among the resources, ends this loop, as later counts and offsets
		// would mean nothing.
		for (uint32_t i = 0; i < bufferCount && r.Ok(); ++i)
		{
			size_t at = buffersAt + size_t(i) * kBufferSize;
			ConstantBuffer b;
			b.name = r.String(r.Word(at));
			uint32_t count = r.Word(at + 4), variablesAt = r.Word(at + 8);
			b.size = r.Word(at + 12);
			if (count > chunk.size() / kVariableSize)
			{
				error = "constant buffer " + b.name + " names more variables than the chunk holds";
				return false;
			}
			for (uint32_t j = 0; j < count; ++j)
			{
				size_t v = variablesAt + size_t(j) * kVariableSize;
				ConstantVariable var;
				var.name = r.String(r.Word(v));
				var.offset = r.Word(v + 4);
				var.size = r.Word(v + 8);
				var.flags = r.Word(v + 12);
				// The type is reached by offset, so variables may share one record; it is then
				// read again for each of them.
				size_t t = r.Word(v + 16);
				var.varClass = VariableClass(r.Half(t));
				var.varType = VariableType(r.Half(t + 2));
				var.rows = r.Half(t + 4);
				var.columns = r.Half(t + 6);
				var.elements = r.Half(t + 8);
				b.variables.push_back(var);
			}
			defs.constantBuffers.push_back(std::move(b));
		}
		// One test covers the reads of both tables. On failure defs keeps what was read so far, so
		// callers must go by the return value.
		if (!r.Ok())
		{
			error = "the resource definitions point outside their chunk";
			return false;
		}
		return true;
	}
}
