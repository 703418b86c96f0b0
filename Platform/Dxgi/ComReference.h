#pragma once
// One reference to a COM object, released when it goes: what the Windows
// back ends and the imaging codecs take a call's out-parameter into, so
// that every return path lets go of it.
#include "Platform/Dxgi/SafeRelease.h"

namespace vanto::dxgi
{
	template <typename T>
	class ComReference
	{
	public:
		ComReference() = default;
		ComReference(const ComReference &) = delete;
		ComReference &operator=(const ComReference &) = delete;
		~ComReference() { SafeRelease(object); }
		T **Out() { return &object; }
		void **OutVoid() { return reinterpret_cast<void **>(&object); }
		T *operator->() const { return object; }
		T *Get() const { return object; }
		// Takes over a reference the caller holds, letting go of the one it had.
		void Adopt(T *owned)
		{
			SafeRelease(object);
			object = owned;
		}

	private:
		T *object = nullptr;
	};
}
