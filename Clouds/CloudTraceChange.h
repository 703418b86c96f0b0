#pragma once
// What a view's amortized cloud raytrace traced its kept texels for: the
// light's directions, the layer's state, the camera and the time. A change
// beyond a threshold since the view's last trace makes every kept texel
// stale (a sun moved by hours, another cloud deck, a sky made again, a
// camera cut), and that trace then traces every texel whole; smaller
// changes heal as the amortization revisits the texels.
#include "Platform/CrossPlatform/Values/ShaderValueTypes.h"

namespace vanto::clouds
{
	struct CloudTraceState
	{
		crossplatform::vec3 directionToSun;
		crossplatform::vec3 directionToMoon;
		crossplatform::vec3 cameraMetres;
		crossplatform::vec3 viewDirection;
		crossplatform::vec3 layerCornerKm; // moves with the wind
		crossplatform::vec3 layerScales;   // 1 / (width, width, height) of the layer, per km
		float cloudiness = 0.0f;
		float extinction = 0.0f;
		crossplatform::vec4 lightResponse;
		float lightAsymmetry = 0.0f;
		crossplatform::vec3 mieRayleighRatio;
		float exposure = 1.0f;
		float timeDays = 0.0f;
		// The sky's tables, which the trace's fades and light come from: a
		// changed generation is a changed sky (the atmospherics' volume goes stale with it too).
		int skyGeneration = 0;
	};

	class CloudTraceChange
	{
	public:
		static constexpr float kMaxLightDegrees = 1.0f;
		static constexpr float kMaxTurnDegrees = 20.0f;
		static constexpr float kMaxCameraMetres = 50.0f;
		static constexpr float kMaxLayerShiftKm = 0.05f;
		static constexpr float kMaxCloudinessChange = 0.02f;
		// Of extinction, scales, light response, the air's ratio and the exposure.
		static constexpr float kMaxRelativeChange = 0.05f;
		static constexpr float kMaxAsymmetryChange = 0.02f;
		static constexpr float kMaxTimeDays = 1.0f / 1440.0f; // a minute

		// Whether the kept texels traced for the earlier state are stale for the later one.
		static bool IsJump(const CloudTraceState &earlier, const CloudTraceState &later);

		// A jump is traced whole in this many traces from it: what the trace
		// reads on the device catches up with a jump over the frames after it
		// (the sky's tables and the light table are made there a frame or two
		// later), and texels traced in between would keep the old light.
		static constexpr int kWholeTracesPerJump = 3;

		// Whether the trace about to run for the state must be whole: the
		// view's first traces, those after Reset and those after a jump.
		// Remembers the state as the last traced.
		bool Trace(const CloudTraceState &state);
		// The kept texels are gone (targets made again).
		void Reset() { traced = false; }

	private:
		CloudTraceState last;
		bool traced = false;
		int wholeTracesLeft = 0;
	};
}
