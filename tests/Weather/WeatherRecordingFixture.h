#pragma once
// The weather renderer on the recording platform with the build's compiled
// effects: a context recording one view into a 64 x 32 viewport of the
// default targets, and memory that counts what goes through it.
#include "Weather/BaseWeatherRenderer.h"

#include "Platform/CrossPlatform/BaseFramebuffer.h"
#include "Platform/CrossPlatform/ProjectionMatrices.h"
#include "Platform/CrossPlatform/ViewMatrices.h"
#include "support/CountingMemory.h"
#include "support/RecordingRenderPlatform.h"

#include <gtest/gtest.h>

#include <numbers>

namespace vanto::test
{
	// A view from the altitude looking north and up by the slope, 60 degrees
	// wide and high, in reversed depth or forward depth to 100 km.
	inline crossplatform::ViewStruct WeatherView(int id, float slope, float altitudeMetres, bool reverse)
	{
		crossplatform::ViewStruct v;
		v.view_id = id;
		const float direction[3] = {0.0f, 1.0f, slope}, up[3] = {0.0f, 0.0f, 1.0f}, position[3] = {0.0f, 0.0f, altitudeMetres};
		crossplatform::MakeViewMatrixFromDirection(v.view, direction, up, position);
		const float fov = 60.0f * std::numbers::pi_v<float> / 180.0f;
		v.proj = reverse ? crossplatform::MakeDepthReversedProjectionMatrix(fov, fov, 0.5f, 0.0f)
						 : crossplatform::MakeDepthForwardProjectionMatrix(fov, fov, 0.5f, 100000.0f);
		crossplatform::ViewStruct::Init(v);
		return v;
	}

	// None of the sub-renderers made, as refused memory or a host's factories
	// that give none leave the weather renderer.
	inline void ExpectNoSubRenderers(clouds::BaseWeatherRenderer &w)
	{
		EXPECT_EQ(w.GetSkyRenderer(), nullptr);
		EXPECT_EQ(w.GetCloudRenderer(), nullptr);
		EXPECT_EQ(w.Get2DCloudRenderer(), nullptr);
		EXPECT_EQ(w.GetLightningRenderer(), nullptr);
		EXPECT_EQ(w.GetPrecipitationRenderer(), nullptr);
		EXPECT_EQ(w.GetAtmosphericsRenderer(), nullptr);
	}

	class WeatherRecordingTest : public ::testing::Test
	{
	protected:
		// Fixtures call this from their SetUp with the view they draw.
		void UseView(const crossplatform::ViewStruct &view)
		{
			platform.SetShaderBinaryPath(VANTO_SHADER_BINARY_DIR);
			context.renderPlatform = &platform;
			context.frameNumber = 1;
			context.viewStruct = view;
			SetViewport(64, 32);
		}
		void TearDown() override { crossplatform::BaseFramebuffer::GetDefaultRenderTargets().viewport = {}; }

		void SetViewport(int w, int h)
		{
			const crossplatform::Viewport v{0, 0, w, h};
			platform.SetViewports(context, 1, &v);
		}

		// The view drawn without host targets, depth or viewports.
		void RenderView(clouds::BaseWeatherRenderer &w, clouds::RenderFlags flags)
		{
			w.Render(context, &context.viewStruct, flags, 1.0f, 1.0f, nullptr, nullptr, nullptr, nullptr, nullptr, 0);
		}

		RecordingRenderPlatform platform;
		crossplatform::DeviceContext context;
		CountingMemory memory;
	};
}
