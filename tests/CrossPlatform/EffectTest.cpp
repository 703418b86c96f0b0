/*
 * Exercises an effect's technique, pass and resource lookups, and the state that applying and
 * binding leave in a device context. The tests fill the effect in memory with MakeTechnique and
 * Declare instead of loading a compiled file. Binding calls record textures, buffers and samplers
 * in ctx.contextState, and the checks read them back from there by slot. Where misuse is expected,
 * StreamCapture collects what goes to std::cerr and FakeDebugger counts the breaks. Apply and
 * Unapply have to be paired, because apply_count carries over from one call to the next.
 */
#include "Platform/CrossPlatform/ConstantBuffer.h"
#include "Platform/CrossPlatform/DebugConstants.h"
#include "support/RecordingRenderPlatform.h"
#include "support/StreamCapture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

using namespace vanto::crossplatform;
using namespace vanto::test;

namespace
{
	// GoogleTest builds a new fixture for each test, so techniques and bindings made in one test
	// are not seen by the next.
	struct EffectTest : ::testing::Test
	{
		EffectTest()
		{
			effect.renderPlatform = &platform;
			ctx.renderPlatform = &platform;
		}
		// This body runs before the members are destroyed, so effect is destroyed with a count of
		// zero even if a failed ASSERT left an Apply open.
		~EffectTest() override { effect.apply_count = 0; }

		// A technique with passes "p0" (index 0) and "p1" (index 1).
		EffectTechnique *MakeTechnique(const std::string &group, const std::string &name)
		{
			// An empty group selects the default group. If the pair already exists, the technique
			// that is there comes back instead of a second one.
			EffectTechnique *t = effect.EnsureTechniqueExists(group, name);
			t->AddPass("p0", 0);
			t->AddPass("p1", 1);
			return t;
		}

		// Enters a resource under its name, marked valid, as if a compiled file had declared it.
		// Writable resources are given slots from 1000 up: 1002 is later bound as entry 2 of the
		// writable table.
		ShaderResource *Declare(const char *name, int slot, uint32_t type, int dims = 2)
		{
			auto *r = new ShaderResource{ShaderResourceType(type), nullptr, slot, dims, true, name};
			effect.textureResources[name] = r;
			// The per-slot table has 32 entries and takes only read-only resources. "image" at
			// slot 2 is entered; "target" at 1002 is reachable by name alone.
			if (slot >= 0 && slot < 32 && !(type & SRT_RW))
				effect.textureDetails[slot] = r;
			return r;
		}

		// Declared first and so destroyed last, because effect and ctx hold pointers to it.
		RecordingRenderPlatform platform;
		RecordingEffect effect;
		DeviceContext ctx;
	};
}

TEST_F(EffectTest, TechniquesOfNamedGroupsAreReachedThroughTheirGroup)
{
	EXPECT_EQ(effect.GetTechniqueByName("t"), nullptr);
	EffectTechnique *g1 = MakeTechnique("g", "t");
	EffectTechnique *g2 = MakeTechnique("h", "u");
	// The effect's own lookup does not search named groups, so the bare "t" is still not found
	// although "g" now holds it.
	EXPECT_EQ(effect.GetTechniqueByName("t"), nullptr);
	EXPECT_EQ(effect.GetTechniqueGroupByName("g")->GetTechniqueByName("t"), g1);
	EXPECT_EQ(g1->name, "g::t");
	EXPECT_EQ(effect.techniques.at("g::t"), g1);
	// The group prefix is part of the stored name, but GetTechniqueName gives it back without the
	// prefix.
	EXPECT_STREQ(effect.GetTechniqueName(g1), "t");
	// Both are index 0 in their groups; the effect's index map keeps the later.
	EXPECT_EQ(effect.techniques_by_index.at(0), g2);
	EXPECT_EQ(effect.GetTechniqueGroupByName("g")->GetTechniqueByIndex(0), g1);
	EXPECT_EQ(effect.GetTechniqueGroupByName("g")->GetTechniqueByIndex(4), nullptr);
	// Asking again for an existing pair must not replace the technique, as callers hold pointers
	// to it; the count stays at two.
	EXPECT_EQ(effect.EnsureTechniqueExists("g", "t"), g1);
	EXPECT_EQ(effect.techniques.size(), 2u);

	// In the default group the name gets no "::" prefix, and the effect finds it directly.
	EffectTechnique *d = MakeTechnique("", "plain");
	EXPECT_EQ(effect.GetTechniqueByName("plain"), d);
	EXPECT_EQ(d->name, "plain");
	EXPECT_EQ(effect.GetTechniqueGroupByName(nullptr), effect.GetTechniqueGroupByName(""));
}

