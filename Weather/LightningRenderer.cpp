/*
 * Builds a lightning bolt on the GPU and draws it against the view's depth and clouds. Render
 * fetches the strike from the cloud keyframer and hands it to RenderBolt, which makes the effect
 * if it is due, fills the constants, has BuildBolt write one vertex buffer a level and then has
 * DrawBolt read those same buffers. The strike and light scale of the last bolt stay in members,
 * from which GetLightningIllumination answers. RestoreDeviceObjects has to come before drawing,
 * since without a platform and an effect RenderBolt returns at once.
 */
#include "Weather/LightningRenderer.h"

#include "Base/DeleteAndNull.h"
#include "Base/Reports.h"
#include "Clouds/CloudKeyframer.h"
#include "Clouds/Storm.h"
#include "Platform/CrossPlatform/BaseFramebuffer.h"
#include "Platform/CrossPlatform/DeviceContext.h"
#include "Platform/CrossPlatform/Effect.h"
#include "Platform/CrossPlatform/ProfileScope.h"
#include "Platform/CrossPlatform/ProjectionAnalysis.h"
#include "Platform/CrossPlatform/RenderPlatform.h"
#include "Platform/CrossPlatform/Texture.h"
#include "Platform/CrossPlatform/ViewMatrices.h"
#include "Sky/Celestial.h"
#include "Sky/SkyInterface.h"

#include <cmath>
#include <cstdio>
#include <functional>
#include <limits>
#include <utility>

namespace vanto::clouds
{
	using crossplatform::DeviceContext;
	using crossplatform::ProfileScope;
	using crossplatform::Texture;
	using crossplatform::vec3;
	using crossplatform::vec4;

	namespace
	{
		// The most a bolt's pixel is drawn with: a quarter of what a float
		// target holds, so that channels crossing over the sky still add up
		// to a finite value there (by night, scaled with the sky, a bolt is
		// far brighter than a half float holds); a target that saturates at
		// 1 clips the bolt itself.
		float LargestBoltRadiance(crossplatform::PixelFormat format)
		{
			const float largest = sky::LargestTargetValue(format);
			return largest <= 1.0f ? std::numeric_limits<float>::max() : 0.25f * largest;
		}
	}

	LightningRenderer::LightningRenderer(sky::SkyInterface *s) : skyInterface(s) {}

	LightningRenderer::~LightningRenderer()
	{
		InvalidateDeviceObjects();
	}

	void LightningRenderer::EnsureEffectsAreBuilt(crossplatform::RenderPlatform *r)
	{
		if (r)
			r->EnsureEffectIsBuilt("lightning");
	}

	// Sizes the vertex buffers for the largest shape allowed, so a storm can change its level and
	// branch counts without new buffers. The effect isn't made here but at the next RenderBolt,
	// which has the device context that drawing the random texture needs. A null platform is
	// stored and nothing else is done.
	void LightningRenderer::RestoreDeviceObjects(crossplatform::RenderPlatform *r)
	{
		renderPlatform = r;
		if (!renderPlatform)
			return;
		// Frees the texture of an earlier call, so that restoring twice without invalidating
		// doesn't leak it.
		delete randomTexture;
		randomTexture = renderPlatform->CreateTexture("Lightning");
		for (int i = 0; i < kMaxLightningLevels; i++)
			vertexBuffers[i].RestoreDeviceObjects(renderPlatform, LightningVertexCount(i), true, true);
		lightningConstants.RestoreDeviceObjects(renderPlatform);
		lightningPerViewConstants.RestoreDeviceObjects(renderPlatform);
		properties = LightningProperties();
		RecompileShaders();
	}

	// Can be called repeatedly, as the destructor may do after an explicit call: the owned
	// pointers are nulled once deleted. The cleared platform makes RenderBolt and RenderOverlay
	// return early until the next restore.
	void LightningRenderer::InvalidateDeviceObjects()
	{
		base::DeleteAndNull(randomTexture, effect);
		lightningConstants.InvalidateDeviceObjects();
		lightningPerViewConstants.InvalidateDeviceObjects();
		for (auto &b : vertexBuffers)
			b.InvalidateDeviceObjects();
		renderPlatform = nullptr;
	}

