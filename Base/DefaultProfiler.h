#pragma once
#include "Base/ProfilingInterface.h"
#include "Base/Timer.h"

namespace vanto::base
{
	// The CPU profiler: times scopes with a Timer and smooths each scope's
	// time over many frames.
	class DefaultProfiler : public ProfilingInterface
	{
	public:
		DefaultProfiler();
		~DefaultProfiler() override;

		ProfileData *CreateProfileData() const override;
		ProfileData *GetChild(ProfileData *parent, int index) override;
		void Begin(const char *name) override;
		void End() override;
		// Smooths the times of levels below the max level, when some top-level
		// scope was opened this frame.
		void EndFrame() override;

	private:
		float overheadPerScope = 0.0f; // milliseconds; charged by End
		Timer timer;				   // the profiler clock

		void Smooth(ProfileData *node, int atLevel);
	};
}
