#pragma once
// The effect source (".ekt"): the same declarations and nesting as the
// compiled ".ekto" file, with GLSL shader references in place of compiled
// shader files and without resource uses, which the compiler finds itself.
//
//   SamplerState clampSamplerState 4,LINEAR,CLAMP,CLAMP,CLAMP
//   BlendState NoBlend false,(false),0,0,1,0,1,0,(15)
//   technique clear
//   {
//       pass p0
//       {
//           blend: NoBlend
//           vertex: debug.glsl(VS_Rect)
//           pixel: debug.glsl(PS_Clear) defines(MODE=1)
//       }
//   }
//   group other { technique ... }
#include <string>
#include <vector>

namespace vanto::vulkan
{
	struct SourceDiagnostic
	{
		int line = 0;
		std::string message;
	};

	// A level-0 state or sampler line, kept as written.
	struct StateDeclaration
	{
		std::string kind; // "SamplerState", "BlendState", ...
		std::string name;
		std::string text; // the whole trimmed line
		int line = 0;
		int samplerSlot = -1;
	};

	struct ShaderReference
	{
		std::string file;
		std::string entry;                // empty: the file's own main
		std::vector<std::string> defines; // NAME or NAME=VALUE, as written
	};

	struct PassKey
	{
		std::string key;   // e.g. "blend", "vertex", "pixel(float16abgr)"
		std::string value; // text after the ':'
		int line = 0;
		bool isShader = false;
		ShaderReference shader;
	};

	struct SourcePass
	{
		std::string name;
		std::vector<PassKey> keys;
	};

	struct SourceTechnique
	{
		std::string name;
		std::vector<SourcePass> passes;
	};

	struct SourceGroup
	{
		std::string name; // empty: the default group
		std::vector<SourceTechnique> techniques;
	};

	struct EffectSource
	{
		std::vector<StateDeclaration> states;
		std::vector<SourceGroup> groups;

		const StateDeclaration *FindState(const std::string &kind, const std::string &name) const;
	};

	// Parses the text; every fault found goes to diagnostics (none means success).
	EffectSource ParseEffectSource(const std::string &text, std::vector<SourceDiagnostic> &diagnostics);

	// The shader stage a pass key names ("vert", "frag", "comp", "geom"),
	// or empty for a key that is not a shader key.
	std::string ShaderStageOfKey(const std::string &key);
}
