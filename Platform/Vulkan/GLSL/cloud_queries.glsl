// The cloud layer's point and line queries, passes of the effect "clouds".
//
// queryInputs holds the positions (km) of the point queries, then the start
// and end of each line query; the w of each query's first position carries
// the serial of the dispatch, which the results keep in theirs so that the
// engine knows which dispatch a read-back holds.
//
// A point query samples the combined cloud volume at the position:
// (density, light toward the sun, light toward the sky) and the rain map's
// precipitation. A line query integrates the optical depth of the segment's
// part inside the layer by the midpoint rule (extinction per metre at
// density 1). The samples are those of SampleCloudDensity in
// Clouds/CloudVolumeMath.cpp, which the device tests compare them with.
#include "Bindings.glsl"
#include "CloudConstants.sl"
#include "CloudOpticalDepth.glsl"

TEXTURE_BINDING(0) uniform texture3D cloudDensity;
TEXTURE_BINDING(9) uniform texture2D rainMapTexture;
SAMPLER_BINDING(7) uniform sampler cloudSamplerState;

struct VolumeQueryResult
{
	vec4 pos; // km; w the dispatch serial
	int valid;
	float density;
	float directLight;
	float indirectLight;
	float reserved32;
	float precipitation;
	float reserved40;
	float reserved44;
};

struct LineQueryResult
{
	vec4 pos1;
	vec4 pos2;
	float reserved32[3];
	int valid;
	float density;
	float visibility;
	float opticalDepth;
	float cloudDistanceKm;
};

STRUCTURED_BUFFER_BINDING(14) queryInputs { vec4 queryPositions[]; };
RW_STRUCTURED_BUFFER_BINDING(4) volumeQueries { VolumeQueryResult pointResults[]; };
RW_STRUCTURED_BUFFER_BINDING(5) lineQueryResults { LineQueryResult lineResults[]; };

// Steps of a line query through the layer.
const int kLineSteps = 64;
// The density from which a line query counts cloud.
const float kCloudThreshold = 0.01;

// The layer's unit coordinates of a position in km.
vec3 CloudQueryUnitPosition(vec3 positionKm)
{
	return (positionKm - cornerPosKm) * inverseScales;
}

// The volume's texel at unit coordinates, clear above and below the layer;
// across it the sampler wraps or clamps as the layer does.
vec4 CloudQueryTexel(vec3 unitPos)
{
	if (unitPos.z < 0.0 || unitPos.z > 1.0)
		return vec4(0.0);
	return textureLod(sampler3D(cloudDensity, cloudSamplerState), unitPos, 0.0);
}

// The part [t0, t1] of the segment a + t (b - a), t in [0, 1], inside the
// layer's height; false when there is none.
bool CloudQueryClip(vec3 a, vec3 b, out float t0, out float t1)
{
	t0 = 0.0;
	t1 = 1.0;
	float dz = b.z - a.z;
	if (abs(dz) < 1e-9)
		return a.z >= 0.0 && a.z <= 1.0;
	float e0 = (0.0 - a.z) / dz, e1 = (1.0 - a.z) / dz;
	t0 = max(t0, min(e0, e1));
	t1 = min(t1, max(e0, e1));
	return t1 > t0;
}

#ifdef VANTO_COMPUTE_SHADER
layout(local_size_x = 1, local_size_y = 1, local_size_z = 1) in;

// One invocation per query: the dispatch is as wide as the query count,
// which the engine also writes into the constants (Direct3D has no group
// count a shader can read).
uint PointQueryCount()
{
	return queryCounts.x;
}

uint LineQueryCount()
{
	return queryCounts.y;
}

void CS_PointQueries()
{
	uint i = gl_GlobalInvocationID.x;
	if (i >= PointQueryCount() || i >= uint(pointResults.length()) || i >= uint(queryPositions.length()))
		return;
	vec4 p = queryPositions[i];
	vec3 unitPos = CloudQueryUnitPosition(p.xyz);
	vec4 texel = CloudQueryTexel(unitPos);
	VolumeQueryResult r;
	r.pos = p;
	r.valid = 1;
	r.density = texel.x;
	r.directLight = exp(-DecodeOpticalDepth(texel.y));
	r.indirectLight = exp(-DecodeOpticalDepth(texel.z));
	r.reserved32 = 0.0;
	r.precipitation = unitPos.z >= 0.0 && unitPos.z <= 1.0 ? textureLod(sampler2D(rainMapTexture, cloudSamplerState), unitPos.xy, 0.0).x : 0.0;
	r.reserved40 = 0.0;
	r.reserved44 = 0.0;
	pointResults[i] = r;
}

void CS_LineQueries()
{
	// The inputs hold exactly the point queries' positions, then two a line.
	uint i = gl_GlobalInvocationID.x;
	uint points = uint(queryPositions.length()) - 2u * LineQueryCount();
	if (i >= LineQueryCount() || i >= uint(lineResults.length()))
		return;
	LineQueryResult r = lineResults[i];
	r.pos1 = queryPositions[points + 2u * i];
	r.pos2 = queryPositions[points + 2u * i + 1u];
	r.valid = 1;
	vec3 a = CloudQueryUnitPosition(r.pos1.xyz), b = CloudQueryUnitPosition(r.pos2.xyz);
	float lengthKm = distance(r.pos1.xyz, r.pos2.xyz);
	float depth = 0.0, densest = 0.0, first = lengthKm;
	float t0, t1;
	if (CloudQueryClip(a, b, t0, t1))
	{
		float dt = (t1 - t0) / float(kLineSteps);
		for (int k = 0; k < kLineSteps; k++)
		{
			float t = t0 + (float(k) + 0.5) * dt;
			float density = CloudQueryTexel(mix(a, b, t)).x;
			depth += density;
			densest = max(densest, density);
			if (density > kCloudThreshold && first == lengthKm)
				first = t * lengthKm;
		}
		depth *= extinction * dt * lengthKm * 1000.0;
	}
	r.density = densest;
	r.opticalDepth = depth;
	r.visibility = exp(-depth);
	r.cloudDistanceKm = first;
	lineResults[i] = r;
}
#endif
