// The per-draw cost of the effect system on the recording platform: name
// lookups through the address caches, repeated constant-buffer links, and a
// whole bind-apply-draw-unbind road.
#include "../tests/support/RecordingRenderPlatform.h"

#include <benchmark/benchmark.h>

using namespace vanto::crossplatform;
using namespace vanto::test;

namespace
{
	struct Constants
	{
		static constexpr int bindingIndex = 3;
		vec4 values[8];
	};

	// An effect with sixteen texture slots, texture0 to texture15, each numbered as its name, and
	// a technique "draw" with one pass. Each benchmark makes its own, so no cached lookup or link
	// carries over from another.
	struct Fixture
	{
		Fixture()
		{
			ctx.renderPlatform = &platform;
			effect.renderPlatform = &platform;
			for (int i = 0; i < 16; i++)
			{
				std::string name = "texture" + std::to_string(i);
				effect.textureResources[name] = new ShaderResource{SRT_TEXTURE_2D, nullptr, i, 2, true, name};
			}
			EffectTechnique *t = effect.EnsureTechniqueExists("", "draw");
			t->AddPass("main", 0);
			constants.RestoreDeviceObjects(&platform);
			texture.valid = true;
		}
		// Declared first and so destroyed last, after the effect and constants that were given its
		// address.
		RecordingRenderPlatform platform;
		RecordingEffect effect;
		DeviceContext ctx;
		ConstantBuffer<Constants> constants;
		RecordingTexture texture;
	};
}

static void BM_TechniqueAndTextureLookupByName(benchmark::State &state)
{
	Fixture f;
	for (auto _ : state)
	{
		benchmark::DoNotOptimize(f.effect.GetTechniqueByName("draw"));
		benchmark::DoNotOptimize(f.effect.GetSlot("texture11"));
	}
}
BENCHMARK(BM_TechniqueAndTextureLookupByName);

static void BM_RepeatedLinkToEffect(benchmark::State &state)
{
	Fixture f;
	// The first link is made outside the loop, so only repeated links are timed.
	f.constants.LinkToEffect(&f.effect, "Constants");
	for (auto _ : state)
		f.constants.LinkToEffect(&f.effect, "Constants");
}
BENCHMARK(BM_RepeatedLinkToEffect);

static void BM_BindApplyDrawUnbind(benchmark::State &state)
{
	Fixture f;
	// The log is cleared once it passes half of this reserved size, so it need not grow while
	// being timed.
	f.platform.log.reserve(1 << 20);
	for (auto _ : state)
	{
		f.effect.SetConstantBuffer(f.ctx, &f.constants);
		f.effect.SetTexture(f.ctx, "texture3", &f.texture);
		f.effect.Apply(f.ctx, "draw", 0);
		// Takes the place of the draw call: the bound state is applied, but nothing is drawn.
		f.platform.ApplyContextState(f.ctx, true);
		f.effect.UnbindTextures(f.ctx);
		f.effect.Unapply(f.ctx);
		if (f.platform.log.size() > (1 << 19))
			f.platform.log.clear();
	}
}
BENCHMARK(BM_BindApplyDrawUnbind);
