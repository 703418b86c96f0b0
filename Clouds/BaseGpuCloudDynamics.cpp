// The GPU cloud dynamics of BaseGpuCloudGenerator: one stable-fluids step a
// frame on the density grid. The air's velocity is advected along itself
// (semi-Lagrangian), diffused by the viscosity, given back its small
// vortices (vorticity confinement) and pushed by the affectors and by
// buoyancy; its divergence is then projected out with pressure iterations,
// and the cloud properties (cloud, water vapour, heat) are advected by the
// projected velocity, condensed or evaporated against the saturation mixing
// ratio, and written into the target volume with the light through them.
#include "Clouds/BaseGpuCloudGenerator.h"

#include "Base/Reports.h"
#include "Platform/CrossPlatform/DeviceContext.h"
#include "Platform/CrossPlatform/Effect.h"
#include "Platform/CrossPlatform/ProfileScope.h"
#include "Platform/CrossPlatform/RenderPlatform.h"
#include "Platform/CrossPlatform/Texture.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace vanto::clouds
{
	using crossplatform::int3;
	using crossplatform::PixelFormat;
	using crossplatform::Texture;
	using crossplatform::vec2;
	using crossplatform::vec3;

	// Gives the volumes one size and one format of four 32-bit floats, which is what lets
	// SwapDynamics exchange a pair freely. A grid of 128 x 128 x 32 has 524288 cells of 16 bytes,
	// so 8 MiB a volume.
	void BaseGpuCloudGenerator::SizeDynamicsTextures(const int3 &grid)
	{
		for (Texture *t : dynamicsTextures)
			if (t)
				t->ensureTexture3DSizeAndFormat(renderPlatform, grid.x, grid.y, grid.z, PixelFormat::RGBA_32_FLOAT, true, 1, false);
	}

	// Exchanges the pointers without copying a texel. A pass reads the first role and writes the
	// second, and the swap then makes the fresh result the current one.
	void BaseGpuCloudGenerator::SwapDynamics(DynamicsTexture a, DynamicsTexture b)
	{
		std::swap(dynamicsTextures[a], dynamicsTextures[b]);
	}

	// Runs one compute pass over the grid with the textures the caller has bound. The constants
	// are sent here, so a change to gpuCloudConstants between passes reaches the next dispatch. A
	// null pass name selects pass 0; a side of 42 cells takes (42 + 7) / 8 = 6 groups.
	void BaseGpuCloudGenerator::DynamicsPass(crossplatform::DeviceContext &deviceContext, crossplatform::EffectTechnique *technique, const char *pass,
											 const int3 &grid)
	{
		effect->SetConstantBuffer(deviceContext, &gpuCloudConstants);
		if (pass)
			effect->Apply(deviceContext, technique, pass);
		else
			effect->Apply(deviceContext, technique, 0);
		// Whole groups over the grid, rounded up: threads past the grid do nothing,
		// so sides that are not multiples of 8 are covered to their last cell.
		renderPlatform->DispatchCompute(deviceContext, (grid.x + kGroupEdge - 1) / kGroupEdge, (grid.y + kGroupEdge - 1) / kGroupEdge,
										(grid.z + kGroupEdge - 1) / kGroupEdge);
		effect->Unapply(deviceContext);
	}

	// Between calls the state lives in the dynamics volumes: the projected velocity in
	// VelocityDensityNext and the cloud in Properties. Each call either resets that state from the
	// target or moves it on by the elapsed time, then writes it to the target, so the caller has
	// to ask for a reset on the first call.
	void BaseGpuCloudGenerator::StepDynamics(crossplatform::DeviceContext &deviceContext, const CloudGeneratorParameters &R, Texture *target,
											 float dtDays, bool reset, const CloudDynamicsSettings &settings, std::map<int, CloudAffector> affectors)
	{
		if (dtDays == 0.0f && !reset)
			return;
		if (!renderPlatform)
			return;
		// Looked up by name on each call, so no technique pointer is kept past the effect it
		// belongs to when RecompileShaders replaces it.
		crossplatform::EffectTechnique *jacobi = effect ? effect->GetTechniqueByName("jacobi") : nullptr;
		crossplatform::EffectTechnique *init = effect ? effect->GetTechniqueByName("init_vantoation") : nullptr;
		crossplatform::EffectTechnique *advection = effect ? effect->GetTechniqueByName("advection") : nullptr;
		crossplatform::EffectTechnique *diffusion = effect ? effect->GetTechniqueByName("diffusion") : nullptr;
		crossplatform::EffectTechnique *vorticity = effect ? effect->GetTechniqueByName("vorticity") : nullptr;
		crossplatform::EffectTechnique *vorticityField = effect ? effect->GetTechniqueByName("vorticity_field") : nullptr;
		crossplatform::EffectTechnique *force = effect ? effect->GetTechniqueByName("force") : nullptr;
		crossplatform::EffectTechnique *divergence = effect ? effect->GetTechniqueByName("divergence") : nullptr;
		crossplatform::EffectTechnique *subtractGradient = effect ? effect->GetTechniqueByName("subtract_gradient") : nullptr;
		crossplatform::EffectTechnique *cloudUpdate = effect ? effect->GetTechniqueByName("cloud_update") : nullptr;
		crossplatform::EffectTechnique *output = effect ? effect->GetTechniqueByName("vantoated_to_target") : nullptr;
		if (!HasTechniques({jacobi, init, advection, diffusion, vorticity, vorticityField, force, divergence, subtractGradient, cloudUpdate, output},
						   "dynamics"))
			return;
		const int3 grid(R.densityGridSize[0], R.densityGridSize[1], R.densityGridSize[2]);
		if (grid.x <= 0 || grid.y <= 0 || grid.z <= 0)
			return;

		// 1. Size the volumes.
		SizeDynamicsTextures(grid);
		crossplatform::ProfileScope scope(deviceContext, "Cloud Vantoation");

		// 2. Constants.
		float dt = dtDays * 86400.0f;
		GpuCloudConstants &k = gpuCloudConstants;
		k.extentKm = vec3(R.extentMetres[0] * 0.001f, R.extentMetres[1] * 0.001f, R.extentMetres[2] * 0.001f);
		const float H = k.extentKm.z;
		k.originKm = vec3(R.cornerMetres[0] * 0.001f, R.cornerMetres[1] * 0.001f, R.cornerMetres[2] * 0.001f);
		k.baseAltitudeKm = R.cornerMetres[2] * 0.001f;
		k.inverseGridDepth = 1.0f / float(grid.z);
		k.timeStepSeconds = dt;
		k.temperature = R.temperatureK;
		k.noisePhase = R.noisePhase;
		// The factor 1000 matches the step length in kilometres: extinction times step comes out
		// as it would in metres.
		k.extinctions = vec2(R.extinctions[0] * 1000.0f, R.extinctions[1] * 1000.0f);
		k.stepLength = k.inverseGridDepth * H;
		k.lightDirection = vec3(R.lightDirection[0], R.lightDirection[1], R.lightDirection[2]);
		k.wrap = R.wrap ? 1 : 0;
		k.cloudiness = R.cloudiness;
		k.dynamicsConstant = 10.0f;
		k.layerHeightKm = H;
		k.vorticityConfinement = settings.vorticityConfinement;
		// One value, taken at mid-height of the layer, stands for the whole grid. H is in
		// kilometres like the base altitude.
		k.saturation = SaturationMixingRatio(R.temperatureK, k.baseAltitudeKm + 0.5f * H);
		k.viscosityTerm = 0.0181f * settings.viscosity;
		k.noiseScale = vec3(1.0f, 1.0f, float(grid.z) / float(grid.x));
		k.affectorCount = int(affectors.size());
		k.jacobiParameterA = 1.0f;
		k.jacobiParameterB = 1.0f;

		// An alias of the member array and not a copy, so T[...] follows each SwapDynamics.
		Texture **T = dynamicsTextures;
		// 5. A reset starts from the target's cloud with still air.
		if (reset)
		{
			effect->SetTexture(deviceContext, "inputTexture3D", target);
			effect->SetTexture(deviceContext, "volumeNoiseTexture", volumeNoiseTexture);
			// The still air goes into the next texture because a step begins by swapping that one
			// in.
			effect->SetUnorderedAccessView(deviceContext, "outputTexture", T[VelocityDensityNext]);
			DynamicsPass(deviceContext, jacobi, "clear", grid);
			effect->UnbindTextures(deviceContext);
			effect->SetTexture(deviceContext, "inputTexture3D", target);
			effect->SetTexture(deviceContext, "volumeNoiseTexture", volumeNoiseTexture);
			effect->SetUnorderedAccessView(deviceContext, "outputTexture", T[PropertiesNext]);
			// Builds the properties from the cloud in the target. This has to come before the
			// output pass, which overwrites the target.
			DynamicsPass(deviceContext, init, nullptr, grid);
			effect->UnbindTextures(deviceContext);
			SwapDynamics(Properties, PropertiesNext);
			// Skips the step for this call. The output pass below still runs, and the next call
			// moves the fresh state by its own elapsed time.
			dt = 0.0f;
		}

		// 6. The step.
		if (dt != 0.0f)
		{
			// The affectors, in id order, each moved into the layer's tile; taken only where the
			// force pass applies them, as a back end may refuse another GetBuffer before an Apply.
			if (k.affectorCount > cloudAffectors.GetCount())
				cloudAffectors.RestoreDeviceObjects(renderPlatform, 2 * k.affectorCount, false, false);
			// The buffer has room for affectorCount entries by now, so the loop can write without
			// a bounds test: 25 affectors against a capacity of 20 have made it grow to 50.
			if (CloudAffector *a = cloudAffectors.GetBuffer(deviceContext))
			{
				const float e = k.extentKm.x;
				for (auto &[id, affector] : affectors)
				{
					vec3 p = affector.position;
					if (e > 0.0f)
					{
						// Whole tiles are taken off until the position lies within one tile of the
						// origin. With origin -50, e = 100 and x = 130, floor(180 / 100) = 1 and x
						// becomes 30. The x extent serves both axes, and an extent of 0 skips this
						// to avoid the division.
						p.x -= std::floor((p.x - k.originKm.x) / e) * e;
						p.y -= std::floor((p.y - k.originKm.y) / e) * e;
					}
					*a = affector;
					a->position = p;
					a++;
				}
			}
			else
				k.affectorCount = 0;
			// Brings back the projected velocity that the last call, or a reset, left in the next
			// texture.
			SwapDynamics(VelocityDensity, VelocityDensityNext);
			// Advection of the velocity along itself.
			effect->SetTexture(deviceContext, "inputTexture3D", T[VelocityDensity]);
			// The advection pass takes the quantity to move in the first slot and the velocity
			// that moves it in the second; here they are one volume.
			effect->SetTexture(deviceContext, "inputTexture3DB", T[VelocityDensity]);
			effect->SetUnorderedAccessView(deviceContext, "outputTexture", T[VelocityDensityNext]);
			DynamicsPass(deviceContext, advection, nullptr, grid);
			effect->SetUnorderedAccessView(deviceContext, "outputTexture", nullptr);
			effect->UnbindTextures(deviceContext);
			SwapDynamics(VelocityDensity, VelocityDensityNext);
			// Viscous diffusion.
			for (int i = 0; i < kDiffusionIterations; i++)
			{
				// The swap at the end of each turn feeds the result into the next, so
				// VelocityDensity holds the current velocity after any number of turns.
				effect->SetTexture(deviceContext, "inputTexture3D", T[VelocityDensity]);
				effect->SetUnorderedAccessView(deviceContext, "outputTexture", T[VelocityDensityNext]);
				DynamicsPass(deviceContext, diffusion, nullptr, grid);
				SwapDynamics(VelocityDensity, VelocityDensityNext);
			}
			effect->SetTexture(deviceContext, "inputTexture3D", T[VelocityDensity]);
			effect->SetUnorderedAccessView(deviceContext, "outputTexture", T[Vorticity]);
			DynamicsPass(deviceContext, vorticity, nullptr, grid);
			effect->SetTexture(deviceContext, "inputTexture3D", T[Vorticity]);
			effect->SetUnorderedAccessView(deviceContext, "outputTexture", T[VorticityField]);
			DynamicsPass(deviceContext, vorticityField, nullptr, grid);
			// Forces: confinement, affectors, buoyancy.
			effect->SetTexture(deviceContext, "inputTexture3D", T[VelocityDensity]);
			// These are still the properties of the last step: they are moved after the
			// projection, once the new velocity is known.
			effect->SetTexture(deviceContext, "inputTexture3DB", T[Properties]);
			effect->SetTexture(deviceContext, "inputTexture3DC", T[Vorticity]);
			effect->SetTexture(deviceContext, "inputTexture3DD", T[VorticityField]);
			effect->SetTexture(deviceContext, "volumeNoiseTexture", volumeNoiseTexture);
			effect->SetUnorderedAccessView(deviceContext, "outputTexture", T[VelocityDensityNext]);
			cloudAffectors.Apply(deviceContext, effect, "cloudAffectors");
			DynamicsPass(deviceContext, force, nullptr, grid);
			SwapDynamics(VelocityDensity, VelocityDensityNext);
			effect->SetTexture(deviceContext, "inputTexture3D", T[VelocityDensity]);
			effect->SetUnorderedAccessView(deviceContext, "outputTexture", T[Divergence]);
			DynamicsPass(deviceContext, divergence, nullptr, grid);
			// Pressure: the first pass clears it, the others iterate.
			k.jacobiParameterA = k.jacobiParameterB = 1.0f;
			// The clear counts as one of the passes, so n of them give n - 1 real iterations, and
			// the pressure of the last step is not carried over.
			for (int i = 0; i < kPressureIterations; i++)
			{
				effect->SetTexture(deviceContext, "inputTexture3D", T[Pressure]);
				effect->SetTexture(deviceContext, "inputTexture3DB", T[Divergence]);
				effect->SetUnorderedAccessView(deviceContext, "outputTexture", T[PressureNext]);
				DynamicsPass(deviceContext, jacobi, i == 0 ? "clear" : "iterate", grid);
				SwapDynamics(Pressure, PressureNext);
			}
			// Projection: the divergence-free velocity stays in the next texture.
			effect->SetTexture(deviceContext, "inputTexture3D", T[VelocityDensity]);
			effect->SetTexture(deviceContext, "inputTexture3DB", T[Pressure]);
			effect->SetUnorderedAccessView(deviceContext, "outputTexture", T[VelocityDensityNext]);
			DynamicsPass(deviceContext, subtractGradient, nullptr, grid);
			effect->UnbindTextures(deviceContext);
			// The cloud properties move with the projected air.
			effect->SetTexture(deviceContext, "inputTexture3D", T[Properties]);
			// The velocity comes from the next texture because the projection was not swapped;
			// VelocityDensity still holds the air with its divergence.
			effect->SetTexture(deviceContext, "inputTexture3DB", T[VelocityDensityNext]);
			effect->SetUnorderedAccessView(deviceContext, "outputTexture", T[PropertiesNext]);
			DynamicsPass(deviceContext, advection, nullptr, grid);
			effect->SetUnorderedAccessView(deviceContext, "outputTexture", nullptr);
			SwapDynamics(Properties, PropertiesNext);
			// Condensation and evaporation.
			effect->SetTexture(deviceContext, "inputTexture3D", T[Properties]);
			effect->SetUnorderedAccessView(deviceContext, "outputTexture", T[PropertiesNext]);
			effect->SetTexture(deviceContext, "volumeNoiseTexture", volumeNoiseTexture);
			cloudAffectors.Apply(deviceContext, effect, "cloudAffectors");
			DynamicsPass(deviceContext, cloudUpdate, nullptr, grid);
			effect->SetUnorderedAccessView(deviceContext, "outputTexture", nullptr);
			SwapDynamics(Properties, PropertiesNext);
		}

		// 7. Output.
		effect->SetTexture(deviceContext, "inputTexture3D", T[Properties]);
		effect->SetUnorderedAccessView(deviceContext, "targetTexture", target);
		DynamicsPass(deviceContext, output, nullptr, grid);
		effect->SetUnorderedAccessView(deviceContext, "targetTexture", nullptr);
		effect->UnbindTextures(deviceContext);
	}

	// Draws the dynamics volumes and the noise as captioned square tiles, in rows of three, four
	// and three. The volumes are picked by role, so a tile shows whichever texture holds that role
	// after the last swap.
	void BaseGpuCloudGenerator::RenderDynamicsCrossSection(crossplatform::DeviceContext &deviceContext, int x, int y, int width, int height)
	{
		if (!renderPlatform)
			return;
		// Two tiles and the gap of 8 fit the width: 520 gives a side of 256 unless the height is
		// smaller.
		const int s = std::min((width - 8) / 2, height);
		if (s <= 0)
			return;
		struct Tile
		{
			DynamicsTexture texture;
			const char *caption;
			crossplatform::vec4 multiplier;
		};
		const crossplatform::vec4 hundred(100, 100, 100, 100), velocity(100, 100, 100, 1), one(1, 1, 1, 1), props(1, 1, 0.002f, 0);
		// The fourth entry of the first row only fills up the array; counts stops the loop before
		// it.
		const Tile rows[2][4] = {{{Divergence, "div(V)", hundred}, {Pressure, "P", hundred}, {PressureNext, "P2", hundred}, {Divergence, nullptr, one}},
								 {{VelocityDensity, "V,d", velocity}, {VelocityDensityNext, "V,d 2", velocity}, {Vorticity, "vorticity", one},
								  {VorticityField, "vorticity field", one}}};
		const int counts[2] = {3, 4};
		int cy = y;
		auto draw = [&](int cx, Texture *t, const char *caption, const crossplatform::vec4 &m) {
			if (!t)
				return;
			renderPlatform->DrawTexture(deviceContext, cx, cy, s, s, t, m, false, 1.0f);
			const float yellow[4] = {1, 1, 0, 1}, shade[4] = {0, 0, 0, 0.5f};
			renderPlatform->Print(deviceContext, cx, cy, caption, yellow, shade);
		};
		for (int r = 0; r < 2; r++)
		{
			int cx = x;
			for (int i = 0; i < counts[r]; i++)
			{
				draw(cx, dynamicsTextures[rows[r][i].texture], rows[r][i].caption, rows[r][i].multiplier);
				cx += s + 8;
			}
			cy += s + 8;
		}
		int cx = x;
		draw(cx, dynamicsTextures[Properties], "props", props);
		cx += s + 8;
		draw(cx, dynamicsTextures[PropertiesNext], "props 2", props);
		cx += s + 8;
		draw(cx, volumeNoiseTexture, "vol Noise", one);
	}
}
