#pragma once
// The cloud layer's noise volumes, made on the GPU by the effect
// "vanto_rendernoise" and remade only when their settings change:
// - "Clouds: random 3d", R cubed four-float hashed values (R the edge-noise
//   frequency), the lattice the other volumes read;
// - "Clouds: 3D noise", signed 8-bit value-noise fBm of S cubed (S the
//   edge-noise texture size halved down to at most 64), with a mip chain in
//   which each level has one octave fewer and half the amplitude;
// - "Clouds: Worley", the Perlin-Worley base-shape volume of W cubed (W the
//   Worley size): red the base shape, green, blue and alpha Worley fBm at
//   one, two and four times the base frequency for erosion;
// - "Clouds: Worley small", 32 cubed: red, green and blue the distance in
//   cells to the nearest Worley feature on lattices of 4, 8 and 16 cells a
//   side, alpha the inverted Worley fBm of the edge-noise octaves.
// Every volume is periodic at its own size, so a wrapping layer tiles
// without seams. The cloud renderer owns one and hands the Worley volume to
// the GPU cloud generator (BaseGpuCloudGenerator::SetNoiseTexture).
#include "Clouds/RendernoiseConstants.h"
#include "Platform/CrossPlatform/ConstantBuffer.h"
#include "Platform/CrossPlatform/Forward.h"

#include <cstdint>

namespace vanto::clouds
{
	// What the noise volumes are made from: the cloud keyframer's edge-noise
	// settings, the Worley size and the cloud grid's noise settings.
	struct CloudNoiseSettings
	{
		int edgeNoiseFrequency = 4;
		int edgeNoiseTextureSize = 64;
		int edgeNoiseOctaves = 3;
		float edgeNoisePersistence = 0.5f;
		int worleySize = 128;
		int gridNoiseOctaves = 3;		   // the grid's integer noise setting
		float gridNoisePersistence = 0.5f; // the grid's float noise setting
		int gridNoiseResolution = 4;	   // Worley cells a side of the base shape
	};

	class CloudNoiseVolumes
	{
	public:
		static constexpr int kGroupEdge = 8;
		static constexpr int kSmallWorleySize = 32;
		static constexpr int kMaxNoiseSize = 64;

		CloudNoiseVolumes() = default;
		CloudNoiseVolumes(const CloudNoiseVolumes &) = delete;
		CloudNoiseVolumes &operator=(const CloudNoiseVolumes &) = delete;
		~CloudNoiseVolumes();

		void RestoreDeviceObjects(crossplatform::RenderPlatform *renderPlatform);
		// Deletes the volumes and the effect.
		void InvalidateDeviceObjects();
		// Reloads the effect; the volumes are deleted so that they are made again.
		void RecompileShaders();

		// Whether the settings' stamp differs from the one seen last; the stamp is then kept.
		bool NoiseSettingsChanged(const CloudNoiseSettings &settings);
		// Makes all four volumes from the settings. Nothing is made without an
		// effect or with a frequency below 1 (reported once).
		void RenderNoiseVolumes(crossplatform::DeviceContext &deviceContext, const CloudNoiseSettings &settings);
		// True when the volumes must be made (none yet, or deleted since).
		bool NeedsRender() const { return worleyTexture == nullptr; }
		// Calls of RenderNoiseVolumes so far: moves on whenever the volumes may have been written.
		int GetRenderCount() const { return renderCount; }

		// Edge length of the 3D noise for a texture size: halved while above 64.
		static int NoiseSize(int edgeNoiseTextureSize);
		// Mips of the 3D noise: the fewest, at least 1, with R times 2^(m-1) at
		// least S, and no more than S has levels.
		static int NoiseMipCount(int frequency, int noiseSize);
		static int32_t SettingsStamp(const CloudNoiseSettings &settings);

		crossplatform::Texture *GetRandomTexture3D() const { return randomTexture3D; }
		crossplatform::Texture *GetNoiseTexture3D() const { return noiseTexture3D; }
		crossplatform::Texture *GetWorleyTexture() const { return worleyTexture; }
		crossplatform::Texture *GetSmallWorleyTexture() const { return smallWorleyTexture; }
		crossplatform::Effect *GetEffect() const { return effect; }
		const crossplatform::ConstantBuffer<RendernoiseConstants> &GetConstants() const { return rendernoiseConstants; }

	private:
		void DeleteVolumes();
		// The volume released and made again, empty.
		crossplatform::Texture *RemakeVolume(crossplatform::Texture *&volume, const char *name);
		void Dispatch(crossplatform::DeviceContext &deviceContext, const char *technique, int size);
		// One pass writing the target's mip (-1: the whole target) through the
		// storage image of that name, reading the random volume unless it writes
		// that; the constants are set beforehand.
		void WriteVolume(crossplatform::DeviceContext &deviceContext, const char *technique, const char *targetName,
						 crossplatform::Texture *target, int mip, int size);

		crossplatform::RenderPlatform *renderPlatform = nullptr;
		crossplatform::Effect *effect = nullptr;
		crossplatform::ConstantBuffer<RendernoiseConstants> rendernoiseConstants;
		crossplatform::Texture *randomTexture3D = nullptr;
		crossplatform::Texture *noiseTexture3D = nullptr;
		crossplatform::Texture *worleyTexture = nullptr;
		crossplatform::Texture *smallWorleyTexture = nullptr;
		int32_t noiseSettingsStamp = 0;
		bool reportedMissing = false;
		int renderCount = 0;
	};
}
