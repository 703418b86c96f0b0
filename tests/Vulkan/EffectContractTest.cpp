// Every compiled effect of the build against its table (EffectContract.h):
// the reader's techniques and passes, and the reflected SPIR-V of each pass.
#include "CompiledEffects.h"
#include "EffectContract.h"

#include "Platform/CrossPlatform/EffectPass.h"
#include "Platform/Vulkan/BindingOffsets.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <tuple>

using namespace vanto::test;
using vanto::vulkan::SpirvImageDim;
using vanto::vulkan::SpirvResource;
using vanto::vulkan::SpirvResourceKind;
namespace xp = vanto::crossplatform;

namespace vanto::test
{
	// The switch has no default, so a compiler that warns about unhandled enumerators can point
	// here when PassKind grows; the "?" is reached only by a value outside the enumeration.
	const char *ToString(PassKind kind)
	{
		switch (kind)
		{
		case PassKind::Compute:
			return "compute";
		case PassKind::Quad:
			return "quad";
		case PassKind::Draw:
			return "draw";
		}
		return "?";
	}

	const char *ToString(ResourceKind kind)
	{
		// Indexed by the enumerator's value, so the strings must stay in the declaration order of
		// ResourceKind. A kind added to the enumeration without its string here shifts later names
		// or reads past the end of the array.
		static const char *const names[] = {"Texture2D", "Texture2DArray", "Texture2DMS", "Texture3D", "TextureCube",
											"TextureCubeArray", "RwTexture2D", "RwTexture2DArray", "RwTexture3D",
											"StructuredBuffer", "RwStructuredBuffer", "Sampler", "Other"};
		return names[int(kind)];
	}

	namespace
	{
		// Crosses techniques with passes, techniques outermost: techniques {"a", "b"} with passes
		// {"p0", "p1"} give a/p0, a/p1, b/p0, b/p1. Either list being empty gives no rows.
		std::vector<PassContract> Rows(PassKind kind, std::array<uint32_t, 3> groupSize, Names techniques, Names passes)
		{
			std::vector<PassContract> rows;
			for (const char *technique : techniques)
				for (const char *pass : passes)
					rows.push_back({technique, pass, kind, groupSize});
			return rows;
		}
	}

	std::vector<PassContract> Computes(std::array<uint32_t, 3> groupSize, Names techniques, Names passes)
	{
		return Rows(PassKind::Compute, groupSize, techniques, passes);
	}

	std::vector<PassContract> Quads(Names techniques, Names passes)
	{
		// The zero group size is what CheckEffect expects of a pass without a compute stage.
		return Rows(PassKind::Quad, {0, 0, 0}, techniques, passes);
	}

	std::vector<PassContract> Draws(Names techniques, Names passes)
	{
		return Rows(PassKind::Draw, {0, 0, 0}, techniques, passes);
	}

	std::vector<PassContract> Passes(std::initializer_list<std::vector<PassContract>> groups)
	{
		std::vector<PassContract> rows;
		for (const std::vector<PassContract> &group : groups)
			rows.insert(rows.end(), group.begin(), group.end());
		return rows;
	}

	std::vector<ResourceContract> Resources(std::initializer_list<ResourcesOfKind> kinds)
	{
		std::vector<ResourceContract> rows;
		for (const ResourcesOfKind &k : kinds)
			for (const char *name : k.names)
				rows.push_back({name, k.kind});
		return rows;
	}

	// The tables of one kind by name, filled as the files that register them start.
	template <class Table>
	static std::map<std::string, Table> &Registry()
	{
		// A function-local static is built on first use, so a file that registers during static
		// initialisation finds the map ready whatever order the files start in. Each Table type
		// gets its own map.
		static std::map<std::string, Table> tables;
		return tables;
	}

	bool RegisterEffectContract(EffectContract contract)
	{
		// The key is copied out first because the contract itself is moved into the map. A second
		// table for the same effect is not stored: the first stays and the result is false.
		std::string name = contract.effect;
		return Registry<EffectContract>().emplace(name, std::move(contract)).second;
	}

	const std::map<std::string, EffectContract> &EffectContracts()
	{
		return Registry<EffectContract>();
	}

	bool RegisterRecordLayout(RecordLayout layout)
	{
		// Same rule as for effect tables: the first layout under a record name stays, and a repeat
		// returns false.
		std::string name = layout.name;
		return Registry<RecordLayout>().emplace(name, std::move(layout)).second;
	}

	const std::map<std::string, RecordLayout> &RecordLayouts()
	{
		return Registry<RecordLayout>();
	}
}

