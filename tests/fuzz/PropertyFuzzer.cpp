// libFuzzer target for the plug-in's properties: each input is a run of
// calls to the property exports (by name and by code, getters, setters,
// actions and the position queries) with arbitrary names and values, on a
// renderer that the plug-in made on a lavapipe device as a host would.
// Build and run with scripts/fuzz-properties.sh.
#include "Plugins/UE4/PluginRenderInterface/InterfaceCodes.h"
#include "Plugins/UE4/PluginRenderInterface/LifeCycleExports.h"
#include "Plugins/UE4/PluginRenderInterface/PluginCelvaneRenderer.h"
#include "Plugins/UE4/PluginRenderInterface/PluginLifeCycle.h"
#include "Plugins/UE4/PluginRenderInterface/PropertyExports.h"
#include "Plugins/UE4/PluginRenderInterface/QueryExports.h"

#include "Clouds/CloudKeyframer.h"
#include "Sky/SkyKeyframer.h"
#include "tools/HeadlessHost/HeadlessDevice.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <iostream>
#include <streambuf>
#include <string>
#include <vector>

namespace
{
	// There is no buffer behind it, so each character written arrives in overflow. Returning the
	// character instead of end-of-file reports success and keeps the streams out of their failed
	// state.
	class NullBuffer : public std::streambuf
	{
	protected:
		int overflow(int c) override { return c; }
	};

	// Global because std::cout and std::cerr go on holding its address after LLVMFuzzerInitialize
	// has returned.
	NullBuffer nullBuffer;

	// Names the renderer knows, so that inputs reach past the not-found
	// warnings; the fuzzer also bends them (case, prefixes, suffixes) and
	// makes names of its own.
	const char *const kNames[] = {
		"time", "jumptotime", "latitudedegrees", "longitudedegrees", "cloudshadowrangekm", "cloudshadowrange", "downscale",
		"depthsamplingpixelrange", "interpolationtimeseconds", "interpolationtimedays", "rainfallspeedms", "snowfallspeedms",
		"raindropsizemm", "snowflakesizemm", "nearestrainmetres", "raindepthtexturescale", "minimumstarpixelsize",
		"simplecloudshadowing", "simplecloudshadowsharpness", "CloudThresholdDistanceKm", "cloudiness", "realtime",
		"overridetimestepvalue", "maxsunradiance", "minthreshold", "referencespectralradiance", "MaxViewAgeFrames",
		"sunazimuthdegrees", "sunelevationdegrees", "moonazimuthdegrees", "moonelevationdegrees", "sunirradiancered",
		"combinedirradianceblue", "ambientradiancegreen", "cloudshadoworigin.x", "cloudshadowscalekm.z", "cloudshadoworigin",
		"sky:visibility", "sky:haze", "clouds:CloudShadowRange", "2dclouds:Cloudiness", "clouds:keyframebyindex",
		"clouds:nextkeyframeaftertime", "clouds:previouskeyframebeforetime", "interpolationmode", "worleytexturesize",
		"cloudsteps", "raytracesteps", "maximumcubemapresolution", "MaximumCubemapResolution", "maxviewageframes",
		"precipitationoptions", "amortization", "atmosphericsamortization", "maxcpuprofilelevel", "maxgpuprofilelevel",
		"cloudshadowresolution", "startdaynumber", "godraysgrid.x", "godraysgrid.y", "godraysgrid.z", "numskykeyframes",
		"nextmodifiableskykeyframe", "nextmodifiablecloudkeyframe", "interpolatedcloudkeyframe", "interpolatedskykeyframe",
		"compositedebugmode", "showfades", "profiling", "onscreenprofiling", "profilingbarriers", "ShowLightningOverlay", "GridRendering",
		"showcubemaps", "simulationtime", "rendersky", "reversedepth", "overridetimestep", "instantupdate", "wrapclouds",
		"AnyOverlays", "showcelestialobjects", "cansaveandrestore", "memory", "ConstellationNames",
		"HighlightConstellationNames", "HighlightConstellation", "UnHighlightConstellation", "CubemapTransform",
		"RainDepthTransform", "RainDepthProjection", "cloudvolume", "override:sundirection", "override:moondirection",
		"calcrealtime", "resetskylights", "reset", "cyclecompositingview", "dumpprofilingtext",
		"clearhighlightconstellations", "recompileshaders", "Cloudiness", "Precipitation", "Rain", "Snow", "CloudShadow",
		"sizeof:RenderFrameStruct", "profiling:cpu", "sundirection", "godraysgridy", "AtmosphericsAmortization",
	};

