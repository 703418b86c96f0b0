// The frame owner's depth elements of a view: the terrain and the scene, lit
// by the sky at the view's camera.
#include "Frame/CelvaneRenderer.h"

#include "Clouds/Environment.h"
#include "Math/WrappingSum.h"
#include "Weather/LightningRenderer.h"
#include "Platform/CrossPlatform/BaseFramebuffer.h"
#include "Platform/CrossPlatform/DeviceContext.h"
#include "Platform/CrossPlatform/Texture.h"
#include "Scene/BaseSceneRenderer.h"
#include "Sky/BaseSkyRenderer.h"
#include "Sky/SkyKeyframer.h"
#include "Terrain/BaseTerrainRenderer.h"
#include "Weather/BaseWeatherRenderer.h"

namespace vanto::clouds
{
	namespace
	{
		crossplatform::vec3 Xyz(const crossplatform::vec4 &v) { return crossplatform::vec3(v.x, v.y, v.z); }
		bool Drawn(const crossplatform::Texture *t) { return t && t->IsValid(); }
	}

	void CelvaneRenderer::RenderTerrain(crossplatform::DeviceContext &deviceContext, float exposure, float)
	{
		// The lighting needs the sky renderer, made by the weather renderer's
		// first restore: without it there is no light to draw with.
		sky::BaseSkyRenderer *skyRenderer = weatherRenderer ? weatherRenderer->GetSkyRenderer() : nullptr;
		if (!skyRenderer)
			return;
		const crossplatform::ViewStruct &view = deviceContext.viewStruct;
		sky::LightingQueryResult light;
		skyRenderer->GetLightingQuery(light, math::WrappingSum(view.view_id, kViewLightingQueryBase), view.cam_pos);
		// A view's own query answers from a later frame: until it does, the
		// frame's light at the origin stands in rather than darkness.
		if (!light.valid)
			light = cameraLighting;

		if (terrainRenderer && renderTerrain)
		{
			terrain::AerialPerspective aerialPerspective;
			terrain::TerrainCloudShadow cloudShadow;
			weatherRenderer->FillTerrainLighting(view, aerialPerspective, cloudShadow);
			// The view's fade tables are drawn with its sky, after the depth
			// elements: on the view's first frame the terrain has them drawn
			// first, and without them it is drawn without the air.
			if (!Drawn(aerialPerspective.lossTexture) || !Drawn(aerialPerspective.inscatterTexture))
			{
				if (environment && environment->skyKeyframer)
					skyRenderer->Render2DFades(deviceContext, environment->skyKeyframer->GetNumDistances(),
											   environment->skyKeyframer->GetNumElevations());
				weatherRenderer->FillTerrainLighting(view, aerialPerspective, cloudShadow);
				if (!Drawn(aerialPerspective.lossTexture) || !Drawn(aerialPerspective.inscatterTexture))
					aerialPerspective = terrain::AerialPerspective();
			}
			terrainRenderer->SetAerialPerspective(aerialPerspective);
			terrainRenderer->SetCloudShadow(cloudShadow);
			terrain::LightningIllumination illumination;
			if (LightningRenderer *lightning = weatherRenderer->GetLightningRenderer())
			{
				const LightningIllumination strike = lightning->GetLightningIllumination();
				illumination.position = strike.positionKm * 1000.0f;
				illumination.brightness = strike.brightness;
				illumination.colour = strike.colour;
			}
			terrainRenderer->SetLightningIllumination(illumination);
			terrainRenderer->SetLighting(Xyz(light.sunlight), Xyz(light.moonlight), Xyz(light.ambient));
			terrainRenderer->Render(deviceContext, exposure);
		}
		if (sceneRenderer && environment && environment->skyKeyframer)
		{
			scene::PhysicalLightRenderData record;
			record.cubemap = envmapFramebuffer ? envmapFramebuffer->GetTexture() : nullptr;
			sky::SkyKeyframer *sky = environment->skyKeyframer;
			record.lightDir = sky->GetDirectionToLightAt(sky->GetTime());
			record.lightIrradiance = Xyz(light.sunlight) + Xyz(light.moonlight);
			sceneRenderer->Render(deviceContext, record);
		}
	}
}
