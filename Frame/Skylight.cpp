/*
 * Keeps a cubemap of the sky up to date through the weather renderer. Render decides whether this
 * frame updates the cube and whether it draws six faces or one; RenderFace draws them, RenderMips
 * then filters the lower mips, and the harmonics are calculated last from the resulting texture.
 * The steps share currentFace, allFacesDone and hasContent, so their order within an update
 * matters. RestoreDeviceObjects has to come first, since Render returns at once without a platform
 * and a framebuffer.
 */
#include "Frame/Skylight.h"

#include "Base/DeleteAndNull.h"
#include "Base/Reports.h"
#include "Clouds/BaseCloudRenderer.h"
#include "Platform/CrossPlatform/BaseFramebuffer.h"
#include "Platform/CrossPlatform/CubeFaceMatrices.h"
#include "Platform/CrossPlatform/DeviceContext.h"
#include "Platform/CrossPlatform/ProfileScope.h"
#include "Platform/CrossPlatform/ProjectionMatrices.h"
#include "Platform/CrossPlatform/RenderPlatform.h"
#include "Platform/CrossPlatform/Texture.h"
#include "Weather/BaseWeatherRenderer.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cmath>
#include <cstdlib>
#include <map>
#include <mutex>
#include <numbers>
#include <string>

namespace vanto::clouds
{
	using crossplatform::DeviceContext;
	using crossplatform::ProfileScope;
	using crossplatform::vec4;

	namespace
	{
		// The encode pass writes this into the fourth component of every coefficient it wrote.
		constexpr float kWrittenMark = 35.0f;
		// Coefficients whose colour sum reaches this are taken for garbage and skipped.
		constexpr float kMaxCoefficientSum = 10000.0f;
		constexpr int kSmallCubemapSize = 128;
		constexpr int kSmallCubemapSlices = 50;
		constexpr int kCelestialCubemapSize = 256;
		constexpr float kNear = 1.0f, kFar = 200000.0f;

		// One name per view id for the life of the process: the profilers keep
		// the label's address, which must outlive any one skylight.
		const char *NameFor(int viewId)
		{
			static std::mutex mutex;
			static std::map<int, std::string> names;
			std::lock_guard<std::mutex> lock(mutex);
			// Map nodes do not move, so an entry's c_str() stays valid while other ids are added,
			// and a repeated id gets the same address back.
			return names.try_emplace(viewId, "Skylight Cubemap " + std::to_string(viewId)).first->second.c_str();
		}
	}

	int Skylight::DefaultRandom()
	{
		return std::rand();
	}

	Skylight::Skylight() : name(NameFor(0)) {}

	Skylight::~Skylight()
	{
		delete cubemapFramebuffer;
	}

	crossplatform::Texture *Skylight::GetCubemapTexture() const
	{
		return cubemapFramebuffer ? cubemapFramebuffer->GetTexture() : nullptr;
	}

	void Skylight::RestoreDeviceObjects(crossplatform::RenderPlatform *r)
	{
		renderPlatform = r;
		base::DeleteAndNull(cubemapFramebuffer);
		if (!r)
			return;
		cubemapFramebuffer = r->CreateFramebuffer();
		if (cubemapFramebuffer)
			cubemapFramebuffer->SetAsCubemap(cubeSize, mipCount, pixelFormat);
		crossplatform::Texture *texture = GetCubemapTexture();
		if (!texture || !texture->IsValid())
			hasContent = false;
		// Starts the whole-cube phase again; Render leaves it once currentFace has wrapped round
		// to 0.
		allFacesDone = false;
		currentFace = 0;
		sphericalHarmonics.RestoreDeviceObjects(r);
		ERRNO_BREAK;
	}

	void Skylight::InvalidateDeviceObjects()
	{
		if (cubemapFramebuffer)
			cubemapFramebuffer->InvalidateDeviceObjects();
		sphericalHarmonics.InvalidateDeviceObjects();
		// The texture went with the device.
		hasContent = false;
	}

	void Skylight::RecompileShaders()
	{
		sphericalHarmonics.RecompileShaders();
	}

	void Skylight::ChooseViewId(BaseWeatherRenderer *weatherRenderer)
	{
		// Walks up from the drawn id to the first free one: with 41 and 42 in use, a draw of 41
		// gives 43. The INT_MAX test keeps id++ from overflowing.
		int id = randomSource();
		while (id < INT_MAX && weatherRenderer->HasView(id))
			id++;
		viewId = id;
	}

