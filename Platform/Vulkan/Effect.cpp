#include "Platform/Vulkan/Effect.h"
#include "Platform/Vulkan/EffectPass.h"

#include "Base/Reports.h"
#include "Platform/CrossPlatform/ConstantBuffer.h"
#include "Platform/CrossPlatform/PlatformConstantBuffer.h"

namespace vanto::vulkan
{
	crossplatform::EffectPass *EffectTechnique::AddPass(const char *name, int index)
	{
		auto *pass = new EffectPass(renderPlatform, this);
		pass->SetName(name);
		owned.emplace_back(pass);
		passes_by_index[index] = pass;
		passes_by_name[pass->name] = pass;
		return pass;
	}

	crossplatform::EffectTechnique *Effect::CreateTechnique()
	{
		return new EffectTechnique(renderPlatform, this);
	}

	crossplatform::EffectTechnique *Effect::GetTechniqueByIndex(int index)
	{
		auto it = techniques_by_index.find(index);
		return it == techniques_by_index.end() ? nullptr : it->second;
	}

	void Effect::SetConstantBuffer(crossplatform::DeviceContext &deviceContext, crossplatform::ConstantBufferBase *s)
	{
		if (s && s->GetPlatformConstantBuffer())
			s->GetPlatformConstantBuffer()->Apply(deviceContext, size_t(s->GetSize()), s->GetAddr());
		crossplatform::Effect::SetConstantBuffer(deviceContext, s);
	}

	void Effect::Reapply(crossplatform::DeviceContext &deviceContext)
	{
		if (apply_count != 1)
		{
			VANTO_WARN << "Effect::Reapply can only be called after Apply and before Unapply. Effect: " << name << std::endl;
			static bool broke = false;
			if (!broke)
				base::detail::BreakIfDebugging();
			broke = true;
		}
		apply_count--;
		deviceContext.contextState.textureAssignmentMapValid = false;
		deviceContext.contextState.rwTextureAssignmentMapValid = false;
		crossplatform::Effect::Apply(deviceContext, currentTechnique, currentPass);
	}
}