TEST_F(EffectTest, ClearingTechniqueOptionsRunsByIndexToTheFirstGap)
{
	// With nothing at index 0 the walk ends at once, so clearing an empty group or effect is
	// allowed.
	EffectTechniqueGroup empty;
	empty.ClearTechniqueOptions();
	effect.ClearTechniqueOptions(); // no technique at all

	EffectTechnique *fill = MakeTechnique("g", "fill");
	EffectTechnique *draw = MakeTechnique("g", "draw");
	EffectTechnique *late = MakeTechnique("g", "late");
	EffectTechniqueGroup *g = effect.GetTechniqueGroupByName("g");
	// Moves "late" from index 2 to 3 in the group's map alone, leaving indices 0, 1 and 3.
	g->techniques_by_index.erase(2);
	g->techniques_by_index[3] = late;
	// The filter sees full names; "late" is past the gap at index 2.
	g->ClearTechniqueOptions([](const std::string &name) { return name.find("fill") == std::string::npos; });
	// A filter result of true means clear. "g::fill" gives false and keeps its option, "g::draw"
	// gives true and loses it, and "late" is not reached. The options left alone show that a
	// technique starts with its option on.
	EXPECT_TRUE(fill->GetOption());
	EXPECT_FALSE(draw->GetOption());
	EXPECT_TRUE(late->GetOption());

	// The effect goes by its own index: with only a default group, that group's.
	RecordingEffect plain;
	EffectTechnique *a = plain.EnsureTechniqueExists("", "a");
	EffectTechnique *b = plain.EnsureTechniqueExists("", "b");
	plain.ClearTechniqueOptions();
	EXPECT_FALSE(a->GetOption());
	EXPECT_FALSE(b->GetOption());

	// No further than index 99.
	RecordingEffect many;
	// Makes 101 techniques at indices 0 to 100 without a gap, so only the upper bound can end the
	// walk.
	for (int i = 0; i <= 100; ++i)
		many.EnsureTechniqueExists("", "t" + std::to_string(i));
	many.ClearTechniqueOptions();
	EXPECT_FALSE(many.GetTechniqueByIndex(99)->GetOption());
	EXPECT_TRUE(many.GetTechniqueByIndex(100)->GetOption());
}

TEST_F(EffectTest, PassLookupsLeaveNothingBehind)
{
	EffectTechnique *t = MakeTechnique("", "t");
	// A lookup through a map's operator[] would insert a null pass for each miss. The size checks
	// below catch that: two passes were added and two must remain.
	EXPECT_EQ(t->GetPass(5), nullptr);
	EXPECT_EQ(t->GetPass("missing"), nullptr);
	EXPECT_EQ(t->GetPass(nullptr), nullptr);
	EXPECT_EQ(t->NumPasses(), 2);
	EXPECT_EQ(t->passes_by_index.size(), 2u);
}

