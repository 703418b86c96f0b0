#pragma once
// Draws the procedural terrain into a view: the height map turned once into
// one triangle strip, lit by the sky's dominant light (the sun, handing over
// to the moon at night) through the air at the camera and by the sky's
// irradiance there, darkened by the cloud shadow, lit by the current
// lightning strike and faded by aerial perspective.
//
// Per frame the owner calls SetCloudShadow, SetLightningIllumination,
// SetLighting and SetAerialPerspective, then Render.
#include "Base/PolymorphicBase.h"
#include "Platform/CrossPlatform/ConstantBuffer.h"
#include "Platform/CrossPlatform/Forward.h"
#include "Terrain/TerrainConstants.h"
#include "Terrain/TerrainLighting.h"

namespace vanto::base
{
	class MemoryInterface;
}
namespace vanto::sky
{
	class SkyInterface;
}

namespace vanto::terrain
{
	class HeightMapInterface;
	class TerrainHeightMap;

	class BaseTerrainRenderer : public base::PolymorphicBase
	{
	public:
		// Metres per repeat of the ground textures.
		static constexpr float kTextureRepeatMetres = 2000.0f;

		explicit BaseTerrainRenderer(base::MemoryInterface *memoryInterface = nullptr);
		BaseTerrainRenderer(const BaseTerrainRenderer &) = delete;
		BaseTerrainRenderer &operator=(const BaseTerrainRenderer &) = delete;
		// Device objects must have been released by InvalidateDeviceObjects.
		~BaseTerrainRenderer() override;

		// Creates the effect, textures, constant block, vertex buffer and mesh.
		virtual void RestoreDeviceObjects(crossplatform::RenderPlatform *renderPlatform);
		virtual void InvalidateDeviceObjects();
		virtual void RecompileShaders();
		// Draws into the context's bound targets. Light values are multiplied by the exposure.
		virtual void Render(crossplatform::DeviceContext &deviceContext, float exposure);
		virtual void SetCloudShadow(const TerrainCloudShadow &shadow) { cloudShadow = shadow; }
		void RenderOverlays(crossplatform::DeviceContext &) {}

		void SetLightningIllumination(const LightningIllumination &l) { lightning = l; }
		// The light at the camera: the sun's and the moon's irradiance on a
		// surface facing each, and the sky's ambient radiance (kept, not
		// drawn: the sky's light is its irradiance from the sky interface).
		void SetLighting(const crossplatform::vec3 &sun, const crossplatform::vec3 &moon, const crossplatform::vec3 &ambient);
		void SetAerialPerspective(const AerialPerspective &a) { aerialPerspective = a; }
		// The direction to the dominant light, its share of sun and moon and
		// the sky's irradiance come from here; the light values are written
		// only while one is set.
		void SetSkyInterface(sky::SkyInterface *s) { skyInterface = s; }

		TerrainHeightMap &GetHeightMap() { return *heightMap; }
		int GetVertexCount() const { return vertexCount; }
		crossplatform::ConstantBuffer<TerrainConstants> &GetConstants() { return terrainConstants; }
		crossplatform::Effect *GetEffect() const { return effect; }
		crossplatform::Texture *GetTextureArray() const { return textureArray; }

	private:
		void LoadTextures();
		void BuildMesh();

		crossplatform::RenderPlatform *renderPlatform = nullptr;
		base::MemoryInterface *memoryInterface;
		TerrainHeightMap *heightMap = nullptr; // owned, made through the memory interface
		HeightMapInterface *heightMapInterface = nullptr;
		sky::SkyInterface *skyInterface = nullptr;
		TerrainCloudShadow cloudShadow;
		crossplatform::Effect *effect = nullptr;		// owned
		crossplatform::Buffer *vertexBuffer = nullptr;	// owned
		crossplatform::Layout *layout = nullptr;		// owned
		crossplatform::EffectTechnique *technique = nullptr;
		crossplatform::ConstantBuffer<TerrainConstants> terrainConstants;
		LightningIllumination lightning;
		AerialPerspective aerialPerspective;
		crossplatform::Texture *textureArray = nullptr; // owned
		int vertexCount = 0;
		crossplatform::vec3 sunlight = {0.0f, 0.0f, 0.0f}, moonlight = {0.0f, 0.0f, 0.0f}, ambientLight = {0.0f, 0.0f, 0.0f};
	};
}
