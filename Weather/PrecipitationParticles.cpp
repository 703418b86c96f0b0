/*
 * Turns a bare vertex number into one corner of a screen quad that stretches a drop or flake from
 * its previous place to its present one. No particle has stored state: hashes of its number give
 * its home and sway, and the view's box offset and phase move it, so vertices can be placed in any
 * order. PlaceParticleVertex joins these steps, while the two radiance functions stand apart and
 * depend only on their light arguments.
 */
#include "Weather/PrecipitationParticles.h"

#include "Math/Constants.h"

#include <algorithm>
#include <cmath>

namespace vanto::clouds
{
	using crossplatform::mat4;
	using crossplatform::vec2;
	using crossplatform::vec3;
	using crossplatform::vec4;

	namespace
	{

		// The shaders read the engine's row-major matrices as columns: m * v there is this.
		vec4 ShaderTimes(const mat4 &m, const vec4 &v)
		{
			float r[4];
			for (int j = 0; j < 4; j++)
				r[j] = m.m[j] * v.x + m.m[4 + j] * v.y + m.m[8 + j] * v.z + m.m[12 + j] * v.w;
			return vec4(r[0], r[1], r[2], r[3]);
		}

		float Smoothstep(float e0, float e1, float x)
		{
			const float t = std::clamp((x - e0) / (e1 - e0), 0.0f, 1.0f);
			return t * t * (3.0f - 2.0f * t);
		}

		float Floor(float x)
		{
			return std::floor(x);
		}
	}

	// Each step can be undone (xor-shifts, odd multipliers modulo 2^32), so different inputs never
	// collide; 0 stays 0.
	uint32_t Hash32(uint32_t x)
	{
		x ^= x >> 16;
		x *= 0x7feb352du;
		x ^= x >> 15;
		x *= 0x846ca68bu;
		x ^= x >> 16;
		return x;
	}

	float HashToUnit(uint32_t h)
	{
		// 24 bits fit a float exactly, so the largest result is 16777215/16777216; converting all
		// 32 bits could round up to 1.
		return float(h >> 8) * (1.0f / 16777216.0f);
	}

	vec3 ParticleHome(uint32_t particle)
	{
		// Particles 6 and 7 share pair 3 and hash inputs 9 to 11, so they differ only in z, by
		// half a box.
		const uint32_t pair = particle >> 1;
		const float x = HashToUnit(Hash32(pair * 3u));
		const float y = HashToUnit(Hash32(pair * 3u + 1u));
		const float z = HashToUnit(Hash32(pair * 3u + 2u));
		return vec3(x, y, 0.5f * (z + float(particle & 1u)));
	}

	vec3 WrapToBox(const vec3 &p, float radius)
	{
		// Subtracts whole boxes: with radius 10, 13 becomes -7 and 10 becomes -10. The radius must
		// be above zero.
		const float box = 2.0f * radius;
		return vec3(p.x - box * Floor((p.x + radius) / box), p.y - box * Floor((p.y + radius) / box), p.z - box * Floor((p.z + radius) / box));
	}

	vec3 ParticlePosition(uint32_t particle, const vec3 &boxOffset, float radius)
	{
		return WrapToBox(ParticleHome(particle) * (2.0f * radius) - boxOffset, radius);
	}

	vec3 ParticleWaver(uint32_t particle, float phase, float amplitude)
	{
		// Three whole turns per unit of phase, so the sway does not jump when the stored phase
		// wraps from 1 to 0.
		const float a = 2.0f * math::kPiF * (3.0f * phase + HashToUnit(Hash32(particle ^ 0x9e3779b9u)));
		return amplitude * vec3(std::cos(a), std::sin(a), 0.0f);
	}

	float PrecipitationPhase(float cosTheta, float g)
	{
		// Stays above zero while g is within (-1, 1), the least being (1 - |g|)^2.
		const float d = 1.0f + g * g - 2.0f * g * cosTheta;
		return (1.0f - g * g) / (4.0f * math::kPiF * d * std::sqrt(d));
	}

	vec3 RainDropRadiance(const vec3 &sunIrradiance, const vec3 &environmentRadiance, float cosTheta)
	{
		return sunIrradiance * PrecipitationPhase(cosTheta, 0.85f) + 0.9f * environmentRadiance;
	}

	vec3 SnowFlakeRadiance(const vec3 &sunIrradiance, const vec3 &skyIrradiance)
	{
		return 0.9f / math::kPiF * 0.5f * (sunIrradiance + skyIrradiance);
	}

	float StreakOpacity(float radiusPx, float drawRadiusPx, float streakPx)
	{
		// The particle's diameter over the streak's full length with both ends: radius 0.25, drawn
		// at 0.75, streak 3.5 gives 0.5 / 5 = 0.1.
		return 2.0f * radiusPx / (streakPx + 2.0f * drawRadiusPx);
	}