	void Skylight::Render(DeviceContext &deviceContext, BaseWeatherRenderer *weatherRenderer)
	{
		if (!renderPlatform || !weatherRenderer || !cubemapFramebuffer)
			return;
		// Once the cube is complete, only frames divisible by the period update it. With a period
		// of 4 and one face per update, a given face comes round every 24 frames. The max keeps a
		// period of 0 from dividing by zero.
		if (allFacesDone && deviceContext.frameNumber % std::max(updatePeriod, 1) != 0)
			return;
		if (viewId == 0)
			ChooseViewId(weatherRenderer);
		cubemapFramebuffer->SetAsCubemap(cubeSize, mipCount, pixelFormat);
		name = NameFor(viewId);
		cubemapFramebuffer->SetName(name);
		{
			ProfileScope scope(deviceContext, name);
			const bool wholeCube = !allFacesDone || updateAllFaces;
			if (wholeCube)
			{
				crossplatform::Texture *texture = GetCubemapTexture();
				if (!texture || !texture->IsValid())
					cubemapFramebuffer->RestoreDeviceObjects(renderPlatform);
				// Fetched again because the restore above may have replaced the texture.
				texture = GetCubemapTexture();
				if (!hasContent && texture)
					renderPlatform->ClearTexture(deviceContext, texture, vec4(0.0f, 0.0f, 0.0f, 0.0f));
				for (int face = 0; face < 6; face++)
					RenderFace(deviceContext, weatherRenderer, face, 0.0f);
				RenderMips(deviceContext, 0, 6);
			}
			else
			{
				RenderFace(deviceContext, weatherRenderer, currentFace, blend);
				RenderMips(deviceContext, currentFace, 1);
			}
			hasContent = true;
			if (shOrder > 0)
			{
				sphericalHarmonics.SetOrder(shOrder);
				sphericalHarmonics.CalcSphericalHarmonics(deviceContext, GetCubemapTexture());
			}
		}
		// Advances after whole-cube updates too, so after a restore the sixth update wraps 5 to 0
		// and ends that phase. CopySkylight's restart sets it to 0 from outside, which starts the
		// count over.
		currentFace = (currentFace + 1) % 6;
		if (currentFace == 0)
			allFacesDone = true;
		ERRNO_BREAK;
	}

	// Each face drawn refreshes the lower mips of the face after it; once the
	// cube is complete, one source mip per update unless every mip is asked for.
	void Skylight::RenderMips(DeviceContext &deviceContext, int firstFace, int faceCount)
	{
		crossplatform::Texture *texture = GetCubemapTexture();
		const int m = texture ? texture->GetMipCount() : 0;
		if (m <= 1)
			return;
		ProfileScope scope(deviceContext, "Mip");
		// These are source mips, each filtered into the next one down, so the last mip is never a
		// source: 3 mips give sources 0 and 1.
		int firstMip = 0, lastMip = m - 2;
		if (allFacesDone && !allMipsEveryUpdate)
		{
			// Moves on only at face 0, so the six updates of a pass share one source mip; with 3
			// mips, passes alternate between 0 and 1. The modulo in the other case keeps the index
			// in range if the mip count has shrunk.
			currentMip = currentFace == 0 ? (currentMip + 1) % (m - 1) : currentMip % (m - 1);
			firstMip = lastMip = currentMip;
		}
		const float mipBlend = allFacesDone ? blend : 0.0f;
		for (int i = 0; i < faceCount; i++)
			for (int k = firstMip; k <= lastMip; k++)
				sphericalHarmonics.RenderMipsByRoughness(deviceContext, texture, (firstFace + i + 1) % 6, k, mipBlend);
	}

