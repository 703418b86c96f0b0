/*
 * Generates a height map on construction, writes it into a vertex buffer once a device is given,
 * and draws that buffer with constants filled from the stored light, shadow and lightning values.
 * RestoreDeviceObjects has to run before Render, which otherwise returns without drawing. The mesh
 * is built there and nowhere else, so later changes to the height map show up after the next
 * RestoreDeviceObjects.
 */
#include "Terrain/BaseTerrainRenderer.h"

#include "Base/DeleteAndNull.h"
#include "Base/MemoryInterface.h"
#include "Base/Reports.h"
#include "Platform/CrossPlatform/Buffer.h"
#include "Platform/CrossPlatform/DeviceContext.h"
#include "Platform/CrossPlatform/Effect.h"
#include "Platform/CrossPlatform/Layout.h"
#include "Platform/CrossPlatform/ProfileScope.h"
#include "Platform/CrossPlatform/ProjectionAnalysis.h"
#include "Platform/CrossPlatform/RenderPlatform.h"
#include "Platform/CrossPlatform/Texture.h"
#include "Platform/CrossPlatform/ViewMatrices.h"
#include "Sky/SkyInterface.h"
#include "Sky/SkyLightingMath.h"
#include "Terrain/TerrainHeightMap.h"
#include "Terrain/TerrainMesh.h"

#include <vector>

namespace vanto::terrain
{
	using crossplatform::DeviceContext;
	using crossplatform::vec3;
	using crossplatform::vec4;

	namespace
	{
		vec3 Scaled(const vec3 &v, float s)
		{
			return vec3(v.x * s, v.y * s, v.z * s);
		}
	}

	BaseTerrainRenderer::BaseTerrainRenderer(base::MemoryInterface *m) : memoryInterface(m)
	{
		heightMap = new (memoryInterface) TerrainHeightMap(memoryInterface);
		// Both pointers refer to one object; heightMap is the owning one and this one is just a
		// view of it for BuildMesh.
		heightMapInterface = heightMap;
		TerrainHeightMap &h = *heightMap;
		h.SetNoiseGridSize(16);
		h.SetPersistence(0.85f);
		h.SetIntParameter(5);
		// 513 and 65 are both a power of two plus one, the form that TerrainHeightMap::Changed
		// rounds sizes to.
		h.SetNumSamples(513);
		h.SetTileSize(65);
		h.SetMaxHeight(4000.0f);
		h.SetOctaves(5);
		h.SetNoisePeriod(270000.0f);
		h.SetExtentX(500000.0f);
		h.SetExtentY(500000.0f);
		h.SetMinHeight(-3000.0f);
		// Minus half of each extent, which centres the grid on the world origin.
		h.SetOrigin(math::Vector3(-250000.0f, -250000.0f, 0.0f));
		// Heights run from -3000 to 4000 m, so a noise value below 3/7 falls under this floor and
		// becomes flat ground at 0.
		h.SetFloorHeight(0.0f);
		h.Regenerate();
	}

	BaseTerrainRenderer::~BaseTerrainRenderer()
	{
		// Deleted through the concrete type, since the interface's destructor is protected, and
		// through the memory interface that allocated it.
		base::DeleteWithMemoryInterface(heightMap, memoryInterface);
		heightMap = nullptr;
		heightMapInterface = nullptr;
	}

	void BaseTerrainRenderer::SetLighting(const vec3 &sun, const vec3 &moon, const vec3 &ambient)
	{
		sunlight = sun;
		moonlight = moon;
		ambientLight = ambient;
	}

