#pragma once
#include <string>
#include <unordered_map>

namespace vanto::base
{
	// One named scope under one parent in a profiler's tree. Children are keyed
	// by the address of the name text, not its content, so a lookup costs no
	// text comparison; callers pass names with static storage.
	struct ProfileData
	{
		virtual ~ProfileData() = default;

		std::string name;		  // text passed to the last Begin
		float time = 0.0f;		  // smoothed milliseconds
		float gpuTime = 0.0f;	  // kept for the GPU profiler
		float frameTime = 0.0f;	  // milliseconds in the scope this frame, all openings summed
		float start = 0.0f;		  // profiler clock when last opened
		float overhead = 0.0f;	  // profiler overhead charged this frame
		bool QueryStarted = false;	// GPU profiler: queries begun, not yet ended
		bool QueryFinished = false; // GPU profiler: queries ended, results not yet read
		bool gpuFlag = false;		// kept for the GPU profiler
		bool updated = false;		// opened during the current frame
		ProfileData *parent = nullptr;
		std::string fullName;		 // kept for the GPU profiler
		std::string unqualifiedName; // name text at creation; the report prints it
		std::wstring wideName;		 // kept for the GPU profiler
		int counter = 0;			 // reset when opened and when a frame starts
		int idleFrameCount = 0;		 // GPU profiler: frames in a row not updated
		std::unordered_map<const char *, ProfileData *> children;
	};
}
