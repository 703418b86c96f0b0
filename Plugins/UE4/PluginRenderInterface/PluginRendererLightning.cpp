// Lightning the host spawns and reads back, and the host's cloud placement
// textures.
#include "Plugins/UE4/PluginRenderInterface/PluginCelvaneRenderer.h"
#include "Plugins/UE4/PluginRenderInterface/PluginRendererOwners.h"

#include "Base/Reports.h"
#include "Clouds/BaseGpuCloudGenerator.h"
#include "Clouds/Lightning.h"
#include "Clouds/Storm.h"
#include "Math/Constants.h"
#include "Math/FloatHelpers.h"
#include "Platform/CrossPlatform/RenderPlatform.h"
#include "Platform/CrossPlatform/Texture.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace vanto
{
	using properties::Owners;

	namespace
	{
		// The weather renderer reports the storm's current bolt: a few records are all a frame has.
		constexpr int kMostBolts = 16;

		// Reads three floats without a null check, so callers test the pointer first;
		// SpawnLightning does so for start, end and colour.
		crossplatform::vec3 Vector(const float v[3]) { return crossplatform::vec3(v[0], v[1], v[2]); }
	}

	// Copies the strikes the weather renderer reports into the host's array, which must have room
	// for count records. Only the entries below the returned number are written; the rest keep
	// what the host had in them.
	int PluginCelvaneRenderer::GetLightningBolts(LightningBoltRecord *bolts, int count)
	{
		const Owners o(*this);
		if (!bolts || count <= 0 || !o.weather || !o.sky)
			return 0;
		// The count is positive here, so the cast cannot wrap. A count of 4 gives a buffer of 4, a
		// count of 100 one of 16.
		std::vector<clouds::LightningStrikeRecord> strikes(size_t(std::min(count, kMostBolts)));
		// The renderer gets both clocks, sky time and real time. Clamping its answer to the
		// buffer's size keeps the loop below inside both arrays, even for a negative answer.
		const int written = std::clamp(o.weather->GetLightningBolt(strikes.data(), int(strikes.size()), o.sky->GetTime(), float(realTime)), 0,
									   int(strikes.size()));
		for (int i = 0; i < written; ++i)
		{
			const clouds::LightningStrikeRecord &s = strikes[size_t(i)];
			LightningBoltRecord &b = bolts[i];
			b.id = s.seed;
			b.startMetres[0] = s.startPos.x, b.startMetres[1] = s.startPos.y, b.startMetres[2] = s.startPos.z;
			b.endMetres[0] = s.endPos.x, b.endMetres[1] = s.endPos.y, b.endMetres[2] = s.endPos.z;
			b.brightness = s.brightness;
			b.colour[0] = s.colour.x, b.colour[1] = s.colour.y, b.colour[2] = s.colour.z;
		}
		return written;
	}

	// Checks the whole request before it touches the storm, so a refused call leaves an earlier
	// strike in place. Every refusal returns 0. A null colour is allowed and means the strike has
	// none of its own.
	int PluginCelvaneRenderer::SpawnLightning(const float start[3], const float end[3], float magnitude, const float colour[3], float duration)
	{
		const Owners o(*this);
		if (!start || !end || !o.sky || !o.clouds)
			return 0;
		// Colour is not in this list because it may be null; it has its own check below.
		const float values[] = {start[0], start[1], start[2], end[0], end[1], end[2], duration, magnitude};
		if (!math::AllFinite(values, int(std::size(values))))
		{
			VANTO_WARN << "SpawnLightning refused: a position, the magnitude or the duration is not a finite number" << std::endl;
			return 0;
		}
		// Brightness and colour are radiometric scales: nothing negative or unbounded.
		if (magnitude < 0.0f || (colour && !std::all_of(colour, colour + 3, [](float c) { return std::isfinite(c) && c >= 0.0f; })))
		{
			VANTO_WARN << "SpawnLightning refused: a negative magnitude or a colour that is negative or not a finite number" << std::endl;
			return 0;
		}
		float time = o.sky->GetTime();
		clouds::Storm *storm = o.clouds->GetStormAtTime(time);
		if (!storm)
		{
			VANTO_WARN_ONCE << "Can't spawn lightning: no storm exists at this time." << std::endl;
			return 0;
		}
		// A storm keeps at most one strike that a host spawned.
		if (!storm->strikes.empty())
			storm->strikes.erase(storm->strikes.begin());
		// The storm was looked up by sky time; only the strike's start moves to the real-time
		// clock, and only when the storm runs on it.
		if (storm->realTime)
			time = float(realTime);
		// Zero asks for the storm's own duration, converted to the unit of its clock: 0.864
		// seconds stays 0.864 on a real-time storm and becomes 0.00001 days otherwise. A duration
		// the host gives is not converted, so it must already be in that unit.
		if (duration == 0.0f)
			duration = storm->strikeDurationSeconds / (storm->realTime ? 1.0f : math::kSecondsPerDayF);
		// The last argument is a share of the duration, so the default has to be filled in first;
		// a duration of 2 gives 0.6.
		const int id = storm->AddStrike(time, Vector(start), Vector(end), false, duration, 0.3f * duration);
		clouds::Strike &strike = storm->strikes[id];
		strike.magnitude = magnitude;
		strike.hasOwnColour = colour != nullptr;
		if (colour)
			strike.ownColour = Vector(colour);
		return id;
	}

	// A null native texture asks for the layer to be cleared. The result tells whether the request
	// was met, so clearing succeeds even when there is no generator to clear.
	// cloudPlacementTextures owns one wrapper for each layer, and a later texture for the same
	// layer reuses it.
	bool PluginCelvaneRenderer::SetCloudPlacementTexture(int layer, void *nativeTexture, crossplatform::vec2 offset, crossplatform::vec2 scale)
	{
		clouds::BaseCloudRenderer *cloudRenderer = Owners(*this).cloudRenderer;
		auto *generator = cloudRenderer ? dynamic_cast<clouds::BaseGpuCloudGenerator *>(cloudRenderer->GetBaseGpuCloudGenerator()) : nullptr;
		if (!generator || !renderPlatform)
			return !nativeTexture;
		auto found = cloudPlacementTextures.find(layer);
		bool placed = !nativeTexture;
		if (nativeTexture)
		{
			if (found == cloudPlacementTextures.end())
				found = cloudPlacementTextures.emplace(layer, renderPlatform->CreateTexture()).first;
			found->second->InitFromExternalTexture2D(renderPlatform, nativeTexture, nullptr, false, 0, 0, crossplatform::PixelFormat{});
			if (found->second->IsValid())
			{
				generator->SetCloudPlacementTexture(layer, found->second, offset, scale);
				return true;
			}
			// A platform that cannot learn the texture's size and format from it
			// leaves the wrapper empty: the generator would bind nothing.
			VANTO_WARN_ONCE << "Cloud placement texture of layer " << layer
						<< " refused: the platform cannot read its size and format from the native texture" << std::endl;
		}
		// The generator lets go of the wrapper before it is released.
		if (found == cloudPlacementTextures.end())
			return placed;
		// Reached when clearing and also when a texture was refused, so a refused texture removes
		// the layer's earlier one as well; only the returned value tells the two apart.
		generator->SetCloudPlacementTexture(layer, nullptr, offset, scale);
		delete found->second;
		cloudPlacementTextures.erase(found);
		return placed;
	}
}
