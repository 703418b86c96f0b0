#include "Plugins/UE4/PluginRenderInterface/SkylightExports.h"
#include "Plugins/UE4/PluginRenderInterface/InterfaceCodes.h"
#include "Plugins/UE4/PluginRenderInterface/RendererExport.h"

#include "Math/FloatHelpers.h"
#include "Platform/CrossPlatform/BackEnd.h"
#include "Platform/CrossPlatform/DeviceContext.h"
#include "Platform/CrossPlatform/RenderPlatform.h"
#include "Platform/CrossPlatform/Texture.h"

#include <climits>
#include <cmath>
#include <cstring>
#include <iterator>

namespace vanto
{
	namespace
	{
		// The renderer, when the platform and its device objects are ready for a skylight call.
		PluginCelvaneRenderer *SkylightRenderer()
		{
			const PluginLifeCycle &lifeCycle = GetPluginLifeCycle();
			return lifeCycle.GetRenderPlatform() && lifeCycle.AreDeviceObjectsReady() ? GetPluginRenderer() : nullptr;
		}

		// The context of a call that records outside a frame, into the host's
		// command buffer (null: the one handed over) at the last frame's number;
		// false when there is no command buffer to record into.
		bool MakeExportContext(void *context, int viewId, const PluginCelvaneRenderer &renderer, crossplatform::DeviceContext &c)
		{
			const PluginLifeCycle &lifeCycle = GetPluginLifeCycle();
			c.platform_context = lifeCycle.GetBackEnd()->GetFrameContext(lifeCycle.GetDevice(), context ? context : lifeCycle.GetContext());
			c.renderPlatform = lifeCycle.GetRenderPlatform();
			c.frameNumber = renderer.frameNumber;
			c.viewStruct.view_id = viewId;
			return c.platform_context != nullptr;
		}

		// A cube id whose view id (cube id + kCubeViewOffset) lies among the
		// skylights' own: a negative one would share a host view's state, one
		// near INT_MAX would overflow.
		bool IsCubeId(const char *exportName, int cubeId)
		{
			constexpr int kMostCubeId = INT_MAX - CopySkylightStruct::kCubeViewOffset;
			if (cubeId >= 0 && cubeId <= kMostCubeId)
				return true;
			VANTO_WARN << exportName << ": the cube id " << cubeId << " is outside 0 to " << kMostCubeId << "; nothing done" << std::endl;
			return false;
		}

		// The values that scale or turn every texel of the skylight: one that is
		// not a finite number would spread NaNs through its cubemap, its
		// coefficients and the rain that samples it, a negative exposure
		// negative radiances.
		bool HasFiniteValues(const CopySkylightStruct &s)
		{
			if (std::isfinite(s.exposure) && s.exposure >= 0.0f && std::isfinite(s.gamma) &&
				math::AllFinite(s.orientation, int(std::size(s.orientation))) && math::AllFinite(s.groundColour, int(std::size(s.groundColour))))
				return true;
			VANTO_WARN << "StaticCopySkylight3: the exposure, gamma, orientation or ground colour is not a finite number,"
					   << " or the exposure is negative; nothing done" << std::endl;
			return false;
		}

		// Runs body between storing and restoring the platform's render state.
		template <typename Body>
		bool WithStoredState(crossplatform::DeviceContext &c, Body &&body)
		{
			c.renderPlatform->StoreRenderState(c);
			const bool done = body();
			c.renderPlatform->RestoreRenderState(c);
			return done;
		}

		int CopySkylight(const CopySkylightStruct &s)
		{
			if (!IsCubeId("StaticCopySkylight3", s.cubeId) || !HasFiniteValues(s))
				return RESULT_FAILED;
			PluginCelvaneRenderer *renderer = SkylightRenderer();
			crossplatform::DeviceContext c;
			if (!renderer || !MakeExportContext(s.context, s.cubeId + CopySkylightStruct::kCubeViewOffset, *renderer, c))
				return RESULT_NOT_READY;
			std::unique_ptr<crossplatform::Texture> &wrapper = renderer->skylightTextures[s.cubeId];
			if (!wrapper)
				wrapper.reset(c.renderPlatform->CreateTexture("skylight"));
			if (s.texture)
				wrapper->InitFromExternalTexture2D(c.renderPlatform, s.texture, nullptr, true, s.cubemapSize, s.cubemapSize,
												   crossplatform::PixelFormat(s.pixelFormat), true);
			const crossplatform::vec3 ground(s.groundColour[0], s.groundColour[1], s.groundColour[2]);
			const bool copied = WithStoredState(c, [&] {
				return renderer->CopySkylight(c, s.texture ? wrapper.get() : nullptr, s.probeColours, s.order, s.orientation,
											  s.updatePeriodFrames, SkylightCopyBlend(s.blend), s.exposure, s.gamma, &ground, s.amortization,
											  s.UpdatesAllFaces(), s.UpdatesAllMips());
			});
			return copied ? RESULT_DONE : RESULT_NOT_READY;
		}

