#pragma once
#include "Platform/CrossPlatform/Values/ShaderValueTypes.h"

#include <vector>

namespace vanto::crossplatform
{
	// What a saver fills when it writes itself as settings text. Bound across
	// the library boundary like TextInput, so the slot order is fixed.
	class TextOutput
	{
	public:
		virtual ~TextOutput() = default;
		virtual bool Good() const = 0;
		// A Set of an existing name replaces its text.
		virtual void Set(const char *name, vec4 value) = 0;
		virtual void Set(const char *name, vec3 value) = 0;
		virtual void Set(const char *name, vec2 value) = 0;
		virtual void Set(const char *name, int3 value) = 0;
		virtual void Set(const char *name, float value) = 0;
		virtual void Set(const char *name, double value) = 0;
		virtual void Set(const char *name, int value) = 0;
		virtual void Set(const char *name, bool value) = 0;
		virtual void Set(const char *name, const char *value) = 0;
		// A matrix has no text form; without this it would convert to a
		// pointer and on to bool.
		void Set(const char *name, const mat4 &value) = delete;
		// Created empty when absent; never null.
		virtual TextOutput *GetSubElement(const char *name) = 0;
		// Created empty when absent.
		virtual std::vector<TextOutput *> &GetArray(const char *name) = 0;
		// The array made exactly size elements long, new elements empty.
		virtual std::vector<TextOutput *> &GetArray(const char *name, int size) = 0;
	};
}