	// Drops the effect at once and only flags the rebuild, so nothing can be drawn with the old
	// one in between.
	void LightningRenderer::RecompileShaders()
	{
		base::DeleteAndNull(effect);
		shadersNeedReload = true;
	}

	void LightningRenderer::PreRenderUpdate(DeviceContext &, float realTimeSeconds)
	{
		// Kept for Render, which passes it to the keyframer beside the sky's time when it asks for
		// the strike.
		realTime = realTimeSeconds;
	}

	// Makes the effect, links both constant blocks to it and fills the random texture with the
	// effect's own "random" technique. The reload flag is cleared only at the end, so a failed
	// creation is tried again at the next RenderBolt.
	void LightningRenderer::MakeEffect(DeviceContext &deviceContext)
	{
		base::DeleteAndNull(effect);
		if (!renderPlatform)
			return;
		effect = crossplatform::CreateEffectLinkedTo(*renderPlatform, "lightning", std::make_pair(std::ref(lightningConstants), "LightningConstants"),
													 std::make_pair(std::ref(lightningPerViewConstants), "LightningPerViewConstants"));
		if (!effect)
			return;
		if (randomTexture)
		{
			randomTexture->ensureTexture2DSizeAndFormat(renderPlatform, 16, 16, crossplatform::PixelFormat::RGBA_32_FLOAT, false, true, false, 1, 0,
														false, vec4(0.5f, 0.5f, 0.2f, 1.0f), 1.0f, 0);
			// Drawn on the caller's context: it is the one recording commands.
			effect->Apply(deviceContext, "random", 0);
			randomTexture->activateRenderTarget(deviceContext, -1, 0);
			renderPlatform->DrawQuad(deviceContext);
			randomTexture->deactivateRenderTarget(deviceContext);
			effect->Unapply(deviceContext);
		}
		shadersNeedReload = false;
	}

	// Runs one compute pass a level, in plan order, because each level after the first reads the
	// channels that the pass before it wrote. The constants that all levels share, such as the end
	// points and the colour, must already be set by RenderBolt.
	void LightningRenderer::BuildBolt(DeviceContext &deviceContext, const std::vector<LightningLevel> &plan)
	{
		LightningConstants &c = lightningConstants;
		for (const LightningLevel &l : plan)
		{
			c.segmentsLog2 = l.segmentsLog2;
			c.length = l.length;
			c.roughness = l.roughness;
			c.seed = l.seed;
			c.level = l.level;
			c.parentCount = l.parentCount;
			c.branchSpacing = l.branchSpacing;
			effect->SetTexture(deviceContext, "randomTexture", randomTexture);
			effect->SetConstantBuffer(deviceContext, &lightningConstants);
			effect->SetConstantBuffer(deviceContext, &lightningPerViewConstants);
			// Level 0 has no parent: it starts from the constants alone, and the index would be
			// -1.
			if (l.level > 0)
				vertexBuffers[l.level - 1].Apply(deviceContext, effect, "vertices");
			vertexBuffers[l.level].ApplyAsUnorderedAccessView(deviceContext, effect, "verticesRW");
			effect->Apply(deviceContext, l.level == 0 ? "initial_fractal" : "branch_fractal", 0);
			renderPlatform->DispatchCompute(deviceContext, l.groups, 1, 1);
			// The buffer just written is the next level's input, and a resource can't stay bound
			// for writing while it is read.
			effect->UnbindTextures(deviceContext);
			effect->Unapply(deviceContext);
		}
	}

