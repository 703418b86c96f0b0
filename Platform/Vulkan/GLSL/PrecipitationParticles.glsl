// Where rain and snow particles lie and how bright they are. The engine has
// the same functions under the same names (Weather/PrecipitationParticles) so
// that tests can check the shader against them; change both together.
//
// The particle box is 2 x radius on each side around the camera. Particle i
// has a fixed home in the unit box; the box offset (camera plus the fall
// offset) moves every particle the same way, and whole boxes are wrapped off,
// so particles stay put in the world while the camera moves and fall as the
// offset grows. The fall offset wraps at one radius, half a box, so the
// homes come in pairs half a box apart vertically: the field repeats there.
#ifndef PRECIPITATION_PARTICLES_GLSL
#define PRECIPITATION_PARTICLES_GLSL

#include "Hash.glsl"

const float kPrecipitationPi = 3.14159265;

vec3 ParticleHome(uint particle)
{
	uint pair = particle >> 1;
	float x = HashToUnit(Hash32(pair * 3u));
	float y = HashToUnit(Hash32(pair * 3u + 1u));
	float z = HashToUnit(Hash32(pair * 3u + 2u));
	return vec3(x, y, 0.5 * (z + float(particle & 1u)));
}

// Into [-radius, radius) per component.
vec3 WrapToBox(vec3 p, float radius)
{
	return p - 2.0 * radius * floor((p + radius) / (2.0 * radius));
}

// Relative to the camera whose box offset is given, metres.
vec3 ParticlePosition(uint particle, vec3 boxOffset, float radius)
{
	return WrapToBox(ParticleHome(particle) * (2.0 * radius) - boxOffset, radius);
}

// Snow sways sideways in a circle; phase grows with the fall.
vec3 ParticleWaver(uint particle, float phase, float amplitude)
{
	float a = 2.0 * kPrecipitationPi * (3.0 * phase + HashToUnit(Hash32(particle ^ 0x9e3779b9u)));
	return amplitude * vec3(cos(a), sin(a), 0.0);
}

// Henyey-Greenstein phase function, per steradian.
float PrecipitationPhase(float cosTheta, float g)
{
	float d = 1.0 + g * g - 2.0 * g * cosTheta;
	return (1.0 - g * g) / (4.0 * kPrecipitationPi * d * sqrt(d));
}

// A raindrop seen through: the light behind it bent into the eye, plus the
// sunlight it scatters, strongly forwards. cosTheta is between the light's
// direction of travel and the direction to the eye.
vec3 RainDropRadiance(vec3 sunIrradiance, vec3 environmentRadiance, float cosTheta)
{
	return sunIrradiance * PrecipitationPhase(cosTheta, 0.85) + 0.9 * environmentRadiance;
}

// A snowflake: a thin white plate at any angle, lit on average on half its
// area by the sun and the sky.
vec3 SnowFlakeRadiance(vec3 sunIrradiance, vec3 skyIrradiance)
{
	return 0.9 / kPrecipitationPi * 0.5 * (sunIrradiance + skyIrradiance);
}

// A drop of projected radius radiusPx swept along streakPx pixels in a frame,
// drawn at least drawRadiusPx wide: the share of the frame that it covers a
// pixel of its streak.
float StreakOpacity(float radiusPx, float drawRadiusPx, float streakPx)
{
	return 2.0 * radiusPx / (streakPx + 2.0 * drawRadiusPx);
}

// Corner c (0 to 5) of the two triangles of a particle: x 0 at the tail
// (the previous position), 1 at the head; y -1 or 1 across.
vec2 ParticleCorner(uint c)
{
	const vec2 corners[6] = vec2[6](vec2(0.0, -1.0), vec2(1.0, -1.0), vec2(1.0, 1.0), vec2(0.0, -1.0), vec2(1.0, 1.0), vec2(0.0, 1.0));
	return corners[c];
}

// Pixels from the viewport's centre, y up, for a clip position.
vec2 ClipToPixels(vec4 clip, vec2 viewportSize)
{
	return clip.xy / clip.w * 0.5 * viewportSize;
}

#ifdef RAIN_PER_VIEW_CONSTANTS_SL
struct ParticleVertex
{
	vec4 position;		   // Vulkan clip position
	vec2 streak;		   // pixels from the tail along the streak, and across it
	vec4 shape;			   // streak length and drawn radius in pixels, opacity, view depth in metres
	vec2 screenTexCoord;   // 0 to 1 over the viewport, y down
	vec3 relativePosition; // to the camera, metres
	bool hidden;		   // behind the camera, or faded out
};

// Vertex vertexIndex % 6 of particle vertexIndex / 6 from the constant blocks.
// The particle runs from where it was a frame ago, seen from the previous
// camera (moved back by the smoothed displacement, the wind and the sway), to
// where it is; it fades out towards the box's edge and in beyond the nearest
// rain.
ParticleVertex PlaceParticleVertex(uint vertexIndex)
{
	ParticleVertex v;
	uint particle = vertexIndex / 6u;
	vec2 corner = ParticleCorner(vertexIndex % 6u);
	float radius = precipitationRadiusMetres;
	vec3 waver1 = ParticleWaver(particle, phase, waver);
	vec3 rel1 = ParticlePosition(particle, particleOffset[1].xyz, radius) + waver1;
	vec3 rel0 = rel1 + smoothedDisplacement - vec3(fallVelocity.xy, 0.0) * timeStepSeconds + ParticleWaver(particle, phasePrevious, waver) - waver1;
	vec4 clip1 = worldViewProj[1] * vec4(rel1, 1.0);
	vec4 clip0 = worldViewProj[0] * vec4(rel0, 1.0);
	float distance1 = length(rel1);
	float fade = (1.0 - smoothstep(0.7 * radius, radius, distance1)) * smoothstep(nearestRainMetres, 2.0 * nearestRainMetres, distance1);
	v.relativePosition = rel1;
	v.hidden = clip1.w < 0.05 || fade <= 0.0;
	vec2 head = ClipToPixels(clip1, viewportSize);
	vec2 tail = clip0.w > 0.05 ? ClipToPixels(clip0, viewportSize) : head;
	float radiusPx = 0.5 * particleSize / max(clip1.w, 0.05) * 0.5 * viewportSize.y / frustumTangents.y;
	float drawRadiusPx = max(radiusPx, 0.75);
	vec2 axis = head - tail;
	float lengthPx = length(axis);
	vec2 along = lengthPx > 1e-4 ? axis / lengthPx : vec2(0.0, 1.0);
	vec2 across = vec2(-along.y, along.x);
	vec2 p = (corner.x > 0.5 ? head + along * drawRadiusPx : tail - along * drawRadiusPx) + across * (corner.y * drawRadiusPx);
	v.streak = vec2(corner.x > 0.5 ? lengthPx + drawRadiusPx : -drawRadiusPx, corner.y * drawRadiusPx);
	v.shape = vec4(lengthPx, drawRadiusPx, fade * StreakOpacity(radiusPx, drawRadiusPx, lengthPx), clip1.w);
	vec2 ndc = p / (0.5 * viewportSize);
	v.screenTexCoord = vec2(0.5 + 0.5 * ndc.x, 0.5 - 0.5 * ndc.y);
	v.position = vec4(ndc.x, -ndc.y, clamp(clip1.z / max(clip1.w, 0.05), 0.0, 1.0), 1.0);
	return v;
}
#endif

#endif
