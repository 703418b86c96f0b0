// Where a view's fade tables (loss, inscatter, skylight) hold a distance and
// an elevation: the square root of the distance fraction across, so that the
// near range, where the light changes fastest, gets most texels; the
// elevation down from the zenith, (1 - sine) / 2. Texel centres are the
// table's own sample points.
#ifndef VANTO_SKY_FADE_GLSL
#define VANTO_SKY_FADE_GLSL

vec2 FadeCoordinates(float distanceKm, float maxDistanceKm, float elevationSine)
{
	return vec2(sqrt(clamp(distanceKm / max(maxDistanceKm, 1e-6), 0.0, 1.0)), 0.5 * (1.0 - elevationSine));
}

#endif
