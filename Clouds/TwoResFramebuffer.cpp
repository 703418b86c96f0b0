/*
 * Holds a view's render targets together with the record of which part of each cube face is
 * wanted, updated and traced. RestoreDeviceObjects creates the texture objects, and SetResolution
 * rebuilds them for a new face size, dropping contents and history. View and seen regions come in
 * as fractions of a face and leave as pixel ranges through GetFaceTargetRange and
 * GetFaceTraceRange; PushTargetRange keeps the last three ranges, and CompleteFrame closes the
 * frame. Flags and marks that describe a texture's contents have to be reset or swapped along with
 * it.
 */
#include "Clouds/TwoResFramebuffer.h"

#include "Base/DeleteAndNull.h"
#include "Platform/CrossPlatform/RenderPlatform.h"
#include "Platform/CrossPlatform/Texture.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <utility>

namespace vanto::clouds
{
	using crossplatform::PixelFormat;
	using crossplatform::Texture;

	namespace
	{
		// Debug names of indexed targets end in a blank after the index.
		std::string IndexedName(const char *stem, int index)
		{
			return std::string(stem) + " " + std::to_string(index) + " ";
		}

		bool IsFace(int face)
		{
			return face >= 0 && face < TwoResFramebuffer::kFaces;
		}

		// A face's entry of a per-face array: another face reads as zeros
		// and writes nothing.
		template <typename T>
		T FaceEntry(const T (&entries)[TwoResFramebuffer::kFaces], int face)
		{
			return IsFace(face) ? entries[face] : T();
		}
		template <typename T>
		void SetFaceEntry(T (&entries)[TwoResFramebuffer::kFaces], int face, const T &value)
		{
			if (IsFace(face))
				entries[face] = value;
		}

		template <size_t N>
		Texture *Clamped(Texture *const (&textures)[N], int index)
		{
			// An index out of range gives the nearest end, so -1 reads the first texture;
			// GetFramebuffer and GetVolumeTexture return null instead.
			return textures[std::clamp(index, 0, int(N) - 1)];
		}

		template <size_t N>
		void DeleteAll(Texture *(&textures)[N])
		{
			// Taken by reference, so that nulling reaches the array and not a copy of the pointer.
			for (Texture *&t : textures)
			{
				base::DeleteAndNull(t);
			}
		}
	}

	TwoResFramebuffer::TwoResFramebuffer(int frameCounter) : lastUsedFrame(frameCounter) {}

	TwoResFramebuffer::~TwoResFramebuffer()
	{
		InvalidateDeviceObjects();
	}

	void TwoResFramebuffer::DeleteTargets()
	{
		// The kept trace, the cleared flags and the plain marks describe what the textures hold,
		// so they are dropped with them; a stale flag would make EnsureFramebufferCleared skip a
		// new target.
		keptTrace.Forget();
		base::DeleteAndNull(lightpassTexture);
		DeleteAll(volumeTextures);
		DeleteAll(framebuffers);
		std::fill(std::begin(framebufferCleared), std::end(framebufferCleared), false);
		DeleteAll(nearFarTextures);
		DeleteAll(combinedDepthTextures);
		DeleteAll(updateTextures);
		for (auto &marks : plainMarks)
			std::fill(std::begin(marks), std::end(marks), int4(0, 0, 0, 0));
	}

