// Constants of the glow blur ("gaussian" effect; slot 13, 32 bytes), shared
// with the engine's HdrExtraConstants record.
#ifndef HDR_EXTRA_CONSTANTS_SL
#define HDR_EXTRA_CONSTANTS_SL

CONSTANT_BUFFER(HdrExtraConstants, 13)
{
	ivec2 blurTextureSize;                 // 0: textureSize in the engine record (the GLSL name is a built-in)
	int boxPassesMinusOne;                 // 8
	int pixelsPerThread;                   // 12
	float halfBoxFilterWidth;              // 16
	float fracHalfBoxFilterWidth;          // 20
	float oneMinusFracHalfBoxFilterWidth;  // 24
	float rcpBoxFilterWidth;               // 28
};

#endif
