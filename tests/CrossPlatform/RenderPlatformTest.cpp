/*
 * Exercises the render platform's shared logic through a recording subclass, with no graphics
 * device behind it. Tests call the public methods, then read the result from what the recorder
 * kept, such as created states, applied states and the shader map, or from the context they passed
 * in. Warnings are checked as text captured from std::cerr, and debugger breaks as a count.
 * Several cases depend on call order: states exist between RestoreDeviceObjects and
 * InvalidateDeviceObjects, and viewports follow the pushed render targets.
 */
#include "support/FreshFramebufferState.h"
#include "support/RecordingRenderPlatform.h"
#include "support/StreamCapture.h"

#include <gtest/gtest.h>

using namespace vanto::crossplatform;
using vanto::test::FakeDebugger;
using vanto::test::RecordingEffect;
using vanto::test::RecordingRenderPlatform;
using vanto::test::StreamCapture;

namespace
{
	// GoogleTest builds a new fixture for each test, so registries, paths and viewports set in one
	// test cannot reach the next.
	struct RenderPlatformTest : vanto::test::FreshFramebufferState
	{
		// Built after the FreshFramebufferState base and destroyed before it, so the base's setup
		// surrounds the platform's whole life.
		RecordingRenderPlatform platform;
	};
}

TEST_F(RenderPlatformTest, ConstructionDefaults)
{
	EXPECT_EQ(platform.GetShaderBuildMode(), 2u);
	EXPECT_EQ(platform.GetImmediateContext().renderPlatform, &platform);
	EXPECT_TRUE(platform.canSaveAndRestore);
	EXPECT_EQ(platform.GetFrameIndex(), 0);
	EXPECT_EQ(platform.lastFrameNumber, -1);
	EXPECT_STREQ(platform.GetEffectCompilerConfigFilename(), "");
}

TEST_F(RenderPlatformTest, StandardStatesAreCreatedInKeyOrder)
{
	platform.RestoreDeviceObjects(nullptr);
	// Fatal on failure, because c[0] to c[6] are indexed below. Two blend states come first, then
	// five depth states.
	ASSERT_EQ(platform.createdStates.size(), 7u);
	// Keys 0, 1, 2, 3, 6, 5, 4.
	const auto &c = platform.createdStates;
	EXPECT_EQ(c[0].type, RenderStateType::BLEND);
	EXPECT_EQ(c[0].blend.numRTs, 1);
	// With factors ONE and ZERO the result is source * 1 + destination * 0, so even if the factors
	// were applied the source would replace the target.
	EXPECT_EQ(c[0].blend.RenderTarget[0].blendOperation, BlendOperation::NONE);
	EXPECT_EQ(c[0].blend.RenderTarget[0].SrcBlend, BlendOption::ONE);
	EXPECT_EQ(c[0].blend.RenderTarget[0].DestBlend, BlendOption::ZERO);
	EXPECT_EQ(c[0].blend.RenderTarget[0].RenderTargetWriteMask, 15);
	// Colour blends by source alpha, while the alpha operation stays NONE although its destination
	// factor is filled in.
	EXPECT_EQ(c[1].blend.RenderTarget[0].blendOperation, BlendOperation::ADD);
	EXPECT_EQ(c[1].blend.RenderTarget[0].blendOperationAlpha, BlendOperation::NONE);
	EXPECT_EQ(c[1].blend.RenderTarget[0].SrcBlend, BlendOption::SRC_ALPHA);
	EXPECT_EQ(c[1].blend.RenderTarget[0].DestBlendAlpha, BlendOption::INV_SRC_ALPHA);
	EXPECT_FALSE(c[1].blend.AlphaToCoverageEnable || c[1].blend.IndependentBlendEnable);
	struct Depth
	{
		bool test, write;
		DepthComparison comparison;
	};
	// Rows follow creation order, so row i describes c[2 + i]. Row 2, for example, is c[4], made
	// for key 6: it tests LESS_EQUAL and does not write.
	const Depth expected[] = {{true, true, DepthComparison::GREATER_EQUAL}, {true, true, DepthComparison::LESS_EQUAL},
							  {true, false, DepthComparison::LESS_EQUAL}, {true, false, DepthComparison::GREATER_EQUAL},
							  {false, false, DepthComparison::GREATER_EQUAL}};
	for (int i = 0; i < 5; i++)
	{
		EXPECT_EQ(c[2 + i].type, RenderStateType::DEPTH) << i;
		EXPECT_EQ(c[2 + i].depth.test, expected[i].test) << i;
		EXPECT_EQ(c[2 + i].depth.write, expected[i].write) << i;
		EXPECT_EQ(c[2 + i].depth.comparison, expected[i].comparison) << i;
	}
	// Lookup goes by key and not by position: this state was created last, at index 6, but is
	// found under key 4.
	const RenderState *key4 = platform.GetStandardRenderState(STANDARD_DEPTH_DISABLE);
	ASSERT_NE(key4, nullptr);
	EXPECT_FALSE(key4->desc.depth.test);
	DeviceContext ctx;
	platform.SetStandardRenderState(ctx, STANDARD_TEST_DEPTH_LESS_EQUAL);
	ASSERT_EQ(platform.appliedStates.size(), 1u);
	EXPECT_EQ(platform.appliedStates[0]->desc.depth.comparison, DepthComparison::LESS_EQUAL);
	// Two standard states compare with LESS_EQUAL, c[3] and c[4]. The write flag shows that the
	// non-writing one was applied.
	EXPECT_FALSE(platform.appliedStates[0]->desc.depth.write);

	// After this, lookup by key gives null, so a caller must not expect a standard state until the
	// states are created again.
	platform.InvalidateDeviceObjects();
	EXPECT_EQ(platform.GetStandardRenderState(STANDARD_DEPTH_DISABLE), nullptr);
}

