// Per-frame view math: renderers ask for every cube face in every frame, so
// the cached face tables must cost no more than a copy.
#include "Platform/CrossPlatform/CubeFaceMatrices.h"
#include "Platform/CrossPlatform/ProjectionAnalysis.h"
#include "Platform/CrossPlatform/ProjectionMatrices.h"
#include "Platform/CrossPlatform/ViewMatrices.h"

#include <benchmark/benchmark.h>

using namespace vanto::crossplatform;
using vanto::math::Matrix4x4;

static void BM_CubeFacesPerFrame(benchmark::State &state)
{
	Matrix4x4 view, invViewProj;
	for (auto _ : state)
		for (int face = 0; face < 6; face++)
		{
			GetCubeMatrix(view, face, true, false);
			GetCubeInvViewProjMatrix(invViewProj, face, true, false);
			benchmark::DoNotOptimize(view);
			benchmark::DoNotOptimize(invViewProj);
		}
}
BENCHMARK(BM_CubeFacesPerFrame);

static void BM_ViewStructInit(benchmark::State &state)
{
	ViewStruct vs;
	const float direction[3] = {1, 2, 0}, up[3] = {0, 0, 1}, position[3] = {10, 20, 30};
	MakeViewMatrixFromDirection(vs.view, direction, up, position);
	vs.proj = MakeDepthReversedProjectionMatrix(1.2f, 0.8f, 0.1f, 0.0f);
	for (auto _ : state)
	{
		ViewStruct::Init(vs);
		benchmark::DoNotOptimize(vs);
	}
}
BENCHMARK(BM_ViewStructInit);