	std::string Name(FuzzedDataProvider &in)
	{
		// Four equally likely sources: free bytes, a known name behind "render:", a bent known
		// name, and a known name as it stands. Free bytes may contain a zero, and the exports then
		// see only the part before it, because Call passes a C string.
		switch (in.ConsumeIntegralInRange(0, 3))
		{
		case 0:
			return in.ConsumeRandomLengthString(48);
		case 1:
			return std::string("render:") + in.PickValueInArray(kNames);
		case 2:
		{
			std::string name = in.PickValueInArray(kNames);
			// Flipping bit 0x20 changes the case of a letter, as in 'T' (0x54) to 't' (0x74).
			// Other characters turn into something else: '.' (0x2E) becomes the control character
			// 0x0E.
			for (char &c : name)
				if (in.ConsumeBool())
					c = char(c ^ 0x20);
			// The suffix may be empty, which leaves a name that differs from a known one in case
			// at most if only letters were flipped.
			return name + in.ConsumeRandomLengthString(4);
		}
		default:
			return in.PickValueInArray(kNames);
		}
	}

	// Floats as a host might send them: ordinary, huge, tiny, NaN or infinite.
	float Value(FuzzedDataProvider &in) { return in.ConsumeFloatingPoint<float>(); }

	int Code(FuzzedDataProvider &in)
	{
		static const int kCodes[] = {0,	   1001, 2001, 2002, 2003, 2004, 2005, 2006, 2007, 2008, 2009, 2010, 2011, 2012, 2013, 2014, 2015,
									 2016, 2017, 2018, 4001, 4002, 4003, 4004, 5001, 5002, 5003, 5004, 5005, 5006, 5007, 5008, 5009,
									 5010, 5011, 5012, 5013};
		// Half of the codes come from the table and reach real properties; the others are
		// arbitrary integers, nearly all of them unknown.
		return in.ConsumeBool() ? in.PickValueInArray(kCodes) : in.ConsumeIntegral<int>();
	}

	// The 32-bit values of a buffer, each a float or an int as the input says.
	std::vector<float> Values(FuzzedDataProvider &in, size_t count)
	{
		// The vector has the full count even when the input runs out, so callers can index it
		// without a check.
		std::vector<float> values(count);
		for (float &v : values)
		{
			if (in.ConsumeBool())
				v = Value(in);
			else
			{
				// A small range, so that values read as ids or indices often hit something, with a
				// few negative ones among them.
				const int i = in.ConsumeIntegralInRange(-4, 64);
				// Copies the bits, where an assignment would turn 3 into 3.0f. Read as floats, the
				// negative values are NaN and the small positive ones are tiny denormals, so float
				// properties get those too.
				std::memcpy(&v, &i, sizeof(i));
			}
		}
		return values;
	}

