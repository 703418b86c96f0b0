// The exports that take the renderer lock, or the library's render lock,
// called from other threads while the host's render thread draws frames
// through the built plug-in: every call must wait for the frame, or find
// nothing of the frame's to race with. Under ThreadSanitizer this shows any
// state that a locked export and a frame share outside the lock; elsewhere it
// shows that no call waits for ever or breaks a frame.
#include "../HostRun.h"

#include "Clouds/CloudQueryResults.h"
#include "Plugins/UE4/PluginRenderInterface/InterfaceCodes.h"
#include "tools/CelvaneHost/HostCamera.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <dlfcn.h>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

using namespace vanto;
using namespace vanto::host;

namespace
{
	// The exports the plain host's table lacks, found in the library it opened.
	struct LockedExports
	{
		explicit LockedExports(void *library) : handle(library)
		{
			Find(set, "StaticSet");
			Find(getEnum, "StaticGetEnum");
			Find(setString, "StaticSetRenderString");
			Find(cloudLineQuery, "StaticCloudLineQuery");
			Find(floatAtPosition, "StaticGetRenderFloatAtPosition");
			Find(setValues, "StaticSetRender");
			Find(setMatrix, "StaticSetMatrix4x4");
			Find(setPointLight, "StaticSetPointLight");
			Find(setDebugCallback, "StaticSetDebugOutputCallback");
			Find(setTexture, "StaticSetRenderTexture");
			Find(unityFrameValues, "UnitySetRenderFrameValues");
			Find(unityRenderEvent, "UnityRenderEvent");
		}
		template <typename Function>
		void Find(Function &function, const char *name)
		{
			function = reinterpret_cast<Function>(dlsym(handle, name));
			if (!function)
				missing += std::string(" ") + name;
		}

		void *handle;
		std::string missing;
		void (*set)(int code, const float *values) = nullptr;
		int (*getEnum)(const char *name) = nullptr;
		void (*setString)(const char *name, const char *value) = nullptr;
		void (*cloudLineQuery)(int id, const float *start, const float *end, clouds::LineQueryResult *result) = nullptr;
		float (*floatAtPosition)(const char *name, const float *position) = nullptr;
		void (*setValues)(const char *name, int count, const float *values) = nullptr;
		void (*setMatrix)(const char *name, const float *matrix16) = nullptr;
		void (*setPointLight)(int id, const float *position, float radius, float value, const float *irradiance) = nullptr;
		void (*setDebugCallback)(void (*callback)(const char *)) = nullptr;
		int (*setTexture)(const char *name, void *nativeTexture) = nullptr;
		void (*unityFrameValues)(int viewId, const float *view, const float *projection, const float *overlay, void *depth,
								 const int *depthViewports, const int *viewports, int flags, float exposure, float gamma, int frameNumber,
								 int options, void **colour) = nullptr;
		void (*unityRenderEvent)(int eventId, int mode, void *data) = nullptr;
	};

	std::string SequenceText()
	{
		std::ifstream in(VANTO_CLOUDS_FIXTURES_DIR "/sequence.txt");
		std::stringstream text;
		text << in.rdbuf();
		return text.str();
	}

	constexpr int kSize = 64;
	// Enough frames for the other threads to go round their calls several
	// times (seven under ThreadSanitizer, whose locked calls wait for frames);
	// the frames go on, up to the most, until the property thread has gone
	// round three times, whatever the machine's load.
	constexpr int kFrames = 24, kMostFrames = 400, kRounds = 3;
	// A Unity view the host's C frames do not draw.
	constexpr int kUnityView = 5;
	constexpr int kUnityFirstEvent = 13476;

	// The host's debug-output callback: in diagnostic mode every thread's reports reach it.
	std::atomic<int> reportPieces{0};
	void CountReport(const char *) { ++reportPieces; }
}

