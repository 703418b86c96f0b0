#pragma once
// IUnknown for a COM object of our own that the Direct3D back ends hand to
// the platform: it answers to IUnknown and to its own interface, counts its
// references across threads, and its last Release deletes it (what it holds
// is freed in the derived class's destructor).
#ifdef _WIN32
#include <unknwn.h>
#else
#include <vkd3d_windows.h>
#endif

#include <atomic>
#include <cstring>

namespace vanto::dxgi
{
	template <typename Interface>
	class UnknownObject : public Interface
	{
	public:
		HRESULT STDMETHODCALLTYPE QueryInterface(REFIID id, void **out) override
		{
			if (!out)
				return E_POINTER;
			if (std::memcmp(&id, &unknownId, sizeof(GUID)) == 0 || std::memcmp(&id, &interfaceId, sizeof(GUID)) == 0)
			{
				AddRef();
				*out = this;
				return S_OK;
			}
			*out = nullptr;
			return E_NOINTERFACE;
		}
		ULONG STDMETHODCALLTYPE AddRef() override { return ++references; }
		ULONG STDMETHODCALLTYPE Release() override
		{
			const ULONG left = --references;
			if (left == 0)
				delete this;
			return left;
		}

	protected:
		// The identifiers of IUnknown and of Interface, as the API's headers name them.
		UnknownObject(const GUID &unknown, const GUID &own) : unknownId(unknown), interfaceId(own) {}
		virtual ~UnknownObject() = default;

	private:
		const GUID unknownId;
		const GUID interfaceId;
		std::atomic<ULONG> references{1};
	};
}
