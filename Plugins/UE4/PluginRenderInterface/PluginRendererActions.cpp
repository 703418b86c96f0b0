// The plug-in renderer's named values with parameters, matrices, point
// lights and named actions. Each holds the renderer lock for its whole run.
#include "Plugins/UE4/PluginRenderInterface/NamedSetters.h"
#include "Plugins/UE4/PluginRenderInterface/PluginCelvaneRenderer.h"
#include "Plugins/UE4/PluginRenderInterface/PluginRendererOwners.h"
#include "Plugins/UE4/PluginRenderInterface/PropertyNameMatching.h"

#include "Base/Reports.h"
#include "Frame/Skylight.h"
#include "Math/FloatHelpers.h"
#include "Platform/CrossPlatform/GpuProfiler.h"
#include "Platform/CrossPlatform/RenderPlatform.h"

#include <algorithm>
#include <bit>
#include <cmath>

namespace vanto
{
	using properties::AfterPrefix;
	using properties::Apply;
	using properties::IsOneOf;
	using properties::Owners;
	using properties::Setter;
	using math::AllFinite;

	namespace
	{
		// "cloudvolume": id, type, a 4x4 transform, a scale, and for type 1 a rake.
		void SetCloudVolume(const Owners &o, int count, const float *values)
		{
			// The id and the type are integers whose bits travel in floats, so they are bit-cast,
			// not converted. With fewer than two values the type counts as 0, and the count test
			// below refuses the call.
			const int type = count >= 2 ? std::bit_cast<int>(values[1]) : 0;
			// Id and type are 2 values, the transform 16 and the scale 3, together 21; the rake of
			// type 1 adds 2 and makes 23.
			const int expected = type == 1 ? 23 : 21;
			if (count != expected)
			{
				VANTO_WARN_ONCE << "PluginCelvaneRenderer::Set, wrong number of params, expected " << expected << " but got " << count
								<< std::endl;
				return;
			}
			// Starts behind the id and the type, whose bits need not form a finite float: an id of
			// -1 has all bits set, which reads as a NaN.
			if (!AllFinite(values + 2, count - 2))
			{
				VANTO_WARN << "PluginCelvaneRenderer::Set, cloudvolume refused: a value is not a finite number" << std::endl;
				return;
			}
			// The transform starts at index 2, the scale at 18 and the rake at 21. Another type
			// with 21 values passes the tests above but sets nothing.
			if ((type == 1 || type == 2) && o.clouds)
			{
				const crossplatform::vec2 rake = type == 1 ? crossplatform::vec2(values[21], values[22]) : crossplatform::vec2(0.0f, 0.0f);
				o.clouds->SetCloudVolume(std::bit_cast<int>(values[0]), type, values + 2, values + 18, rake);
			}
		}

		// The names that SetMatrix4x4 accepts, each with the owner that takes the matrix.
		const Setter<const float *> kMatrices[] = {
			VANTO_SET(const float *, "CubemapTransform", weather, x->SetCubemapTransform(value)),
			VANTO_SET(const float *, "RainDepthTransform", precipitation, x->SetRainDepthTransform(value)),
			VANTO_SET(const float *, "RainDepthProjection", precipitation, x->SetRainDepthProjection(value)),
		};
	}

	// Names with the prefix "clouds:" or "2dclouds:" are accepted without effect or warning,
	// unlike unknown names.
	void PluginCelvaneRenderer::Set(const char *name, int count, const float *values)
	{
		LockGuard guard(*this, "Set");
		// Null values are allowed with a count of 0, so each branch below has to test the count
		// before it reads.
		if (!name || (count > 0 && !values) || count < 0)
		{
			VANTO_WARN_ONCE << "PluginCelvaneRenderer::Set: null name or values" << std::endl;
			return;
		}
		const Owners o(*this);
		if (IsOneOf(name, "cloudvolume"))
			SetCloudVolume(o, count, values);
		else if (const char *rest = AfterPrefix(name, "override:"))
		{
			// On success the sky gets the whole name, prefix included; the part behind the prefix
			// serves only this message.
			if (!o.sky)
				VANTO_WARN_ONCE << "PluginCelvaneRenderer::Set keyframeoverride, value '" << rest << "' not found in keyframe." << std::endl;
			// The sky reads two values (azimuth and elevation).
			else if (count >= 2 && AllFinite(values, 2))
				o.sky->SetOverride(name, values);
			else
				VANTO_WARN << "PluginCelvaneRenderer::Set, '" << name << "' refused: it needs two finite values" << std::endl;
		}
		else if (AfterPrefix(name, "clouds:") || AfterPrefix(name, "2dclouds:"))
			return;
		else
			VANTO_WARN_ONCE << "PluginCelvaneRenderer::Set, '" << name << "' not found" << std::endl;
	}

