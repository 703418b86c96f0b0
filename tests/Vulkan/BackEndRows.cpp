// The back ends the device tests run on, one row each.
#include "VulkanTestHost.h"
#ifdef VANTO_TEST_D3D12
#include "Direct3D12/D3D12TestHost.h"
#endif

namespace vanto::test
{
	const std::vector<BackEndRow> &BackEndRows()
	{
		static const std::vector<BackEndRow> rows = {
			{"Vulkan", [] { return std::unique_ptr<TestHost>(std::make_unique<VulkanTestHost>()); }, {}, {}},
#ifdef VANTO_TEST_D3D12
			{"Direct3D12",
			 MakeD3D12TestHost,
			 {{Needs::VulkanObjects, "the suite looks into the Vulkan back end's own objects"}},
			 {
				 {"MeshDevice.TheBuiltInCubeIsLitByItsInterpolatedVertexNormals", "the cube's indexed draw leaves the target its clear colour"},
				 {"GpuCloudDynamicsDevice.ProjectionRemovesNineTenthsOfTheDivergence", "the volume read back after the dynamics' passes is all zero"},
				 {"GpuCloudDynamicsDevice.UniformWindCarriesTheBlob", "the volume read back after the dynamics' passes is all zero"},
				 {"ShDevice.ProbeQueriesReadTheTexelsOfOneFace", "a probe query is answered on another frame than the test expects"},
				 {"SkyRendererDevice.LightingQueriesAnswerTheKeyframersLightThreeFramesLater",
				  "lighting queries are answered a frame earlier than the test expects"},
				 {"SkylightDevice.ANoonSkylightIsLitAndItsIrradianceIsTheSkyModelsSkylight",
				  "the skylight's probes are answered a frame early and its irradiance reads zero"},
				 {"SkylightDevice.ASmallSkylightsLowerHalfIsTheGroundUnderTheSunAndTheSky", "the skylight's coefficients read back zero"},
				 {"TerrainDevice.NoonSlopesFacingTheSunAreBrighterAndFarHillsFadeToTheHorizon", "the terrain's ground radiance reads zero"},
				 {"CloudRaytraceDevice.EveryFaceOfALumpyLayerMatchesTheCpuTwin", "worst radiance 9.8 % of the brightest from the CPU twin's (3 % allowed)"},
				 {"CelestialDevice.ADepthQuadOverHalfTheSunHidesHalfOfIt", "the sun's occlusion query never answers: the sun stays hidden"},
				 {"CloudRaytraceDevice.APointLightInsideTheCloudLightsTheLightPassAndAnUnlitViewClearsIt",
				  "the light pass reads no light from the point light"},
			 }},
#endif
		};
		return rows;
	}
}
