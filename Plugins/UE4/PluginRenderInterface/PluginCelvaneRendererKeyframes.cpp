// The host's access to keyframes and storms by unique id. Three ids name the
// interpolated keyframes of the sky, cloud and 2D cloud keyframers; they can
// be read but never written or deleted. Any other id is looked up among the
// stored keyframes of the three keyframers in that order, and for floats and
// ints among the cloud keyframer's storms as well. No lock is taken: the host
// calls these between frames or on its rendering thread.
#include "Plugins/UE4/PluginRenderInterface/PluginCelvaneRenderer.h"

#include "Base/Reports.h"
#include "Clouds/CloudKeyframer.h"
#include "Clouds/Environment.h"
#include "Clouds/Storm.h"
#include "Sky/SkyKeyframer.h"

#include <array>
#include <climits>
#include <cmath>

namespace vanto
{
	namespace
	{
		// The keyframers in look-up order; absent ones are null.
		std::array<sky::BaseKeyframer *, 3> Keyframers(const clouds::Environment *environment)
		{
			if (!environment)
				return {};
			return {environment->skyKeyframer, environment->cloudKeyframer, environment->cloud2DKeyframer};
		}

		// Keyframer types: 0 sky, 1 clouds, 2 2D clouds.
		sky::BaseKeyframer *KeyframerOfType(const clouds::Environment *environment, int type)
		{
			if (type < 0 || type > 2)
				return nullptr;
			return Keyframers(environment)[size_t(type)];
		}

		sky::BaseKeyframe *StoredKeyframe(const clouds::Environment *environment, int uniqueId)
		{
			for (sky::BaseKeyframer *keyframer : Keyframers(environment))
				if (sky::BaseKeyframe *keyframe = keyframer ? keyframer->GetKeyframeByUniqueId(uniqueId) : nullptr)
					return keyframe;
			return nullptr;
		}

		// For reading: the interpolated keyframes too.
		sky::BaseKeyframe *AnyKeyframe(const clouds::Environment *environment, int uniqueId)
		{
			const int interpolated[] = {PluginCelvaneRenderer::kInterpolatedSkyKeyframe, PluginCelvaneRenderer::kInterpolatedCloudKeyframe,
										PluginCelvaneRenderer::kInterpolated2DCloudKeyframe};
			const auto keyframers = Keyframers(environment);
			for (size_t i = 0; i < keyframers.size(); ++i)
				if (uniqueId == interpolated[i])
					return keyframers[i] ? keyframers[i]->GetInterpolatedKeyframe() : nullptr;
			return StoredKeyframe(environment, uniqueId);
		}

		clouds::Storm *StormById(const clouds::Environment *environment, int uniqueId)
		{
			return environment && environment->cloudKeyframer ? environment->cloudKeyframer->GetStormByUniqueId(uniqueId) : nullptr;
		}

		int UniqueIdOf(const clouds::Storm *storm) { return storm ? storm->uniqueId : 0; }
	}

	int PluginCelvaneRenderer::InterpolatedCloudKeyframeId(int layer)
	{
		if (layer > INT_MAX - kInterpolatedCloudKeyframe)
		{
			VANTO_WARN << "The cloud layer " << layer << " has no interpolated keyframe id: 0" << std::endl;
			return 0;
		}
		return kInterpolatedCloudKeyframe + layer;
	}

	int PluginCelvaneRenderer::GetNumKeyframes(int type)
	{
		sky::BaseKeyframer *keyframer = KeyframerOfType(environment, type);
		return keyframer ? keyframer->GetNumKeyframes() : 0;
	}

	int PluginCelvaneRenderer::GetKeyframeByIndex(int type, int index)
	{
		sky::BaseKeyframer *keyframer = KeyframerOfType(environment, type);
		if (!keyframer || index < 0 || index >= keyframer->GetNumKeyframes())
			return 0;
		const sky::BaseKeyframe *keyframe = keyframer->GetKeyframe(index);
		return keyframe ? keyframe->uniqueId : 0;
	}

	int PluginCelvaneRenderer::InsertKeyframe(int type, float time)
	{
		sky::BaseKeyframer *keyframer = KeyframerOfType(environment, type);
		if (!keyframer)
			return 0;
		// A keyframe without a place on the timeline would break the keyframes' order.
		if (!std::isfinite(time))
		{
			VANTO_WARN << "InsertKeyframe: the time " << time << " is not a number of days; no keyframe made" << std::endl;
			return 0;
		}
		const sky::BaseKeyframe *keyframe = keyframer->CreateKeyframe(time);
		return keyframe ? keyframe->uniqueId : 0;
	}