TEST_F(EffectTest, PassSlotListsAndMasks)
{
	EffectTechnique *t = MakeTechnique("", "t");
	EffectPass *pass = t->GetPass(0);
	RecordingShader vs, ps;
	// The vertex shader's texture mask becomes 1 + 8 = 9 and the pixel shader's 8. The pass must
	// combine them to 9, not keep just the last one.
	vs.setUsesTextureSlot(0);
	vs.setUsesTextureSlot(3);
	ps.setUsesTextureSlot(3);
	ps.setUsesSamplerSlot(1);
	for (Shader *s : {static_cast<Shader *>(&vs), static_cast<Shader *>(&ps)})
	{
		pass->SetUsesTextureSlots(s->textureSlots);
		pass->SetUsesSamplerSlots(s->samplerSlots);
	}
	// The lists are built from the masks, so this comes after all shaders have been merged. Slot 3
	// is used by both shaders but listed once, and slots come in ascending order.
	pass->MakeSlotLists();
	EXPECT_EQ(pass->textureSlotList.count, 2);
	EXPECT_EQ(pass->textureSlotList.slots[0], 0);
	EXPECT_EQ(pass->textureSlotList.slots[1], 3);
	EXPECT_EQ(pass->samplerSlotList.count, 1);
	EXPECT_EQ(pass->samplerSlotList.slots[0], 1);
	EXPECT_EQ(pass->constantBufferSlotList.count, 0);
	EXPECT_TRUE(vs.usesSamplerSlot(17)); // every slot counts for samplers

	EffectPass *rw = t->GetPass(1);
	// Writable slots are asked for with 1000 added: 1002 tests bit 2 of the writable mask, while
	// plain 2 tests the read-only mask, which is still empty.
	rw->SetUsesRwTextureSlots(1u << 2);
	EXPECT_TRUE(rw->usesTextureSlot(1002));
	EXPECT_FALSE(rw->usesTextureSlot(2));
	// Bit 31 is the sign bit of a 32-bit int, so a "greater than zero" test on a signed mask would
	// miss it.
	rw->SetUsesRwTextureSlots(1u << 31);
	EXPECT_TRUE(rw->usesTextures());
	rw->SetUsesTextureSlots(1u << 31);
	EXPECT_TRUE(rw->usesTextures());
}

TEST_F(EffectTest, ShaderSlotConflictsAreReportedAndBothBitsStay)
{
	FakeDebugger debugger;
	StreamCapture err(std::cerr);
	RecordingShader s;
	s.setUsesStructuredBufferSlot(4);
	// The setter returns the whole texture mask. Slot 36 wraps to 36 & 31 = 4, so the next call
	// meets the same conflict and is reported too, which makes two messages.
	EXPECT_EQ(s.setUsesTextureSlot(4), 1u << 4);
	EXPECT_EQ(s.setUsesTextureSlot(36), 1u << 4); // bit (slot & 31)
	EXPECT_TRUE(s.usesStructuredBufferSlot(4));
	// Here the texture comes first and the buffer second, so the conflict is found in either
	// order.
	s.setUsesRwTextureSlot(2);
	s.setUsesRwStructuredBufferSlot(2);
	EXPECT_EQ(CountOf(err.str(), "Can't use slot for Texture and Structured Buffer in the same shader."), 2);
	EXPECT_EQ(CountOf(err.str(), "Can't use slot for RW Texture and Structured Buffer in the same shader."), 1);
}

