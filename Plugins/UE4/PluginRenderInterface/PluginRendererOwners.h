#pragma once
// The objects behind the plug-in renderer's properties, each null when it
// does not exist (yet): the weather renderer and its sub-renderers, and the
// environment's keyframers.
#include "Plugins/UE4/PluginRenderInterface/PluginCelvaneRenderer.h"
#include "Plugins/UE4/PluginRenderInterface/PropertyNameMatching.h"

#include "Clouds/BaseCloudRenderer.h"
#include "Weather/BasePrecipitationRenderer.h"
#include "Clouds/CloudKeyframer.h"
#include "Sky/AtmosphericsRenderer.h"
#include "Sky/BaseSkyRenderer.h"
#include "Sky/SkyKeyframer.h"
#include "Weather/BaseWeatherRenderer.h"

namespace vanto::properties
{
	// The keyframer a "sky:", "clouds:" or "2dclouds:" name goes to, with the
	// rest of the name; rest is null for a name without these prefixes.
	struct Routed
	{
		sky::BaseKeyframer *keyframer = nullptr;
		const char *rest = nullptr;
		const char *objectName = nullptr; // "Sky", "Clouds" or "2D Clouds"
	};

	struct Owners
	{
		explicit Owners(PluginCelvaneRenderer &renderer)
			: weather(renderer.GetWeatherRenderer()), environment(renderer.GetEnvironment()),
			  sky(environment ? environment->skyKeyframer : nullptr), clouds(environment ? environment->cloudKeyframer : nullptr),
			  clouds2D(environment ? environment->cloud2DKeyframer : nullptr),
			  cloudRenderer(weather ? weather->GetCloudRenderer() : nullptr), skyRenderer(weather ? weather->GetSkyRenderer() : nullptr),
			  precipitation(weather ? weather->GetPrecipitationRenderer() : nullptr),
			  atmospherics(weather ? weather->GetAtmosphericsRenderer() : nullptr)
		{
		}

		// 0 the sky keyframer, 1 the cloud keyframer, 2 the 2D cloud keyframer; null otherwise.
		sky::BaseKeyframer *Keyframer(int type) const
		{
			switch (type)
			{
			case 0:
				return sky;
			case 1:
				return clouds;
			case 2:
				return clouds2D;
			default:
				return nullptr;
			}
		}

		// with2D: whether the list has a "2dclouds:" entry.
		Routed Route(const char *name, bool with2D) const
		{
			if (const char *rest = AfterPrefix(name, "sky:"))
				return {sky, rest, "Sky"};
			if (const char *rest = AfterPrefix(name, "clouds:"))
				return {clouds, rest, "Clouds"};
			if (const char *rest = with2D ? AfterPrefix(name, "2dclouds:") : nullptr)
				return {clouds2D, rest, "2D Clouds"};
			return {};
		}

		clouds::BaseWeatherRenderer *weather;
		clouds::Environment *environment;
		sky::SkyKeyframer *sky;
		clouds::CloudKeyframer *clouds;
		clouds::CloudKeyframer *clouds2D;
		clouds::BaseCloudRenderer *cloudRenderer;
		sky::BaseSkyRenderer *skyRenderer;
		clouds::BasePrecipitationRenderer *precipitation;
		sky::AtmosphericsRenderer *atmospherics;
	};

	constexpr float kDegreesToRadians = 0.017453292f;
	constexpr float kRadiansToDegrees = 57.295776f;
}