		int ProbeSkylight(void *context, int cubeId, int ignored, int z, int x, int y, int width, int height, float *output)
		{
			if (!IsCubeId("StaticProbeSkylight", cubeId))
				return RESULT_NO_SKYLIGHT;
			PluginCelvaneRenderer *renderer = SkylightRenderer();
			crossplatform::DeviceContext c;
			if (!renderer || !MakeExportContext(context, cubeId + CopySkylightStruct::kCubeViewOffset, *renderer, c))
				return RESULT_NOT_READY;
			if (!renderer->skylightTextures.count(cubeId))
				return RESULT_NO_SKYLIGHT;
			const bool probed = WithStoredState(c, [&] {
				return renderer->ProbeSkylight(c, c.viewStruct.view_id, ignored, z, crossplatform::int2(x, y), crossplatform::int2(width, height),
											   reinterpret_cast<crossplatform::vec4 *>(output));
			});
			return probed ? RESULT_DONE : RESULT_NOT_READY;
		}

		bool FillColourTable(int uniqueId, int x, int y, int z, float *table, int tableFloats)
		{
			// The host's table size bounds what is written: a table too small for
			// the sizes it asks for is refused, never written past. The cells are
			// counted by division, as their product can pass any integer's range.
			const int cells = tableFloats / 4;
			if (x <= 0 || y <= 0 || z <= 0 || x > cells || y > cells / x || z > cells / x / y)
			{
				VANTO_WARN << "StaticFillColourTable: " << x << " x " << y << " x " << z << " cells of 4 floats do not fit the table of "
						   << tableFloats << " floats" << std::endl;
				return false;
			}
			PluginCelvaneRenderer *renderer = SkylightRenderer();
			crossplatform::DeviceContext c;
			if (!renderer || !MakeExportContext(nullptr, 0, *renderer, c))
				return false;
			return WithStoredState(c, [&] { return renderer->FillColourTable(c, uniqueId, x, y, z, table); });
		}
	}
}

VANTO_PLUGIN_EXPORT int StaticCopySkylight3(const vanto::CopySkylightStruct *copy)
{
	return vanto::GuardExport("StaticCopySkylight3", int(vanto::RESULT_NOT_READY), [&] {
		if (!copy)
		{
			VANTO_WARN << "StaticCopySkylight3: no record given" << std::endl;
			return int(vanto::RESULT_NOT_READY);
		}
		return vanto::CopySkylight(*copy);
	});
}

VANTO_PLUGIN_EXPORT int StaticCopySkylight2(void *context, int cubeId, float *probeColours, int order, void *texture, const float *orientation,
											int updatePeriodFrames, float blend, float exposure, float gamma, const float *groundColour)
{
	vanto::CopySkylightStruct s;
	s.version = 1;
	s.context = context;
	s.texture = texture;
	s.cubeId = cubeId;
	s.probeColours = probeColours;
	s.order = order;
	s.updatePeriodFrames = updatePeriodFrames;
	s.blend = blend;
	s.amortization = 8;
	s.allFaces = false;
	s.allMips = false;
	// Without an orientation the cube keeps the engine's axes.
	static const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
	std::memcpy(s.orientation, orientation ? orientation : identity, sizeof(s.orientation));
	s.exposure = exposure;
	s.gamma = gamma;
	if (groundColour)
		std::memcpy(s.groundColour, groundColour, sizeof(s.groundColour));
	s.cubemapSize = 0;
	s.pixelFormat = 0;
	return StaticCopySkylight3(&s);
}

VANTO_PLUGIN_EXPORT int StaticCopySkylight(void *context, int cubeId, float *probeColours, int order, void *texture, const float *orientation,
										   int updatePeriodFrames, float blend, float exposure, float gamma)
{
	return StaticCopySkylight2(context, cubeId, probeColours, order, texture, orientation, updatePeriodFrames, blend, exposure, gamma, nullptr);
}

VANTO_PLUGIN_EXPORT int StaticProbeSkylight(void *context, int cubeId, int ignored, int z, int x, int y, int width, int height, float *output)
{
	return vanto::GuardExport("StaticProbeSkylight", int(vanto::RESULT_NOT_READY),
							  [&] { return vanto::ProbeSkylight(context, cubeId, ignored, z, x, y, width, height, output); });
}

VANTO_PLUGIN_EXPORT bool StaticFillColourTable(int uniqueId, int x, int y, int z, float *table, int tableFloats)
{
	return vanto::GuardExport("StaticFillColourTable", false, [&] { return vanto::FillColourTable(uniqueId, x, y, z, table, tableFloats); });
}
