#pragma once
// The GPU side of the skylight's light probes: projects a cubemap onto the
// spherical-harmonic basis ("jitter" then "encode" compute passes), fills a
// cubemap's lower mips for growing roughness, reads texels of a cubemap back
// as probes, and renders the irradiance of the coefficients into a cubemap.
#include "Base/NonCopyable.h"
#include "Platform/CrossPlatform/ConstantBuffer.h"
#include "Platform/CrossPlatform/Forward.h"
#include "Platform/CrossPlatform/LightProbeConstants.h"
#include "Platform/CrossPlatform/StructuredBuffer.h"

namespace vanto::crossplatform
{
	// 2^((3 + mip - mips) / 1.2): the roughness a mip of a mips-level cubemap holds.
	float RoughnessFromMip(int mip, int mips);
	// "smooth" below 0.01, "general" below 0.99, "rough" from there on.
	const char *RoughnessPassName(float roughness);

	class SphericalHarmonicsRenderer : public base::NonCopyable
	{
	public:
		static constexpr int kJitterSamples = 16;
		static constexpr int kProbeBufferStart = 256;

		~SphericalHarmonicsRenderer();

		void RestoreDeviceObjects(RenderPlatform *renderPlatform);
		void InvalidateDeviceObjects();
		void RecompileShaders();
		// At most four bands; a change drops the coefficients until the next calculation.
		void SetOrder(int bands);
		int GetOrder() const { return order; }
		void CalcSphericalHarmonics(DeviceContext &deviceContext, Texture *cubemap);
		StructuredBuffer<vec4> &GetProbeResultsBuffer() { return coefficientsBuffer; }
		void RenderMipsByRoughness(DeviceContext &deviceContext, Texture *cubemap, int face, int mip, float blend);
		unsigned RenderAllMipsByRoughness(DeviceContext &deviceContext, Texture *cubemap);
		// Reads gridSize texels of one layer from start into results; false when
		// the read-back is not available or holds a NaN.
		bool RenderProbes(DeviceContext &deviceContext, Texture *cubemap, int unused, int layer, int2 start, int2 gridSize, vec4 *results);
		// One face (0..5), or all six for any other value.
		void RenderEnvmap(DeviceContext &deviceContext, Texture *target, int face, float blend);

		// The process-wide counter the seeds come from; for tests.
		static void ResetSeedCounter();

		int order = 4;
		RenderPlatform *renderPlatform = nullptr;
		StructuredBuffer<vec4> probeQueryBuffer;
		StructuredBuffer<SphericalHarmonicsSample> samplesBuffer;
		ConstantBuffer<SphericalHarmonicsConstants> shConstants;
		StructuredBuffer<vec4> coefficientsBuffer;
		Effect *shEffect = nullptr; // owned
		int randomSeed = 0;
		Effect *lightProbesEffect = nullptr; // owned
		EffectTechnique *mipFromRoughnessBlendTechnique = nullptr;
		EffectTechnique *mipFromRoughnessNoBlendTechnique = nullptr;
		ConstantBuffer<LightProbeConstants> lightProbeConstants;

	private:
		void DeleteEffects();
		// The effects are made on first use: false when the one asked for (a member) could not be made.
		bool EnsureEffect(Effect *const &effect);
	};
}