	void TwoResFramebuffer::RestoreDeviceObjects(crossplatform::RenderPlatform *r)
	{
		renderPlatform = r;
		amortizationStruct.ResetCounter();
		traceChange.Reset();
		// Old targets go first, so a repeated call does not leak them, and a call with a null
		// platform only releases.
		DeleteTargets();
		if (!renderPlatform)
			return;
		// These calls create the objects by name; of them, only the light pass target is given its
		// size and format in this function.
		for (int i = 0; i < kFramebuffers; i++)
			framebuffers[i] = renderPlatform->CreateTexture(IndexedName("Framebuffer", i).c_str());
		for (int i = 0; i < kNearFarTextures; i++)
			nearFarTextures[i] = renderPlatform->CreateTexture(IndexedName("nearFarTexture", i).c_str());
		for (int i = 0; i < 2; i++)
			combinedDepthTextures[i] = renderPlatform->CreateTexture(IndexedName("combinedDepthTexture", i).c_str());
		for (int i = 0; i < 2; i++)
			updateTextures[i] = renderPlatform->CreateTexture(IndexedName("updateTexture", i).c_str());
		lightpassTexture = renderPlatform->CreateTexture("lightpass");
		volumeTextures[0] = renderPlatform->CreateTexture("FB Volume 0");
		volumeTextures[1] = renderPlatform->CreateTexture("FB Volume 1");
		// Without a resolution there is nothing to size yet; SetResolution comes back through here
		// once there is one.
		if (size <= 0)
			return;
		size = std::min(size, kMaxSize);
		// The light pass runs at half the face size: 256 texels a side for a face of 512.
		lightpassTexture->ensureTextureArraySizeAndFormat(renderPlatform, size / 2, size / 2, 1, 1, PixelFormat::RGBA_16_FLOAT, true, true, true);
		lightpassCleared = false;
		// Empty ranges: the minimum corner lies beyond the maximum, so a union
		// with one of them gives the other operand.
		const float s = float(size);
		for (int f = 0; f < kFaces; f++)
		{
			targetRanges[f] = previousTargetRanges[f] = olderTargetRanges[f] = updateRanges[f] = tracedRanges[f] = int4(size, size, 0, 0);
			// The zero maximum corner also makes GetFaceTargetRange return an empty range until a
			// view region is set.
			faceViewRegions[f] = vec4(s, s, 0.0f, 0.0f);
			// The whole face counts as seen until SetFaceSeenRegion narrows it, so tracing starts
			// out covering the full target range.
			faceSeenRegions[f] = vec4(0.0f, 0.0f, 1.0f, 1.0f);
		}
	}

	void TwoResFramebuffer::InvalidateDeviceObjects()
	{
		DeleteTargets();
		// Forgetting the size makes the next SetResolution with a non-zero size see a change and
		// create the targets again, even at the old resolution.
		size = 0;
	}

	void TwoResFramebuffer::Activate(crossplatform::DeviceContext &deviceContext)
	{
		if (!renderPlatform)
			return;
		Texture *targets[3] = {framebuffers[0], framebuffers[1], framebuffers[2]};
		renderPlatform->ActivateRenderTargets(deviceContext, 3, targets, nullptr);
	}

	void TwoResFramebuffer::Deactivate(crossplatform::DeviceContext &deviceContext)
	{
		if (renderPlatform)
			renderPlatform->DeactivateRenderTargets(deviceContext);
	}

	void TwoResFramebuffer::ActivateColour(crossplatform::DeviceContext &deviceContext)
	{
		if (!renderPlatform)
			return;
		// Binds the first two of the three targets that Activate uses, so draws in between leave
		// the third alone.
		Texture *targets[2] = {framebuffers[0], framebuffers[1]};
		renderPlatform->ActivateRenderTargets(deviceContext, 2, targets, nullptr);
	}

	void TwoResFramebuffer::ActivateVolume(crossplatform::DeviceContext &, int) {}

	void TwoResFramebuffer::DeactivateVolume(crossplatform::DeviceContext &deviceContext)
	{
		Texture *volume = GetVolumeTexture(activeVolumeIndex);
		if (!renderPlatform || !volume)
			return;
		volume->deactivateRenderTarget(deviceContext);
		renderPlatform->PopRenderTargets(deviceContext);
	}

	void TwoResFramebuffer::SetResolution(int newSize)
	{
		// An unchanged size keeps the textures and their history, so this can be called every
		// frame.
		if (newSize == size)
			return;
		size = newSize;
		// With no platform yet, this only keeps the size, and a later RestoreDeviceObjects applies
		// it.
		RestoreDeviceObjects(renderPlatform);
	}

	void TwoResFramebuffer::CompleteFrame(int frameCounter)
	{
		// Passes the whole face as the area and advances the counter that RestoreDeviceObjects
		// resets.
		amortizationStruct.NextFrame(0, 0, size, size);
		lastUsedFrame = frameCounter;
	}

	Texture *TwoResFramebuffer::GetFramebuffer(int index) const
	{
		return index >= 0 && index < kFramebuffers ? framebuffers[index] : nullptr;
	}

	Texture *TwoResFramebuffer::GetNearFarTexture(int index) const
	{
		return Clamped(nearFarTextures, index);
	}

	Texture *TwoResFramebuffer::GetCombinedDepthTexture(int index) const
	{
		return Clamped(combinedDepthTextures, index);
	}

	Texture *TwoResFramebuffer::GetUpdateTexture(int index) const
	{
		return Clamped(updateTextures, index);
	}

	Texture *TwoResFramebuffer::GetVolumeTexture(int index) const
	{
		return index == 0 || index == 1 ? volumeTextures[index] : nullptr;
	}

