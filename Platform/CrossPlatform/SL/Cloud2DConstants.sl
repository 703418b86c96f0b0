// Constants of the effect "vanto_clouds_2d", shared with the engine's records
// in Clouds/Cloud2DConstants.h: Cloud2DConstants (slot 11, 664 bytes) and
// Detail2DConstants (slot 13, 64 bytes).
#ifndef CLOUD_2D_CONSTANTS_SL
#define CLOUD_2D_CONSTANTS_SL

CONSTANT_BUFFER(Cloud2DConstants, 11)
{
	uvec4 faceTargetRanges[6];      // 0: per face (x0, y0, x1, y1)
	uvec4 activeFaces[6];           // 96: (face, first group, groups per row, 0)
	vec4 viewportScaleOffset;       // 192
	mat4 viewProj;                  // 208
	mat4 invViewProj;               // 272
	mat4 worldToScatteringVolume;   // 336
	vec4 tanHalfFovAndOffset;       // 400
	vec3 cloudCornerMetres;         // 416
	float cloudWidthMetres;         // 428
	vec4 lightResponse;             // 432: (direct, indirect) times 0.05
	vec3 directionToLight;          // 448
	float lightAsymmetry;           // 460
	vec3 sunIrradiance;             // 464: direct light at the layer
	float extinction;               // 476: vertical optical depth at density 1
	vec3 cameraPositionMetres;      // 480
	float maxFadeDistance;          // 492: metres
	vec3 ambientRadiance;           // 496: the sky's mean radiance over the sphere
	float interpolation;            // 508
	vec3 mieRayleighRatio;          // 512
	float skyScalar;                // 524
	float fractalWavelength;        // 528: metres of one detail tile
	float planetRadiusMetres;       // 532
	float fractalWavelength2;       // 536
	float fractalAmplitude;         // 540
	float directLightMinElevation;  // 544: radians of the direct-light table's first texel
	float cloud2DReservedFloat;     // 548
	float nearOverMaxFade;          // 552
	float upperDensity;             // 556
	vec4 layerDepthToDistance;     // 560
	float useScatteringVolume;      // 576: 1 when the view's scattering volume is bound
	float hazeEccentricity;         // 580: the air's Mie phase function
	float million;                  // 584
	float maxCloudDistanceMetres;   // 588
	ivec2 zeroOffset;               // 592
	ivec2 targetDims;               // 600
	vec3 irIntegrationFactors;      // 608
	float cloudBaseKm;              // 620
	vec3 irRadiance;                // 624
	float exposure;                 // 636
	uvec2 targetDims2;              // 640
	ivec2 amortizationScale;        // 648
	ivec2 jitterOffset;             // 656
};

CONSTANT_BUFFER(Detail2DConstants, 13)
{
	float edgeNoisePersistence;     // 0
	int edgeNoiseOctaves;           // 4
	float detailFractalAmplitude;   // 8
	float detailUpperDensity;       // 12
	vec3 detailDirectionToLight;    // 16
	float octaves;                  // 28
	float persistence;              // 32
	float cloudiness;               // 36
	float diffusivity;              // 40
	float noiseTexelsPerCell;       // 44
	float cloudShadowStrength;      // 48
	float edgeNoiseTextureSize;     // 52
	float detailScale;              // 56
	float edgeSharpness;            // 60
};

#endif