TEST_F(RenderPlatformTest, PathRules)
{
	struct Case
	{
		const char *given;
		const char *stored;
	};
	// A slash is added only to a non-empty path that does not already end in one. A trailing
	// backslash counts as an ending too, and the empty path stays empty instead of turning into
	// the root "/".
	for (Case c : {Case{"", ""}, Case{"shaders", "shaders/"}, Case{"shaders/", "shaders/"}, Case{"C:\\fx\\", "C:\\fx\\"}})
	{
		platform.SetShaderBinaryPath(c.given);
		EXPECT_STREQ(platform.GetShaderBinaryPath(), c.stored) << c.given;
	}
	platform.PushShaderPath("a");
	platform.PushShaderPath("b/");
	// Unlike the binary path, a pushed shader path gets its slash without a look at the last
	// character, so "b/" is stored as "b//".
	EXPECT_EQ(platform.GetShaderPathsList(), (std::vector<std::string>{"a/", "b//"}));
	platform.PopShaderPath();
	EXPECT_EQ(platform.GetShaderPathsList(), (std::vector<std::string>{"a/"}));
	// Texture paths are stored exactly as given, with or without a slash.
	platform.PushTexturePath("tex/");
	platform.PushTexturePath("more");
	EXPECT_EQ(platform.GetTexturePathsList(), (std::vector<std::string>{"tex/", "more"}));
	platform.PopTexturePath();
	platform.PopTexturePath();
	platform.PopTexturePath(); // popping an empty list is harmless
	EXPECT_TRUE(platform.GetTexturePathsList().empty());
}

TEST_F(RenderPlatformTest, SamplerStatesByNameAndSlotConflicts)
{
	FakeDebugger debugger;
	StreamCapture err(std::cerr);
	SamplerStateDesc desc;
	// The first declaration of a name fixes its default slot, here 3.
	desc.slot = 3;
	desc.filtering = Filtering::LINEAR;
	SamplerState *s = platform.GetOrCreateSamplerStateByName("wrapLinear", &desc);
	ASSERT_NE(s, nullptr);
	EXPECT_EQ(s->default_slot, 3);
	// A null description is a plain lookup by name and returns the sampler made above.
	EXPECT_EQ(platform.GetOrCreateSamplerStateByName("wrapLinear", nullptr), s);
	SamplerStateDesc same = desc, none = desc;
	// Slot -1 means that no slot is declared, so it neither conflicts with 3 nor replaces it.
	none.slot = -1;
	EXPECT_EQ(platform.GetOrCreateSamplerStateByName("wrapLinear", &same), s);
	EXPECT_EQ(platform.GetOrCreateSamplerStateByName("wrapLinear", &none), s);
	EXPECT_EQ(s->default_slot, 3);
	// Checked before the conflict below, so that the message and the single break found later can
	// only come from it.
	EXPECT_EQ(err.str(), "");
	EXPECT_EQ(debugger.breaks(), 0);

	// The same name with slot 5 against the stored 3 still returns the same sampler. The clash is
	// reported, breaks once and clears the default slot to -1, since neither number can be relied
	// on.
	SamplerStateDesc other = desc;
	other.slot = 5;
	EXPECT_EQ(platform.GetOrCreateSamplerStateByName("wrapLinear", &other), s);
	EXPECT_NE(err.str().find("Vanto fx error: the sampler state wrapLinear was declared with slots 3 and 5"), std::string::npos);
	EXPECT_NE(err.str().find("Sampler state slot conflict"), std::string::npos);
	EXPECT_EQ(debugger.breaks(), 1);
	EXPECT_EQ(s->default_slot, -1);
	// With no slot left, a later declaration sets it again.
	EXPECT_EQ(platform.GetOrCreateSamplerStateByName("wrapLinear", &other), s);
	EXPECT_EQ(s->default_slot, 5);
}

