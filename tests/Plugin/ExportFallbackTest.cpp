// Every export of the built library, called as a host would before any
// device: each answers its fallback and does nothing else. The table is also
// the register of the C interface: the library must export exactly its names.
#include "Plugins/UE4/PluginRenderInterface/FrameExports.h"
#include "Plugins/UE4/PluginRenderInterface/InterfaceCodes.h"
#include "Plugins/UE4/PluginRenderInterface/KeyframeExports.h"
#include "Plugins/UE4/PluginRenderInterface/LifeCycleExports.h"
#include "Plugins/UE4/PluginRenderInterface/PropertyExports.h"
#include "Plugins/UE4/PluginRenderInterface/QueryExports.h"
#include "Clouds/CloudQueryResults.h"
#include "Sky/LightingQueryResult.h"
#include "Plugins/UE4/PluginRenderInterface/SequenceExports.h"
#include "Plugins/UE4/PluginRenderInterface/SkylightExports.h"
#include "Plugins/Unity/UnityExports.h"
#include "support/SharedLibrary.h"
#include "support/StreamCapture.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <iostream>
#include <memory>
#include <set>
#include <string>
#include <vector>

using namespace vanto;

namespace
{
	// One row of the export table: a name and a call that judges the answer. Both tests read the
	// same rows: one runs the calls, the other compares the names with the library's symbol table,
	// so a new export needs a row here and a removed one must lose its row.
	struct FallbackCase
	{
		const char *name;
		// Calls the library's export and tells whether it answered its fallback.
		std::function<bool(void *library)> answersFallback;
	};

	// Finds an export by name and gives it the function type the caller asks for. The cast cannot
	// check that type; it is right only because rows take it from the header's declaration, which
	// must match the library that was built. For a missing export the result is null, and the
	// macro below tests f before calling, so the row answers false and does not crash.
	template <typename Function>
	Function Symbol(void *library, const char *name)
	{
		return reinterpret_cast<Function>(test::FindExport(library, name));
	}

