// The pictures the device tests write to look at are named apart for each of
// Wine's Direct3D renderers, which run the program side by side in one folder.
#include "PictureFile.h"

#include <gtest/gtest.h>

using namespace vanto::dx11::test;

TEST(Dx11PictureFile, NamesThePictureAfterTheRenderer)
{
	struct Row
	{
		const char *config;
		const char *name;
		const char *file;
	};
	const Row rows[] = {
		{"renderer=vulkan", "dx11-compute.png", "dx11-compute-vulkan.png"},
		{"renderer=gl", "dx11-compute.png", "dx11-compute-gl.png"},
		{"csmt=0,renderer=gl,VideoMemorySize=512", "dx11_mesh.png", "dx11_mesh-gl.png"},
		{"renderer=gl", "dx11-picture", "dx11-picture-gl"},
		// No renderer named, as on Windows itself: the name stays.
		{nullptr, "dx11-compute.png", "dx11-compute.png"},
		{"", "dx11-compute.png", "dx11-compute.png"},
		{"csmt=0", "dx11-compute.png", "dx11-compute.png"},
		{"renderer=", "dx11-compute.png", "dx11-compute.png"},
		{"nogl_renderer=gl", "dx11-compute.png", "dx11-compute.png"},
	};
	for (const Row &row : rows)
		EXPECT_EQ(PictureFile(row.name, row.config), row.file) << (row.config ? row.config : "(none)");
	EXPECT_NE(PictureFile("dx11-compute.png", "renderer=vulkan"), PictureFile("dx11-compute.png", "renderer=gl"));
}
