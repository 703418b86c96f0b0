/*
 * Turns the words of a SPIR-V module into a list of bound resources, its entry points and a few
 * facts about the module. One pass over the instructions fills tables keyed by id: names,
 * decorations, types, constants and variables. From the first function on, it only gathers the
 * words that bodies mention. A second loop then resolves each variable through its pointer type
 * and any arrays to the resource type, and LayoutInfo measures the uniform blocks. Because this
 * waits for the end of the scan, the tables are complete whatever order their entries came in.
 */
#include "tools/EffectCompiler/SpirvReflection.h"

#include <algorithm>
#include <map>
#include <set>

namespace vanto::vulkan
{
	namespace
	{
		constexpr uint32_t kMagic = 0x07230203;

		// The opcodes and enumerants the reader needs.
		enum : uint32_t
		{
			OpName = 5,
			OpMemberName = 6,
			OpMemberDecorate = 72,
			OpEntryPoint = 15,
			OpExecutionMode = 16,
			OpCapability = 17,
			OpTypeBool = 20,
			OpTypeInt = 21,
			OpTypeFloat = 22,
			OpTypeVector = 23,
			OpTypeMatrix = 24,
			OpTypeImage = 25,
			OpTypeSampler = 26,
			OpTypeSampledImage = 27,
			OpTypeArray = 28,
			OpTypeRuntimeArray = 29,
			OpTypeStruct = 30,
			OpTypePointer = 32,
			OpConstant = 43,
			OpVariable = 59,
			OpDecorate = 71,
			OpFunction = 54,
			DecorationBlock = 2,
			DecorationBufferBlock = 3,
			DecorationArrayStride = 6,
			DecorationMatrixStride = 7,
			DecorationNonWritable = 24,
			DecorationLocation = 30,
			DecorationBinding = 33,
			DecorationDescriptorSet = 34,
			DecorationOffset = 35,
			ExecutionModeLocalSize = 17,
			StorageUniformConstant = 0,
			StorageInput = 1,
			StorageUniform = 2,
			StorageStorageBuffer = 12,
			CapabilityStorageImageReadWithoutFormat = 55
		};

		// Unpacks a literal string, four characters to a word with the first in the lowest byte:
		// 0x6E69616D gives "main". It stops at the terminating zero, or after count words when
		// there is none, so it stays inside the instruction.
		std::string ReadString(const uint32_t *w, size_t count)
		{
			std::string s;
			for (size_t i = 0; i < count; ++i)
				for (int b = 0; b < 4; ++b)
				{
					char c = char((w[i] >> (8 * b)) & 0xff);
					if (c == 0)
						return s;
					s += c;
				}
			return s;
		}

		struct TypeInfo
		{
			uint32_t opcode = 0;
			// For an array: the element type id, then the id of the length constant. For a
			// pointer: the storage class, then the type pointed to.
			std::vector<uint32_t> operands; // words after the result id
		};

		// What the block layout needs of the module: types, constants,
		// member names and the offset and stride decorations.
		struct LayoutInfo
		{
			std::map<uint32_t, TypeInfo> types;
			// Constant id to its first value word, which holds a 32-bit array length whole.
			std::map<uint32_t, uint32_t> constants;
			std::map<uint32_t, uint32_t> arrayStrides;
			// Keyed by struct type id and member index, since these belong to the struct and not
			// to the member's own type.
			std::map<std::pair<uint32_t, uint32_t>, std::string> memberNames;
			std::map<std::pair<uint32_t, uint32_t>, uint32_t> memberOffsets, matrixStrides;

			// Bytes a value of the type occupies; matrixStride applies to a
			// matrix member (its column stride).
			uint32_t SizeOf(uint32_t typeId, uint32_t matrixStride, int depth = 0) const
			{
				// Unknown ids and nesting deeper than 16 count as zero bytes, so types that refer
				// to themselves in a malformed module still end the recursion.
				auto t = types.find(typeId);
				if (t == types.end() || depth > 16)
					return 0;
				const std::vector<uint32_t> &op = t->second.operands;
				switch (t->second.opcode)
				{
				case OpTypeBool:
					return 4;
				case OpTypeInt:
				case OpTypeFloat:
					return op.empty() ? 0 : op[0] / 8;
				case OpTypeVector:
					return op.size() < 2 ? 0 : op[1] * SizeOf(op[0], 0, depth + 1);
				case OpTypeMatrix:
					// Column count times stride: three columns with stride 16 take 48 bytes.
					// Without a stride the columns count as packed, so three columns of three
					// 32-bit floats take 3 * 12 = 36.
					return op.size() < 2 ? 0 : op[1] * (matrixStride ? matrixStride : SizeOf(op[0], 0, depth + 1));
				case OpTypeArray:
				{
					auto length = op.size() < 2 ? constants.end() : constants.find(op[1]);
					auto stride = arrayStrides.find(typeId);
					if (length == constants.end())
						return 0;
					// The stride includes the padding between elements: four floats with stride 16
					// take 64 bytes, not 16.
					return length->second * (stride != arrayStrides.end() ? stride->second : SizeOf(op[0], matrixStride, depth + 1));
				}
				case OpTypeStruct:
					return StructSize(typeId, depth + 1);
				default:
					return 0;
				}
			}

