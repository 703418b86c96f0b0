/*
 * Pairs a plain description of how a texture is sampled with the abstract object a back end
 * implements for it. Each native accessor returns null unless overridden, so a caller must ask for
 * its own API's handle.
 */
#pragma once
#include "Base/NonCopyable.h"

namespace vanto::crossplatform
{
	class RenderPlatform;

	enum AddressMode : int
	{
		WRAP = 0,
		CLAMP = 1,
		MIRROR = 2
	};

	// Unscoped like AddressMode, so its names land directly in the namespace.
	enum Filtering : int
	{
		POINT = 0,
		LINEAR = 1,
		ANISOTROPIC = 2
	};

	struct SamplerStateDesc
	{
		AddressMode addressU = WRAP;
		AddressMode addressV = WRAP;
		AddressMode addressW = WRAP;
		Filtering filtering = POINT;
		int slot = -1; // -1: no slot declared
	};

	class SamplerState : public base::NonCopyable
	{
	public:
		virtual ~SamplerState() = default;
		virtual void InvalidateDeviceObjects() = 0;
		virtual void *AsD3D11SamplerState() { return nullptr; }
		virtual void *AsD3D12SamplerState() { return nullptr; }
		virtual void *AsApiSamplerState1() { return nullptr; }
		virtual void *AsApiSamplerState2() { return nullptr; }
		virtual void *AsVulkanSampler() { return nullptr; }

		int default_slot = -1; // the slot it was declared with; -1 = none
		RenderPlatform *renderPlatform = nullptr;
	};
}
