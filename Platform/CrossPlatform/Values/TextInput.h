#pragma once
#include "Platform/CrossPlatform/Values/ShaderValueTypes.h"

#include <vector>

namespace vanto::crossplatform
{
	// What a loader queries when it reads itself from settings text: named
	// values, named sub-objects and named arrays of objects. Hosts and the
	// editor library bind this interface across the library boundary, so the
	// order of the virtual operations is fixed.
	class TextInput
	{
	public:
		virtual ~TextInput() = default;
		virtual bool Good() const = 0;
		// Values only; sub-objects and arrays are not counted.
		virtual bool Has(const char *name) const = 0;
		// Name of the index-th value in key order, or null when out of range.
		virtual const char *GetNameAt(int index) const = 0;
		// Every Get returns its default when no value of that name exists.
		virtual vec4 Get(const char *name, vec4 defaultValue) const = 0;
		virtual vec3 Get(const char *name, vec3 defaultValue) const = 0;
		virtual vec2 Get(const char *name, vec2 defaultValue) const = 0;
		virtual int3 Get(const char *name, int3 defaultValue) const = 0;
		virtual float Get(const char *name, float defaultValue) const = 0;
		virtual double Get(const char *name, double defaultValue) const = 0;
		virtual int Get(const char *name, int defaultValue) const = 0;
		virtual bool Get(const char *name, bool defaultValue) const = 0;
		// The stored text (valid while the reader lives and the value is not replaced).
		virtual const char *Get(const char *name, const char *defaultValue) const = 0;
		// Created empty when absent; never null.
		virtual TextInput *GetSubElement(const char *name) = 0;
		// Read-only form: ask HasArray first.
		virtual const std::vector<TextInput *> &GetArray(const char *name) const = 0;
		// Created empty when absent.
		virtual std::vector<TextInput *> &GetArray(const char *name) = 0;
		virtual bool HasArray(const char *name) const = 0;
	};
}