	// Gives the depth to the slot that fits its sample count and null to the other; with no depth
	// texture both are null. The depthFlags set in RenderBolt follow the same test and must stay
	// in step with it.
	void LightningRenderer::BindDepth(DeviceContext &deviceContext, Texture *depthTexture, const LightningCloudView &cloudView)
	{
		// Both slots, so that neither keeps what another effect left there.
		const bool multisampled = depthTexture && depthTexture->GetSampleCount() > 1;
		effect->SetTexture(deviceContext, "depthTextureMS", multisampled ? depthTexture : nullptr);
		effect->SetTexture(deviceContext, "depthTexture", multisampled ? nullptr : depthTexture);
		effect->SetTexture(deviceContext, "cloudDepthTexture", cloudView.nearFarTexture);
	}

	// Draws the main channel as a thick triangle strip and then each branch as a line strip. It
	// relies on BuildBolt having filled the buffers with these same counts, and it overwrites
	// fields of the shared constants as it goes, so RenderBolt sets them afresh for each bolt.
	void LightningRenderer::DrawBolt(DeviceContext &deviceContext, Texture *depthTexture, const LightningCloudView &cloudView, int numLevels,
									 int numBranches)
	{
		LightningConstants &c = lightningConstants;
		const bool reverseDepth = deviceContext.viewStruct.frustum.reverseDepth;
		const char *pass = reverseDepth ? "reverse_depth" : "forward_depth";
		BindDepth(deviceContext, depthTexture, cloudView);
		crossplatform::EffectTechnique *thick = effect->GetTechniqueByName("lightning_thick");
		renderPlatform->SetTopology(deviceContext, crossplatform::Topology::TRIANGLESTRIP);
		c.segmentsLog2 = kMainChannelSegmentsLog2;
		c.level = 0;
		c.firstVertex = 0;
		effect->SetConstantBuffer(deviceContext, &lightningConstants);
		// Written after RenderBolt has already set the per-view block, so the block has to be set
		// again for the draw to see it.
		lightningPerViewConstants.minPixelWidth = properties.minPixelWidth;
		effect->SetConstantBuffer(deviceContext, &lightningPerViewConstants);
		vertexBuffers[0].Apply(deviceContext, effect, "vertices");
		effect->Apply(deviceContext, thick, pass);
		// Two vertices a point of the main channel.
		renderPlatform->Draw(deviceContext, 2 << kMainChannelSegmentsLog2, 0);
		effect->Unapply(deviceContext);
		c.maxRadiance = properties.maxRadiance;

		crossplatform::EffectTechnique *thin = effect->GetTechniqueByName("lightning_thin");
		for (int j = 1; j < numLevels && numBranches > 0; j++)
		{
			// The end of each pass through this loop unbinds the textures, so the depth has to be
			// bound anew for every level.
			BindDepth(deviceContext, depthTexture, cloudView);
			c.segmentsLog2 = kBranchSegmentsLog2;
			// Halves what the previous level left, so the widths follow the level: a strike of 20
			// m has branches of 10 m, then 5 m.
			c.strikeThicknessMetres *= 0.5f;
			vertexBuffers[j].Apply(deviceContext, effect, "vertices");
			effect->Apply(deviceContext, thin, pass);
			effect->SetTexture(deviceContext, "cloudDepthTexture", cloudView.nearFarTexture);
			effect->SetConstantBuffer(deviceContext, &lightningPerViewConstants);
			renderPlatform->SetTopology(deviceContext, crossplatform::Topology::LINESTRIP);
			c.level = j;
			// One draw a branch, its first vertex in the constants.
			const int branches = IntPower(numBranches, j);
			// Separate draws keep the strips apart; a single one would join the last point of a
			// branch to the first of the next. With 3 branches level 2 takes 9 draws, and k = 2
			// starts at vertex 66.
			for (int k = 0; k < branches; k++)
			{
				c.firstVertex = kBranchVertexStride * k;
				// Has to be set for every draw, since firstVertex is the only thing that tells one
				// branch's draw from another's.
				effect->SetConstantBuffer(deviceContext, &lightningConstants);
				renderPlatform->Draw(deviceContext, kBranchVertexStride, 0);
			}
			effect->UnbindTextures(deviceContext);
			effect->Unapply(deviceContext);
		}
	}

