#pragma once
// A technique: named passes. The back ends' technique classes own their passes.
#include "Base/NonCopyable.h"

#include <functional>
#include <map>
#include <string>

namespace vanto::crossplatform
{
	class RenderPlatform;
	class Effect;
	class EffectPass;

	class EffectTechnique : public base::NonCopyable
	{
	public:
		EffectTechnique(RenderPlatform *renderPlatform, Effect *effect);

		virtual ~EffectTechnique();
		virtual int GetPlatformTechniqueHandle() { return 0; }
		virtual int GetPlatformPassHandle(int index) { (void)index; return 0; }
		// Creates a pass of the back end's class and enters it under both keys.
		virtual EffectPass *AddPass(const char *name, int index) = 0;

		// Null for a missing key; a miss adds nothing.
		EffectPass *GetPass(int index) const;
		EffectPass *GetPass(const char *name) const;
		int NumPasses() const { return int(passes_by_name.size()); }
		void SetOption(bool o) { option = o; }
		bool GetOption() const { return option; }
		const std::string &GetName() const { return name; }

		std::string name; // the full name: "group::technique" inside a named group
		std::map<std::string, EffectPass *> passes_by_name;
		std::map<int, EffectPass *> passes_by_index;
		std::map<std::string, int> passIndexByName; // for the back ends
		void *platform_technique = nullptr;
		bool option = true;
		RenderPlatform *renderPlatform = nullptr;
		Effect *effect = nullptr;
	};

	// Whether a technique, by its full name, is one whose option is to be cleared.
	using TechniqueFilter = bool (*)(const std::string &name);

	// Clears the option of each technique techniqueAt gives for index 0, 1, ...
	// up to the first null, and at most the first 100, that clear accepts;
	// every one when clear is null. Renderers turn the option off on the
	// techniques they load.
	void ClearOptionsByIndex(const std::function<EffectTechnique *(int index)> &techniqueAt, TechniqueFilter clear);
}