	void TwoResFramebuffer::SwapCombinedDepthTextures()
	{
		// Exchanges the pointers and copies no texels, so a pointer fetched earlier now belongs to
		// the other index. The counter records how often that has happened.
		std::swap(combinedDepthTextures[0], combinedDepthTextures[1]);
		combinedDepthSwaps++;
	}

	void TwoResFramebuffer::SwapUpdateTextures()
	{
		std::swap(updateTextures[0], updateTextures[1]);
		// The marks at an index describe the update texture at that index, so both must swap
		// together.
		std::swap(plainMarks[0], plainMarks[1]);
	}

	int4 TwoResFramebuffer::GetPlainMarks(int index, int face) const
	{
		return index >= 0 && index < 2 && face >= 0 && face < kFaces ? plainMarks[index][face] : int4(0, 0, 0, 0);
	}

	void TwoResFramebuffer::SetPlainMarks(int index, int face, const int4 &range)
	{
		if (index >= 0 && index < 2 && face >= 0 && face < kFaces)
			plainMarks[index][face] = range;
	}

	void TwoResFramebuffer::SetProjection(const float *m)
	{
		// A null matrix leaves the previous projection in force.
		if (m)
			projection = m;
	}

	void TwoResFramebuffer::SetFaceViewRegion(int face, const vec4 &region)
	{
		SetFaceEntry(faceViewRegions, face, region);
	}

	vec4 TwoResFramebuffer::GetFaceViewRegion(int face) const
	{
		return FaceEntry(faceViewRegions, face);
	}

	int4 TwoResFramebuffer::GetFaceTargetRange(int face) const
	{
		if (!IsFace(face))
			return int4();
		const float s = float(size);
		const vec4 &r = faceViewRegions[face];
		float x0 = r.x * s, y0 = r.y * s, x1 = r.z * s, y1 = r.w * s;
		// A maximum corner on the zero edge means that the view sees nothing of this face.
		if (x1 * y1 == 0.0f)
			return int4();
		x0 = std::max(x0 - 0.5f, 0.0f);
		y0 = std::max(y0 - 0.5f, 0.0f);
		x1 += 0.5f;
		y1 += 0.5f;
		const int ix0 = int(x0), iy0 = int(y0), ix1 = int(x1), iy1 = int(y1);
		// Widens the region by half a texel, then by a whole one, within the face. At size 256, a
		// region from 0.25 to 0.5 covers 64 to 128; 63.5 truncates to 63 and becomes 62, and 128.5
		// truncates to 128 and becomes 129, the end being one past the last pixel.
		return int4(std::max(ix0 - 1, 0), std::max(iy0 - 1, 0), std::min(ix1 + 1, size), std::min(iy1 + 1, size));
	}

	void TwoResFramebuffer::SetFaceSeenRegion(int face, const vec4 &region)
	{
		SetFaceEntry(faceSeenRegions, face, region);
	}

	int4 TwoResFramebuffer::GetFaceTraceRange(int face) const
	{
		const int4 r = GetFaceTargetRange(face);
		if (!IsFace(face))
			return r;
		const vec4 &q = faceSeenRegions[face];
		// Written as a negation so that a NaN corner fails along with an inverted region, before
		// the conversions to int below.
		if (!(q.z >= q.x && q.w >= q.y))
			return int4();
		const float s = float(size);
		// Rounding outwards keeps texels that are only partly seen: at size 256, 0.3 to 0.4 is
		// 76.8 to 102.4, giving 76 to 103 before the margin. The target range still bounds the
		// result.
		const int x0 = std::max(r.x, int(std::floor(q.x * s)) - kSeenMarginTexels), y0 = std::max(r.y, int(std::floor(q.y * s)) - kSeenMarginTexels);
		const int x1 = std::min(r.z, int(std::ceil(q.z * s)) + kSeenMarginTexels), y1 = std::min(r.w, int(std::ceil(q.w * s)) + kSeenMarginTexels);
		// An empty intersection comes back as zeros, never as an inverted range.
		return x1 > x0 && y1 > y0 ? int4(x0, y0, x1, y1) : int4();
	}

	void TwoResFramebuffer::PushTargetRange(int face, const int4 &range)
	{
		if (!IsFace(face))
			return;
		// The oldest entry must be overwritten first, or the same range would spread through the
		// history. Each call ages it by one step, so a face should be pushed once per update.
		olderTargetRanges[face] = previousTargetRanges[face];
		previousTargetRanges[face] = targetRanges[face];
		targetRanges[face] = range;
	}

