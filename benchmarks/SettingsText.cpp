/*
 * Times turning settings text into a tree and a tree into text. FillSequence builds the tree for
 * both directions: the parse benchmark loads its text, made once and kept, while the write
 * benchmark fills its own output before the timed loop and asks it for text on each pass.
 */
#include "Platform/CrossPlatform/Values/TextFileInput.h"
#include "Platform/CrossPlatform/Values/TextFileOutput.h"

#include <benchmark/benchmark.h>
#include <string>

using namespace vanto::crossplatform;

namespace
{
	// A sequence-shaped tree whose text is about 1 MB: keyframers holding
	// values and arrays of keyframes with a few dozen typed values each.
	void FillSequence(TextOutput &out)
	{
		// 4 keyframers of 250 keyframes make 1,000 keyframes, and at 20 properties each, 20,000
		// floats.
		for (int keyframer = 0; keyframer < 4; keyframer++)
		{
			TextOutput *k = out.GetSubElement(("keyframer" + std::to_string(keyframer)).c_str());
			k->Set("name", "layer");
			k->Set("visible", true);
			auto &keyframes = k->GetArray("keyframes", 250);
			for (int i = 0; i < 250; i++)
			{
				TextOutput *f = keyframes[size_t(i)];
				f->Set("time", i / 250.0);
				f->Set("uid", i);
				for (int p = 0; p < 20; p++)
					f->Set(("property" + std::to_string(p)).c_str(), float(p) / 7.0f);
				f->Set("colour", vec3(0.1f, 0.2f, 0.3f));
				f->Set("wind", vec4(1, 2, 3, 4));
				f->GetSubElement("extra")->Set("label", "text value");
			}
		}
	}

	const std::string &MegabyteSequenceText()
	{
		static const std::string text = [] {
			TextFileOutput out;
			FillSequence(out);
			return out.getText();
		}();
		return text;
	}
}

static void BM_ParseSettingsText(benchmark::State &state)
{
	const std::string &text = MegabyteSequenceText();
	for (auto _ : state)
	{
		// A new reader each pass, so no load starts from an earlier one's tree.
		TextFileInput in;
		in.Load(text);
		benchmark::DoNotOptimize(in.HasArray("keyframes"));
	}
	state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
	state.counters["text_bytes"] = double(text.size());
}
BENCHMARK(BM_ParseSettingsText)->Unit(benchmark::kMillisecond);

static void BM_WriteSettingsText(benchmark::State &state)
{
	TextFileOutput out;
	FillSequence(out);
	for (auto _ : state)
	{
		std::string text = out.getText();
		benchmark::DoNotOptimize(text.data());
	}
	// The same fill made both trees, so the kept text's length stands for the bytes written per
	// pass.
	state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(MegabyteSequenceText().size()));
}
BENCHMARK(BM_WriteSettingsText)->Unit(benchmark::kMillisecond);
