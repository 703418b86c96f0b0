// The cloud renderer's map of empty cells: the cells of the combined volume
// where no sample of the raytrace can find density, whatever the edge noise
// and the trilinear filter do, so that its march steps over them at once.
// The skipped samples would have added nothing, so the pictures are those
// of a march that takes every step.
//
// While the time moves the combined volume is mixed every frame, but from
// the same two keyframe volumes for many frames: a texel of the mix has
// density only where one of the two has (a blend of two zeros is zero at
// every interpolation, and stays zero in eight bits), so the map of the
// cells empty in both holds for every mix of the pair, and is made once for
// it. A volume mixed from something else, or from slots written since, has
// its own map made from it, at each mix. The pair's map also keeps the
// cells where the mix rounds to nothing (a faint texel of one volume
// blended toward a zero of the other), so once the mixes stop, as when the
// time holds, the volume's own map is made, once.
#include "Clouds/BaseCloudRenderer.h"

#include "Clouds/CloudKeyframer.h"
#include "Math/GroupsToCover.h"
#include "Platform/CrossPlatform/Effect.h"
#include "Platform/CrossPlatform/PixelFormat.h"
#include "Platform/CrossPlatform/ProfileScope.h"
#include "Platform/CrossPlatform/RenderPlatform.h"
#include "Platform/CrossPlatform/Texture.h"

#include <algorithm>
#include <cmath>

namespace vanto::clouds
{
	using crossplatform::DeviceContext;
	using crossplatform::PixelFormat;
	using crossplatform::Texture;
	using math::GroupsToCover;

	namespace
	{
		constexpr unsigned kCellGroupEdge = 4;
		// Frames without a mix after which the volume is taken to hold still.
		constexpr int kStillFrames = 4;
	}

	bool BaseCloudRenderer::RingPair::operator==(const RingPair &o) const
	{
		return std::equal(volumes, volumes + 2, o.volumes) && std::equal(writes, writes + 2, o.writes);
	}

	bool BaseCloudRenderer::EmptyCellSource::operator==(const EmptyCellSource &o) const
	{
		return volume == o.volume && std::equal(size, size + 3, o.size) && pair == o.pair && mixCount == o.mixCount && reach.x == o.reach.x &&
			   reach.y == o.reach.y && reach.z == o.reach.z && wraps == o.wraps;
	}

	std::optional<BaseCloudRenderer::RingPair> BaseCloudRenderer::CurrentRingPair(int first) const
	{
		if (!gpuCloudGenerator)
			return std::nullopt;
		RingPair p;
		for (int i = 0; i < 2; i++)
		{
			const int slot = (first + i) % kRingSize;
			const std::optional<uint64_t> writes = gpuCloudGenerator->GetSlotWrites(slot);
			if (!writes)
				return std::nullopt;
			p.volumes[i] = cloudTextures[slot];
			p.writes[i] = *writes;
		}
		return p;
	}

	int3 BaseCloudRenderer::EmptyCellCount(const unsigned size[3])
	{
		const unsigned edge = unsigned(kEmptyCellTexels);
		return int3(int(GroupsToCover(size[0], edge)), int(GroupsToCover(size[1], edge)), int(GroupsToCover(size[2], edge)));
	}

	int3 BaseCloudRenderer::EmptyCellReach(vec3 fractalScales, const unsigned size[3], bool wraps)
	{
		const int3 cells = EmptyCellCount(size);
		const float scales[3] = {fractalScales.x, fractalScales.y, fractalScales.z};
		const int counts[3] = {cells.x, cells.y, cells.z};
		int reach[3];
		for (int a = 0; a < 3; a++)
		{
			// The noise is signed and normalised: at most its scale either way.
			// The first pass's border of a texel holds what a sample half a
			// texel outside its cell reads, room enough for the rounding of
			// the march's steps over a cell.
			const float texels = std::fabs(scales[a]) * float(size[a]);
			// A reach past the whole volume is the whole volume (also for a non-finite scale).
			const float cellsNeeded = std::ceil(texels / float(kEmptyCellTexels));
			int r = cellsNeeded < float(counts[a]) ? int(cellsNeeded) : counts[a];
			if (wraps && size[a] % unsigned(kEmptyCellTexels) != 0)
				r++;
			reach[a] = std::min(r, counts[a]);
		}
		return int3(reach[0], reach[1], reach[2]);
	}

	Texture *BaseCloudRenderer::GetEmptyCellTexture() const
	{
		return emptyCellsValid ? emptyCellTexture : neutralScatteringVolume;
	}

