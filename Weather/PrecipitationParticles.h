#pragma once
// The engine's copy of the rain effect's particle maths
// (Platform/Vulkan/GLSL/PrecipitationParticles.glsl), function for function
// under the same names, so tests can hold the shader to it. Change both
// together.
#include "Weather/PrecipitationConstants.h"
#include "Platform/CrossPlatform/Values/ShaderValueTypes.h"

#include <cstdint>

namespace vanto::clouds
{
	uint32_t Hash32(uint32_t x);
	// [0, 1) in steps of 2^-24.
	float HashToUnit(uint32_t h);
	// The particle's fixed place in the unit box; pairs lie half a box apart vertically.
	crossplatform::vec3 ParticleHome(uint32_t particle);
	// Into [-radius, radius) per component.
	crossplatform::vec3 WrapToBox(const crossplatform::vec3 &p, float radius);
	// Relative to the camera whose box offset is given, metres.
	crossplatform::vec3 ParticlePosition(uint32_t particle, const crossplatform::vec3 &boxOffset, float radius);
	crossplatform::vec3 ParticleWaver(uint32_t particle, float phase, float amplitude);
	// Henyey-Greenstein, per steradian.
	float PrecipitationPhase(float cosTheta, float g);
	crossplatform::vec3 RainDropRadiance(const crossplatform::vec3 &sunIrradiance, const crossplatform::vec3 &environmentRadiance, float cosTheta);
	crossplatform::vec3 SnowFlakeRadiance(const crossplatform::vec3 &sunIrradiance, const crossplatform::vec3 &skyIrradiance);
	float StreakOpacity(float radiusPx, float drawRadiusPx, float streakPx);
	crossplatform::vec2 ParticleCorner(uint32_t corner);
	crossplatform::vec2 ClipToPixels(const crossplatform::vec4 &clip, const crossplatform::vec2 &viewportSize);

	struct ParticleVertex
	{
		crossplatform::vec4 position;
		crossplatform::vec2 streak;
		crossplatform::vec4 shape;
		crossplatform::vec2 screenTexCoord;
		crossplatform::vec3 relativePosition;
		bool hidden = false;
	};

	// Vertex vertexIndex % 6 of particle vertexIndex / 6, as the vertex shader
	// places it before any texture is read.
	ParticleVertex PlaceParticleVertex(uint32_t vertexIndex, const RainConstants &rc, const RainPerViewConstants &pv);
}
