#pragma once
// Whether a view's main cloud trace may keep the texels of its last traces.
// The trace writes cube faces about the camera, each texel from its
// direction, fixed by its place in its face, from what the trace is made of
// and from the view's depth there: while what it is made from holds (a view
// that only turns under a still sun, sky and clouds), a texel traced from
// it is what a new trace would write wherever the depth there is the one it
// was traced under. The view's combined depth is double-buffered and swapped
// by each depth downscale: after exactly one downscale the other buffer
// holds the depth the last trace read, over all of its range, and the trace
// compares the two texel by texel, tracing again where they differ; as each
// trace from the same inputs compares, a texel traced from them was traced
// under the depth it has now. Once every texel of the range has been traced
// from the inputs (a trace of one texel a cell; with amortization, a whole
// pattern of cells), the trace keeps them and traces only the cells that
// came into the range or under another depth.
#include "Clouds/CloudTraceInputs.h"

namespace vanto::crossplatform
{
	class Texture;
}

namespace vanto::clouds
{
	class KeptCloudTrace
	{
	public:
		// CloudPerViewConstants::keepTraced: as every trace before, traced
		// again where the depth moved, or kept where it did not.
		enum Mode
		{
			kTrace = 0,
			kCompare = 1,
			kKeep = 2
		};

		// Before a main trace from the inputs reading the depth (null without
		// one): what it does with the texels of the last. previousDepth is the
		// other buffer of the view's combined depth, depthSwaps the count of
		// their swaps; jitterFrame the amortization's frame counter, whose
		// patternFrames consecutive frames visit every texel of a cell (1
		// without amortization, when the counter is not read).
		// Remembers the trace as the last.
		Mode Keep(const CloudTraceInputs &inputs, const crossplatform::Texture *depth, const crossplatform::Texture *previousDepth, int depthSwaps,
				  int jitterFrame, int patternFrames);
		// The last trace's texels are gone (targets made again or cleared) or
		// were not traced to be kept (a cube view).
		void Forget() { traces = 0; }
		// The camera the traces in a row from the held inputs are made from.
		const crossplatform::vec3 &GetTracedCameraKm() const { return held.GetCameraKm(); }
		static constexpr int kCountedTraces = 1 << 20;

	private:
		CloudTraceInputs held;
		const crossplatform::Texture *heldDepth = nullptr;
		int heldSwaps = 0, heldJitterFrame = 0;
		// Traces in a row from the held inputs, each comparing the depth.
		int traces = 0;
	};
}