	void BaseCloudRenderer::UpdateEmptyCells(DeviceContext &deviceContext)
	{
		// Only the raytrace reads the map, and a hidden layer is not traced:
		// the map is brought up to date when the layer shows again.
		if (cloudKeyframer && !cloudKeyframer->IsVisible())
			return;
		const bool changesUnseen = externalCloudTexture || dynamicsActive;
		if (!cloudKeyframer || !effect || !renderPlatform || !occupiedCellsTechnique || !emptyCellsTechnique || !occupiedCellTexture || !emptyCellTexture ||
			!cloudTexture || !cloudTexture->IsValid() || changesUnseen || size_t(gridSize[0]) * gridSize[1] * gridSize[2] == 0)
		{
			emptyCellsValid = false;
			return;
		}
		EmptyCellSource source;
		source.volume = cloudTexture;
		std::copy(gridSize, gridSize + 3, source.size);
		framesWithoutMix = combinedMixCount != emptyCellMixesSeen ? 0 : std::min(framesWithoutMix + 1, kStillFrames);
		emptyCellMixesSeen = combinedMixCount;
		// The pair the volume was mixed from, where its slots still hold what
		// the mix read and have the volume's size.
		if (framesWithoutMix < kStillFrames && combinedFrom && combinedFrom == CurrentRingPair(textureCycle) && occupiedPairCellsTechnique)
		{
			const bool sized = std::all_of(combinedFrom->volumes, combinedFrom->volumes + 2, [&](const Texture *t) {
				return t && t->IsValid() && unsigned(t->GetWidth()) == gridSize[0] && unsigned(t->GetLength()) == gridSize[1] &&
					   unsigned(t->GetDepth()) == gridSize[2];
			});
			if (sized)
				source.pair = combinedFrom;
		}
		source.mixCount = source.pair ? -1 : combinedMixCount;
		source.wraps = cloudKeyframer->GetCloudGridInterface()->GetWrap();
		source.reach = EmptyCellReach(cloudConstants.fractalScales, gridSize, source.wraps);
		if (emptyCellsValid && source == emptyCellSource)
			return;
		crossplatform::ProfileScope scope(deviceContext, "EmptyCells");
		const int3 cells = EmptyCellCount(gridSize);
		occupiedCellTexture->ensureTexture3DSizeAndFormat(renderPlatform, cells.x, cells.y, cells.z, PixelFormat::RGBA_8_UNORM, true, 1, false);
		emptyCellTexture->ensureTexture3DSizeAndFormat(renderPlatform, cells.x, cells.y, cells.z, PixelFormat::RGBA_8_UNORM, true, 1, false);
		if (!occupiedCellTexture->IsValid() || !emptyCellTexture->IsValid())
		{
			emptyCellsValid = false;
			return;
		}
		// How the sampler addresses the volume, and the reach in the
		// amortization's field, as the mix borrows it.
		CloudPerViewConstants &pv = cloudPerViewConstants;
		pv.gridWraps = source.wraps ? 1 : 0;
		pv.amortizationScale = source.reach;
		const unsigned gx = GroupsToCover(unsigned(cells.x), kCellGroupEdge), gy = GroupsToCover(unsigned(cells.y), kCellGroupEdge),
					   gz = GroupsToCover(unsigned(cells.z), kCellGroupEdge);
		// The occupied cells, then their reach along x, y and z in turn (the
		// axis in the jitter's field), between the two maps: the last pass
		// writes the empty cells.
		struct Pass
		{
			crossplatform::EffectTechnique *technique;
			Texture *source, *target;
			int axis;
		};
		Pass passes[4] = {{occupiedCellsTechnique, cloudTexture, occupiedCellTexture, 0},
						  {emptyCellsTechnique, occupiedCellTexture, emptyCellTexture, 0},
						  {emptyCellsTechnique, emptyCellTexture, occupiedCellTexture, 1},
						  {emptyCellsTechnique, occupiedCellTexture, emptyCellTexture, 2}};
		// A pair's occupied cells are those of either volume.
		Texture *second = nullptr;
		if (source.pair)
		{
			passes[0].technique = occupiedPairCellsTechnique;
			passes[0].source = cloudTextures[textureCycle % kRingSize];
			second = cloudTextures[(textureCycle + 1) % kRingSize];
		}
		for (const Pass &pass : passes)
		{
			pv.jitterOffset = int3(pass.axis, 0, 0);
			effect->SetConstantBuffer(deviceContext, &cloudPerViewConstants);
			effect->SetTexture(deviceContext, cloudDensityResource, pass.source);
			if (pass.technique == occupiedPairCellsTechnique)
				effect->SetTexture(deviceContext, cloudDensity2Resource, second);
			effect->SetUnorderedAccessView(deviceContext, outputTexture3dResource, pass.target);
			effect->Apply(deviceContext, pass.technique, 0);
			renderPlatform->DispatchCompute(deviceContext, gx, gy, gz);
			effect->SetUnorderedAccessView(deviceContext, outputTexture3dResource, nullptr);
			effect->UnbindTextures(deviceContext);
			effect->Unapply(deviceContext);
		}
		emptyCellSource = source;
		emptyCellsValid = true;
		emptyCellMapsMade++;
	}
}