	// A null platform works as a release: the old effect, textures, layout and buffer are deleted
	// and no new ones are made.
	void BaseTerrainRenderer::RestoreDeviceObjects(crossplatform::RenderPlatform *r)
	{
		renderPlatform = r;
		terrainConstants.RestoreDeviceObjects(r);
		RecompileShaders();
		base::DeleteAndNull(layout, vertexBuffer);
		if (!renderPlatform)
			return;
		layout = renderPlatform->CreateLayout(kTerrainVertexLayoutCount, GetTerrainVertexLayout());
		vertexBuffer = renderPlatform->CreateBuffer();
		if (vertexBuffer && layout)
		{
			// The buffer starts with zeroed vertices at full capacity; BuildMesh then maps it and
			// overwrites the part it uses.
			std::vector<TerrainVertex> scratch(size_t(kMaxTerrainVertices), TerrainVertex{});
			vertexBuffer->EnsureVertexBuffer(renderPlatform, kMaxTerrainVertices, layout, scratch.data(), true, false);
		}
		BuildMesh();
	}

	void BaseTerrainRenderer::RecompileShaders()
	{
		// The technique was obtained from the effect, so its pointer is dropped together with it.
		// Render does nothing until both are back.
		base::DeleteAndNull(effect);
		technique = nullptr;
		if (renderPlatform)
		{
			effect = renderPlatform->CreateEffect("terrain", crossplatform::EffectDefines());
			if (effect)
				technique = effect->GetTechniqueByName("terrain");
		}
		// A recompile reloads the textures too, because LoadTextures deletes the array before
		// creating it again.
		LoadTextures();
		if (effect)
			terrainConstants.LinkToEffect(effect, "TerrainConstants");
	}

	void BaseTerrainRenderer::LoadTextures()
	{
		base::DeleteAndNull(textureArray);
		if (!renderPlatform)
			return;
		textureArray = renderPlatform->CreateTexture(nullptr);
		if (textureArray)
			textureArray->LoadTextureArray(renderPlatform, {"terrain.png", "moss.png"});
	}

	void BaseTerrainRenderer::BuildMesh()
	{
		if (!vertexBuffer || !renderPlatform)
			return;
		DeviceContext &immediate = renderPlatform->GetImmediateContext();
		auto *vertices = static_cast<TerrainVertex *>(vertexBuffer->Map(immediate));
		if (!vertices)
			return;
		// The strip is written straight into the mapped memory. The limit passed is the capacity
		// the buffer was created with, and the returned count is what Render draws.
		vertexCount = BuildTerrainStrip(*heightMapInterface, vertices, kMaxTerrainVertices);
		vertexBuffer->Unmap(immediate);
	}

	// renderPlatform is kept, but Render still returns early because the effect and buffers are
	// null.
	void BaseTerrainRenderer::InvalidateDeviceObjects()
	{
		base::DeleteAndNull(effect);
		technique = nullptr;
		base::DeleteAndNull(textureArray, vertexBuffer, layout);
		terrainConstants.InvalidateDeviceObjects();
	}

