// Every constant block of every compiled effect against its C++ record: the
// block's size and binding slot and each member's offset, as the SPIR-V
// reflection reads them, beside sizeof, bindingIndex and offsetof. A field
// moved on either side fails here.
#include "CompiledEffects.h"
#include "EffectContract.h"

#include <gtest/gtest.h>

#include <set>

using namespace vanto::test;
using vanto::vulkan::SpirvResource;
using vanto::vulkan::SpirvResourceKind;

TEST(ConstantRecordLayout, EveryBlockOfEveryEffectMatchesItsRecord)
{
	RecordingRenderPlatform platform;
	std::set<std::string> checked, seenBlocks;
	for (const std::string &effectName : CompiledEffectNames())
	{
		ReflectedEffect effect = ReflectCompiledEffect(platform, effectName);
		for (const auto &module : effect.modules)
			for (const SpirvResource &block : module->reflection.resources)
			{
				if (block.kind != SpirvResourceKind::UniformBuffer)
					continue;
				// Each distinct form of a block once: most modules share theirs.
				std::string form = block.name + "@" + std::to_string(block.binding) + ":" + std::to_string(block.blockSize);
				for (const auto &m : block.members)
					form += " " + m.name + "@" + std::to_string(m.offset);
				if (!seenBlocks.insert(form).second)
					continue;
				SCOPED_TRACE(block.name + " in " + module->file);
				auto layout = RecordLayouts().find(block.name);
				if (layout == RecordLayouts().end())
				{
					ADD_FAILURE() << "no C++ record layout for the block: add one (see EffectContract.h)";
					continue;
				}
				const RecordLayout &record = layout->second;
				checked.insert(record.name);
				EXPECT_EQ(block.blockSize, record.bytes) << "block size against sizeof";
				EXPECT_EQ(int(block.binding), record.slot) << "binding against bindingIndex";
				std::map<std::string, size_t> offsets;
				for (const FieldOffset &f : record.fields)
					offsets[f.glslName] = f.offset;
				for (const auto &member : block.members)
				{
					auto field = offsets.find(member.name);
					if (field == offsets.end())
						ADD_FAILURE() << "member " << member.name << " has no field in the record's layout";
					else
					{
						EXPECT_EQ(member.offset, field->second) << "member " << member.name << ": GLSL offset against offsetof";
						offsets.erase(field);
					}
				}
				for (const auto &[name, offset] : offsets)
					ADD_FAILURE() << "the record's field " << name << " (offset " << offset << ") is not in the block";
			}
	}
	for (const auto &[name, layout] : RecordLayouts())
		EXPECT_TRUE(checked.count(name)) << "the layout of " << name << " matches no block of any compiled effect";
}