TEST_F(EffectTest, ApplyAndUnapplyBalance)
{
	FakeDebugger debugger;
	StreamCapture err(std::cerr);
	EffectTechnique *t = MakeTechnique("", "t");

	// A negative pass index selects pass 0, while currentPass keeps the number as it was given.
	effect.Apply(ctx, t, -3);
	EXPECT_EQ(ctx.contextState.currentEffectPass, t->GetPass(0));
	EXPECT_EQ(ctx.contextState.currentTechnique, t);
	EXPECT_EQ(ctx.contextState.currentEffect, &effect);
	EXPECT_EQ(effect.currentPass, -3);
	// A second Apply without Unapply is reported but still takes effect. The count is set to 1,
	// not raised to 2, so one Unapply is enough to close it.
	effect.Apply(ctx, t, 1);
	EXPECT_EQ(CountOf(err.str(), "Effect::Apply without a corresponding Unapply!"), 1);
	EXPECT_EQ(effect.apply_count, 1);
	effect.Unapply(ctx);
	EXPECT_EQ(effect.apply_count, 0);
	EXPECT_EQ(ctx.contextState.currentEffectPass, nullptr);
	EXPECT_EQ(ctx.contextState.currentTechnique, t); // stays

	err.clear();
	// One Unapply too many takes the count to -1. The next Apply finds it not at zero, reports
	// that as well, and brings it back to 1.
	effect.Unapply(ctx);
	EXPECT_EQ(CountOf(err.str(), "Effect::Unapply without a corresponding Apply!"), 1);
	EXPECT_EQ(effect.apply_count, -1);
	effect.Apply(ctx, t, "p1");
	EXPECT_EQ(CountOf(err.str(), "Effect::Apply without a corresponding Unapply!"), 1);
	EXPECT_EQ(effect.apply_count, 1);
	EXPECT_EQ(ctx.contextState.currentEffectPass, t->GetPass(1));
	effect.Unapply(ctx);

	err.clear();
	// An unknown technique name leaves no current pass and prints nothing, yet it counts as an
	// Apply and needs its Unapply.
	effect.Apply(ctx, "unknown", 0);
	EXPECT_EQ(effect.apply_count, 1);
	EXPECT_EQ(ctx.contextState.currentEffectPass, nullptr);
	EXPECT_EQ(err.str(), "");
	effect.Unapply(ctx);

	// With a known technique, a missing pass name is reported, and the call still has to be
	// closed.
	effect.Apply(ctx, t, "nope");
	EXPECT_NE(err.str().find("No pass found"), std::string::npos);
	EXPECT_EQ(effect.apply_count, 1);
	effect.Unapply(ctx);
	// One break for each of the four reports: the doubled Apply, the surplus Unapply, the Apply
	// from -1 and the missing pass.
	EXPECT_EQ(debugger.breaks(), 4);
}

TEST_F(EffectTest, ApplyInvalidatesTheBoundState)
{
	EffectTechnique *t = MakeTechnique("", "t");
	// Start from values that Apply has to reset; a fresh context might pass without any work being
	// done.
	ctx.contextState.effectPassValid = true;
	ctx.contextState.textureSlotsBound = 7;
	effect.Apply(ctx, t, 0);
	EXPECT_FALSE(ctx.contextState.effectPassValid);
	EXPECT_EQ(ctx.contextState.textureSlotsBound, 0u);
	effect.Unapply(ctx);
}

