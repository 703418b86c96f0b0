// sRGB-encoded texels (the 8-bit image files) to linear colour.
#ifndef VANTO_SRGB_GLSL
#define VANTO_SRGB_GLSL

vec3 SrgbToLinear(vec3 c)
{
	return mix(c / 12.92, pow((c + 0.055) / 1.055, vec3(2.4)), step(vec3(0.04045), c));
}

#endif
