// The environment's per-frame update, loading a sequence of 100 keyframes
// per keyframer from text and from the binary format, and loading a cloud
// layer of many keyframes (whose cost grows as n log n with the count).
#include "Sky/ChunkInputOutput.h"
#include "Clouds/Environment.h"
#include "Platform/CrossPlatform/Values/TextFileInput.h"
#include "Platform/CrossPlatform/Values/TextFileOutput.h"

#include <benchmark/benchmark.h>

#include <iostream>
#include <string>

namespace
{
	using vanto::clouds::Environment;

	void Fill(Environment &env, int count)
	{
		env.skyKeyframer->CreateDefaultKeyframes(count, 1.0f);
		for (vanto::clouds::CloudKeyframer *layer : {env.cloudKeyframer, env.cloud2DKeyframer})
		{
			layer->CreateEvenlySpacedKeyframes(count, 1.0f);
			for (int i = 0; i < count; ++i)
				layer->GetKeyframe(i)->cloudiness = 0.3f + 0.5f * float(i % 2);
		}
	}

	void EnvironmentUpdate(benchmark::State &state)
	{
		Environment env;
		Fill(env, 8);
		double realTime = 0.0;
		for (auto _ : state)
		{
			// One frame at 60 Hz of a sequence running 1000 times faster than real time.
			realTime += 1.0 / 60.0;
			env.skyKeyframer->AdvanceTime(float(1000.0 / 60.0 / 86400.0));
			env.SetRealTime(realTime);
			env.Update();
		}
	}
	BENCHMARK(EnvironmentUpdate);

	void LoadHundredKeyframesFromText(benchmark::State &state)
	{
		Environment source;
		Fill(source, 100);
		vanto::crossplatform::TextFileOutput out;
		source.SaveToText(out);
		const std::string text = out.getText();
		Environment env;
		for (auto _ : state)
		{
			vanto::crossplatform::TextFileInput in;
			in.Load(text);
			env.LoadFromText(in);
		}
		state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
	}
	BENCHMARK(LoadHundredKeyframesFromText)->Unit(benchmark::kMillisecond);

	void LoadHundredKeyframesFromBinary(benchmark::State &state)
	{
		Environment source;
		Fill(source, 100);
		vanto::sky::ChunkInputOutput stream;
		source.Save(stream);
		Environment env;
		for (auto _ : state)
		{
			stream.Seek(0);
			if (!env.Load(stream))
				state.SkipWithError("the sequence did not load");
		}
		state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(stream.GetSize()));
	}
	BENCHMARK(LoadHundredKeyframesFromBinary)->Unit(benchmark::kMillisecond);

	// A cloud layer of state.range(0) keyframes stored in reverse order of
	// time, the worst case for an ordered insert or a bubble sort.
	Environment &ManyCloudKeyframes(Environment &source, int n)
	{
		source.cloudKeyframer->CreateEvenlySpacedKeyframes(n, 1.0f);
		for (int i = 0; i < n; ++i)
			source.cloudKeyframer->GetKeyframe(i)->time = 1.0f - float(i) / float(n);
		return source;
	}

	void LoadManyCloudKeyframesFromBinary(benchmark::State &state)
	{
		Environment source;
		vanto::sky::ChunkInputOutput stream;
		ManyCloudKeyframes(source, int(state.range(0))).Save(stream);
		Environment env;
		for (auto _ : state)
		{
			stream.Seek(0);
			if (!env.Load(stream))
				state.SkipWithError("the sequence did not load");
			env.cloudKeyframer->SortKeyframes();
		}
		state.SetComplexityN(state.range(0));
	}
	BENCHMARK(LoadManyCloudKeyframesFromBinary)->RangeMultiplier(4)->Range(4096, 65536)->Unit(benchmark::kMillisecond)->Complexity();

	void LoadManyCloudKeyframesFromText(benchmark::State &state)
	{
		Environment source;
		vanto::crossplatform::TextFileOutput out;
		ManyCloudKeyframes(source, int(state.range(0))).SaveToText(out);
		const std::string text = out.getText();
		Environment env;
		for (auto _ : state)
		{
			vanto::crossplatform::TextFileInput in;
			in.Load(text);
			if (!env.LoadFromText(in))
				state.SkipWithError("the sequence did not load");
		}
		state.SetComplexityN(state.range(0));
	}
	BENCHMARK(LoadManyCloudKeyframesFromText)->RangeMultiplier(4)->Range(4096, 65536)->Unit(benchmark::kMillisecond)->Complexity();
}