	void Skylight::RenderFace(DeviceContext &deviceContext, BaseWeatherRenderer *weatherRenderer, int face, float faceBlend)
	{
		if (!cubemapFramebuffer || viewId < 0)
			return;
		// The face gets a context and view of its own, so the caller's camera is left untouched.
		DeviceContext context;
		context.platform_context = deviceContext.platform_context;
		context.renderPlatform = deviceContext.renderPlatform;
		context.frameNumber = deviceContext.frameNumber;
		context.viewStruct.view_id = viewId;
		// Remainders keep the sign in C++, hence the second step: -1 stays -1, then becomes 5.
		face = ((face % 6) + 6) % 6;
		// With one face per update the cloud jitter moves on once per pass over the cube.
		if (TwoResFramebuffer *framebuffer = weatherRenderer->GetTwoResFramebuffer(viewId))
			framebuffer->GetAmortizationStruct().framesPerStep = updateAllFaces ? 1 : 6;
		if (!cubemapFramebuffer->IsValid())
			return;
		const int size = cubemapFramebuffer->GetWidth();
		if (BaseCloudRenderer *cloudRenderer = weatherRenderer->GetCloudRenderer(); cloudRenderer && size < kSmallCubemapSize)
			cloudRenderer->SetNumSlices(viewId, kSmallCubemapSlices);
		cubemapFramebuffer->SetCubeFace(face);
		cubemapFramebuffer->Activate(context);
		if (cubemapFramebuffer->IsColourActive())
		{
			renderPlatform->DrawTexture(context, 0, 0, size, size, nullptr, 0.0f);
			// A quarter turn in both directions makes the six faces meet edge to edge.
			const float quarterTurn = std::numbers::pi_v<float> / 2.0f;
			crossplatform::ViewStruct &view = context.viewStruct;
			view.proj = math::Matrix4x4(crossplatform::MakeDepthReversedProjectionMatrix(quarterTurn, quarterTurn, kNear, kFar));
			math::Matrix4x4 faceView;
			const float origin[3] = {0.0f, 0.0f, 0.0f};
			crossplatform::GetCubeMatrixAtPosition(faceView, face, origin, false, true);
			math::Multiply4x4(view.view, transform, faceView);
			crossplatform::ViewStruct::Init(view);
			RenderFlags flags = SkyAndClouds | Cubemap;
			if (addFlag4096)
				flags = flags | CloudRendererFlag;
			if (size >= kCelestialCubemapSize)
				flags = flags | Sun | Planets | Stars | CosmicBackground;
			crossplatform::vec3 colourCopy = colour;
			ProfileScope scope(context, "Weather Render");
			// faceBlend acts here as a switch: above 0 the pass takes blendAmortization, otherwise
			// 1, so whole-cube updates are drawn without amortization.
			weatherRenderer->Render(context, &view, flags, exposure, gamma, cubemapFramebuffer->GetDepthTexture(), nullptr, nullptr, nullptr,
									&colourCopy, faceBlend > 0.0f ? blendAmortization : 1);
		}
		cubemapFramebuffer->Deactivate(context);
	}

	bool Skylight::ReadCoefficients(DeviceContext &deviceContext, float *out, size_t outFloats)
	{
		if (!out)
			return false;
		ProfileScope scope(deviceContext, "Read Buffer");
		// Counted wide: a host's order can be any int. Only the caller's room
		// is touched, and only whole triples are written.
		const int64_t n = shOrder > 0 ? int64_t(shOrder) * int64_t(shOrder) : 0;
		// Order 3 asks for 9 triples, 27 floats. If the caller has room for 20, those 20 are
		// zeroed and 6 triples, 18 floats, can be written.
		const size_t room = size_t(std::min<uint64_t>(uint64_t(3 * n), uint64_t(outFloats)));
		const int64_t triples = int64_t(room / 3);
		std::fill(out, out + room, 0.0f);
		crossplatform::StructuredBuffer<vec4> &buffer = sphericalHarmonics.GetProbeResultsBuffer();
		if (!buffer.platformStructuredBuffer)
			return false;
		const vec4 *read = buffer.OpenReadBuffer(deviceContext);
		if (!read)
		{
			buffer.CloseReadBuffer(deviceContext);
			return false;
		}
		bool copied = false;
		const int count = int(std::min<int64_t>(n, buffer.GetCount()));
		// Runs past the triples that fit, so garbage in a coefficient the caller has no room for
		// is still noticed.
		for (int i = 0; i < count; i++)
		{
			const vec4 &c = read[i];
			// Entries without the mark were not written by the encode pass; their triples stay
			// zero.
			if (c.w != kWrittenMark)
				continue;
			// One test covers three components: a NaN or infinity in any of them makes the sum
			// non-finite, opposite infinities included.
			const float sum = std::fabs(c.x + c.y + c.z);
			if (!std::isfinite(sum))
			{
				// Garbage in the cubemap: start it again, and hand back nothing of it.
				buffer.CloseReadBuffer(deviceContext);
				buffer.InvalidateDeviceObjects();
				hasContent = false;
				std::fill(out, out + room, 0.0f);
				return false;
			}
			if (sum < kMaxCoefficientSum && i < triples)
			{
				out[3 * i + 0] = c.x;
				out[3 * i + 1] = c.y;
				out[3 * i + 2] = c.z;
				copied = true;
			}
		}
		buffer.CloseReadBuffer(deviceContext);
		return copied;
	}

	bool Skylight::Probe(DeviceContext &deviceContext, int unused, int z, crossplatform::int2 origin, crossplatform::int2 size,
						 crossplatform::vec4 *out)
	{
		crossplatform::Texture *texture = GetCubemapTexture();
		if (!texture)
			return false;
		return sphericalHarmonics.RenderProbes(deviceContext, texture, unused, z, origin, size, out);
	}
}
