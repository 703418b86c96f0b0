/*
 * Creates four 3D noise textures with compute passes of one effect. The random volume is written
 * first because the other three passes read it. All passes share one constant buffer, whose values
 * are set before each dispatch and otherwise carry over from the pass before. Loading the effect
 * deletes the volumes, which makes NeedsRender ask for them again.
 */
#include "Clouds/CloudNoiseVolumes.h"

#include "Base/DeleteAndNull.h"
#include "Base/Reports.h"
#include "Math/GroupsToCover.h"
#include "Platform/CrossPlatform/DeviceContext.h"
#include "Platform/CrossPlatform/Effect.h"
#include "Platform/CrossPlatform/InvalidateAndDelete.h"
#include "Platform/CrossPlatform/ProfileScope.h"
#include "Platform/CrossPlatform/RenderPlatform.h"
#include "Platform/CrossPlatform/Texture.h"

#include <algorithm>
#include <bit>

namespace vanto::clouds
{
	using crossplatform::PixelFormat;
	using crossplatform::Texture;

	CloudNoiseVolumes::~CloudNoiseVolumes()
	{
		InvalidateDeviceObjects();
	}

	// The platform has to be stored before RecompileShaders, which stops early without one.
	void CloudNoiseVolumes::RestoreDeviceObjects(crossplatform::RenderPlatform *r)
	{
		renderPlatform = r;
		rendernoiseConstants.RestoreDeviceObjects(renderPlatform);
		RecompileShaders();
	}

	void CloudNoiseVolumes::DeleteVolumes()
	{
		crossplatform::InvalidateAndDelete(randomTexture3D, noiseTexture3D, worleyTexture, smallWorleyTexture);
	}

	Texture *CloudNoiseVolumes::RemakeVolume(Texture *&volume, const char *name)
	{
		crossplatform::InvalidateAndDelete(volume);
		volume = renderPlatform->CreateTexture(name);
		return volume;
	}

	// The platform pointer is dropped last, after everything created through it has been released.
	void CloudNoiseVolumes::InvalidateDeviceObjects()
	{
		DeleteVolumes();
		base::DeleteAndNull(effect);
		rendernoiseConstants.InvalidateDeviceObjects();
		renderPlatform = nullptr;
	}

	void CloudNoiseVolumes::RecompileShaders()
	{
		base::DeleteAndNull(effect);
		// A new program may make other noise: the volumes are made again.
		DeleteVolumes();
		if (!renderPlatform)
			return;
		effect = renderPlatform->CreateEffect("vanto_rendernoise", {});
		// A failed load is tolerated here. RenderNoiseVolumes checks for it and warns, and
		// clearing the flag below lets each reload warn once more.
		if (effect)
			rendernoiseConstants.LinkToEffect(effect, "RendernoiseConstants");
		reportedMissing = false;
	}

	int32_t CloudNoiseVolumes::SettingsStamp(const CloudNoiseSettings &s)
	{
		// The persistence enters by its bit pattern, so even a change too small to alter its
		// integer part moves the stamp.
		uint32_t stamp = uint32_t(s.edgeNoiseTextureSize) + uint32_t(s.edgeNoiseFrequency) + uint32_t(s.edgeNoiseOctaves) +
						 std::bit_cast<uint32_t>(s.edgeNoisePersistence) + uint32_t(s.worleySize) * 8u;
		return int32_t(stamp);
	}

	// Asking uses up the answer: a second call with the same settings returns false, so a caller
	// has to act on the first true.
	bool CloudNoiseVolumes::NoiseSettingsChanged(const CloudNoiseSettings &settings)
	{
		const int32_t stamp = SettingsStamp(settings);
		const bool changed = stamp != noiseSettingsStamp;
		noiseSettingsStamp = stamp;
		return changed;
	}

	int CloudNoiseVolumes::NoiseSize(int edgeNoiseTextureSize)
	{
		int s = edgeNoiseTextureSize;
		// For example, 200 becomes 100 and then 50. Sizes of 64 or less pass through unchanged,
		// including zero and negative ones, which RenderNoiseVolumes rejects.
		while (s > kMaxNoiseSize)
			s /= 2;
		return s;
	}

	int CloudNoiseVolumes::NoiseMipCount(int frequency, int noiseSize)
	{
		if (frequency < 1 || noiseSize < 1)
			return 1;
		int m = 1;
		// For frequency 4 and size 64 the left side runs 4, 8, 16, 32, 64, so the loop stops at 5
		// mips, with edges from 64 down to 4. The shift is done in 64 bits so that a large
		// frequency does not overflow.
		while (int64_t(frequency) << (m - 1) < int64_t(noiseSize) && (noiseSize >> m) >= 1)
			m++;
		return m;
	}

	void CloudNoiseVolumes::Dispatch(crossplatform::DeviceContext &deviceContext, const char *technique, int size)
	{
		effect->Apply(deviceContext, technique, 0);
		effect->SetConstantBuffer(deviceContext, &rendernoiseConstants);
		// Whole groups over the volume; threads past its edge do nothing.
		const int groups = math::GroupsToCover(size, kGroupEdge);
		renderPlatform->DispatchCompute(deviceContext, groups, groups, groups);
	}

