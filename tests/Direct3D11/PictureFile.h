#pragma once
// The file a device test's picture to look at is written to, beside the
// program: its name carries Wine's Direct3D renderer ("dx11-compute.png" is
// "dx11-compute-gl.png" on the OpenGL renderer), as the program runs once on
// each renderer, side by side in one folder, and the two must not write the
// same files. Without a renderer setting (Windows itself) the name stays.
#include "PngFile.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace vanto::dx11::test
{
	// d3dConfig: Wine's Direct3D settings, "key=value" pairs split by commas.
	inline std::string PictureFile(const std::string &name, const char *d3dConfig = std::getenv("WINE_D3D_CONFIG"))
	{
		const std::string settings = d3dConfig ? std::string(",") + d3dConfig : std::string();
		const std::string key = ",renderer=";
		const size_t at = settings.find(key);
		if (at == std::string::npos)
			return name;
		const size_t from = at + key.size();
		const std::string renderer = settings.substr(from, settings.find(',', from) - from);
		if (renderer.empty())
			return name;
		const size_t dot = name.rfind('.');
		return dot == std::string::npos ? name + "-" + renderer : name.substr(0, dot) + "-" + renderer + name.substr(dot);
	}

	// A picture to look at, written as PictureFile names it.
	inline bool WritePicture(const std::string &name, const std::vector<uint8_t> &rgba, int width, int height)
	{
		return WritePng(PictureFile(name), rgba, width, height);
	}
}
