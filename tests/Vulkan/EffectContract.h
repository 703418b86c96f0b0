#pragma once
// What the renderers rely on of each compiled effect, one table per effect:
// its techniques and passes with their kind (and thread-group size for
// compute passes), the resources it binds by name, and its constant buffers
// with their binding slots. EffectContractTest holds every compiled effect of
// the build to its table; an effect without one fails.
//
// Each constant buffer's C++ record is listed too (RecordLayout), member by
// member with the name its GLSL block gives it, so that ConstantRecordLayoutTest
// compares every block of every effect with sizeof, bindingIndex and offsetof.
//
// A renderer adds its effect's tables in a file of its own beside this one:
//   const bool registered = vanto::test::RegisterEffectContract({"my_effect", Passes({Computes({8, 8, 1}, {...}), Quads({...})}),
//                                                                Resources({{ResourceKind::Sampler, {...}}, ...}), {...buffers}}) &&
//                           vanto::test::RegisterRecordLayout(vanto::test::LayoutOf<MyConstants>("MyConstants", {
//                               VANTO_FIELDS(MyConstants, first, second), VANTO_FIELD_AS(MyConstants, reserved, "myReserved"), ...}));
#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <map>
#include <string>
#include <vector>

namespace vanto::test
{
	enum class PassKind
	{
		Compute, // a compute shader, dispatched
		Quad,	 // drawn from the vertex index alone, as DrawQuad draws
		Draw	 // another draw: vertex attributes, or vertices read from a buffer
	};

	enum class ResourceKind
	{
		Texture2D,
		Texture2DArray,
		Texture2DMS,
		Texture3D,
		TextureCube,
		TextureCubeArray,
		RwTexture2D,
		RwTexture2DArray,
		RwTexture3D,
		StructuredBuffer,
		RwStructuredBuffer,
		Sampler,
		Other
	};

	const char *ToString(PassKind kind);
	const char *ToString(ResourceKind kind);

	struct PassContract
	{
		std::string technique; // "group::technique" inside a named group
		std::string pass;
		PassKind kind;
		std::array<uint32_t, 3> groupSize = {0, 0, 0}; // compute passes
	};

	struct ResourceContract
	{
		std::string name;
		ResourceKind kind;
	};

	struct ConstantBufferContract
	{
		std::string name; // the record's name
		int slot;
	};

	struct EffectContract
	{
		std::string effect;
		std::vector<PassContract> passes;
		std::vector<ResourceContract> resources;
		std::vector<ConstantBufferContract> constantBuffers;
	};

	// Rows for every pass of every technique named, all of one kind: compute
	// passes of one group size, quads or other draws. Most techniques have
	// the one pass "p0".
	using Names = std::initializer_list<const char *>;
	std::vector<PassContract> Computes(std::array<uint32_t, 3> groupSize, Names techniques, Names passes = {"p0"});
	std::vector<PassContract> Quads(Names techniques, Names passes = {"p0"});
	std::vector<PassContract> Draws(Names techniques, Names passes = {"p0"});
	// The rows of several groups, in order.
	std::vector<PassContract> Passes(std::initializer_list<std::vector<PassContract>> groups);

	// Resources listed by kind.
	struct ResourcesOfKind
	{
		ResourceKind kind;
		std::vector<const char *> names;
	};
	std::vector<ResourceContract> Resources(std::initializer_list<ResourcesOfKind> kinds);

	// Adds an effect's table; returns true so that a file can register at start-up.
	bool RegisterEffectContract(EffectContract contract);
	// Every registered table by effect name.
	const std::map<std::string, EffectContract> &EffectContracts();

	struct FieldOffset
	{
		std::string glslName; // the member's name in the GLSL block
		size_t offset;		  // offsetof in the C++ record
	};

	struct RecordLayout
	{
		std::string name; // the record's and the GLSL block's name
		size_t bytes;
		int slot;
		std::vector<FieldOffset> fields;
	};

	template <class Record>
	RecordLayout LayoutOf(const char *name, std::vector<FieldOffset> fields)
	{
		return {name, sizeof(Record), Record::bindingIndex, std::move(fields)};
	}

	bool RegisterRecordLayout(RecordLayout layout);
	const std::map<std::string, RecordLayout> &RecordLayouts();
}

// A member whose GLSL name is its C++ name, and one whose GLSL name differs
// (block members share the shader's global names, so reserved fields carry
// a prefix there).
#define VANTO_FIELD(Record, member) ::vanto::test::FieldOffset{#member, offsetof(Record, member)}
#define VANTO_FIELD_AS(Record, member, glslName) ::vanto::test::FieldOffset{glslName, offsetof(Record, member)}
// VANTO_FIELDS(Record, a, b, c) lists VANTO_FIELD(Record, a), VANTO_FIELD(Record, b),
// VANTO_FIELD(Record, c): a record's members in the order it declares them.
#define VANTO_FIELDS(Record, ...) __VA_OPT__(VANTO_FIELDS_EXPAND(VANTO_FIELDS_STEP(Record, __VA_ARGS__)))
#define VANTO_FIELDS_STEP(Record, member, ...) VANTO_FIELD(Record, member) __VA_OPT__(, VANTO_FIELDS_AGAIN VANTO_FIELDS_PARENS(Record, __VA_ARGS__))
#define VANTO_FIELDS_AGAIN() VANTO_FIELDS_STEP
#define VANTO_FIELDS_PARENS ()
// Each level rescans four times its inner one: 64 rescans, one a member.
#define VANTO_FIELDS_EXPAND(...) VANTO_FIELDS_EXPAND3(VANTO_FIELDS_EXPAND3(VANTO_FIELDS_EXPAND3(VANTO_FIELDS_EXPAND3(__VA_ARGS__))))
#define VANTO_FIELDS_EXPAND3(...) VANTO_FIELDS_EXPAND2(VANTO_FIELDS_EXPAND2(VANTO_FIELDS_EXPAND2(VANTO_FIELDS_EXPAND2(__VA_ARGS__))))
#define VANTO_FIELDS_EXPAND2(...) VANTO_FIELDS_EXPAND1(VANTO_FIELDS_EXPAND1(VANTO_FIELDS_EXPAND1(VANTO_FIELDS_EXPAND1(__VA_ARGS__))))
#define VANTO_FIELDS_EXPAND1(...) __VA_ARGS__
