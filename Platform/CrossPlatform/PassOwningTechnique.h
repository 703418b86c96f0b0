#pragma once
// A technique whose passes are one back end's pass class; it owns every pass
// it made, also those a later pass replaced under its name or index.
#include "Platform/CrossPlatform/EffectPass.h"
#include "Platform/CrossPlatform/EffectTechnique.h"

#include <memory>
#include <vector>

namespace vanto::crossplatform
{
	template <typename Pass>
	class PassOwningTechnique : public EffectTechnique
	{
	public:
		using EffectTechnique::EffectTechnique;

		EffectPass *AddPass(const char *passName, int index) override
		{
			EffectPass *pass = new Pass(renderPlatform, this);
			owned.emplace_back(pass);
			pass->SetName(passName);
			passes_by_index[index] = pass;
			passes_by_name[pass->name] = pass;
			return pass;
		}

	private:
		std::vector<std::unique_ptr<EffectPass>> owned;
	};
}