	int4 TwoResFramebuffer::GetPreviousTargetRanges(int face) const
	{
		if (!IsFace(face))
			return int4();
		const int4 &a = previousTargetRanges[face], &b = olderTargetRanges[face];
		// The box around the two ranges before the current one. At size 256, the initial (256,
		// 256, 0, 0) joined with (62, 62, 129, 129) gives the latter unchanged.
		return int4(std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.z, b.z), std::max(a.w, b.w));
	}

	void TwoResFramebuffer::SetUpdateRange(int face, const int4 &range)
	{
		SetFaceEntry(updateRanges, face, range);
	}

	int4 TwoResFramebuffer::GetUpdateRange(int face) const
	{
		return FaceEntry(updateRanges, face);
	}

	int4 TwoResFramebuffer::GetTracedRange(int face) const
	{
		return FaceEntry(tracedRanges, face);
	}

	void TwoResFramebuffer::SetTracedRange(int face, const int4 &range)
	{
		SetFaceEntry(tracedRanges, face, range);
	}

	void TwoResFramebuffer::EnsureFramebufferCleared(crossplatform::DeviceContext &deviceContext, int index)
	{
		if (index < 0 || index >= kFramebuffers || framebufferCleared[index])
			return;
		// Leaves the flag unset, so a later call can still clear the target once it exists.
		if (!renderPlatform || !framebuffers[index])
			return;
		renderPlatform->ClearTexture(deviceContext, framebuffers[index], vec4(0.0f, 0.0f, 0.0f, 1.0f));
		framebufferCleared[index] = true;
		// The clear wipes texels that the kept trace relied on.
		keptTrace.Forget();
	}

	void TwoResFramebuffer::SetFramebufferCleared(int index, bool cleared)
	{
		if (index >= 0 && index < kFramebuffers)
			framebufferCleared[index] = cleared;
	}

	bool TwoResFramebuffer::IsFramebufferCleared(int index) const
	{
		return index >= 0 && index < kFramebuffers && framebufferCleared[index];
	}

	void TwoResFramebuffer::RenderDebug(crossplatform::DeviceContext &deviceContext, Texture *reference, int x, int y, int width, int height)
	{
		if (!renderPlatform)
			return;
		const int tw = width / 3;
		int h = 0;
		// Scales the panel's height to the depth texture's proportions; before that texture has a
		// size, the reference texture stands in.
		if (combinedDepthTextures[0] && combinedDepthTextures[0]->GetWidth() > 0)
			h = combinedDepthTextures[0]->GetLength() * width / combinedDepthTextures[0]->GetWidth();
		if (h == 0 && reference && reference->GetWidth() != 0)
			h = reference->GetLength() * width / reference->GetWidth();
		// Keep the panel within the space it was given.
		h = std::min(h, height);
		const int th = h / 2;
		const float white[4] = {1.0f, 1.0f, 1.0f, 1.0f}, shade[4] = {0.0f, 0.0f, 0.0f, 0.5f};
		// The tiles start in the second column, because the first is kept for the two update
		// textures drawn at the end.
		int cx = x + tw + 4, cy = y;
		char caption[32];
		for (int i = 0; i < 5; i++)
		{
			// Tiles 0 and 1 are the combined depths and 2 to 4 the near/far ring, so tile 3 is
			// captioned "Stochastic 1".
			Texture *t = i < 2 ? combinedDepthTextures[i] : nearFarTextures[i - 2];
			if (!t)
				continue;
			renderPlatform->DrawTexture(deviceContext, cx, cy, tw, th, t, 1.0f, false, 1.0f, false);
			std::snprintf(caption, sizeof(caption), i < 2 ? "Depth %d" : "Stochastic %d", i < 2 ? i : i - 2);
			renderPlatform->Print(deviceContext, cx, cy, caption, white, shade);
			cx += tw + 4;
			if (i == 1 || i == 3)
			{
				cx = x + tw + 4;
				cy += th;
			}
		}
		if (updateTextures[0])
		{
			renderPlatform->DrawTexture(deviceContext, x, y, tw, th, updateTextures[0], 1.0f, false, 1.0f, false);
			renderPlatform->Print(deviceContext, x, y, "Update 0");
		}
		if (updateTextures[1])
		{
			renderPlatform->DrawTexture(deviceContext, x, y + th, tw, th, updateTextures[1], 1.0f, false, 1.0f, false);
			renderPlatform->Print(deviceContext, x, y + th, "Update 1");
		}
	}
}