TEST_F(EffectTest, TextureBindingByNameAndHandle)
{
	FakeDebugger debugger;
	StreamCapture err(std::cerr);
	Declare("image", 2, SRT_TEXTURE_2D);
	Declare("cube", 5, SRT_TEXTURE_CUBE | SRT_ARRAY);
	RecordingTexture valid, invalid;
	valid.valid = true;

	// The handle is a copy of the declaration, so later calls need no lookup by name.
	ShaderResource image = effect.GetShaderResource("image");
	EXPECT_TRUE(image.valid);
	EXPECT_EQ(image.slot, 2);
	effect.SetTexture(ctx, image, &valid, 1, 2);
	const TextureAssignment &a = ctx.contextState.textureAssignmentMap.at(2);
	EXPECT_EQ(a.texture, &valid);
	EXPECT_EQ(a.index, 1);
	EXPECT_EQ(a.mip, 2);
	EXPECT_EQ(a.dimension, 2);
	EXPECT_FALSE(a.uav);
	EXPECT_FALSE(ctx.contextState.textureAssignmentMapValid);

	// Through a handle, an invalid texture is refused: the earlier binding stays. The message is
	// printed each time, but the debugger is entered only the first time.
	effect.SetTexture(ctx, image, &invalid);
	effect.SetTexture(ctx, image, &invalid);
	EXPECT_EQ(CountOf(err.str(), "Invalid texture applied"), 2);
	EXPECT_EQ(debugger.breaks(), 1);
	EXPECT_EQ(ctx.contextState.textureAssignmentMap.at(2).texture, &valid);
	// Null is a proper binding, not a refusal: it replaces the texture and the slot still counts
	// as used.
	effect.SetTexture(ctx, image, nullptr);
	EXPECT_EQ(ctx.contextState.textureAssignmentMap.at(2).texture, nullptr);
	EXPECT_TRUE(ctx.contextState.textureAssignmentMap.usesSlot(2));

	// By name an invalid texture binds null, and the type comes from the declaration.
	effect.SetTexture(ctx, "cube", &invalid);
	EXPECT_EQ(ctx.contextState.textureAssignmentMap.at(5).texture, nullptr);
	EXPECT_EQ(ctx.contextState.textureAssignmentMap.at(5).resourceType, 66);

	err.clear();
	// Five frames with the same missing name give one message, so a name used every frame does not
	// flood the log.
	for (int frame = 0; frame < 5; frame++)
		effect.SetTexture(ctx, "undeclared", &valid);
	EXPECT_EQ(CountOf(err.str(), "Didn't find Texture undeclared"), 1);
}

TEST_F(EffectTest, UnorderedAccessAndSamplerBindings)
{
	StreamCapture err(std::cerr);
	Declare("target", 1002, SRT_TEXTURE_2D | SRT_RW);
	RecordingTexture t;
	t.valid = true;
	// Slot 1002 becomes entry 1002 - 1000 = 2 of the writable table, separate from read-only slot
	// 2.
	effect.SetUnorderedAccessView(ctx, effect.GetShaderResource("target"), &t);
	EXPECT_EQ(ctx.contextState.rwTextureAssignmentMap.at(2).texture, &t);
	EXPECT_TRUE(ctx.contextState.rwTextureAssignmentMap.at(2).uav);
	RecordingTexture notValid;
	effect.SetUnorderedAccessView(ctx, "target", &notValid);
	EXPECT_EQ(ctx.contextState.rwTextureAssignmentMap.at(2).texture, &notValid); // by name: as given
	effect.SetUnorderedAccessView(ctx, "nothing", &t);
	EXPECT_NE(err.str().find("Didn't find UAV nothing"), std::string::npos);

	RecordingSamplerState sampler(nullptr);
	ShaderResource handle;
	// A sampler slot outside the table is ignored without being recorded; slot 3 on the same
	// handle is accepted.
	handle.slot = 129;
	effect.SetSamplerState(ctx, handle, &sampler);
	EXPECT_EQ(ctx.contextState.samplerStateOverrides.GetCount(), 0);
	handle.slot = 3;
	effect.SetSamplerState(ctx, handle, &sampler);
	EXPECT_EQ(ctx.contextState.samplerStateOverrides.at(3), &sampler);
	EXPECT_FALSE(ctx.contextState.samplerStateOverridesValid);
}