	void LightningRenderer::Render(DeviceContext &deviceContext, CloudKeyframer *cloudKeyframer, Texture *depthTexture, const vec4 &depthViewport,
								   const LightningCloudView &cloudView, float brightnessScale)
	{
		const float t = skyInterface ? skyInterface->GetTime() : 0.0f;
		// Without a keyframer the bolt takes default properties and a maximum distance of 0.
		const LightningProperties p = cloudKeyframer ? cloudKeyframer->GetLightningProperties(t, realTime) : LightningProperties();
		const float maxDistanceMetres = cloudKeyframer ? cloudKeyframer->GetMaxCloudDistanceKm() * 1000.0f : 0.0f;
		RenderBolt(deviceContext, p, maxDistanceMetres, depthTexture, depthViewport, cloudView, brightnessScale);
	}

	// Draws one given strike, whatever its source, into the target that is current. Both the
	// viewport and the target's format are read from the platform's present state, so the caller
	// must have bound the target first.
	void LightningRenderer::RenderBolt(DeviceContext &deviceContext, const LightningProperties &strike, float maxDistanceMetres, Texture *depthTexture,
									   const vec4 &depthViewport, const LightningCloudView &cloudView, float brightnessScale)
	{
		if (shadersNeedReload)
			MakeEffect(deviceContext);
		// Leaves before the render state is stored, so that each store is matched by the restore
		// at the end. The members keep the previous strike, which GetLightningIllumination goes on
		// reporting.
		if (!effect || !renderPlatform)
			return;
		ProfileScope scope(deviceContext, "LightningRenderer::Render");
		renderPlatform->StoreRenderState(deviceContext);
		const crossplatform::ViewStruct &view = deviceContext.viewStruct;
		const crossplatform::Viewport viewport = renderPlatform->GetViewport(deviceContext, 0);
		LightningPerViewConstants &pv = lightningPerViewConstants;
		math::Matrix4x4 viewProj;
		crossplatform::MakeViewProjMatrix(viewProj, view.view, view.proj);
		viewProj.Transpose();
		pv.viewProj = viewProj;
		pv.cameraPosition = view.cam_pos;
		pv.viewportSize = crossplatform::vec2(float(viewport.w), float(viewport.h));
		pv.glowShape = crossplatform::vec2(4.0f, 0.0f);
		// Moves the size ahead of the offset: (x, y, w, h) = (0.5, 0, 0.5, 1) becomes (0.5, 1,
		// 0.5, 0).
		pv.depthViewport = vec4(depthViewport.z, depthViewport.w, depthViewport.x, depthViewport.y);
		pv.maxDistanceMetres = maxDistanceMetres;
		pv.depthToDistance = crossplatform::GetDepthToDistanceParameters(view, maxDistanceMetres);
		const crossplatform::Frustum &f = view.frustum;
		pv.frustumTangents = vec4(f.tanHalfHorizontalFov, f.tanHalfVerticalFov, f.horizontalOffset, f.verticalOffset);
		// The sky's light is drawn times its brightness factor at the time:
		// the bolt's is too, so that it stands to the sky as it does unscaled
		// (at night the factor is thousands).
		const float t = skyInterface ? skyInterface->GetTime() : 0.0f;
		// Kept in a member as well, so that the illumination reported later is scaled like the
		// bolt that was drawn. Without a sky the factor is 1.
		lightScale = brightnessScale * (skyInterface ? skyInterface->GetBrightnessFactorAt(t) : 1.0f);
		pv.brightnessScale = lightScale;
		pv.largestRadiance = LargestBoltRadiance(crossplatform::BaseFramebuffer::GetCurrentTargetFormat());
		pv.cloudViewParams = cloudView.cloudViewParams;
		pv.depthFlags = crossplatform::vec2(depthTexture && depthTexture->GetSampleCount() > 1 ? 1.0f : 0.0f, depthTexture ? 1.0f : 0.0f);
		effect->SetConstantBuffer(deviceContext, &lightningPerViewConstants);

		// Stored before the level check, so a strike with 0 levels draws nothing but still counts
		// for the illumination. DrawBolt reads its pixel width and radiance from here too.
		properties = strike;
		int numLevels = properties.numLevels, numBranches = properties.numBranches;
		// Clamps local copies: the constants, the plan and the draws must all use these, not the
		// counts in properties, or they could run past the buffers.
		ClampLightningShape(numLevels, numBranches);
		if (numLevels > 0)
		{
			LightningConstants &c = lightningConstants;
			c.startPos = properties.startPos;
			c.endPos = properties.endPos;
			c.strikeThicknessMetres = properties.strikeThicknessMetres;
			c.motion = properties.motion;
			c.colour = properties.colour;
			c.numLevels = numLevels;
			c.numBranches = numBranches;
			c.branchAngleRadians = properties.branchAngleRadians;
			// A progress above 1 means a complete leader, which the constants express as 0; 0.4,
			// or exactly 1, passes unchanged.
			c.progress = properties.progress > 1.0f ? 0.0f : properties.progress;
			c.maxRadiance = properties.maxRadiance;
			// Runs on the sky's time, not the real time: motion 2, time 8 and duration 1 give 2 *
			// 8 / 1 / 16 = 1. A duration of 0 would divide by zero, so it holds the phase still.
			c.motionPhase = properties.duration != 0.0f ? properties.motion * t / properties.duration / 16.0f : 0.0f;
			// The straight distance between the ends, in metres, is the main channel's length; the
			// plan halves it for each further level.
			const float length = crossplatform::length(properties.endPos - properties.startPos);
			renderPlatform->SetTopology(deviceContext, crossplatform::Topology::TRIANGLESTRIP);
			BuildBolt(deviceContext, PlanLightningLevels(numLevels, numBranches, length, properties.roughness, properties.fractalSeed));
			DrawBolt(deviceContext, depthTexture, cloudView, numLevels, numBranches);
		}
		renderPlatform->RestoreRenderState(deviceContext);
	}