	void BaseTerrainRenderer::Render(DeviceContext &deviceContext, float exposure)
	{
		ERRNO_CHECK;
		if (!renderPlatform || !effect || !technique || !vertexBuffer || !layout)
			return;
		crossplatform::ProfileScope scope(deviceContext, "TerrainRenderer::Render");
		ERRNO_CHECK;
		const crossplatform::ViewStruct &view = deviceContext.viewStruct;
		TerrainConstants &c = terrainConstants;
		const float *eye = crossplatform::GetCameraPosVector(view.view.m);
		c.eyePosition = vec4(eye[0], eye[1], eye[2], 0.0f);
		ERRNO_CHECK;

		// LoadTextures has no device context, so loading is completed here, before the array is
		// handed to the effect.
		if (textureArray)
			textureArray->FinishLoading(deviceContext);
		effect->SetTexture(deviceContext, "textureArray", textureArray);
		if (cloudShadow.texture)
			effect->SetTexture(deviceContext, "cloudShadowTexture", cloudShadow.texture);
		// Both tables and a positive distance are required. If one is missing, neither table is
		// set and the flag in c.aerialPerspective.y is 0.
		const bool aerial = aerialPerspective.lossTexture && aerialPerspective.inscatterTexture && aerialPerspective.maxDistanceMetres > 0.0f;
		if (aerial)
		{
			effect->SetTexture(deviceContext, "lossTexture", aerialPerspective.lossTexture);
			effect->SetTexture(deviceContext, "inscatterTexture", aerialPerspective.inscatterTexture);
		}

		c.lightningPosition = lightning.position;
		// Brightness and exposure combine into one factor: brightness 4 at exposure 0.5 doubles
		// the colour.
		c.lightningColour = Scaled(lightning.colour, lightning.brightness * exposure);
		// The constant block persists between frames, so without a sky interface these fields keep
		// the values last written to them.
		if (skyInterface)
		{
			c.ambientLight = Scaled(ambientLight, exposure);
			// The sky's dominant light, the sun handing over to the moon at night.
			c.lightDir = skyInterface->GetDirectionToLight();
			c.sunlight = Scaled(sunlight, exposure);
			c.moonlight = Scaled(moonlight, exposure);
			c.sunShare = sky::DominantLightSunShare(skyInterface->GetDirectionToSun());
			// The sky as drawn, over the upper hemisphere, at the camera like the query's light.
			c.skyIrradiance = Scaled(skyInterface->GetSkyIrradiance(eye[2] / 1000.0f), exposure);
		}
		crossplatform::MakeViewProjMatrix(c.worldViewProj, view.view.m, view.proj.m);
		crossplatform::transpose(c.worldViewProj);
		c.cloudShadowRange = cloudShadow.shadowRangeMetres;
		// Without a texture no shadow is read, whatever the strength.
		c.cloudShadowStrength = cloudShadow.texture ? cloudShadow.strength : 0.0f;
		c.cloudShadowOriginScale = vec4(cloudShadow.originMetres.x, cloudShadow.originMetres.y, cloudShadow.sizeMetres.x, cloudShadow.sizeMetres.y);
		c.aerialPerspective = vec4(aerialPerspective.maxDistanceMetres, aerial ? 1.0f : 0.0f, 0.0f, 0.0f);
		c.textureScale = vec4(kTextureRepeatMetres, 0.0f, 0.0f, 0.0f);
		// Passed on after the last field is written, so the effect gets this frame's values.
		effect->SetConstantBuffer(deviceContext, &terrainConstants);

		// No return lies between this call and RestoreRenderState, so the two stay paired.
		renderPlatform->StoreRenderState(deviceContext);
		renderPlatform->SetStandardRenderState(deviceContext, crossplatform::STANDARD_OPAQUE_BLENDING);
		// Read from the projection on each draw, so views with either depth convention can share
		// this renderer. The render state and the effect pass below must both follow it, or the
		// depth comparison would be reversed.
		const bool reverseDepth = crossplatform::GetFrustumFromProjectionMatrix(view.proj.m).reverseDepth;
		renderPlatform->SetStandardRenderState(deviceContext,
											   reverseDepth ? crossplatform::STANDARD_DEPTH_GREATER_EQUAL : crossplatform::STANDARD_DEPTH_LESS_EQUAL);
		crossplatform::Buffer *buffers[1] = {vertexBuffer};
		renderPlatform->SetVertexBuffers(deviceContext, 0, 1, buffers, layout);
		// The pass carries the depth test of the view's convention.
		effect->Apply(deviceContext, technique, reverseDepth ? "reverse_depth" : "forward_depth");
		layout->Apply(deviceContext);
		renderPlatform->SetTopology(deviceContext, crossplatform::Topology::TRIANGLESTRIP);
		// Every vertex of the strip: its last two triangles close the far corner.
		if (vertexCount > 2)
			renderPlatform->Draw(deviceContext, vertexCount, 0);
		effect->UnbindTextures(deviceContext);
		effect->Unapply(deviceContext);
		layout->Unapply(deviceContext);
		renderPlatform->RestoreRenderState(deviceContext);
	}
}