TEST_F(EffectTest, ShaderResourceLookups)
{
	StreamCapture err(std::cerr);
	Declare("clampSampler", 3, SRT_SAMPLER, -1);
	// This sampler is in samplerStates but has no declaration. The lookup falls back to it and
	// takes the slot from default_slot, but the handle is not marked valid.
	RecordingSamplerState onlyRegistered(nullptr);
	onlyRegistered.default_slot = 6;
	effect.samplerStates["registered"] = &onlyRegistered;

	ShaderResource declared = effect.GetShaderResource("clampSampler");
	EXPECT_EQ(declared.shaderResourceType, SRT_SAMPLER);
	EXPECT_TRUE(declared.valid);
	ShaderResource registered = effect.GetShaderResource("registered");
	EXPECT_EQ(registered.shaderResourceType, SRT_SAMPLER);
	EXPECT_EQ(registered.slot, 6);
	EXPECT_FALSE(registered.valid);
	EXPECT_EQ(err.str(), "");
	// A name found nowhere gives an invalid handle with slot -1. Its name holds just the first
	// word, while the message shows the whole text.
	ShaderResource none = effect.GetShaderResource("none of these");
	EXPECT_FALSE(none.valid);
	EXPECT_EQ(none.slot, -1);
	EXPECT_EQ(none.name, "none");
	EXPECT_NE(err.str().find("Invalid Shader resource name: none of these"), std::string::npos);
	EXPECT_EQ(effect.GetSlot("x"), -1);
	EXPECT_EQ(effect.GetDimensions("x"), -1);
	EXPECT_EQ(effect.GetResourceType("x"), SRT_UNKNOWN);
	// Both ends of the 32-entry table are checked: 40 is past it and -1 before it, and each gives
	// null.
	EXPECT_EQ(effect.GetTextureDetailsForSlot(40), nullptr);
	EXPECT_EQ(effect.GetTextureDetailsForSlot(-1), nullptr);
}

TEST_F(EffectTest, UnbindTexturesResetsEveryTableButKeepsEntries)
{
	Declare("image", 2, SRT_TEXTURE_2D);
	RecordingTexture t;
	t.valid = true;
	effect.SetTexture(ctx, "image", &t);
	// The null values only make these tables non-empty, so that the reset has something to remove.
	ctx.contextState.applyVertexBuffers[0] = nullptr;
	ctx.contextState.applyStructuredBuffers[1] = nullptr;
	effect.UnbindTextures(ctx);
	for (auto *map : {&ctx.contextState.textureAssignmentMap, &ctx.contextState.rwTextureAssignmentMap})
	{
		EXPECT_EQ(map->GetCount(), 0);
		// An empty table has lowest above highest, so a walk from lowest to highest visits
		// nothing.
		EXPECT_EQ(map->lowest, 32);
		EXPECT_EQ(map->highest, 0);
	}
	EXPECT_EQ(ctx.contextState.applyStructuredBuffers.GetCount(), 0);
	EXPECT_TRUE(ctx.contextState.applyVertexBuffers.empty());
	// The old pointer is still in the array, so code must ask the count or usesSlot before
	// trusting an entry.
	EXPECT_EQ(ctx.contextState.textureAssignmentMap.entries[2].texture, &t);
}

TEST_F(EffectTest, StructuredBufferApplyWarnsOncePerProcessForUndeclaredNames)
{
	StreamCapture err(std::cerr);
	RecordingPlatformStructuredBuffer sb;
	Declare("results", 1003, SRT_STRUCTURED_BUFFER | SRT_RW, -1);
	sb.ApplyAsUnorderedAccessView(ctx, &effect, "results");
	EXPECT_EQ(ctx.contextState.applyRwStructuredBuffers.at(3), &sb);
	// Both kinds of Apply share one warning, so three missing names print one message. This test
	// must be the first in the process to use an undeclared buffer name, or the count would be 0.
	sb.Apply(ctx, &effect, "first missing");
	sb.Apply(ctx, &effect, "second missing");
	sb.ApplyAsUnorderedAccessView(ctx, &effect, "third missing");
	EXPECT_EQ(CountOf(err.str(), "not found in effect"), 1);
	EXPECT_EQ(ctx.contextState.applyStructuredBuffers.GetCount(), 0);
}

TEST_F(EffectTest, ReapplyOfAPlatformConstantBufferIsApply)
{
	RecordingPlatformConstantBuffer cb;
	int value = 42;
	cb.Reapply(ctx, sizeof(value), &value);
	EXPECT_EQ(cb.applyCount, 1);
	ASSERT_EQ(cb.contents.size(), sizeof(value));
}

