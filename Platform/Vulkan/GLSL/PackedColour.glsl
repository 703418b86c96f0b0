// HDR colour in one 32-bit unsigned integer: three 9-bit mantissas sharing a
// 5-bit exponent (the RGB9E5 layout), for colour kept in R_32_UINT textures.
#ifndef VANTO_PACKED_COLOUR_GLSL
#define VANTO_PACKED_COLOUR_GLSL

uint PackRgb9e5(vec3 rgb)
{
	const float kMax = 65408.0; // (511 / 512) * 2^16
	vec3 c = clamp(rgb, vec3(0.0), vec3(kMax));
	float m = max(c.r, max(c.g, c.b));
	int e = m > 0.0 ? max(-16, int(floor(log2(m)))) + 1 : -15;
	float scale = exp2(float(e - 9));
	if (m > 0.0 && floor(m / scale + 0.5) >= 512.0)
	{
		e++;
		scale *= 2.0;
	}
	uvec3 q = uvec3(min(floor(c / scale + 0.5), vec3(511.0)));
	return q.r | (q.g << 9) | (q.b << 18) | (uint(e + 15) << 27);
}

vec3 UnpackRgb9e5(uint p)
{
	float scale = exp2(float(int(p >> 27) - 15 - 9));
	return vec3(float(p & 511u), float((p >> 9) & 511u), float((p >> 18) & 511u)) * scale;
}

#endif