TEST_F(RenderPlatformTest, EnsureEffectIsBuiltVisitsEveryCombinationLastOptionOutermost)
{
	StreamCapture err(std::cerr); // the effect files do not exist here
	std::vector<EffectDefines> built;
	// Overrides the effect factory so that each effect notes the defines its Load receives. This
	// is how the test sees variants that are deleted before EnsureEffectIsBuilt returns.
	struct Capturing : RecordingRenderPlatform
	{
		// Borrowed pointer to the test's vector. It must be set before the first effect is
		// created, because the factory copies it into each one.
		std::vector<EffectDefines> *out;
		Effect *CreateEffect() override
		{
			struct E : RecordingEffect
			{
				std::vector<EffectDefines> *out;
				void Load(RenderPlatform *r, const char *f, const EffectDefines &d) override
				{
					out->push_back(d);
					RecordingEffect::Load(r, f, d);
				}
			};
			auto *e = new E;
			e->out = out;
			return e;
		}
	} capturing;
	capturing.out = &built;
	// Works like an odometer whose first option turns fastest: A runs through a1, a2 while B is
	// b1, then again while B is b2, giving 2 * 2 = 4 builds.
	capturing.EnsureEffectIsBuilt("fx", {CreateDefineOptions("A", "a1", "a2"), CreateDefineOptions("B", "b1", "b2")});
	std::vector<EffectDefines> expected = {{{"A", "a1"}, {"B", "b1"}}, {{"A", "a2"}, {"B", "b1"}},
										   {{"A", "a1"}, {"B", "b2"}}, {{"A", "a2"}, {"B", "b2"}}};
	EXPECT_EQ(built, expected);
	// Every variant was deleted at once, so the registry holds none of them.
	EXPECT_EQ(capturing.GetEffect("fx"), nullptr);

	// No options at all still means one build, with an empty set of defines.
	built.clear();
	capturing.EnsureEffectIsBuilt("fx", {});
	EXPECT_EQ(built.size(), 1u);
	EXPECT_TRUE(built[0].empty());
	built.clear();
	// An option without values leaves no combination to form, so nothing is built. This differs
	// from passing no options.
	EffectDefineOptions empty;
	empty.name = "C";
	capturing.EnsureEffectIsBuilt("fx", {empty});
	EXPECT_TRUE(built.empty());
}

TEST_F(RenderPlatformTest, EffectRegistryNeverHandsOutADeletedEffect)
{
	StreamCapture err(std::cerr);
	// The registry does not own what it hands out: the test deletes these effects itself.
	Effect *first = platform.CreateEffect("sky");
	ASSERT_NE(first, nullptr);
	EXPECT_EQ(platform.GetEffect("sky"), first);
	// Creating the same name again redirects the registry to the new effect. The first one stays
	// alive and is still the caller's to delete.
	Effect *second = platform.CreateEffect("sky");
	EXPECT_EQ(platform.GetEffect("sky"), second);
	delete first; // no longer registered: the newer entry stays
	EXPECT_EQ(platform.GetEffect("sky"), second);
	delete second;
	EXPECT_EQ(platform.GetEffect("sky"), nullptr);

	// An effect that outlives its platform does not call back into it.
	Effect *orphan;
	{
		// Destroyed at the closing brace, before orphan is deleted, so the effect's destructor
		// runs when its platform is already gone.
		RecordingRenderPlatform shortLived;
		orphan = shortLived.CreateEffect("x");
	}
	delete orphan;
}

TEST_F(RenderPlatformTest, ShadersAreSharedByFileAndDroppedOnRecompile)
{
	Shader *a = platform.EnsureShader("a.spv", SHADERTYPE_PIXEL);
	ASSERT_NE(a, nullptr);
	EXPECT_EQ(a->type, SHADERTYPE_PIXEL);
	EXPECT_EQ(a->filename, "a.spv");
	// The second request finds the file name in the map and returns the same object, so the map
	// stays at one entry.
	EXPECT_EQ(platform.EnsureShader("a.spv", SHADERTYPE_PIXEL), a);
	EXPECT_EQ(platform.shaders.size(), 1u);
	// Empties the map, so shader pointers should be requested again through EnsureShader
	// afterwards.
	platform.RecompileShaders();
	EXPECT_TRUE(platform.shaders.empty());
}

