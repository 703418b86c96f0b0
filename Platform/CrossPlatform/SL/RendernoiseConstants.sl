// Constants of the "vanto_rendernoise" effect (slot 10, 32 bytes), shared
// with the engine's RendernoiseConstants record.
#ifndef RENDERNOISE_CONSTANTS_SL
#define RENDERNOISE_CONSTANTS_SL

CONSTANT_BUFFER(RendernoiseConstants, 10)
{
	int octaves;                   // 0
	float persistence;             // 4
	int volumeSize;                // 8: edge length in texels of the volume (mip) being written
	int mipLevel;                  // 12
	int frequency;                 // 16: edge of the random volume, or the Worley cells per edge
	float amplitude;               // 20: 1, halved per mip
	float rendernoiseReserved0;    // 24
	float rendernoiseReserved1;    // 28
};

#endif
