#pragma once
// The Vulkan back end's test host: lavapipe with the validation layer on, and
// the Vulkan render platform recording into the device's command buffer. The
// device is made once per program and lent to each test (an instance with the
// layer and a device cost more than most tests); each test has a platform of
// its own and sees only the validation messages sent since it began.
#include "support/TestHost.h"

#include "Platform/Vulkan/RenderPlatform.h"
#include "tools/HeadlessHost/HeadlessDevice.h"

namespace vanto::test
{
	class VulkanTestHost : public TestHost
	{
	public:
		VulkanTestHost();

		bool IsValid() const override { return device.IsValid(); }
		std::string GetFailure() const override { return device.GetFailure(); }
		crossplatform::RenderPlatform &GetPlatform() override { return platform; }
		void RestorePlatform() override;
		void *GetContextRecord() override { return device.GetCommandBufferPointer(); }
		void Begin() override { device.Begin(); }
		bool SubmitAndWait() override { return device.SubmitAndWait(); }
		std::vector<unsigned char> ReadTexture(crossplatform::Texture *t, const TextureRead &what = {}) override;
		std::vector<std::string> GetMessages() const override { return device.GetValidationMessages(); }

		// For the suites that look into the back end's own objects.
		vulkan::HeadlessDevice &GetDevice() { return device; }
		vulkan::RenderPlatform &GetVulkanPlatform() { return platform; }

	private:
		vulkan::HeadlessDevice &device;
		vulkan::RenderPlatform platform;
	};

	// The Vulkan host of a test that needs Needs::VulkanObjects: only the
	// Vulkan row runs such a suite.
	inline VulkanTestHost &AsVulkan(TestHost &host) { return static_cast<VulkanTestHost &>(host); }
}
