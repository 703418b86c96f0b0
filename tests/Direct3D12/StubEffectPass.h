#pragma once
// An effect pass without pipeline state: it counts its applies and says which
// shader stages it has, which is all ApplyContextState asks of it.
#include "Platform/CrossPlatform/EffectPass.h"

namespace vanto::test
{
	class StubEffectPass final : public crossplatform::EffectPass
	{
	public:
		static constexpr int kVertex = 0;
		static constexpr int kCompute = 5;

		StubEffectPass(crossplatform::RenderPlatform *platform, int stage) : EffectPass(platform, nullptr)
		{
			// Only tested for presence, never called.
			shaders[stage] = reinterpret_cast<crossplatform::Shader *>(&marker);
		}
		void Apply(crossplatform::DeviceContext &, bool asCompute) override
		{
			applies++;
			lastAsCompute = asCompute;
		}

		int applies = 0;
		bool lastAsCompute = false;

	private:
		alignas(8) char marker[8] = {};
	};
}