TEST_F(RenderPlatformTest, GetViewportWarnsAboutAnEmptyDefaultAndBreaksOnce)
{
	FakeDebugger debugger;
	StreamCapture err(std::cerr);
	DeviceContext ctx;
	// No viewport has been set yet, so each of the three calls warns, but only one of them breaks
	// into the debugger.
	for (int i = 0; i < 3; i++)
		EXPECT_EQ(platform.GetViewport(ctx, 0).w, 0);
	size_t count = 0;
	// Searching on from at + 1 moves past the match just counted, so the loop ends once no further
	// copy of the message is found.
	for (size_t at = err.str().find("The default viewport is empty."); at != std::string::npos; at = err.str().find("The default viewport is empty.", at + 1))
		count++;
	EXPECT_EQ(count, 3u);
	EXPECT_EQ(debugger.breaks(), 1);

	// Drops the three warnings, so the empty check below covers just the calls that follow.
	err.clear();
	Viewport v{1, 2, 30, 40};
	platform.SetViewports(ctx, 1, &v);
	EXPECT_EQ(platform.GetViewport(ctx, 0).h, 40);
	EXPECT_EQ(err.str(), "");
	TargetsAndViewport pushed;
	// While targets are pushed, SetViewports changes their viewport and not the default one.
	// Popping therefore brings back width 30 although 8 was set in between.
	platform.PushRenderTargets(ctx, &pushed);
	Viewport inner{0, 0, 8, 8};
	platform.SetViewports(ctx, 1, &inner);
	EXPECT_EQ(platform.GetViewport(ctx, 0).w, 8);
	platform.PopRenderTargets(ctx);
	EXPECT_EQ(platform.GetViewport(ctx, 0).w, 30);
	// A count of zero or a null array leaves the stored viewport as it was.
	platform.SetViewports(ctx, 0, &inner);
	platform.SetViewports(ctx, 1, nullptr);
	EXPECT_EQ(platform.GetViewport(ctx, 0).w, 30);
}

TEST_F(RenderPlatformTest, BufferAndLayoutSettersIgnoreNull)
{
	DeviceContext ctx;
	auto *buffer = platform.CreateBuffer();
	// Starting at slot 2, the two entries go to slots 2 and 3. A null entry is recorded as a null
	// binding, whereas a null array, as passed below, is ignored and the map keeps its two slots.
	Buffer *buffers[] = {buffer, nullptr};
	platform.SetVertexBuffers(ctx, 2, 2, buffers);
	EXPECT_EQ(ctx.contextState.applyVertexBuffers.at(2), buffer);
	EXPECT_EQ(ctx.contextState.applyVertexBuffers.at(3), nullptr);
	platform.SetVertexBuffers(ctx, 0, 1, nullptr);
	EXPECT_EQ(ctx.contextState.applyVertexBuffers.size(), 2u);
	platform.SetIndexBuffer(ctx, buffer);
	// Null does not unbind: the earlier index buffer stays current.
	platform.SetIndexBuffer(ctx, nullptr);
	EXPECT_EQ(ctx.contextState.indexBuffer, buffer);
	platform.SetLayout(ctx, nullptr);
	EXPECT_EQ(ctx.contextState.currentLayout, nullptr);
	delete buffer;
}

TEST_F(RenderPlatformTest, PixelFormatHelpers)
{
	for (int f = 0; f < 45; f++)
	{
		// Stencil formats are a subset of the depth formats: 39 and 40 out of 37, 39, 40 and 41.
		bool depth = f == 37 || f == 39 || f == 40 || f == 41;
		EXPECT_EQ(RenderPlatform::IsDepthFormat(PixelFormat(f)), depth) << f;
		EXPECT_EQ(RenderPlatform::IsStencilFormat(PixelFormat(f)), f == 39 || f == 40) << f;
		// Formats 37 and 39 both map to 31, and 41 maps to 42. The others map to themselves,
		// including 40, although it counts as a depth format.
		int colour = (f == 37 || f == 39) ? 31 : (f == 41 ? 42 : f);
		EXPECT_EQ(int(RenderPlatform::ToColourFormat(PixelFormat(f))), colour) << f;
	}
}

TEST_F(RenderPlatformTest, OneFloatDrawTextureFillsAllFourChannels)
{
	// Overriding one DrawTexture overload hides the others of that name in C++, so the using
	// declaration brings them back into view.
	struct Catching : RecordingRenderPlatform
	{
		using RecordingRenderPlatform::DrawTexture;
		vec4 seen;
		void DrawTexture(DeviceContext &, int, int, int, int, Texture *, vec4 m, bool, float, bool) override { seen = m; }
	} catching;
	DeviceContext ctx;
	// Called through the base type, the float overload widens 0.5 to a vec4 and passes it to the
	// virtual overload caught above.
	RenderPlatform &base = catching;
	base.DrawTexture(ctx, 0, 0, 4, 4, nullptr, 0.5f);
	EXPECT_EQ(catching.seen, vec4(0.5f, 0.5f, 0.5f, 0.5f));
}