	vec2 ParticleCorner(uint32_t c)
	{
		static const vec2 corners[6] = {vec2(0.0f, -1.0f), vec2(1.0f, -1.0f), vec2(1.0f, 1.0f), vec2(0.0f, -1.0f), vec2(1.0f, 1.0f), vec2(0.0f, 1.0f)};
		return corners[c % 6u];
	}

	vec2 ClipToPixels(const vec4 &clip, const vec2 &viewportSize)
	{
		return vec2(clip.x / clip.w * 0.5f * viewportSize.x, clip.y / clip.w * 0.5f * viewportSize.y);
	}

	ParticleVertex PlaceParticleVertex(uint32_t vertexIndex, const RainConstants &rc, const RainPerViewConstants &pv)
	{
		ParticleVertex v;
		const uint32_t particle = vertexIndex / 6u;
		const vec2 corner = ParticleCorner(vertexIndex % 6u);
		const float radius = rc.precipitationRadiusMetres;
		const vec3 waver1 = ParticleWaver(particle, rc.phase, rc.waver);
		const vec4 &o1 = pv.particleOffset[1];
		const vec3 rel1 = ParticlePosition(particle, vec3(o1.x, o1.y, o1.z), radius) + waver1;
		const vec3 wind(rc.fallVelocity.x * rc.timeStepSeconds, rc.fallVelocity.y * rc.timeStepSeconds, 0.0f);
		// Positions are home minus offset, so adding the displacement steps back in time. Starting
		// from rel1 keeps the tail beside the head; wrapping it separately could put it a whole
		// box away. The displacement already holds the fall, so wind has no z.
		const vec3 rel0 = rel1 + pv.smoothedDisplacement - wind + ParticleWaver(particle, rc.phasePrevious, rc.waver) - waver1;
		const vec4 clip1 = ShaderTimes(pv.worldViewProj[1], vec4(rel1.x, rel1.y, rel1.z, 1.0f));
		const vec4 clip0 = ShaderTimes(pv.worldViewProj[0], vec4(rel0.x, rel0.y, rel0.z, 1.0f));
		const float distance1 = crossplatform::length(rel1);
		// With radius 10 and nearest 1, full from 2 m to 7 m and gone at 10 m, the distance of the
		// box's faces, which masks the wrap.
		const float fade = (1.0f - Smoothstep(0.7f * radius, radius, distance1)) *
						   Smoothstep(pv.nearestRainMetres, 2.0f * pv.nearestRainMetres, distance1);
		v.relativePosition = rel1;
		v.hidden = clip1.w < 0.05f || fade <= 0.0f;
		const vec2 head = ClipToPixels(clip1, pv.viewportSize);
		// A tail too near or behind the camera has no usable projection, so the particle shrinks
		// to an unstretched dot.
		const vec2 tail = clip0.w > 0.05f ? ClipToPixels(clip0, pv.viewportSize) : head;
		const float radiusPx = 0.5f * rc.particleSize / std::max(clip1.w, 0.05f) * 0.5f * pv.viewportSize.y / pv.frustumTangents.y;
		// Keeps the quad at least 1.5 pixels wide; StreakOpacity makes up for this by fading
		// thinner particles.
		const float drawRadiusPx = std::max(radiusPx, 0.75f);
		const vec2 axis(head.x - tail.x, head.y - tail.y);
		const float lengthPx = std::sqrt(axis.x * axis.x + axis.y * axis.y);
		// Without movement there is no direction to normalise, so an upright axis stands in.
		const vec2 along = lengthPx > 1e-4f ? vec2(axis.x / lengthPx, axis.y / lengthPx) : vec2(0.0f, 1.0f);
		const vec2 across(-along.y, along.x);
		const vec2 end = corner.x > 0.5f ? vec2(head.x + along.x * drawRadiusPx, head.y + along.y * drawRadiusPx)
										 : vec2(tail.x - along.x * drawRadiusPx, tail.y - along.y * drawRadiusPx);
		const vec2 p(end.x + across.x * corner.y * drawRadiusPx, end.y + across.y * corner.y * drawRadiusPx);
		// Pixels measured from the tail: length 10 and radius 0.75 run from -0.75 to 10.75.
		v.streak = vec2(corner.x > 0.5f ? lengthPx + drawRadiusPx : -drawRadiusPx, corner.y * drawRadiusPx);
		v.shape = vec4(lengthPx, drawRadiusPx, fade * StreakOpacity(radiusPx, drawRadiusPx, lengthPx), clip1.w);
		const vec2 ndc(p.x / (0.5f * pv.viewportSize.x), p.y / (0.5f * pv.viewportSize.y));
		v.screenTexCoord = vec2(0.5f + 0.5f * ndc.x, 0.5f - 0.5f * ndc.y);
		// Already divided, hence w = 1, so the streak coordinates interpolate evenly across the
		// screen. The whole quad takes the head's depth, and y flips because pixels here count
		// upwards.
		v.position = vec4(ndc.x, -ndc.y, std::clamp(clip1.z / std::max(clip1.w, 0.05f), 0.0f, 1.0f), 1.0f);
		return v;
	}
}
