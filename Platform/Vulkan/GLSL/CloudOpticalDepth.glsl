// How a cloud layer's light gets through it. The keyframe volume keeps the
// optical depth toward the sun and straight up in eight-bit channels as
// tau / (tau + kOpticalDepthScale): steps of about 0.016 where the direct
// light still matters, and depths up to about a thousand, so a thick deck's
// interior is not clipped to black. Through thick cloud the light diffuses:
// the share transmitted falls as 1 / (1 + 3/4 (1 - g) tau) (two-stream),
// not as exp(-tau). The C++ twins are in Clouds/CloudOpticalDepth.h.
#ifndef VANTO_CLOUD_OPTICAL_DEPTH_GLSL
#define VANTO_CLOUD_OPTICAL_DEPTH_GLSL

const float kOpticalDepthScale = 4.0;
// The largest code decoded, so that a full channel reads as finite.
const float kLargestOpticalDepthCode = 254.0 / 255.0;

float EncodeOpticalDepth(float tau)
{
	tau = max(tau, 0.0);
	return tau / (tau + kOpticalDepthScale);
}

float DecodeOpticalDepth(float code)
{
	code = clamp(code, 0.0, kLargestOpticalDepthCode);
	return kOpticalDepthScale * code / (1.0 - code);
}

// The share of diffuse light (direct and scattered together) that crosses
// optical depth tau of cloud whose phase function has asymmetry g.
float DiffuseTransmittance(float tau, float g)
{
	return 1.0 / (1.0 + 0.75 * (1.0 - clamp(g, -0.99, 0.99)) * max(tau, 0.0));
}

#endif
