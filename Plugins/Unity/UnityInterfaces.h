#pragma once
// What the Unity glue uses of Unity's native plug-in interface, and nothing
// more: the registry Unity hands to UnityPluginLoad, which answers an
// interface by its 128-bit GUID, and the few operations of the graphics
// interfaces the glue calls. Each interface is a table of function pointers
// in Unity's order; a member named reservedN stands for an operation the glue
// never calls, so that the ones it does call sit at their places.
#include <cstdint>

namespace vanto::unity
{
	struct InterfaceGuid
	{
		uint64_t high;
		uint64_t low;
	};

	// The registry: the interface of a GUID, or null when Unity has none.
	struct InterfaceRegistry
	{
		void *(*GetInterface)(InterfaceGuid guid);
	};

	// Unity's device events.
	enum DeviceEvent : int
	{
		DEVICE_INITIALISE = 0,
		DEVICE_SHUTDOWN = 1,
		DEVICE_BEFORE_RESET = 2,
		DEVICE_AFTER_RESET = 3
	};

	using DeviceEventCallback = void (*)(int deviceEvent);
	using RenderEventCallback = void (*)(int eventId);
	using RenderEventWithDataCallback = void (*)(int eventId, void *data);

	struct GraphicsInterface
	{
		// Unity's renderer code (the plug-in's renderer types: 2 Direct3D 11,
		// 4 none, 18 Direct3D 12, 21 Vulkan).
		int (*GetRenderer)();
		void (*RegisterDeviceEventCallback)(DeviceEventCallback callback);
		void (*UnregisterDeviceEventCallback)(DeviceEventCallback callback);
	};

	struct GraphicsD3D11Interface
	{
		void *(*GetDevice)();
		void *(*TextureFromRenderBuffer)(void *renderBuffer);
		void *(*reserved3)();
		void *(*RTVFromRenderBuffer)(void *renderBuffer);
	};

	struct GraphicsD3D12Interface
	{
		void *(*GetDevice)();
	};

	struct GraphicsD3D12v5Interface
	{
		void *(*reserved1)();
		void *(*reserved2)();
		void *(*reserved3)();
		void *(*reserved4)();
		void *(*reserved5)();
		void *(*reserved6)();
		void *(*TextureFromRenderBuffer)(void *renderBuffer);
	};

	constexpr InterfaceGuid kGraphicsGuid{0x7CBA0A9CA4DDB544ull, 0x8C5AD4926EB17B11ull};
	constexpr InterfaceGuid kGraphicsD3D11Guid{0xAAB37EF87A87D748ull, 0xBF76967F07EFB177ull};
	constexpr InterfaceGuid kGraphicsD3D12Guid{0xEF4CEC88A45F4C4Cull, 0xBD295B6F2A38D9DEull};
	constexpr InterfaceGuid kGraphicsD3D12v5Guid{0xF5C8D8A37D37BC42ull, 0xB02DFE93B5064A27ull};

	inline bool operator==(const InterfaceGuid &a, const InterfaceGuid &b) { return a.high == b.high && a.low == b.low; }
}