	// Makes one export call. The order in which values are taken from the input decides what a
	// saved input does, so adding, moving or renumbering cases changes what existing inputs
	// replay.
	void Call(FuzzedDataProvider &in)
	{
		const std::string name = Name(in);
		// About one name in 64 is null. The pointer refers to the local string above, which
		// therefore has to live until the end of the call.
		const char *n = in.ConsumeIntegralInRange(0, 63) == 0 ? nullptr : name.c_str();
		// Once the input is used up the provider gives the lowest value of each range, so such a
		// call has a null name and takes case 0.
		switch (in.ConsumeIntegralInRange(0, 21))
		{
		case 0:
			StaticSetRenderFloat(n, Value(in));
			break;
		case 1:
			StaticSetRenderInt(n, in.ConsumeIntegral<int>());
			break;
		case 2:
			StaticSetRenderBool(n, in.ConsumeBool());
			break;
		case 3:
			StaticGetRenderFloat(n);
			break;
		case 4:
		{
			// The length matches the count of 4 passed below. When null is passed instead, the
			// count stays at 4.
			std::vector<float> params = Values(in, 4);
			StaticGetRenderInt(n, 4, in.ConsumeBool() ? params.data() : nullptr);
			break;
		}
		case 5:
			StaticGetRenderBool(n);
			break;
		case 6:
		{
			const int size = in.ConsumeIntegralInRange(-2, 64);
			// One more than the size, so the buffer is never empty and data() can be used even for
			// sizes of zero or less: -2 gives one byte, 64 gives 65.
			std::vector<char> buffer(size_t(std::max(size, 0)) + 1);
			StaticGetRenderString(n, in.ConsumeBool() ? buffer.data() : nullptr, size);
			break;
		}
		case 7:
			StaticHasRenderFloat(n);
			StaticHasRenderInt(n);
			StaticGetEnum(n);
			break;
		case 8:
		{
			// Three floats is all the room there is; a code that answers with more would write
			// past it, so enlarge this before adding one.
			float buffer[3] = {};
			StaticGet(Code(in), buffer);
			break;
		}
		case 9:
		{
			std::vector<float> values = Values(in, 3);
			StaticSet(Code(in), values.data());
			break;
		}
		case 10:
		{
			// Ids stay few, so that a long run's cloud volumes stay few too.
			const int count = in.ConsumeIntegralInRange(0, 24);
			// A count of zero gives an empty vector, and null is passed for it. Other counts come
			// with exactly that many values.
			std::vector<float> values = Values(in, size_t(count));
			StaticSetRender(n, count, values.empty() ? nullptr : values.data());
			break;
		}
		case 11:
		{
			std::vector<float> matrix = Values(in, 16);
			StaticSetMatrix4x4(n, in.ConsumeBool() ? matrix.data() : nullptr);
			break;
		}
		case 12:
			StaticTriggerAction(n);
			break;
		case 13:
		{
			std::vector<float> position = Values(in, 3);
			StaticGetRenderFloatAtPosition(n, position.data());
			break;
		}
		case 14:
		{
			std::vector<float> position = Values(in, 3);
			StaticGetFloatAtPosition(Code(in), position.data(), in.ConsumeIntegralInRange(0, 7));
			break;
		}
		case 15:
		{
			// Seven values cover all the arguments: three at the front, v[3] and v[4] on their
			// own, and three from v[4] on for the last pointer, which shares v[4].
			std::vector<float> v = Values(in, 7);
			StaticSetPointLight(in.ConsumeIntegralInRange(0, 7), v.data(), v[3], v[4], in.ConsumeBool() ? v.data() + 4 : nullptr);
			break;
		}
		case 16:
		{
			const std::string text = in.ConsumeRandomLengthString(32);
			StaticSetRenderString(n, in.ConsumeBool() ? text.c_str() : nullptr);
			break;
		}
		case 17:
		{
			// The number of queries passed below is 0 to 2 and so never exceeds this array. Half
			// of the types are the cloud point query, the rest any 64-bit value; ids stay within 0
			// to 7 so that later calls meet the same ones again.
			vanto::QueryRequest requests[2] = {};
			for (vanto::QueryRequest &r : requests)
			{
				r.type = in.ConsumeBool() ? vanto::QueryRequest::kCloudPointQuery : in.ConsumeIntegral<int64_t>();
				r.queryId = in.ConsumeIntegralInRange(0, 7);
				for (float &p : r.position)
					p = Value(in);
			}
			StaticProcessQueries(in.ConsumeIntegralInRange(0, 2), requests);
			break;
		}
		case 18:
		{
			// Two groups of three, then v[6] on its own, which is also the first of the three
			// values behind the last pointer.
			std::vector<float> v = Values(in, 9);
			StaticSpawnLightning2(v.data(), v.data() + 3, v[6], in.ConsumeBool() ? v.data() + 6 : nullptr);
			break;
		}
		case 19:
		{
			// The count goes up to the array's length and down to -1. Null may come with a count
			// other than zero.
			vanto::LightningBoltRecord bolts[2];
			StaticGetLightningBolts(in.ConsumeBool() ? bolts : nullptr, in.ConsumeIntegralInRange(-1, 2));
			break;
		}
		case 20:
		{
			std::vector<float> position = Values(in, 6);
			vanto::clouds::LineQueryResult line;
			StaticCloudLineQuery(in.ConsumeIntegralInRange(0, 7), position.data(), position.data() + 3, in.ConsumeBool() ? &line : nullptr);
			break;
		}
		default:
		{
			// Reached by 21, the top of the range. Both queries share one position but draw their
			// ids separately.
			std::vector<float> position = Values(in, 3);
			vanto::clouds::VolumeQueryResult volume;
			StaticCloudPointQuery(in.ConsumeIntegralInRange(0, 7), position.data(), &volume);
			vanto::sky::LightingQueryResult lighting;
			StaticLightingQuery(in.ConsumeIntegralInRange(0, 7), position.data(), &lighting);
			break;
		}
		}
	}