	LightningIllumination LightningRenderer::GetLightningIllumination() const
	{
		LightningIllumination l;
		// Metres to kilometres: a start at 2500 m is reported as 2.5.
		l.positionKm = properties.startPos * 0.001f;
		l.brightness = properties.brightness * lightScale;
		l.colour = properties.colour;
		return l;
	}

	// Marks every strike of the storm with its id, a greenish circle at the start, a reddish one
	// at the end and a line between them. The circles lie flat, with z up, and their radius of
	// 1000 is in metres like the positions.
	void LightningRenderer::RenderOverlay(DeviceContext &deviceContext, const Storm *storm)
	{
		if (!storm || !renderPlatform)
			return;
		const float white[4] = {1.0f, 1.0f, 1.0f, 1.0f}, startColour[4] = {0.5f, 1.0f, 0.5f, 0.2f}, endColour[4] = {1.0f, 0.5f, 0.5f, 0.2f};
		const float up[3] = {0.0f, 0.0f, 1.0f};
		for (const auto &[id, strike] : storm->GetStrikes())
		{
			// Room enough for any 32-bit id, which takes at most 11 characters and the terminator.
			char text[20];
			std::snprintf(text, sizeof(text), "%d", id);
			renderPlatform->PrintAt3dPos(deviceContext, strike.startPos, text, white);
			renderPlatform->DrawCircle(deviceContext, strike.startPos, up, 1000.0f, startColour, true);
			renderPlatform->DrawCircle(deviceContext, strike.endPos, up, 1000.0f, endColour, true);
			renderPlatform->DrawLine(deviceContext, strike.startPos, strike.endPos, startColour);
		}
		// Drawn once after the loop, so the random texture shows even when the storm has no
		// strikes.
		renderPlatform->DrawTexture(deviceContext, 25, 25, 150, 150, randomTexture, 1.0f, false, 1.0f);
	}
}
