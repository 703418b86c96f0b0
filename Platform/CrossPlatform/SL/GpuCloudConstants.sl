// Constants of the "vanto_gpu_clouds" effect (slot 8, 308 bytes), shared
// with the engine's GpuCloudConstants record; and the element of its
// "cloudVolumes" and "cloudAffectors" buffers.
#ifndef GPU_CLOUD_CONSTANTS_SL
#define GPU_CLOUD_CONSTANTS_SL

CONSTANT_BUFFER(GpuCloudConstants, 8)
{
	mat4 transformMatrix;             // 0: column-vector transform (the engine stores its transpose)
	vec4 zRange;                      // 64: (first, count) of the x range dispatched, as fractions of the grid width
	vec3 noiseScale;                  // 80: (1, Y / X, Z / X)
	float noiseDimension;             // 92: edge of the volume noise
	vec2 extinctions;                 // 96: per km
	float stepLength;                 // 104: km
	float baseAltitudeKm;             // 108
	ivec3 gpuCloudReserved0;          // 112
	int octaves;                      // 124
	ivec3 threadOffset;               // 128: first cell of the dispatch
	float gpuCloudReserved1;          // 140
	float noisePhase;                 // 144
	float persistence;                // 148
	float cloudiness;                 // 152
	float inverseSecondaryGridDepth;  // 156
	float inverseGridDepth;           // 160
	float gridDepth;                  // 164
	float baseLayer;                  // 168
	float transition;                 // 172
	float upperDensity;               // 176
	float diffusivity;                // 180
	float octaveNormalisation;        // 184
	float maskThickness;              // 188
	vec2 maskCentre;                  // 192: metres
	float maskRadius;                 // 200: metres
	float maskHalfRadius;             // 204
	vec3 extentKm;                    // 208
	float timeStepSeconds;            // 220
	vec3 lightDirection;              // 224
	float jacobiParameterA;           // 236
	float jacobiParameterB;           // 240
	int wrap;                         // 244
	float viscosityTerm;              // 248
	float temperature;                // 252: kelvin at sea level
	vec3 originKm;                    // 256
	float vorticityConfinement;       // 268
	float worleyNoise;                // 272
	float worleyScale;                // 276
	float gpuCloudReserved2;          // 280
	int affectorCount;                // 284
	float saturation;                 // 288
	int cloudVolumeCount;             // 292
	float zeroTerm;                   // 296
	float dynamicsConstant;           // 300
	float layerHeightKm;              // 304
};

// A shape added to the density: transform takes layer coordinates (0 to 1
// over the cloud box) to the shape's own, where the shape spans -extents to
// extents; type 0 a box, 1 an ellipsoid; value.x the density inside.
struct GpuCloudVolume
{
	mat4 transform;
	vec3 extents;
	int type;
	vec2 value;
	vec2 gpuCloudVolumePadding;
};

// A force on the cloud dynamics: a sphere of the radius around the position
// (km) pushing with the velocity (m/s) times the strength.
struct CloudAffector
{
	vec3 position;
	int type;
	vec3 velocity;
	float strength;
	vec3 direction;
	float radius;
};

#endif