namespace
{
	ResourceKind KindOf(const SpirvResource &r)
	{
		switch (r.kind)
		{
		case SpirvResourceKind::SampledImage:
			// Only the plain 2D form of a multisampled image has a kind of its own; arrays and
			// other dimensions fall to Other.
			if (r.multisampled)
				return r.dim == SpirvImageDim::Dim2D && !r.arrayed ? ResourceKind::Texture2DMS : ResourceKind::Other;
			switch (r.dim)
			{
			case SpirvImageDim::Dim2D:
				return r.arrayed ? ResourceKind::Texture2DArray : ResourceKind::Texture2D;
			case SpirvImageDim::Dim3D:
				return r.arrayed ? ResourceKind::Other : ResourceKind::Texture3D;
			case SpirvImageDim::Cube:
				return r.arrayed ? ResourceKind::TextureCubeArray : ResourceKind::TextureCube;
			default:
				return ResourceKind::Other;
			}
		case SpirvResourceKind::StorageImage:
			if (r.dim == SpirvImageDim::Dim2D)
				return r.arrayed ? ResourceKind::RwTexture2DArray : ResourceKind::RwTexture2D;
			return r.dim == SpirvImageDim::Dim3D && !r.arrayed ? ResourceKind::RwTexture3D : ResourceKind::Other;
		case SpirvResourceKind::StorageBuffer:
			// Both kinds are storage buffers in SPIR-V, so only the read-only mark tells them
			// apart.
			return r.readOnly ? ResourceKind::StructuredBuffer : ResourceKind::RwStructuredBuffer;
		case SpirvResourceKind::Sampler:
			return ResourceKind::Sampler;
		default:
			return ResourceKind::Other;
		}
	}

	PassKind KindOf(const ReflectedPass &pass)
	{
		if (pass.Stage(xp::SHADERTYPE_COMPUTE))
			return PassKind::Compute;
		// A quad's vertices come from the vertex index alone; vertex
		// attributes or a buffer read per vertex make it another draw.
		const ReflectedModule *vertex = pass.Stage(xp::SHADERTYPE_VERTEX);
		// A pass with neither a compute nor a vertex stage counts as another draw.
		if (!vertex)
			return PassKind::Draw;
		// Only buffers the vertex stage really uses count; one that is declared but unused leaves
		// the pass a quad.
		bool readsBuffer = std::any_of(vertex->reflection.resources.begin(), vertex->reflection.resources.end(),
									   [](const SpirvResource &r) { return r.used && r.kind == SpirvResourceKind::StorageBuffer; });
		return vertex->reflection.inputLocations > 0 || readsBuffer ? PassKind::Draw : PassKind::Quad;
	}

	// Serves both as the key that matches built passes to table rows and as the wording of
	// failures, so both sides must build it here.
	std::string Describe(const std::string &technique, const std::string &pass)
	{
		return "technique \"" + technique + "\" pass \"" + pass + "\"";
	}

	// Compares both ways, so a failure says which side lacks the name. The checks are non-fatal,
	// and one run reports every difference.
	void ExpectSameNames(const std::set<std::string> &built, const std::set<std::string> &table, const char *what)
	{
		for (const std::string &n : built)
			EXPECT_TRUE(table.count(n)) << "the effect has " << what << " " << n << ", which its table lacks";
		for (const std::string &n : table)
			EXPECT_TRUE(built.count(n)) << "the table lists " << what << " " << n << ", which the effect lacks";
	}