			// The end of the struct's last member.
			uint32_t StructSize(uint32_t typeId, int depth = 0) const
			{
				// Offsets need not rise in declaration order, so the largest end counts. A 12-byte
				// member at offset 16 ends at 28, and that is not rounded up to an alignment.
				uint32_t end = 0;
				for (const SpirvBlockMember &m : Members(typeId, depth))
					end = std::max(end, m.offset + m.size);
				return end;
			}

			// Lists the members in declaration order; a type that is not a struct gives an empty
			// list. Nested structs recurse through SizeOf and StructSize, and depth is passed
			// along so that the limit in SizeOf holds for the whole chain.
			std::vector<SpirvBlockMember> Members(uint32_t typeId, int depth = 0) const
			{
				std::vector<SpirvBlockMember> members;
				auto t = types.find(typeId);
				if (t == types.end() || t->second.opcode != OpTypeStruct)
					return members;
				for (uint32_t i = 0; i < t->second.operands.size(); ++i)
				{
					SpirvBlockMember m;
					auto key = std::make_pair(typeId, i);
					auto name = memberNames.find(key);
					auto offset = memberOffsets.find(key);
					auto stride = matrixStrides.find(key);
					m.name = name != memberNames.end() ? name->second : "";
					m.offset = offset != memberOffsets.end() ? offset->second : 0;
					m.size = SizeOf(t->second.operands[i], stride != matrixStrides.end() ? stride->second : 0, depth);
					members.push_back(m);
				}
				return members;
			}
		};
	}