	bool PluginCelvaneRenderer::DeleteKeyframe(int uniqueId)
	{
		for (sky::BaseKeyframer *keyframer : Keyframers(environment))
			if (keyframer && keyframer->DeleteKeyframeByUniqueId(uniqueId))
				return true;
		return false;
	}

	bool PluginCelvaneRenderer::KeyframeHasFloat(int uniqueId, const char *name)
	{
		const sky::BaseKeyframe *keyframe = AnyKeyframe(environment, uniqueId);
		return keyframe && keyframe->HasFloat(name);
	}

	bool PluginCelvaneRenderer::KeyframeHasInt(int uniqueId, const char *name)
	{
		const sky::BaseKeyframe *keyframe = AnyKeyframe(environment, uniqueId);
		return keyframe && keyframe->HasInt(name);
	}

	// Booleans are stored as ints, so no keyframe has one of its own.
	bool PluginCelvaneRenderer::KeyframeHasBool(int, const char *) { return false; }

	float PluginCelvaneRenderer::KeyframeGetFloat(int uniqueId, const char *name)
	{
		if (const sky::BaseKeyframe *keyframe = AnyKeyframe(environment, uniqueId); keyframe && keyframe->HasFloat(name))
			return keyframe->GetFloat(name);
		if (const clouds::Storm *storm = StormById(environment, uniqueId); storm && storm->HasFloat(name))
			return storm->GetFloat(name);
		return 0.0f;
	}

	int PluginCelvaneRenderer::KeyframeGetInt(int uniqueId, const char *name)
	{
		if (const sky::BaseKeyframe *keyframe = AnyKeyframe(environment, uniqueId); keyframe && keyframe->HasInt(name))
			return keyframe->GetInt(name);
		if (const clouds::Storm *storm = StormById(environment, uniqueId); storm && storm->HasInt(name))
			return storm->GetInt(name);
		return 0;
	}

	bool PluginCelvaneRenderer::KeyframeGetBool(int uniqueId, const char *name)
	{
		const sky::BaseKeyframe *keyframe = AnyKeyframe(environment, uniqueId);
		return keyframe && keyframe->HasInt(name) && keyframe->GetInt(name) != 0;
	}

	void PluginCelvaneRenderer::KeyframeSetFloat(int uniqueId, const char *name, float value)
	{
		// A value that is not a number would spread through every interpolation that reads it.
		if (!std::isfinite(value))
		{
			VANTO_WARN << "KeyframeSetFloat: " << value << " refused for '" << name << "'; nothing changed" << std::endl;
			return;
		}
		if (sky::BaseKeyframe *keyframe = StoredKeyframe(environment, uniqueId); keyframe && keyframe->HasFloat(name))
			keyframe->SetFloat(name, value);
		if (clouds::Storm *storm = StormById(environment, uniqueId); storm && storm->HasFloat(name))
			storm->SetFloat(name, value);
	}

	void PluginCelvaneRenderer::KeyframeSetInt(int uniqueId, const char *name, int value)
	{
		if (sky::BaseKeyframe *keyframe = StoredKeyframe(environment, uniqueId); keyframe && keyframe->HasInt(name))
			keyframe->SetInt(name, value);
		if (clouds::Storm *storm = StormById(environment, uniqueId); storm && storm->HasInt(name))
			storm->SetInt(name, value);
	}

	void PluginCelvaneRenderer::KeyframeSetBool(int uniqueId, const char *name, bool value)
	{
		if (sky::BaseKeyframe *keyframe = StoredKeyframe(environment, uniqueId); keyframe && keyframe->HasInt(name))
			keyframe->SetInt(name, value ? 1 : 0);
	}

	int PluginCelvaneRenderer::GetNumStorms()
	{
		return environment && environment->cloudKeyframer ? environment->cloudKeyframer->GetNumStorms() : 0;
	}

	int PluginCelvaneRenderer::GetStormAtTime(float time)
	{
		return environment && environment->cloudKeyframer ? UniqueIdOf(environment->cloudKeyframer->GetStormAtTime(time)) : 0;
	}

	int PluginCelvaneRenderer::GetStormByIndex(int index)
	{
		return environment && environment->cloudKeyframer ? UniqueIdOf(environment->cloudKeyframer->GetStorm(index)) : 0;
	}
}
