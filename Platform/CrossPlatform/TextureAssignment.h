#pragma once

namespace vanto::crossplatform
{
	class Texture;

	// One texture binding recorded in the context state.
	struct TextureAssignment
	{
		Texture *texture = nullptr; // null when nothing (or an invalid texture) is bound
		int dimension = 0;
		bool uav = false;
		int mip = 0;	 // -1: all mips
		int index = 0;	 // -1: whole array
		int resourceType = 0;
	};
}
