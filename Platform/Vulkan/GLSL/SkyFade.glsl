// Where a view's fade tables (loss, inscatter, skylight) hold a distance and
// an elevation: the square root of the distance fraction across, so that the
// near range, where the light changes fastest, gets most texels; the
// elevation down from the zenith, (1 - sine) / 2. Texel i of a fade n texels
// wide lies at i / n, where the sky tables place their cells: a fade of the
// tables' size holds their cells, and its straight lines between texels are
// the tables' own.
#ifndef VANTO_SKY_FADE_GLSL
#define VANTO_SKY_FADE_GLSL

vec2 FadeCoordinates(float distanceKm, float maxDistanceKm, float elevationSine)
{
	return vec2(sqrt(clamp(distanceKm / max(maxDistanceKm, 1e-6), 0.0, 1.0)), 0.5 * (1.0 - elevationSine));
}

// Where a sampler reads a fade of the given size at fade coordinates: its
// texel i sits at (i + 0.5) / n, half a texel on from the fade's own.
vec2 FadeTexelCoordinates(vec2 fadeCoordinates, ivec2 size)
{
	return fadeCoordinates + 0.5 / vec2(max(size, ivec2(1)));
}

#endif