	void CloudNoiseVolumes::WriteVolume(crossplatform::DeviceContext &deviceContext, const char *technique, const char *targetName,
										Texture *target, int mip, int size)
	{
		// The random volume must not be bound as an input during the pass that writes it.
		if (target != randomTexture3D)
			effect->SetTexture(deviceContext, "random_texture_3d", randomTexture3D);
		effect->SetUnorderedAccessView(deviceContext, targetName, target, -1, mip);
		Dispatch(deviceContext, technique, size);
		// The write binding is released so that later passes can read the volume as a texture.
		effect->SetUnorderedAccessView(deviceContext, targetName, nullptr);
		effect->UnbindTextures(deviceContext);
		effect->Unapply(deviceContext);
	}

	void CloudNoiseVolumes::RenderNoiseVolumes(crossplatform::DeviceContext &deviceContext, const CloudNoiseSettings &settings)
	{
		// Counted before the checks, so the count moves on even when nothing is made.
		renderCount++;
		if (!renderPlatform)
			return;
		const int R = settings.edgeNoiseFrequency;
		const int S = NoiseSize(settings.edgeNoiseTextureSize);
		const int W = settings.worleySize;
		const char *const techniques[] = {"random_3d_compute", "noise_3d_compute_8bit", "perlin_worley_3d_compute_8bit", "worley_3d_compute_8bit"};
		bool complete = effect != nullptr;
		// The running condition is tested first, so a missing effect is not dereferenced.
		for (const char *t : techniques)
			complete = complete && effect->GetTechniqueByName(t);
		if (!complete || R < 1 || S < 1 || W < 1)
		{
			if (!reportedMissing)
				VANTO_WARN << (complete ? "Cloud noise settings out of range (frequency, texture size and Worley size must be at least 1): "
										 : "The effect vanto_rendernoise or one of its techniques is missing: ")
						   << "no noise volumes are made." << std::endl;
			reportedMissing = true;
			return;
		}
		RendernoiseConstants &c = rendernoiseConstants;
		crossplatform::ProfileScope scope(deviceContext, "NoiseVolumes");

		// The random volume, read by every other pass.
		if (!randomTexture3D)
			randomTexture3D = renderPlatform->CreateTexture("Clouds: random 3d");
		// This texture object is kept between calls and only fitted to the new size, while the
		// other three are released and created again.
		randomTexture3D->ensureTexture3DSizeAndFormat(renderPlatform, R, R, R, PixelFormat::RGBA_32_FLOAT, true, 1, false);
		c.volumeSize = R;
		{
			crossplatform::ProfileScope randomScope(deviceContext, "Random");
			WriteVolume(deviceContext, "random_3d_compute", "targetTexture32", randomTexture3D, -1, R);
		}

		// The 3D noise, each mip computed rather than filtered.
		{
			crossplatform::ProfileScope noiseScope(deviceContext, "Noise3D");
			const int m = NoiseMipCount(R, S);
			c.octaves = std::min(m, 12);
			RemakeVolume(noiseTexture3D, "Clouds: 3D noise")->ensureTexture3DSizeAndFormat(renderPlatform, S, S, S, PixelFormat::RGBA_8_SNORM, true, m, false);
			c.persistence = settings.edgeNoisePersistence;
			c.volumeSize = S;
			c.frequency = R;
			c.amplitude = 1.0f;
			c.mipLevel = 0;
			for (int i = 0; i < noiseTexture3D->GetMipCount(); i++)
			{
				if (i > 0)
				{
					// With 5 mips the octaves run 5, 4, 3, 2, 1, while the edge and the amplitude
					// halve at each level. Since i stays below m, at least one octave is left.
					c.mipLevel = i;
					c.octaves = std::min(m - i, 12);
					c.volumeSize /= 2;
					c.amplitude *= 0.5f;
				}
				WriteVolume(deviceContext, "noise_3d_compute_8bit", "targetTexture8", noiseTexture3D, i, std::max(S >> i, 1));
			}
		}

		// The Perlin-Worley base shape.
		RemakeVolume(worleyTexture, "Clouds: Worley")->ensureTexture3DSizeAndFormat(renderPlatform, W, W, W, PixelFormat::RGBA_8_UNORM, true, 1, false);
		// The mip loop leaves its last level's size, amplitude and level in the constants, so all
		// of them are set again for this pass.
		c.octaves = settings.gridNoiseOctaves;
		c.persistence = settings.gridNoisePersistence;
		c.volumeSize = W;
		c.mipLevel = 0;
		c.frequency = settings.gridNoiseResolution;
		c.amplitude = 1.0f;
		{
			crossplatform::ProfileScope worleyScope(deviceContext, "PerlinWorley");
			WriteVolume(deviceContext, "perlin_worley_3d_compute_8bit", "targetTextureU8", worleyTexture, -1, W);
		}

		// The small Worley erosion volume.
		RemakeVolume(smallWorleyTexture, "Clouds: Worley small")
			->ensureTexture3DSizeAndFormat(renderPlatform, kSmallWorleySize, kSmallWorleySize, kSmallWorleySize, PixelFormat::RGBA_8_UNORM, true,
										   1, false);
		// Frequency, amplitude and mip level are not set here and keep the values of the
		// Perlin-Worley pass, so moving this pass would change its inputs.
		c.octaves = settings.edgeNoiseOctaves;
		c.persistence = settings.edgeNoisePersistence;
		c.volumeSize = kSmallWorleySize;
		crossplatform::ProfileScope smallScope(deviceContext, "SmallWorley");
		WriteVolume(deviceContext, "worley_3d_compute_8bit", "targetTextureU8", smallWorleyTexture, -1, kSmallWorleySize);
	}
}
