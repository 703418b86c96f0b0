// Reading the host's depth texture as distance. The parameters are the
// engine's GetDepthToDistanceParameters: for a stored depth d,
// x / (d y + z) + d w is the view depth in units of their maximum distance.
#ifndef VANTO_VIEW_DEPTH_GLSL
#define VANTO_VIEW_DEPTH_GLSL

// Very far where the depth maps to no finite distance (an infinite far plane).
float ViewDepthFraction(float depth, vec4 depthToDistance)
{
	float denominator = depth * depthToDistance.y + depthToDistance.z;
	return denominator > 0.0 ? depthToDistance.x / denominator + depth * depthToDistance.w : 1e30;
}

// The texel of a texture of that size under a 0 to 1 coordinate.
ivec2 TexelAt(vec2 texCoord, ivec2 size)
{
	return clamp(ivec2(texCoord * vec2(size)), ivec2(0), size - 1);
}

#endif
