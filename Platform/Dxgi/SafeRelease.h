#pragma once
// Lets go of a COM object's reference, when there is one, and forgets the
// object: what the Direct3D back ends free their devices' objects with.
namespace vanto::dxgi
{
	template <typename T>
	void SafeRelease(T *&object)
	{
		if (object)
			object->Release();
		object = nullptr;
	}
}
