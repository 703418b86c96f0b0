#pragma once
// Draws the lightning strike of the storm active now. The bolt is built on
// the GPU every frame as a fractal: one compute pass lays the main channel
// from the strike's start to its end, and each further level splits every
// channel of the level above into branches, each level into its own buffer.
// The main channel is drawn as a thick triangle strip, every branch as a thin
// line strip, both hidden behind the view's depth.
//
// Per frame the owner calls PreRenderUpdate with the real time, then Render
// for each view whose strike lies inside cloud. GetLightningIllumination
// gives the light of the strike the last Render drew. Its light, as the
// sky's, is scaled by the sky's brightness factor at the time.
#include "Clouds/Lightning.h"
#include "Weather/LightningConstants.h"
#include "Weather/LightningFractal.h"
#include "Platform/CrossPlatform/ConstantBuffer.h"
#include "Platform/CrossPlatform/Forward.h"
#include "Platform/CrossPlatform/StructuredBuffer.h"

namespace vanto::sky
{
	class SkyInterface;
}

namespace vanto::clouds
{
	class CloudKeyframer;
	class Storm;

	// The light of the current strike.
	struct LightningIllumination
	{
		crossplatform::vec3 positionKm; // the strike's start
		float brightness = 0.0f;
		crossplatform::vec3 colour;
	};

	// What Render reads of the view's clouds: the raytrace's cube array of
	// (near, mean distance, 0, opacity) by world direction, and its parameters
	// (x: metres per unit of those distances; zero: no cloud hides the bolt).
	struct LightningCloudView
	{
		crossplatform::Texture *nearFarTexture = nullptr;
		crossplatform::vec4 cloudViewParams;
	};

	class LightningRenderer
	{
	public:
		explicit LightningRenderer(sky::SkyInterface *skyInterface);
		LightningRenderer(const LightningRenderer &) = delete;
		LightningRenderer &operator=(const LightningRenderer &) = delete;
		virtual ~LightningRenderer();

		void RestoreDeviceObjects(crossplatform::RenderPlatform *renderPlatform);
		void InvalidateDeviceObjects();
		// The effect is made again by the next Render.
		void RecompileShaders();
		void PreRenderUpdate(crossplatform::DeviceContext &deviceContext, float realTimeSeconds);
		static void EnsureEffectsAreBuilt(crossplatform::RenderPlatform *renderPlatform);
		// Draws the strike active at the sky's time into the bound targets.
		void Render(crossplatform::DeviceContext &deviceContext, CloudKeyframer *cloudKeyframer, crossplatform::Texture *depthTexture,
					const crossplatform::vec4 &depthViewport, const LightningCloudView &cloudView, float brightnessScale);
		// Draws a given strike: Render's work once it has the storm's strike.
		void RenderBolt(crossplatform::DeviceContext &deviceContext, const LightningProperties &strike, float maxDistanceMetres,
						crossplatform::Texture *depthTexture, const crossplatform::vec4 &depthViewport, const LightningCloudView &cloudView,
						float brightnessScale);
		LightningIllumination GetLightningIllumination() const;
		// The storm's strikes in the view, and the random texture.
		void RenderOverlay(crossplatform::DeviceContext &deviceContext, const Storm *storm);

		// ---- Read back, for owners and tests ----
		crossplatform::Effect *GetEffect() const { return effect; }
		crossplatform::Texture *GetRandomTexture() const { return randomTexture; }
		const LightningProperties &GetProperties() const { return properties; }
		crossplatform::StructuredBuffer<LightningVertex> &GetVertexBuffer(int level) { return vertexBuffers[level]; }
		const LightningConstants &GetLightningConstants() const { return lightningConstants; }

	private:
		void MakeEffect(crossplatform::DeviceContext &deviceContext);
		void BindDepth(crossplatform::DeviceContext &deviceContext, crossplatform::Texture *depthTexture, const LightningCloudView &cloudView);
		void BuildBolt(crossplatform::DeviceContext &deviceContext, const std::vector<LightningLevel> &plan);
		void DrawBolt(crossplatform::DeviceContext &deviceContext, crossplatform::Texture *depthTexture, const LightningCloudView &cloudView,
					  int numLevels, int numBranches);

		crossplatform::RenderPlatform *renderPlatform = nullptr;
		sky::SkyInterface *skyInterface;
		crossplatform::Texture *randomTexture = nullptr; // owned
		crossplatform::Effect *effect = nullptr;		 // owned
		crossplatform::StructuredBuffer<LightningVertex> vertexBuffers[kMaxLightningLevels];
		crossplatform::ConstantBuffer<LightningConstants> lightningConstants;
		crossplatform::ConstantBuffer<LightningPerViewConstants> lightningPerViewConstants;
		LightningProperties properties;
		float lightScale = 1.0f; // of the last Render: its brightness scale times the sky's brightness factor
		float realTime = 0.0f;
		bool shadersNeedReload = true;
	};
}
