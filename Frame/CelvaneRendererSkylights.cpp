// The frame owner's skylights, one per view id: set up and copied for the
// host, updated once a frame, probed, and dropped when their view stops
// asking for them.
#include "Frame/CelvaneRenderer.h"

#include "Frame/Skylight.h"
#include "Platform/CrossPlatform/ProfileScope.h"
#include "Platform/CrossPlatform/RenderPlatform.h"
#include "Platform/CrossPlatform/Texture.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace vanto::clouds
{
	namespace
	{
		constexpr int kMinUpdatePeriod = 1, kMaxUpdatePeriod = 10;
		// What a skylight copied without a target asks for.
		constexpr int kDefaultCubeSize = 32, kDefaultMipCount = 3;
		// The coefficients read back start to be meaningful after this frame.
		constexpr int kLastFrameWithoutCoefficients = 5;
		// A probe grid larger than this is refused rather than allocated.
		constexpr int64_t kMaxProbes = int64_t(1) << 24;

		// Floats of the host's coefficient buffer for the order: 3 x order x
		// order, or 0 for an order that is not positive or too large to be one.
		size_t CoefficientFloats(int shOrder)
		{
			if (shOrder <= 0 || shOrder > 46340) // past this, the square overflows an int
				return 0;
			return size_t(3) * size_t(shOrder) * size_t(shOrder);
		}
	}

	void CelvaneRenderer::UpdateSkylights(crossplatform::DeviceContext &deviceContext)
	{
		if (skylights.empty())
			return;
		crossplatform::ProfileScope scope(deviceContext, "UpdateSkylights");
		for (auto &[viewId, skylight] : skylights)
			skylight->Render(deviceContext, weatherRenderer);
	}

	void CelvaneRenderer::SetupSkylight(int viewId, int cubeSize, int mipCount, crossplatform::PixelFormat pixelFormat, const float *transform,
										int shOrder, int updatePeriod, float blend, float exposure, float gamma,
										const crossplatform::vec3 &colour, int blendAmortization, bool updateAllFaces, bool allMipsEveryUpdate)
	{
		if (viewId < 0)
			return;
		Skylight *&skylight = skylights[viewId];
		if (!skylight)
		{
			skylight = new Skylight;
			skylight->RestoreDeviceObjects(renderPlatform);
		}
		skylight->viewId = viewId;
		skylight->cubeSize = cubeSize;
		skylight->mipCount = mipCount;
		skylight->pixelFormat = pixelFormat;
		if (transform)
			std::memcpy(skylight->transform.m, transform, 16 * sizeof(float));
		else
			skylight->transform = math::Matrix4x4::IdentityMatrix();
		skylight->shOrder = shOrder;
		skylight->updatePeriod = updatePeriod;
		skylight->blend = blend;
		skylight->exposure = exposure;
		skylight->gamma = gamma;
		skylight->colour = colour;
		skylight->blendAmortization = blendAmortization;
		skylight->updateAllFaces = updateAllFaces;
		skylight->allMipsEveryUpdate = allMipsEveryUpdate;
		skylight->lastSetupFrame = frameNumber;
	}

	bool CelvaneRenderer::CopySkylight(crossplatform::DeviceContext &deviceContext, crossplatform::Texture *target, float *coefficients,
									   int shOrder, const float *transform, int updatePeriod, float blend, float exposure, float gamma,
									   const crossplatform::vec3 *groundColour, int blendAmortization, bool updateAllFaces,
									   bool allMipsEveryUpdate)
	{
		const int viewId = deviceContext.viewStruct.view_id;
		const bool restart = updatePeriod == 0;
		updatePeriod = std::clamp(updatePeriod, kMinUpdatePeriod, kMaxUpdatePeriod);
		const bool validTarget = target && target->IsValid();
		const int cubeSize = validTarget ? target->GetWidth() : kDefaultCubeSize;
		const int mipCount = validTarget ? target->GetMipCount() : kDefaultMipCount;
		const crossplatform::PixelFormat format = validTarget ? target->GetFormat() : crossplatform::PixelFormat::RGBA_16_FLOAT;
		SetupSkylight(viewId, cubeSize, mipCount, format, transform, shOrder, updatePeriod, blend, exposure, gamma,
					  groundColour ? *groundColour : crossplatform::vec3(), blendAmortization, updateAllFaces, allMipsEveryUpdate);
		auto found = skylights.find(viewId);
		if (found == skylights.end())
			return false;
		Skylight *skylight = found->second;
		if (restart)
			skylight->currentFace = 0;
		if (!skylight->hasContent)
			return false;
		// The host's buffer holds shOrder x shOrder RGB triples.
		const size_t room = CoefficientFloats(shOrder);
		bool read = false;
		if (frameNumber > kLastFrameWithoutCoefficients)
			read = skylight->ReadCoefficients(deviceContext, coefficients, room);
		else if (coefficients)
			std::fill(coefficients, coefficients + room, 0.0f);
		crossplatform::Texture *cubemap = skylight->GetCubemapTexture();
		if (!validTarget || !cubemap || cubemap->GetWidth() != target->GetWidth() || !renderPlatform)
			return false;
		crossplatform::ProfileScope scope(deviceContext, "CopyTexture");
		renderPlatform->CopyTexture(deviceContext, target, cubemap);
		return read;
	}

	bool CelvaneRenderer::ProbeSkylight(crossplatform::DeviceContext &deviceContext, int viewId, int ignored, int z, crossplatform::int2 origin,
										crossplatform::int2 size, crossplatform::vec4 *colours)
	{
		auto found = skylights.find(viewId);
		if (found == skylights.end())
			return false;
		// The host's buffer holds size.x x size.y entries: refuse sizes that are not positive or too many.
		if (!colours || size.x <= 0 || size.y <= 0 || int64_t(size.x) * int64_t(size.y) > kMaxProbes)
			return false;
		return found->second->Probe(deviceContext, ignored, z, origin, size, colours);
	}
}
