#pragma once
// What drawing goes to: up to eight colour targets, one depth target and a
// viewport. Back ends fill and read these records directly.
#include "Platform/CrossPlatform/PixelFormat.h"

namespace vanto::crossplatform
{
	class Texture;

	struct Viewport
	{
		int x = 0;
		int y = 0;
		int w = 0;
		int h = 0;
	};

	struct TextureTarget
	{
		Texture *texture = nullptr; // not owned
		int mip = 0;
		int layer = 0;
	};

	struct TargetsAndViewport
	{
		// Made for one activation by the platform; deleted when popped.
		bool temporary = false;
		int num = 0;
		void *m_rt[8] = {};
		TextureTarget textureTargets[8];
		TextureTarget depthTarget;
		PixelFormat rtFormats[8] = {};
		void *m_dt = nullptr;
		PixelFormat depthFormat = {};
		Viewport viewport;
	};
}