	// f is the library's export of that name, typed by its declaration.
#define VANTO_FALLBACK(name, ...) \
	FallbackCase { #name, [](void *library) { auto f = Symbol<decltype(&::name)>(library, #name); return f && (__VA_ARGS__); } }

	// Builds the table on first use and returns the same one afterwards. The arguments below are
	// static for two reasons: a lambda without captures may name a static local, and the rows keep
	// using them after this function has returned. They are shared, so a row that checks an output
	// first writes its own starting value.
	const std::vector<FallbackCase> &Cases()
	{
		// Two rows use this to see how much an export writes. StaticGet starts with 1 in the first
		// two floats and must leave 0 and 1, so its fallback writes one float;
		// StaticFillColourTable must return false and leave its 1 untouched.
		static float probe[16] = {};
		static CopySkylightStruct copy;
		static RenderFrameStruct frame = [] {
			RenderFrameStruct f;
			std::memset(static_cast<void *>(&f), 0, sizeof(f));
			return f;
		}();
		static const float matrix[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
		static const HostViewport viewports[3] = {{0, 0, 4, 4}, {}, {}};
		// The rows for single queries set valid to 1 before the call and expect 0 after it, so an
		// export that wrote nothing would fail. A fresh result could not tell the two apart if it
		// began at 0.
		static clouds::VolumeQueryResult volume;
		static clouds::LineQueryResult line;
		static sky::LightingQueryResult lighting;
		// Here valid must still be true afterwards: without a renderer StaticProcessQueries leaves
		// it as it was, unlike the single queries, which clear it in their result.
		static QueryRequest request{QueryRequest::kCloudPointQuery, 0, 0.0f, 1, {0.0f, 0.0f, 0.0f}, true};
		static LightningBoltRecord bolt;
		// Each condition is one expression. Exports that return nothing mostly use the comma form
		// (f(...), true), which proves only that the symbol exists and the call returns; others
		// compare a result. Several rows repeat the call with null, which can have its own answer:
		// StaticSetSequenceTxt gives RESULT_NOT_READY for text but RESULT_FAILED for null. The
		// Unity getters must return a function, which is then called too. Rows run in order on one
		// library, so none may leave a renderer behind.
		static const std::vector<FallbackCase> cases = {
			// Life cycle: no device, so no renderer.
			VANTO_FALLBACK(StaticSetMemoryInterface, (f(nullptr), true)),
			VANTO_FALLBACK(StaticSetFileLoader, (f(nullptr), true)),
			VANTO_FALLBACK(StaticEnableLogging, (f(nullptr), true)),
			VANTO_FALLBACK(StaticSetDebugOutputCallback, (f(nullptr), true)),
			VANTO_FALLBACK(StaticSetGraphicsDeviceAndContext, (f(nullptr, nullptr, RENDERER_NONE, 1), true)),
			VANTO_FALLBACK(StaticSetGraphicsDevice, (f(nullptr, RENDERER_NONE, 1), true)),
			VANTO_FALLBACK(StaticOnDeviceChanged, f() == RESULT_DONE),
			VANTO_FALLBACK(StaticInitInterface, f() == RESULT_FAILED),
			VANTO_FALLBACK(StaticShutDownInterface, f() == RESULT_DONE),
			VANTO_FALLBACK(StaticPushPath, (f("TexturePath", "/nowhere"), f(nullptr, nullptr), true)),
			VANTO_FALLBACK(StaticPopPath, (f("TexturePath"), f(nullptr), true)),
			// Frames and views.
			VANTO_FALLBACK(StaticRenderFrame2, f(&frame) == RESULT_NOT_READY && f(nullptr) == RESULT_NOT_READY),
			VANTO_FALLBACK(StaticRenderFrame, f(nullptr, nullptr, 0, matrix, matrix, nullptr, nullptr, viewports, viewports, 0, 1.0f, 1.0f, 1, 0) ==
												  RESULT_NOT_READY),
			VANTO_FALLBACK(StaticRenderOverlays2, (f(&frame), f(nullptr), true)),
			VANTO_FALLBACK(StaticRenderOverlays, (f(nullptr, nullptr, nullptr, matrix, matrix, 0, nullptr, viewports), true)),
			VANTO_FALLBACK(StaticGetOrAddView, f(&frame) == -1),
			VANTO_FALLBACK(StaticRemoveView, (f(0), true)),
			VANTO_FALLBACK(StaticTick, f(0.016f) == RESULT_DONE),
			// Properties.
			VANTO_FALLBACK(StaticSetRenderBool, (f("diagnosticmode", false), f(nullptr, true), f("showfades", true), true)),
			VANTO_FALLBACK(StaticGetRenderBool, !f("profiling") && !f(nullptr)),
			VANTO_FALLBACK(StaticGetRenderFloat, f("time") == 0.0f),
			VANTO_FALLBACK(StaticGetRender, f("cloudsteps", 0, nullptr) == 0),
			VANTO_FALLBACK(StaticGetRenderInt, f("cloudsteps", 0, nullptr) == 0 && f("sizeof:RenderFrameStruct", 0, nullptr) == int(sizeof(RenderFrameStruct))),
			VANTO_FALLBACK(StaticGetRenderString, f("profiling", nullptr, 0) == 0),
			VANTO_FALLBACK(StaticHasRenderFloat, !f("time")),
			VANTO_FALLBACK(StaticHasRenderInt, !f("cloudsteps")),
			VANTO_FALLBACK(StaticGetEnum, f("time") == 2011 && f("none") == 0),
			VANTO_FALLBACK(StaticGet, (probe[0] = 1.0f, probe[1] = 1.0f, f(2011, probe), probe[0] == 0.0f && probe[1] == 1.0f)),
			VANTO_FALLBACK(StaticSet, (f(2011, probe), f(2011, nullptr), true)),
			VANTO_FALLBACK(StaticSetRenderInt, (f("cloudsteps", 64), true)),
			VANTO_FALLBACK(StaticSetRenderFloat, (f("time", 0.5f), true)),
			VANTO_FALLBACK(StaticSetRenderString, (f("HighlightConstellation", "Lyra"), true)),
			VANTO_FALLBACK(StaticSetRender, (f("cloudvolume", 0, nullptr), true)),
			VANTO_FALLBACK(StaticSetMatrix4x4, (f("CubemapTransform", matrix), true)),
			VANTO_FALLBACK(StaticTriggerAction, !f("reset")),
			VANTO_FALLBACK(StaticSetRenderTexture, f("Cubemap", nullptr) == RESULT_NOT_READY),
			VANTO_FALLBACK(StaticSetRenderTexture2, f("Cubemap", nullptr) == RESULT_NOT_READY),
			// Queries, lightning, point lights and cloud placement.
			VANTO_FALLBACK(StaticCloudPointQuery, (volume.valid = 1, f(1, matrix, &volume), f(1, matrix, nullptr), volume.valid == 0)),
			VANTO_FALLBACK(StaticCloudLineQuery, (line.valid = 1, f(1, matrix, matrix, &line), line.valid == 0)),
			VANTO_FALLBACK(StaticLightingQuery, (lighting.valid = 1, f(1, matrix, &lighting), lighting.valid == 0)),
			VANTO_FALLBACK(StaticGetRenderFloatAtPosition, f("CloudShadow", matrix) == 0.0f),
			VANTO_FALLBACK(StaticGetFloatAtPosition, f(1001, matrix, 1) == 0.0f),
			VANTO_FALLBACK(StaticProcessQueries, (request.valid = true, f(1, &request), f(1, nullptr), request.valid)),
			VANTO_FALLBACK(StaticSpawnLightning, f(matrix, matrix, 1.0f, matrix) == 0),
			VANTO_FALLBACK(StaticSpawnLightning2, f(matrix, matrix, 1.0f, nullptr) == 0),
			VANTO_FALLBACK(StaticGetLightningBolts, f(&bolt, 1) == 0 && f(nullptr, 1) == 0),
			VANTO_FALLBACK(StaticSetCloudPlacementTexture, f(0, nullptr, matrix, matrix) == RESULT_NOT_READY),
			VANTO_FALLBACK(StaticSetPointLight, (f(1, matrix, 1.0f, 1.0f, matrix), f(1, nullptr, 1.0f, 1.0f, nullptr), true)),
			VANTO_FALLBACK(CloudSphereInteraction, (f(1, nullptr, nullptr, 1.0f), true)),
			VANTO_FALLBACK(StaticExportCloudLayerToGeometry, (f(nullptr, 0), true)),
			// Sequence, objects and version.
			VANTO_FALLBACK(StaticSetSequence, f(std::string("\"skyKeyframer\":\n{\n}\n")) == RESULT_NOT_READY && f(std::string()) == RESULT_NOT_READY),
			VANTO_FALLBACK(StaticSetSequenceTxt, f("text") == RESULT_NOT_READY && f(nullptr) == RESULT_FAILED),
			VANTO_FALLBACK(StaticGetEnvironment, f() == nullptr),
			VANTO_FALLBACK(StaticGetRenderInterfaceInstance, f() == nullptr),
			FallbackCase{"GetVantoVersion",
						 [](void *library) {
							 // Written out because the macro takes a single expression and cannot
							 // declare these variables. They start at 0, so an export that writes
							 // nothing fails, and the expected numbers must change with the
							 // library's version.
							 int major = 0, minor = 0, build = 0;
							 Symbol<decltype(&::GetVantoVersion)>(library, "GetVantoVersion")(&major, &minor, &build);
							 return major == 4 && minor == 1 && build == 3014;
						 }},
			// Keyframes and storms.
			VANTO_FALLBACK(GetInterpolatedSkyKeyframeUniqueId, f() == 0),
			VANTO_FALLBACK(GetInterpolatedCloudKeyframeUniqueId, f(1) == 0),
			VANTO_FALLBACK(StaticRenderGetNumKeyframes, f(0) == 0),
			VANTO_FALLBACK(StaticRenderGetKeyframeByIndex, f(0, 0) == 0),
			VANTO_FALLBACK(StaticRenderInsertKeyframe, f(0, 0.5f) == 0),
			VANTO_FALLBACK(StaticRenderDeleteKeyframe, !f(10)),
			VANTO_FALLBACK(StaticRenderKeyframeHasFloat, !f(10, "haze") && !f(10, nullptr)),
			VANTO_FALLBACK(StaticRenderKeyframeHasInt, !f(10, "uid")),
			VANTO_FALLBACK(StaticRenderKeyframeHasBool, !f(10, "uid")),
			VANTO_FALLBACK(StaticRenderKeyframeGetFloat, f(10, "haze") == 0.0f),
			VANTO_FALLBACK(StaticRenderKeyframeGetInt, f(10, "uid") == 0),
			VANTO_FALLBACK(StaticRenderKeyframeGetBool, !f(10, "uid")),
			VANTO_FALLBACK(StaticRenderKeyframeSetFloat, (f(1, "haze", 1.0f), true)),
			VANTO_FALLBACK(StaticRenderKeyframeSetInt, (f(1, "uid", 1), true)),
			VANTO_FALLBACK(StaticRenderKeyframeSetBool, (f(1, "uid", true), true)),
			VANTO_FALLBACK(GetNumStorms, f() == 0),
			VANTO_FALLBACK(GetStormAtTime, f(0.5f) == 0),
			VANTO_FALLBACK(GetStormByIndex, f(0) == 0),
			VANTO_FALLBACK(StaticFillColourTable, (probe[0] = 1.0f, !f(10, 1, 1, 1, probe, 16) && probe[0] == 1.0f)),
			// Skylights.
			VANTO_FALLBACK(StaticCopySkylight3, f(&copy) == RESULT_NOT_READY && f(nullptr) == RESULT_NOT_READY),
			VANTO_FALLBACK(StaticCopySkylight2, f(nullptr, 1, probe, 2, nullptr, nullptr, 1, 0.5f, 1.0f, 1.0f, nullptr) == RESULT_NOT_READY),
			VANTO_FALLBACK(StaticCopySkylight, f(nullptr, 1, probe, 2, nullptr, nullptr, 1, 0.5f, 1.0f, 1.0f) == RESULT_NOT_READY),
			VANTO_FALLBACK(StaticProbeSkylight, f(nullptr, 1, 0, 0, 0, 0, 2, 2, probe) == RESULT_NOT_READY),
			// Unity: without a registry no device is handed over, so nothing is stored or drawn.
			VANTO_FALLBACK(UnityPluginLoad, (f(nullptr), true)),
			VANTO_FALLBACK(UnityPluginUnload, (f(), true)),
			VANTO_FALLBACK(UnitySetGraphicsDevice, (f(), true)),
			VANTO_FALLBACK(UnityGetRenderEventFunc, f() && (f()(13476), true)),
			VANTO_FALLBACK(UnityGetRenderEventFuncWithData, f() && (f()(13476, nullptr), true)),
			VANTO_FALLBACK(UnityGetOverlayFunc, f() && (f()(13476), true)),
			VANTO_FALLBACK(UnityGetOverlayFuncWithData, f() && (f()(13476, nullptr), true)),
			VANTO_FALLBACK(UnityGetPostTranslucentFunc, f() && (f()(13476), true)),
			VANTO_FALLBACK(UnityGetPostTranslucentFuncWithData, f() && (f()(13476, nullptr), true)),
			VANTO_FALLBACK(UnityGetStoreStateFunc, f() && (f()(0), true)),
			VANTO_FALLBACK(UnitySetRenderFrameValues,
						   (f(0, matrix, matrix, matrix, nullptr, nullptr, nullptr, 0, 1.0f, 1.0f, 1, 0, nullptr), true)),
			VANTO_FALLBACK(UnityRenderEvent, (f(13476, 0, nullptr), f(-5, 0, nullptr), true)),
		};
		return cases;
	}
#undef VANTO_FALLBACK

	// The names the library exports, from its dynamic symbol table.
	std::set<std::string> ExportedNames(const char *library)
	{
		std::set<std::string> names;
#ifdef _WIN32
		// The DLL's own export directory, read from the loaded image.
		auto *base = reinterpret_cast<const unsigned char *>(test::OpenLibrary(library));
		if (!base)
			return names;
		// On Windows a module handle is the address where the image is mapped, so the headers can
		// be read in place. e_lfanew is the offset from there to the PE headers.
		auto *dos = reinterpret_cast<const IMAGE_DOS_HEADER *>(base);
		auto *nt = reinterpret_cast<const IMAGE_NT_HEADERS *>(base + dos->e_lfanew);
		const IMAGE_DATA_DIRECTORY &entry = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_EXPORT];
		if (entry.Size == 0)
			return names;
		// Addresses inside the image are stored relative to its base, so base is added at each
		// step: to reach the directory, the array of name offsets, and each zero-terminated name.
		auto *directory = reinterpret_cast<const IMAGE_EXPORT_DIRECTORY *>(base + entry.VirtualAddress);
		auto *nameOffsets = reinterpret_cast<const DWORD *>(base + directory->AddressOfNames);
		// NumberOfNames counts named exports only; one exported by ordinal alone would not be
		// seen.
		for (DWORD i = 0; i < directory->NumberOfNames; i++)
			names.insert(reinterpret_cast<const char *>(base + nameOffsets[i]));
		return names;
#else
		// The --defined-only option leaves out symbols the library merely imports. pclose is the
		// deleter, so the pipe is closed on return, and unique_ptr does not call it when popen
		// gave null.
		std::unique_ptr<FILE, int (*)(FILE *)> nm(popen((std::string("nm -D --defined-only ") + library).c_str(), "r"), pclose);
		if (!nm)
			return names;
		char line[512], name[400];
		// A line such as "0000000000001a40 T StaticTick" has an address, a type letter and a name.
		// The starred fields are skipped and not counted, so a result of 1 means a name was read;
		// 399 leaves room for the terminator in name.
		while (std::fgets(line, sizeof(line), nm.get()))
			if (std::sscanf(line, "%*s %*s %399s", name) == 1)
				names.insert(name);
		return names;
#endif
	}
}

TEST(ExportFallback, EveryExportAnswersItsFallbackWithoutARenderer)
{
	// Kept loaded, as a host keeps it; its state is its own, apart from this program's.
	// Loading it hands the standard streams to its debug-output stream: this
	// program takes them back, so its own tests still see what it reports.
	std::streambuf *out = std::cout.rdbuf(), *err = std::cerr.rdbuf();
	void *library = test::OpenLibrary(VANTO_PLUGIN_LIBRARY);
	// Done before the assertion, so the buffers are back even when loading failed, and before the
	// capture below, which must replace this program's own buffer.
	std::cout.rdbuf(out);
	std::cerr.rdbuf(err);
	ASSERT_NE(library, nullptr) << test::LibraryError();
	// Null arguments are reported; the reports stay here.
	test::StreamCapture errors(std::cerr);
	// EXPECT rather than ASSERT, so one run lists every row that answers wrongly.
	for (const FallbackCase &c : Cases())
		EXPECT_TRUE(c.answersFallback(library)) << c.name << " is missing or did not answer its fallback";
}

TEST(ExportFallback, TheLibraryExportsExactlyTheNamesOfTheTable)
{
	const std::set<std::string> exported = ExportedNames(VANTO_PLUGIN_LIBRARY);
	// With an empty set the first loop below would pass without checking anything.
	ASSERT_FALSE(exported.empty()) << "nm found no exports";
	std::set<std::string> called;
	for (const FallbackCase &c : Cases())
		called.insert(c.name);
	// Both directions are needed: this loop finds an export without a row, the next a row whose
	// export is gone or renamed.
	for (const std::string &name : exported)
		EXPECT_TRUE(called.count(name)) << name << " is exported but no test calls it";
	for (const std::string &name : called)
		EXPECT_TRUE(exported.count(name)) << name << " is called but not exported";
}
