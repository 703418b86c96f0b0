// Separable glow blur. One group holds one column (or row) in shared memory
// and runs boxPassesMinusOne + 1 box filters of fractional width over it,
// which together approximate a Gaussian. The column pass reads the bright
// texture; the row pass reads the column pass's result back from the output,
// so the two chain into the full two-dimensional blur.
#include "Bindings.glsl"
#include "HdrExtraConstants.sl"
#include "PackedColour.glsl"

#ifndef THREADS_PER_GROUP
#define THREADS_PER_GROUP 128
#endif
#ifndef SCAN_SMEM_SIZE
#define SCAN_SMEM_SIZE 1920
#endif
// Pixels one thread can hold; lines longer than the shared memory are cut.
#define MAX_PIXELS_PER_THREAD ((SCAN_SMEM_SIZE + THREADS_PER_GROUP - 1) / THREADS_PER_GROUP)

TEXTURE_BINDING(0) uniform texture2D g_texInput;
RW_TEXTURE_BINDING(0, r32ui) uniform uimage2D g_rwtOutput;

layout(local_size_x = THREADS_PER_GROUP) in;

shared vec3 line[SCAN_SMEM_SIZE];

// Texels up to the rounded half width contribute fully, the outermost pair
// by the fraction of them that the box covers.
vec3 Box(int i, int n)
{
	int r = int(floor(halfBoxFilterWidth + 0.5));
	vec3 sum = vec3(0.0);
	for (int k = -r + 1; k < r; k++)
		sum += line[clamp(i + k, 0, n - 1)];
	sum += fracHalfBoxFilterWidth * (line[clamp(i - r, 0, n - 1)] + line[clamp(i + r, 0, n - 1)]);
	return sum * rcpBoxFilterWidth;
}

void BlurLine(int n)
{
	int perThread = clamp(pixelsPerThread, 1, MAX_PIXELS_PER_THREAD);
	int first = int(gl_LocalInvocationID.x) * perThread;
	vec3 held[MAX_PIXELS_PER_THREAD];
	for (int pass = 0; pass <= boxPassesMinusOne; pass++)
	{
		barrier();
		for (int j = 0; j < perThread; j++)
			if (first + j < n)
				held[j] = Box(first + j, n);
		barrier();
		for (int j = 0; j < perThread; j++)
			if (first + j < n)
				line[first + j] = held[j];
	}
	barrier();
}

// One group per column.
void CS_GaussianColumn()
{
	int x = int(gl_WorkGroupID.x);
	int n = min(blurTextureSize.y, SCAN_SMEM_SIZE);
	for (int y = int(gl_LocalInvocationID.x); y < n; y += THREADS_PER_GROUP)
		line[y] = max(texelFetch(g_texInput, ivec2(x, y), 0).rgb, vec3(0.0));
	BlurLine(n);
	for (int y = int(gl_LocalInvocationID.x); y < n; y += THREADS_PER_GROUP)
		imageStore(g_rwtOutput, ivec2(x, y), uvec4(PackRgb9e5(line[y]), 0u, 0u, 0u));
}

// One group per row, in place over the column pass's result.
void CS_GaussianRow()
{
	int y = int(gl_WorkGroupID.x);
	int n = min(blurTextureSize.x, SCAN_SMEM_SIZE);
	for (int x = int(gl_LocalInvocationID.x); x < n; x += THREADS_PER_GROUP)
		line[x] = UnpackRgb9e5(imageLoad(g_rwtOutput, ivec2(x, y)).r);
	BlurLine(n);
	for (int x = int(gl_LocalInvocationID.x); x < n; x += THREADS_PER_GROUP)
		imageStore(g_rwtOutput, ivec2(x, y), uvec4(PackRgb9e5(line[x]), 0u, 0u, 0u));
}
