/*
 * Converts signature elements to and from a chunk made of a count, an offset, fixed-size records
 * and then the semantic names. Writing drops the system value of target and depth outputs, and
 * reading restores it from the name, so the two functions must agree on that rule.
 */
#include "tools/EffectCompiler/Dxbc/DxbcSignature.h"

namespace vanto::dxbc
{
	namespace
	{
		constexpr uint32_t kElementSize = 24;
	}

	Bytes WriteSignature(const std::vector<SignatureElement> &elements)
	{
		ChunkWriter w;
		w.Word(uint32_t(elements.size()));
		// Records start after these two words; the reader takes this offset from the chunk.
		w.Word(8);
		std::vector<size_t> nameAt;
		for (const SignatureElement &e : elements)
		{
			nameAt.push_back(w.Placeholder());
			w.Word(e.semanticIndex);
			// The target and depth outputs are named, not flagged, in the chunk.
			bool named = e.systemValue == SystemValue::Target || e.systemValue == SystemValue::Depth;
			w.Word(named ? 0 : uint32_t(e.systemValue));
			w.Word(uint32_t(e.componentType));
			w.Word(e.reg);
			// Mask in the low byte, used mask in the next: 0xf and 0x3 pack to 0x030f.
			w.Word(uint32_t(e.mask) | uint32_t(e.usedMask) << 8);
		}
		// Names follow the last record; with two elements the first name lies at 8 + 48 = 56.
		for (size_t i = 0; i < elements.size(); ++i)
			w.Patch(nameAt[i], w.String(elements[i].semantic));
		return w.Take();
	}

	bool ReadSignature(const Bytes &chunk, std::vector<SignatureElement> &elements, std::string &error)
	{
		elements.clear();
		ChunkReader r(chunk);
		uint32_t count = r.Word(0), first = r.Word(4);
		if (!r.Ok() || count > chunk.size() / kElementSize)
		{
			error = "the signature names more elements than it holds";
			return false;
		}
		for (uint32_t i = 0; i < count; ++i)
		{
			size_t at = size_t(first) + size_t(i) * kElementSize;
			SignatureElement e;
			e.semantic = r.String(r.Word(at));
			e.semanticIndex = r.Word(at + 4);
			// A stored 0 may stand for a target or depth output. The tests below compare nine
			// characters for targets, so a name with a digit attached also matches, while depth
			// must match whole.
			e.systemValue = SystemValue(r.Word(at + 8));
			e.componentType = ComponentType(r.Word(at + 12));
			e.reg = r.Word(at + 16);
			uint32_t masks = r.Word(at + 20);
			e.mask = uint8_t(masks);
			e.usedMask = uint8_t(masks >> 8);
			if (e.systemValue == SystemValue::None && e.semantic.size() >= 9 && (e.semantic.compare(0, 9, "SV_Target") == 0 || e.semantic.compare(0, 9, "SV_TARGET") == 0))
				e.systemValue = SystemValue::Target;
			else if (e.systemValue == SystemValue::None && (e.semantic == "SV_Depth" || e.semantic == "SV_DEPTH"))
				e.systemValue = SystemValue::Depth;
			// Checked per element so that the error can give its index; elements before it stay in
			// the output.
			if (!r.Ok())
			{
				error = "signature element " + std::to_string(i) + " lies outside the chunk";
				return false;
			}
			elements.push_back(e);
		}
		return true;
	}
}