	void PluginCelvaneRenderer::SetMatrix4x4(const char *name, const float *matrix16)
	{
		LockGuard guard(*this, "SetMatrix4x4");
		if (!name || !matrix16)
		{
			VANTO_WARN_ONCE << "PluginCelvaneRenderer::SetMatrix4x4: null name or matrix" << std::endl;
			return;
		}
		// All 16 values are tested before any owner sees the matrix, so a refused one leaves the
		// old matrix in place.
		if (!AllFinite(matrix16, 16))
		{
			VANTO_WARN << "PluginCelvaneRenderer::SetMatrix4x4, '" << name << "' refused: a value is not a finite number" << std::endl;
			return;
		}
		if (!Apply(kMatrices, *this, Owners(*this), name, matrix16))
			VANTO_WARN_ONCE << "PluginCelvaneRenderer::SetMatrix4x4, value '" << name << "' not found" << std::endl;
	}

	void PluginCelvaneRenderer::SetPointLight(int id, const float position[3], float radius, float value, const float irradiance[3])
	{
		LockGuard guard(*this, "SetPointLight");
		if (!position || !irradiance)
		{
			VANTO_WARN_ONCE << "PluginCelvaneRenderer::SetPointLight: null position or irradiance" << std::endl;
			return;
		}
		// Gathered into one array so that a single test covers all 8 values: position 3, radius 1,
		// value 1, irradiance 3.
		const float all[] = {position[0], position[1], position[2], radius, value, irradiance[0], irradiance[1], irradiance[2]};
		if (!AllFinite(all, 8))
		{
			VANTO_WARN << "PluginCelvaneRenderer::SetPointLight, light " << id << " refused: a value is not a finite number" << std::endl;
			return;
		}
		// Without a cloud renderer the light is dropped silently; it is not kept for a later one.
		if (clouds::BaseCloudRenderer *cloudRenderer = Owners(*this).cloudRenderer)
			cloudRenderer->SetPointLight(id, crossplatform::vec3(position[0], position[1], position[2]), radius, value,
										 crossplatform::vec3(irradiance[0], irradiance[1], irradiance[2]));
	}

	// True says that the name is known, not that anything was there to act on: "reset" returns
	// true even without a sky or clouds. Only "recompileshaders" answers differently.
	bool PluginCelvaneRenderer::TriggerAction(const char *name)
	{
		LockGuard guard(*this, "TriggerAction");
		const Owners o(*this);
		if (IsOneOf(name, "recompileshaders"))
		{
			// Only notes the request. The result tells whether the platform's shader build mode is
			// other than 0; the flag is set in either case.
			recompileShadersPending = true;
			return renderPlatform && renderPlatform->GetShaderBuildMode() != 0;
		}
		if (IsOneOf(name, "calcrealtime"))
		{
			// With a fixed step the clock is not read: a step of 0.5 takes a real time of 10 to
			// 10.5, however long the frame took.
			if (overrideTimeStep)
			{
				realTime += double(overrideTimeStepValue);
				return true;
			}
			timer.UpdateTimeAndRestart();
			realTime = timer.GetTotalSeconds();
			// 86400 seconds are one day: a total of 86399 is taken, while 86400 or a value that is
			// not finite replaces the timer and sets the time to 0.01.
			if (!std::isfinite(realTime) || realTime >= 86400.0f)
			{
				VANTO_WARN << "System clock returned a weird value! (" << realTime << ")" << std::endl;
				timer = base::Timer();
				realTime = 0.01;
			}
			return true;
		}
		if (IsOneOf(name, "resetskylights"))
		{
			// The skylights stay in the map; clearing both flags only marks them as having no
			// content and no finished faces.
			for (const auto &entry : skylights)
				if (entry.second)
					entry.second->hasContent = entry.second->allFacesDone = false;
			return true;
		}
		if (IsOneOf(name, "reset"))
		{
			if (o.sky)
				o.sky->Reset();
			// Either keyframer can be absent, so each is tested on its own.
			for (clouds::CloudKeyframer *k : {o.clouds, o.clouds2D})
				if (k)
					k->Reset();
			return true;
		}
		if (IsOneOf(name, "cyclecompositingview"))
		{
			SelectNextView();
			return true;
		}
		if (IsOneOf(name, "dumpprofilingtext"))
		{
			// A dump needs profiling, so this switches it on as well; it is not switched off again
			// here.
			profilingEnabled = dumpProfilingText = true;
			return true;
		}
		if (IsOneOf(name, "resetprofiling"))
		{
			// A host that changes what it draws (a benchmark's next
			// configuration) reads times of the frames after this alone.
			if (renderPlatform && renderPlatform->GetGpuProfiler())
				renderPlatform->GetGpuProfiler()->ForgetTimes();
			// Forgotten even when there is no platform or GPU profiler.
			cpuProfiler.ForgetTimes();
			return true;
		}
		if (IsOneOf(name, "clearhighlightconstellations"))
		{
			if (o.sky)
				o.sky->ClearHighlightedConstellations();
			return true;
		}
		VANTO_WARN_ONCE << "PluginCelvaneRenderer::TriggerAction, value '" << (name ? name : "(null)") << "' not found" << std::endl;
		return false;
	}
}
