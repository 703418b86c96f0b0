// Constants of the "spherical_harmonics" effect (slot 10, 48 bytes).
#ifndef SPHERICAL_HARMONICS_CONSTANTS_SL
#define SPHERICAL_HARMONICS_CONSTANTS_SL

CONSTANT_BUFFER(SphericalHarmonicsConstants, 10)
{
	int numBands;             // 0
	int sqrtJitterSamples;    // 4
	int numJitterSamples;     // 8
	float invNumJitterSamples;// 12
	ivec3 probeStart;         // 16
	int randomSeed;           // 28
	ivec2 probeGridSize;      // 32
	int numCoefficients;      // 40
	int shReserved;           // 44
};

// The real spherical-harmonic basis function i = l(l+1)+m (up to 16) at a unit direction.
float ShBasis(int i, vec3 d)
{
	float x = d.x, y = d.y, z = d.z;
	switch (i)
	{
	case 0: return 0.28209479;
	case 1: return 0.48860251 * y;
	case 2: return 0.48860251 * z;
	case 3: return 0.48860251 * x;
	case 4: return 1.09254843 * x * y;
	case 5: return 1.09254843 * y * z;
	case 6: return 0.31539157 * (3.0 * z * z - 1.0);
	case 7: return 1.09254843 * x * z;
	case 8: return 0.54627422 * (x * x - y * y);
	case 9: return 0.59004359 * y * (3.0 * x * x - y * y);
	case 10: return 2.89061144 * x * y * z;
	case 11: return 0.45704580 * y * (5.0 * z * z - 1.0);
	case 12: return 0.37317633 * z * (5.0 * z * z - 3.0);
	case 13: return 0.45704580 * x * (5.0 * z * z - 1.0);
	case 14: return 1.44530572 * z * (x * x - y * y);
	case 15: return 0.59004359 * x * (x * x - 3.0 * y * y);
	}
	return 0.0;
}

#endif