	void CheckEffect(const ReflectedEffect &effect, const EffectContract &contract)
	{
		for (const std::string &fault : effect.faults)
			ADD_FAILURE() << fault;

		// Techniques and passes, each pass's kind and compute group size.
		std::map<std::string, const PassContract *> rows;
		// The map points into the contract's own rows, which outlive it. Of two rows with the same
		// key the first is kept and the repeat is reported.
		for (const PassContract &p : contract.passes)
			EXPECT_TRUE(rows.emplace(Describe(p.technique, p.pass), &p).second) << "two rows for " << Describe(p.technique, p.pass);
		std::set<std::string> built, listed;
		for (const auto &[key, row] : rows)
			listed.insert(key);
		for (const ReflectedPass &pass : effect.passes)
		{
			std::string key = Describe(pass.technique, pass.name);
			built.insert(key);
			auto row = rows.find(key);
			// A pass without a row is left to ExpectSameNames below, which reports it once.
			if (row == rows.end())
				continue;
			EXPECT_STREQ(ToString(KindOf(pass)), ToString(row->second->kind)) << key;
			// Stays zero unless the pass has a compute stage, so a quad or draw row that gives a
			// group size fails too.
			std::array<uint32_t, 3> groupSize = {0, 0, 0};
			if (const ReflectedModule *compute = pass.Stage(xp::SHADERTYPE_COMPUTE))
				std::copy(compute->reflection.localSize, compute->reflection.localSize + 3, groupSize.begin());
			EXPECT_EQ(groupSize, row->second->groupSize) << key << ": thread-group size";
		}
		ExpectSameNames(built, listed, "pass");

		// Resources by name and kind, and constant buffers by name and slot,
		// over every module of the effect; the reader must know each resource
		// at the slot its binding gives.
		std::map<std::string, ResourceKind> resources;
		std::set<std::string> constantBuffers;
		for (const auto &module : effect.modules)
			for (const SpirvResource &r : module->reflection.resources)
			{
				if (r.kind == SpirvResourceKind::UniformBuffer)
				{
					// The slot is part of the name compared, so a buffer bound at slot 2 in one
					// module and 3 in another makes two entries, and a table listing only one of
					// them fails.
					constantBuffers.insert(r.name + " at slot " + std::to_string(r.binding));
					continue;
				}
				// The first module to name a resource settles its kind; later modules must agree
				// with it.
				auto [it, added] = resources.emplace(r.name, KindOf(r));
				EXPECT_EQ(ToString(it->second), std::string(ToString(KindOf(r)))) << r.name << " has two kinds (" << module->file << ")";
				// The slot is compared once per name, at its first appearance, and not for
				// samplers.
				if (!added || r.kind == SpirvResourceKind::Sampler)
					continue;
				xp::ShaderResource known = effect.effect->GetShaderResource(r.name.c_str());
				namespace bindings = vanto::vulkan::bindings;
				// Storage images always count as read-write, storage buffers unless marked
				// read-only. The choice decides which offset is taken off the binding to get back
				// the slot.
				const bool readWrite = r.kind == SpirvResourceKind::StorageImage || (r.kind == SpirvResourceKind::StorageBuffer && !r.readOnly);
				const int slot = readWrite ? bindings::ReadWriteSlot(int(r.binding) - bindings::kReadWriteOffset) : int(r.binding) - bindings::kReadOnlyOffset;
				EXPECT_EQ(known.slot, slot) << r.name << ": the effect file's slot";
			}
		std::set<std::string> builtResources, listedResources, listedBuffers;
		// With the kind in the string, a resource built as Texture2D but listed as Texture3D fails
		// twice: "x (Texture2D)" is missing from the table and "x (Texture3D)" from the effect.
		for (const auto &[name, kind] : resources)
			builtResources.insert(name + " (" + ToString(kind) + ")");
		for (const ResourceContract &r : contract.resources)
			listedResources.insert(r.name + " (" + ToString(r.kind) + ")");
		for (const ConstantBufferContract &c : contract.constantBuffers)
			listedBuffers.insert(c.name + " at slot " + std::to_string(c.slot));
		ExpectSameNames(builtResources, listedResources, "resource");
		ExpectSameNames(constantBuffers, listedBuffers, "constant buffer");
	}
}

TEST(EffectContract, EveryCompiledEffectHonoursItsTable)
{
	std::vector<std::string> names = CompiledEffectNames();
	// Fatal, because with no names the loop below would pass without checking anything.
	ASSERT_FALSE(names.empty()) << "no compiled effects in " << VANTO_SHADER_BINARY_DIR;
	RecordingRenderPlatform platform;
	for (const std::string &name : names)
	{
		// Adds the effect's name to every failure raised inside CheckEffect, whose own messages
		// mostly leave it out.
		SCOPED_TRACE("effect \"" + name + "\"");
		auto contract = EffectContracts().find(name);
		if (contract == EffectContracts().end())
		{
			// Non-fatal, so the remaining effects are still checked.
			ADD_FAILURE() << "no table for the effect: add one (see EffectContract.h)";
			continue;
		}
		ReflectedEffect effect = ReflectCompiledEffect(platform, name);
		CheckEffect(effect, contract->second);
	}
}

// The reverse of the test above, which walks only the built effects and would never notice a table
// left behind by a renamed or removed one.
TEST(EffectContract, EveryTableNamesAnEffectOfTheBuild)
{
	std::vector<std::string> names = CompiledEffectNames();
	for (const auto &[name, contract] : EffectContracts())
		EXPECT_NE(std::find(names.begin(), names.end(), name), names.end()) << "a table for \"" << name << "\", which the build does not compile";
}