TEST_F(EffectTest, DefineOptionHelpers)
{
	EffectDefineOptions o = CreateDefineOptions("QUALITY", "LOW", "MEDIUM", "HIGH");
	EXPECT_EQ(o.name, "QUALITY");
	// The extra parentheses keep the macro from splitting the braced list at its commas.
	EXPECT_EQ(o.options, (std::vector<std::string>{"LOW", "MEDIUM", "HIGH"}));
	EXPECT_EQ(CreateDefineOptions("A", "1").options.size(), 1u);
}

namespace
{
	// The shared Reapply, with the back end's hook counted.
	struct ReapplyingEffect : RecordingEffect
	{
		// The qualified call skips virtual dispatch and runs the shared code instead of
		// RecordingEffect's own version.
		void Reapply(DeviceContext &deviceContext) override { Effect::Reapply(deviceContext); }
		int invalidations = 0;

	protected:
		void InvalidateBindingsForReapply(DeviceContext &) override { invalidations++; }
	};
}

TEST_F(EffectTest, ReapplyForgetsTheBackEndsBindingsAndAppliesTheCurrentPassAgain)
{
	FakeDebugger debugger;
	StreamCapture err(std::cerr);
	ReapplyingEffect e;
	// The fixture sets up only its own effect, so this local one needs the platform set by hand.
	e.renderPlatform = &platform;
	EffectTechnique *t = e.EnsureTechniqueExists("", "t");
	t->AddPass("p0", 0);
	t->AddPass("p1", 1);

	e.Apply(ctx, t, 1);
	// Set by hand so that the later false can only come from Reapply.
	ctx.contextState.effectPassValid = true;
	e.Reapply(ctx);
	EXPECT_EQ(e.invalidations, 1);
	// The count stays at 1 and nothing is printed, so the single Unapply below still balances the
	// first Apply.
	EXPECT_EQ(e.apply_count, 1);
	EXPECT_EQ(ctx.contextState.currentEffectPass, t->GetPass(1));
	EXPECT_FALSE(ctx.contextState.effectPassValid);
	EXPECT_EQ(err.str(), "");
	e.Unapply(ctx);

	e.Reapply(ctx);
	EXPECT_EQ(CountOf(err.str(), "Effect::Reapply can only be called after Apply and before Unapply. Effect: "), 1);
	// The fixture's destructor resets only its own effect, so the local one is reset here.
	e.apply_count = 0;
}

TEST_F(EffectTest, SettingAConstantBufferHandsOverItsContentsAndBindsIt)
{
	ConstantBuffer<DebugConstants> debug;
	// This creates the platform buffer, which is null-checked before the test writes through it.
	debug.RestoreDeviceObjects(&platform);
	auto *p = static_cast<RecordingPlatformConstantBuffer *>(debug.GetPlatformConstantBuffer());
	ASSERT_NE(p, nullptr);
	p->changed = false;
	debug.latitudes = 12;
	ctx.contextState.buffersValid = true;
	effect.SetConstantBuffer(ctx, &debug);
	EXPECT_EQ(p->applyCount, 1);
	// The size has to match before memcmp reads that many bytes from both sides.
	ASSERT_EQ(p->contents.size(), size_t(debug.GetSize()));
	EXPECT_EQ(std::memcmp(p->contents.data(), debug.GetAddr(), p->contents.size()), 0);
	EXPECT_TRUE(p->changed);
	EXPECT_EQ(ctx.contextState.applyBuffers.at(DebugConstants::bindingIndex).Get(), &debug);
	EXPECT_FALSE(ctx.contextState.buffersValid);
	// Null is accepted and applies nothing, so the count stays at 1.
	effect.SetConstantBuffer(ctx, nullptr);
	EXPECT_EQ(p->applyCount, 1);
}
