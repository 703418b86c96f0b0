#pragma once
// One reference to a COM object, released when it goes: what the Windows
// back ends and the imaging codecs take a call's out-parameter into, so
// that every return path lets go of it.
namespace vanto::wic
{
	template <typename T>
	class ComReference
	{
	public:
		ComReference() = default;
		ComReference(const ComReference &) = delete;
		ComReference &operator=(const ComReference &) = delete;
		~ComReference()
		{
			if (object)
				object->Release();
		}
		T **Out() { return &object; }
		void **OutVoid() { return reinterpret_cast<void **>(&object); }
		T *operator->() const { return object; }
		T *Get() const { return object; }

	private:
		T *object = nullptr;
	};
}