	bool ReflectSpirv(const std::vector<uint32_t> &words, SpirvReflection &out, std::string &error)
	{
		// Clears what an earlier call left, as the code below appends and counts up.
		out = SpirvReflection();
		if (words.size() < 5 || words[0] != kMagic)
		{
			error = "not a SPIR-V module";
			return false;
		}
		std::map<uint32_t, std::string> names;
		std::map<uint32_t, std::set<uint32_t>> decorations;
		std::map<uint32_t, uint32_t> bindings, sets;
		std::map<uint32_t, uint32_t> memberCount, nonWritableMembers;
		LayoutInfo layout;
		std::map<uint32_t, TypeInfo> &types = layout.types;
		std::set<uint32_t> locations;
		std::map<uint32_t, std::pair<uint32_t, uint32_t>> variables; // id -> (pointer type, storage)
		std::vector<uint32_t> variableOrder;
		std::set<uint32_t> referenced;
		bool inFunctions = false;

		// The module header takes the first five words.
		size_t pos = 5;
		while (pos < words.size())
		{
			// The high half of an instruction's first word is its length in words, that word
			// included, and the low half is the opcode: 0x0004003B is a four-word OpVariable (59).
			// A length of zero would keep the loop on the same spot, so it is rejected too.
			uint32_t count = words[pos] >> 16;
			uint32_t opcode = words[pos] & 0xffff;
			if (count == 0 || pos + count > words.size())
			{
				error = "truncated SPIR-V instruction";
				return false;
			}
			const uint32_t *w = &words[pos];
			// Function definitions come last in a module, so the flag never needs to be cleared.
			if (opcode == OpFunction)
				inFunctions = true;
			if (inFunctions)
			{
				// Ids are not told apart from literals here. A variable that a body names is
				// always found, and a literal of the same number marks it as well.
				for (uint32_t i = 1; i < count; ++i)
					referenced.insert(w[i]);
			}
			else
			{
				switch (opcode)
				{
				case OpCapability:
					if (count > 1 && w[1] == CapabilityStorageImageReadWithoutFormat)
						out.readsImagesWithoutFormat = true;
					break;
				case OpEntryPoint:
					if (count > 3)
						out.entryPoints.push_back(ReadString(w + 3, count - 3));
					break;
				case OpExecutionMode:
					if (count > 5 && w[2] == ExecutionModeLocalSize)
						std::copy(w + 3, w + 6, out.localSize);
					break;
				case OpName:
					if (count > 2)
						names[w[1]] = ReadString(w + 2, count - 2);
					break;
				case OpMemberName:
					if (count > 3)
						layout.memberNames[{w[1], w[2]}] = ReadString(w + 3, count - 3);
					break;
				case OpDecorate:
					if (count > 2)
					{
						decorations[w[1]].insert(w[2]);
						if (w[2] == DecorationBinding && count > 3)
							bindings[w[1]] = w[3];
						if (w[2] == DecorationDescriptorSet && count > 3)
							sets[w[1]] = w[3];
						if (w[2] == DecorationArrayStride && count > 3)
							layout.arrayStrides[w[1]] = w[3];
						if (w[2] == DecorationLocation)
							locations.insert(w[1]);
					}
					break;
				case OpMemberDecorate:
					// Only counted here; the total is compared with the struct's member count
					// below to decide readOnly.
					if (count > 3 && w[3] == DecorationNonWritable)
						nonWritableMembers[w[1]]++;
					if (count > 4 && w[3] == DecorationOffset)
						layout.memberOffsets[{w[1], w[2]}] = w[4];
					if (count > 4 && w[3] == DecorationMatrixStride)
						layout.matrixStrides[{w[1], w[2]}] = w[4];
					break;
				case OpConstant:
					if (count > 3)
						layout.constants[w[2]] = w[3];
					break;
				case OpTypeBool:
				case OpTypeInt:
				case OpTypeFloat:
				case OpTypeVector:
				case OpTypeMatrix:
				case OpTypeImage:
				case OpTypeSampler:
				case OpTypeSampledImage:
				case OpTypeArray:
				case OpTypeRuntimeArray:
				case OpTypeStruct:
				case OpTypePointer:
					if (count > 1)
					{
						TypeInfo t;
						t.opcode = opcode;
						t.operands.assign(w + 2, w + count);
						types[w[1]] = t;
						// The first two words are the opcode and the result id; each further word
						// is one member's type.
						if (opcode == OpTypeStruct)
							memberCount[w[1]] = count - 2;
					}
					break;
				case OpVariable:
					if (count > 3)
					{
						variables[w[2]] = {w[1], w[3]};
						variableOrder.push_back(w[2]);
					}
					break;
				default:
					break;
				}
			}
			pos += count;
		}

		for (uint32_t id : variableOrder)
		{
			auto [pointerType, storage] = variables[id];
			// Inputs without a location, such as built-ins, are not counted.
			if (storage == StorageInput && locations.count(id))
				++out.inputLocations;
			if (storage != StorageUniformConstant && storage != StorageUniform && storage != StorageStorageBuffer)
				continue;
			// A variable without a binding is left out, while a missing descriptor set reads as
			// set 0.
			if (!bindings.count(id))
				continue;
			SpirvResource r;
			r.binding = bindings[id];
			r.set = sets.count(id) ? sets[id] : 0;
			r.used = referenced.count(id) > 0;
			// Follow the pointer, then through arrays, to the resource type.
			uint32_t typeId = 0;
			auto pt = types.find(pointerType);
			if (pt != types.end() && pt->second.opcode == OpTypePointer && pt->second.operands.size() == 2)
				typeId = pt->second.operands[1];
			// Unwraps at most eight array levels; a type that is still an array after that keeps
			// the kind Other.
			for (int guard = 0; guard < 8; ++guard)
			{
				auto t = types.find(typeId);
				if (t == types.end() || (t->second.opcode != OpTypeArray && t->second.opcode != OpTypeRuntimeArray))
					break;
				typeId = t->second.operands.empty() ? 0 : t->second.operands[0];
			}
			auto t = types.find(typeId);
			if (t != types.end())
			{
				const TypeInfo &ti = t->second;
				if (ti.opcode == OpTypeSampler)
					r.kind = SpirvResourceKind::Sampler;
				else if (ti.opcode == OpTypeSampledImage)
					r.kind = SpirvResourceKind::CombinedImageSampler;
				else if (ti.opcode == OpTypeImage && ti.operands.size() >= 6)
				{
					// Operands: sampled type, dim, depth, arrayed, MS, sampled, format.
					r.dim = SpirvImageDim(ti.operands[1]);
					r.arrayed = ti.operands[3] == 1;
					r.multisampled = ti.operands[4] == 1;
					// A sampled operand of 2 means the image is used as storage; other values are
					// reported as a sampled image.
					r.kind = ti.operands[5] == 2 ? SpirvResourceKind::StorageImage : SpirvResourceKind::SampledImage;
				}
				else if (ti.opcode == OpTypeStruct)
				{
					const std::set<uint32_t> &dec = decorations[typeId];
					// Storage buffers come in two encodings: a storage class of their own, or the
					// older Uniform class with the struct decorated BufferBlock.
					bool storageBuffer = storage == StorageStorageBuffer || dec.count(DecorationBufferBlock);
					if (storageBuffer)
					{
						r.kind = SpirvResourceKind::StorageBuffer;
						// One writable member makes the whole buffer writable: two marked members
						// out of three give false. A struct without members is not read-only
						// either.
						r.readOnly = nonWritableMembers[typeId] >= memberCount[typeId] && memberCount[typeId] > 0;
					}
					else if (dec.count(DecorationBlock))
					{
						r.kind = SpirvResourceKind::UniformBuffer;
						r.members = layout.Members(typeId);
						r.blockSize = layout.StructSize(typeId);
					}
				}
			}
			r.name = names[id];
			// By now typeId is the type behind the pointer and arrays, so an unnamed block
			// instance takes its block's name.
			if (r.name.empty())
				r.name = names[typeId];
			out.resources.push_back(r);
		}
		return true;
	}
}
