// When a view's cloud trace keeps the texels of its last traces: traces in a
// row from the same inputs, each after exactly one swap of the view's depth,
// compare the depth and then keep; any moved input brings back the trace.
#include "Clouds/KeptCloudTrace.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using namespace vanto;
using clouds::CloudTraceInputs;
using clouds::KeptCloudTrace;
using crossplatform::vec3;

namespace
{
	// Stand-ins for the two buffers of a view's combined depth: only their identities are read.
	const crossplatform::Texture *const kDepthA = reinterpret_cast<const crossplatform::Texture *>(0x1000);
	const crossplatform::Texture *const kDepthB = reinterpret_cast<const crossplatform::Texture *>(0x2000);

	struct TraceFrame
	{
		float constant = 1.5f;
		int64_t version = 7;
		const void *technique = &kDepthA;
		bool followed = true;
		vec3 cameraKm = vec3(0.1f, -0.2f, 0.2f);

		CloudTraceInputs Inputs() const
		{
			CloudTraceInputs in;
			in.AddBytes(&constant, sizeof(constant));
			in.AddVersion(version);
			in.AddObject(technique);
			in.AddTexture(nullptr);
			in.SetCameraKm(cameraKm);
			if (!followed)
				in.SetUnfollowed();
			return in;
		}
	};

	// A view's traces: each frame's depth downscale swaps the buffers and
	// moves the amortization on by a frame before the trace.
	struct TracingView
	{
		KeptCloudTrace kept;
		int swaps = 0, jitter = 0;

		KeptCloudTrace::Mode Trace(const TraceFrame &f, int patternFrames = 1, int swapsBefore = 1, int jitterSteps = 1)
		{
			swaps += swapsBefore;
			jitter += jitterSteps;
			const bool even = swaps % 2 == 0;
			return kept.Keep(f.Inputs(), even ? kDepthA : kDepthB, even ? kDepthB : kDepthA, swaps, jitter, patternFrames);
		}
	};
}

TEST(KeptCloudTrace, TracesInARowFromTheSameInputsCompareTheDepthUntilThePatternIsTracedThenKeep)
{
	TracingView one;
	EXPECT_EQ(one.Trace(TraceFrame()), KeptCloudTrace::kTrace);
	for (int i = 0; i < 3; i++)
		EXPECT_EQ(one.Trace(TraceFrame()), KeptCloudTrace::kKeep);
	// Amortized over 6 cells: 6 traces from the inputs before every texel was traced from them.
	TracingView six;
	EXPECT_EQ(six.Trace(TraceFrame(), 6), KeptCloudTrace::kTrace);
	for (int i = 1; i < 6; i++)
		EXPECT_EQ(six.Trace(TraceFrame(), 6), KeptCloudTrace::kCompare) << i;
	EXPECT_EQ(six.Trace(TraceFrame(), 6), KeptCloudTrace::kKeep);
	// Without depth the swaps are not read.
	KeptCloudTrace noDepth;
	const CloudTraceInputs in = TraceFrame().Inputs();
	EXPECT_EQ(noDepth.Keep(in, nullptr, nullptr, 0, 0, 1), KeptCloudTrace::kTrace);
	EXPECT_EQ(noDepth.Keep(in, nullptr, nullptr, 0, 0, 1), KeptCloudTrace::kKeep);
	// A camera a few float steps off is the same; the kept camera is the first one's.
	TracingView turning;
	TraceFrame f;
	turning.Trace(f);
	const vec3 first = turning.kept.GetTracedCameraKm();
	f.cameraKm = vec3(0.1f, -0.2f, 0.2f + 1e-7f);
	EXPECT_EQ(turning.Trace(f), KeptCloudTrace::kKeep);
	EXPECT_EQ(turning.kept.GetTracedCameraKm().z, first.z);
}

TEST(KeptCloudTrace, EachMovedInputBringsBackTheTrace)
{
	struct Case
	{
		std::string name;
		std::function<KeptCloudTrace::Mode(TracingView &, TraceFrame &)> move;
	};
	const std::vector<Case> cases = {
		{"a constant", [](TracingView &v, TraceFrame &f) { f.constant = 1.5000001f; return v.Trace(f); }},
		{"a version", [](TracingView &v, TraceFrame &f) { f.version++; return v.Trace(f); }},
		{"the technique or a texture", [](TracingView &v, TraceFrame &f) { f.technique = &kDepthB; return v.Trace(f); }},
		{"the camera beyond rounding", [](TracingView &v, TraceFrame &f) { f.cameraKm.x += 1e-5f; return v.Trace(f); }},
		{"a texture no version follows", [](TracingView &v, TraceFrame &f) { f.followed = false; return v.Trace(f); }},
		{"no depth downscale since", [](TracingView &v, TraceFrame &f) { return v.Trace(f, 1, 0); }},
		{"two depth downscales since", [](TracingView &v, TraceFrame &f) { return v.Trace(f, 1, 2); }},
		{"an amortized frame skipped", [](TracingView &v, TraceFrame &f) { return v.Trace(f, 6, 1, 2); }},
		{"the targets cleared", [](TracingView &v, TraceFrame &f) { v.kept.Forget(); return v.Trace(f); }},
		{"the depth from elsewhere", [](TracingView &v, TraceFrame &f) { v.swaps++; return v.kept.Keep(f.Inputs(), kDepthB, nullptr, v.swaps, 0, 1); }},
	};
	for (const Case &c : cases)
	{
		TracingView v;
		TraceFrame f;
		for (int i = 0; i < 8; i++)
			v.Trace(f, c.name == "an amortized frame skipped" ? 6 : 1);
		EXPECT_EQ(c.move(v, f), KeptCloudTrace::kTrace) << c.name;
		// The inputs moved stay: the next trace from them in turn compares or keeps, unless nothing follows them.
		const KeptCloudTrace::Mode next = v.Trace(f, c.name == "an amortized frame skipped" ? 6 : 1);
		EXPECT_EQ(next != KeptCloudTrace::kTrace, f.followed) << c.name;
	}
}