TEST(PluginThreads, LockedExportsAndUnityFrameValuesRunBesideTheFrames)
{
	test::HostRun run(false, kSize);
	ASSERT_TRUE(run.Ready()) << run.GetFailure();
	const PluginExports &host = run.library.Exports();
	void *library = dlopen(VANTO_PLUGIN_LIBRARY, RTLD_NOW | RTLD_NOLOAD);
	ASSERT_NE(library, nullptr);
	LockedExports locked(library);
	ASSERT_TRUE(locked.missing.empty()) << "not exported:" << locked.missing;
	const std::string sequence = SequenceText();
	ASSERT_FALSE(sequence.empty());

	PluginSession &session = *run.session;
	host.SetRenderInt("maximumcubemapresolution", 32);
	host.SetRenderInt("worleytexturesize", 16);
	const Matrix view = MakeTurningViewMatrix(0);
	const Matrix projection = MakeHostProjection(1.0f, 1.0f, 0.1f);
	FrameTiming timing;
	// The first frames make the device objects and the renderer's views.
	for (int f = 0; f < 3; ++f)
		ASSERT_EQ(session.DrawFrame(view, projection, timing), RESULT_DONE) << "frame " << f;
	// Views for the other thread to remove: views are added on the render thread.
	std::vector<int> spareViews;
	int spareKeys[3] = {};
	for (int &key : spareKeys)
		spareViews.push_back(host.GetOrAddView(&key));

	locked.setDebugCallback(CountReport);
	std::atomic<bool> framesDone{false};
	std::atomic<int> rounds{0}, unityRounds{0};
	std::vector<int> frameResults;

	// The host's render thread: frames of its view, and Unity's render
	// events for the Unity view (Unity's render thread is the same thread).
	std::thread renderThread([&] {
		for (int f = 0; f < kFrames || (rounds < kRounds && f < kMostFrames); ++f)
		{
			frameResults.push_back(session.DrawFrame(view, projection, timing));
			locked.unityRenderEvent(kUnityFirstEvent + kUnityView, f % 3, nullptr);
		}
		framesDone = true;
	});

	// A game thread changing properties and asking questions.
	std::thread propertyThread([&] {
		const int timeCode = locked.getEnum("time");
		const float start[3] = {0.0f, 0.0f, 100.0f}, end[3] = {2000.0f, 0.0f, 1500.0f}, position[3] = {0.0f, 500.0f, 1200.0f};
		const float irradiance[3] = {1.0f, 0.5f, 0.25f};
		const float moonOverride[2] = {30.0f, 20.0f};
		const std::vector<float> identity = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
		std::vector<char> text(256);
		size_t removed = 0;
		for (int round = 0; !framesDone; ++round)
		{
			const float hours = 10.0f + float(round % 4);
			host.SetRenderFloat("time", hours / 24.0f);
			const float codeTime = (hours + 0.5f) / 24.0f;
			locked.set(timeCode, &codeTime);
			host.SetRenderInt("amortization", 1 + round % 2);
			host.SetRenderBool("showfades", round % 2 == 0);
			host.SetRenderBool("diagnosticmode", round % 2 == 1);
			locked.setString("HighlightConstellation", "Orion");
			locked.setString("UnHighlightConstellation", "Orion");
			if (round % 4 == 1)
				host.SetSequenceTxt(sequence.c_str());
			// One reload of the effects, which the next frame makes.
			if (round == 2)
				host.TriggerAction("recompileshaders");
			host.TriggerAction(round % 2 ? "calcrealtime" : "resetskylights");
			host.TriggerAction("cyclecompositingview");
			clouds::LineQueryResult line;
			locked.cloudLineQuery(77, start, end, &line);
			locked.floatAtPosition("Cloudiness", position);
			locked.floatAtPosition("CloudShadow", position);
			// Reading the profiling text turns the frames' profilers on.
			static const char *const texts[] = {"HighlightConstellationNames", "memory", "profiling"};
			host.GetRenderString(texts[round % 3], text.data(), int(text.size()));
			locked.setTexture("CloudShadowRT", nullptr);
			locked.setValues("override:moondirection", 2, moonOverride);
			locked.setMatrix("CubemapTransform", identity.data());
			locked.setPointLight(3, position, 50.0f, 1.0f, irradiance);
			if (removed < spareViews.size())
				host.RemoveView(spareViews[removed++]);
			++rounds;
		}
	});

	// Unity's main thread sending the Unity view's values ahead of its events.
	std::thread unityThread([&] {
		const std::vector<float> matrices(48, 0.0f);
		const int viewports[12] = {0, 0, kSize, kSize, 0, 0, kSize, kSize, 0, 0, kSize, kSize};
		int depth = 0;
		void *colour = &depth;
		for (int frame = 0; !framesDone; ++frame)
		{
			locked.unityFrameValues(kUnityView, matrices.data(), matrices.data(), matrices.data(), &depth, viewports, viewports, 0, 1.0f, 1.0f,
									frame, 0, &colour);
			++unityRounds;
			std::this_thread::sleep_for(std::chrono::milliseconds(1));
		}
	});

	renderThread.join();
	propertyThread.join();
	unityThread.join();

	EXPECT_EQ(frameResults, std::vector<int>(frameResults.size(), RESULT_DONE));
	EXPECT_GE(rounds.load(), kRounds);
	EXPECT_GT(unityRounds.load(), 1);
	locked.setDebugCallback(nullptr);
	host.SetRenderBool("diagnosticmode", false);
	dlclose(library);
	EXPECT_EQ(session.Stop(), RESULT_DONE);
}

// Two host threads that hand the plug-in a sequence text at once: the text
// is kept in one string of the library's, which both filled at once, and
// which one refilled while the other's sequence was read from it.
TEST(PluginThreads, TwoHostThreadsSetTheSequenceTextAtOnce)
{
	test::HostRun run(false, kSize);
	ASSERT_TRUE(run.Ready()) << run.GetFailure();
	const PluginExports &host = run.library.Exports();
	const std::string first = SequenceText();
	ASSERT_FALSE(first.empty());
	// Another sequence, of another length.
	std::string second = first;
	const std::string steps = "\"GodraysSteps\": \"12\"";
	ASSERT_NE(second.find(steps), std::string::npos);
	second.replace(second.find(steps), steps.size(), "\"GodraysSteps\": \"16\"");
	second += std::string(4096, '\n');
	constexpr int kCalls = 40;
	std::vector<int> results[2];
	auto give = [&](const std::string &text, std::vector<int> &out) {
		for (int i = 0; i < kCalls; ++i)
			out.push_back(host.SetSequenceTxt(text.c_str()));
	};
	std::thread a(give, std::cref(first), std::ref(results[0]));
	std::thread b(give, std::cref(second), std::ref(results[1]));
	a.join();
	b.join();
	for (const std::vector<int> &r : results)
		EXPECT_EQ(r, std::vector<int>(kCalls, RESULT_DONE)) << "each text is read whole";
	FrameTiming timing;
	EXPECT_EQ(run.session->DrawFrame(MakeTurningViewMatrix(0), MakeHostProjection(1.0f, 1.0f, 0.1f), timing), RESULT_DONE);
	EXPECT_EQ(run.session->Stop(), RESULT_DONE);
}
