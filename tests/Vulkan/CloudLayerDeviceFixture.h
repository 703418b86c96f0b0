#pragma once
// Shared by the cloud renderer's tests on lavapipe: a wrapping 16 x 16 x 8
// cloud grid whose keyframe volumes the test uploads, drawn under a fixed sky.
#include "RendererDeviceFixture.h"

#include "Clouds/CloudKeyframer.h"
#include "Clouds/GridSizeInterface.h"
#include "support/CloudViewSetUp.h"
#include "support/FixedSkyInterface.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace vanto::test
{
	namespace cloudlayer
	{
		// The grid's texels.
		constexpr int kWidth = 16, kLength = 16, kHeight = 8;
		constexpr size_t kTexels = size_t(kWidth) * kLength * kHeight;
	}

	class CloudLayerDeviceTest : public RendererDeviceTest
	{
	protected:
		// Sizes the grid; the test then sets the layer and calls RestoreRenderer.
		void SetUp() override
		{
			ASSERT_NO_FATAL_FAILURE(RendererDeviceTest::SetUp());
			keyframer.GetCloudGridSizeInterface()->SetGridSize(cloudlayer::kWidth, cloudlayer::kLength, cloudlayer::kHeight);
		}

		void RestoreRenderer()
		{
			keyframer.GetCloudGridInterface()->SetWrap(true);
			renderer.SetSkyInterface(&sky);
			// The large Worley volume feeds only the cloud generator, which
			// this renderer has not (the test uploads the volumes): the
			// smallest keeps the first frame from spending most of its time
			// on one nothing reads.
			renderer.worleySize = 16;
			renderer.RestoreDeviceObjects(&platform);
		}

		void TearDown() override
		{
			renderer.InvalidateDeviceObjects();
			RendererDeviceTest::TearDown();
		}

		// Begins a frame and uploads the volumes the mix reads: the ring's current
		// slot, then the next.
		void BeginFrame(const std::vector<uint8_t> &current, const std::vector<uint8_t> &next)
		{
			device.Begin();
			UploadRingVolumes(renderer, {&current, &next}, cloudlayer::kWidth, cloudlayer::kLength, cloudlayer::kHeight);
		}

		FixedSkyInterface sky;
		clouds::CloudKeyframer keyframer{nullptr, false};
		UploadedVolumesRenderer renderer{&keyframer, nullptr};
	};
}
