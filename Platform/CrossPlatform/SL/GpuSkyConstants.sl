// Constants of the "vanto_gpu_sky" effect (slot 8, 288 bytes), shared with
// the engine's GpuSkyConstants record.
#ifndef GPU_SKY_CONSTANTS_SL
#define GPU_SKY_CONSTANTS_SL

CONSTANT_BUFFER(GpuSkyConstants, 8)
{
	vec2 texSize;                     // 0: (altitudes, elevations)
	vec2 tableSize;                   // 8: of the density and optical-depth tables
	uvec3 threadOffset;               // 16: first column or light-table texel; y the ring slot
	float emissivity;                 // 28
	vec3 moonDirection;               // 32
	float overcastAmount;             // 44: the cloud deck over the air: amount,
	float halfConstant;               // 48: 0.5 (half is a reserved word here)
	float overcastBaseKm;             // 52: base
	float maxAltitudeKm;              // 56
	float planetRadiusKm;             // 60
	float tableAtmosphereThicknessKm; // 64
	float hazeBaseKm;                 // 68
	float hazeScaleKm;                // 72
	float seaLevelTemperatureK;       // 76
	vec3 rayleigh;                    // 80
	float atmosphereThicknessKm;      // 92
	vec3 hazeMie;                     // 96
	float overcastThicknessKm;        // 108: and thickness
	vec3 ozone;                       // 112
	float sunRadiusRadians;           // 124
	vec3 sunIrradiance;               // 128
	float maxDistanceKm;              // 140
	vec3 sunDirection;                // 144
	float hazeEccentricity;           // 156
	vec3 secondaryIrradiance;         // 160
	float gpuSkyReserved3;            // 172
	vec3 mieRayleighRatio;            // 176
	float minAltitudeKm;              // 188
	vec4 texCoordRange;               // 192
	float gpuSkyReserved4;            // 208
	float storeAsColours;             // 212
	float gpuSkyReserved5;            // 216
	float lightTableAltitudeKm;       // 220
	uvec3 tableDimensions;            // 224
	float gpuSkyReserved6;            // 236
	vec3 moonIrradiance;              // 240
	float moonRadiusRadians;          // 252
	vec3 zenith;                      // 256
	float gpuSkyReserved7;            // 268
	vec3 horizon;                     // 272
	float gpuSkyReserved8;            // 284
};

#endif
