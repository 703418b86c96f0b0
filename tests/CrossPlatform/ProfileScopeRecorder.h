/*
 * Turns profiler scopes and recorded platform calls into one nested text that tests can compare.
 * The CPU and the GPU recorder each forward their scopes to a trace of their own, and both traces
 * watch the same list of calls. ProfileScopeRecorder registers the pair on construction and
 * removes it on destruction, so it has to exist before the code under test opens its scopes.
 */
#pragma once
// Registers a CPU profiler for the calling thread and a GPU profiler for a
// device context that both write the scopes they see as text, "A{B{}}", with
// the kinds of the platform calls made inside, "A{[DrawQuad]}".
#include "Base/ProfilingInterface.h"
#include "Platform/CrossPlatform/GpuProfilingInterface.h"
#include "support/RecordingRenderPlatform.h"

#include <string>
#include <vector>

namespace vanto::test
{
	class ScopeTrace
	{
	public:
		// Starting at the current size leaves out calls made before the trace existed.
		explicit ScopeTrace(const std::vector<RecordedCall> &c) : calls(c), seen(c.size()) {}
		void Begin(const char *name)
		{
			// Pending calls are written before the brace opens, so they land in the enclosing
			// scope, not in the new one.
			Flush();
			text += std::string(name ? name : "(null)") + "{";
		}
		void End()
		{
			Flush();
			text += "}";
		}
		const std::string &Text()
		{
			// Picks up calls made since the last scope opened or closed, which nothing else has
			// written yet.
			Flush();
			return text;
		}

	private:
		void Flush()
		{
			// An index stays valid when the vector reallocates. The list may only grow, though:
			// after a clear, new calls below the old position would be skipped.
			for (; seen < calls.size(); seen++)
				text += "[" + calls[seen].kind + "]";
		}
		// A reference, so the caller's list must outlive the trace.
		const std::vector<RecordedCall> &calls;
		size_t seen;
		std::string text;
	};

	class CpuScopeRecorder : public base::ProfilingInterface
	{
	public:
		explicit CpuScopeRecorder(const std::vector<RecordedCall> &calls) : trace(calls) {}
		base::ProfileData *CreateProfileData() const override { return new base::ProfileData; }
		void Begin(const char *name) override { trace.Begin(name); }
		void End() override { trace.End(); }
		void EndFrame() override {}
		ScopeTrace trace;
	};

	class GpuScopeRecorder : public crossplatform::GpuProfilingInterface
	{
	public:
		explicit GpuScopeRecorder(const std::vector<RecordedCall> &calls) : trace(calls) {}
		base::ProfileData *CreateProfileData() const override { return new base::ProfileData; }
		void InvalidateDeviceObjects() override {}
		void Begin(crossplatform::DeviceContext &, const char *name) override { trace.Begin(name); }
		void End(crossplatform::DeviceContext &) override { trace.End(); }
		void StartFrame(crossplatform::DeviceContext &) override {}
		void EndFrame(crossplatform::DeviceContext &) override {}
		const std::string &GetDebugText(int) override { return text; }
		ScopeTrace trace;
		std::string text;
	};

	// Both recorders, registered for the lifetime of this object.
	class ProfileScopeRecorder
	{
	public:
		ProfileScopeRecorder(crossplatform::DeviceContext &c, const std::vector<RecordedCall> &calls) : context(c), cpu(calls), gpu(calls)
		{
			base::SetProfilingInterface(base::GetThreadId(), &cpu);
			crossplatform::SetGpuProfilingInterface(&context, &gpu);
		}
		~ProfileScopeRecorder()
		{
			// The destructor clears the entry of the thread it runs on, so the object has to be
			// destroyed on the thread that created it. Earlier registrations are not restored.
			base::SetProfilingInterface(base::GetThreadId(), nullptr);
			crossplatform::SetGpuProfilingInterface(&context, nullptr);
		}
		// The registered pointers lead to members of this very object, and destroying a copy would
		// remove the registration while the original is still in use.
		ProfileScopeRecorder(const ProfileScopeRecorder &) = delete;
		ProfileScopeRecorder &operator=(const ProfileScopeRecorder &) = delete;

		crossplatform::DeviceContext &context;
		CpuScopeRecorder cpu;
		GpuScopeRecorder gpu;
	};
}