	// What a run of inputs would otherwise pile up: highlighted names and cloud volumes.
	void ForgetCollections()
	{
		// Runs after each input, because one renderer serves the whole process. Other settings
		// stay as the input left them and carry over to the next.
		vanto::PluginCelvaneRenderer *renderer = vanto::GetPluginRenderer();
		if (!renderer)
			return;
		vanto::clouds::Environment *environment = renderer->GetEnvironment();
		environment->skyKeyframer->ClearHighlightedConstellations();
		// The ids are collected first, since removing a volume inside the first loop would change
		// the collection being walked.
		std::vector<int> ids;
		for (const auto &entry : environment->cloudKeyframer->GetCloudVolumes())
			ids.push_back(entry.first);
		for (int id : ids)
			environment->cloudKeyframer->RemoveCloudVolume(id);
	}
}

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
	// Static, so that the device outlives this function: the plug-in is given its record and
	// command buffer and goes on using them for each input.
	static vanto::vulkan::HeadlessDevice device{false};
	if (!device.IsValid())
	{
		std::fprintf(stderr, "No Vulkan device: %s\n", device.GetFailure().c_str());
		std::exit(1);
	}
	// The shader path and the device have to be in place before StaticInitInterface, which makes
	// the renderer from them.
	StaticPushPath("ShaderBinaryPath", VANTO_SHADER_BINARY_DIR);
	StaticSetGraphicsDeviceAndContext(device.GetDeviceRecord(), device.GetCommandBufferPointer(), vanto::RENDERER_VULKAN, 0);
	if (StaticInitInterface() != vanto::RESULT_DONE)
	{
		std::fprintf(stderr, "The plug-in made no renderer\n");
		std::exit(1);
	}
	// Warnings are expected for most inputs; keep the fuzzer's output readable.
	std::cerr.rdbuf(&nullBuffer);
	// Done last, so that messages from the set-up are still seen. Only the C++ streams are
	// silenced; what is written to stderr through C functions still appears.
	std::cout.rdbuf(&nullBuffer);
	return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	FuzzedDataProvider in(data, size);
	// At most 32 calls, which bounds the time for a long input. The check is made between calls,
	// so one that starts on the last bytes still completes with the provider's fallback values. An
	// empty input makes no call.
	for (int calls = 0; calls < 32 && in.remaining_bytes() > 0; ++calls)
		Call(in);
	ForgetCollections();
	return 0;
}
