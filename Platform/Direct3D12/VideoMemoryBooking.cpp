#include "Platform/Direct3D12/VideoMemoryBooking.h"

#include "Base/MemoryInterface.h"
#include "Platform/Dxgi/UnknownObject.h"

#include <algorithm>
#include <climits>

namespace vanto::dx12
{
	namespace
	{
		// The private-data tag of the booking.
		const GUID kBookingTag = {0x5d0b6c41, 0x93a7, 0x4e2f, {0xa1, 0x6e, 0x27, 0xc4, 0x0b, 0x93, 0x5f, 0x18}};

		class Booking final : public dxgi::UnknownObject<IUnknown>
		{
		public:
			Booking(base::MemoryInterface *m, void *r) : UnknownObject(IID_IUnknown, IID_IUnknown), memory(m), resource(r) {}

		private:
			~Booking() override { memory->RecordVideoDeallocation(resource); }

			base::MemoryInterface *memory;
			void *resource;
		};
	}

	void BookVideoMemory(ID3D12Device *device, ID3D12Resource *resource, base::MemoryInterface *memory, const char *label)
	{
		if (!device || !resource || !memory)
			return;
		const D3D12_RESOURCE_DESC desc = resource->GetDesc();
		const D3D12_RESOURCE_ALLOCATION_INFO info = device->GetResourceAllocationInfo(0, 1, &desc);
		const UINT64 bytes = info.SizeInBytes == UINT64_MAX ? 0 : info.SizeInBytes;
		memory->RecordVideoAllocation(resource, int(std::min<UINT64>(bytes, INT_MAX)), label);
		auto *booking = new Booking(memory, resource);
		// The resource holds its own reference from here on; when it takes
		// none, letting ours go books the memory back at once.
		resource->SetPrivateDataInterface(kBookingTag, booking);
		booking->Release();
	}
}
