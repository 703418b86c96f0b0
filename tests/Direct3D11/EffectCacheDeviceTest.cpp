// The compiled-effect cache, one row per case: the build mode's bits, the
// dates of the source, its includes and the ".fxo", the fallback to an older
// ".fxo", the ".fxo" naming with defines and the compiler's message lines.
// Files come from a loader over a map with the dates each row gives them;
// the compile step is a counting stand-in that hands back a real effect of
// ours (the HDR composite) or fails with messages, and the effects are made
// on the device.
#include "CapturedErrors.h"
#include "D3D11Device.h"
#include "MemoryFileLoader.h"

#include "Base/Debugger.h"
#include "Platform/Direct3D11/CreateEffect.h"
#include "Platform/Direct3D11/EffectCompile.h"

#include <algorithm>
#include <iostream>
#include <sstream>

using namespace vanto;
using namespace vanto::dx11;
using namespace vanto::dx11::test;

namespace
{
	// Stands in for a date in a row. It is copied and never computed, so the exact comparison in
	// put is enough to tell that the file is to be left out.
	constexpr double kMissing = -1.0;

	// Rows fill this in member order, so a member added in the middle shifts the values of every
	// row. messages comes last with a default so that most rows can leave it out.
	struct CacheRow
	{
		const char *what;
		unsigned mode;
		double sourceDate, firstIncludeDate, secondIncludeDate, fxoDate; // kMissing: no such file
		// Counts down across the compiles of one CreateEffect call: with 2, the first two fail and
		// the third succeeds.
		int failures;												   // compiles that fail before one succeeds
		EffectDefineMap defines;
		bool debugger;
		// Also decides whether an effect is expected: only S_OK gives one. The result 1 passes
		// SUCCEEDED, yet its row must leave the pointer null.
		HRESULT result;
		// Failed compiles count too, so two failures and a success make 3.
		int compiles;
		const char *written; // the ".fxo" written, or null
		// Pieces of text looked for anywhere in the captured log; a leading line end pins a piece
		// to the start of a line.
		std::vector<const char *> lines, absentLines;
		const char *messages = nullptr; // what a compile that succeeds says
	};

	bool DebuggerPresent() { return true; }
	// Takes the place of the real break, so that the row with a pretend debugger does not stop the
	// test process.
	void NoBreak() {}

	class Dx11EffectCache : public D3D11DeviceTest
	{
	protected:
		// The compiler, its program and the debugger hooks outlive a test. They are reset here
		// rather than at the end of each body because TearDown also runs when an ASSERT has left
		// the body early.
		void TearDown() override
		{
			SetEffectCompiler({});
			SetEffectCompilerProgram({});
			os::SetDebuggerHooks({});
		}
	};
}

TEST_F(Dx11EffectCache, LoadsOrCompilesAsTheModeAndTheDatesSay)
{
	VANTO_REQUIRE_EFFECT(fxo, "hdr");
	const std::string compiled(fxo.begin(), fxo.end());
	// More failures than a row should ever use up, but still finite: a retry loop that wrongly
	// kept going would end and show up in the compile count.
	const int always = 1000;
	// Most rows keep the sources at 10 and the .fxo at 20, and make one source stale with 30. With
	// the first include missing, the second one's 30 no longer matters and the old .fxo is loaded;
	// with only the second missing, the newest date found is 10, below 20, so it is loaded without
	// a warning.
	const CacheRow rows[] = {
		{"mode 2, .fxo newer than the source and every include: loaded, nothing compiled", 2, 10, 10, 10, 20, 0, {}, false, S_OK, 0, nullptr,
		 {}, {"Rebuilding DX11 shader"}},
		{"mode 2, .fxo missing: compiled, written, loaded", 2, 10, 10, 10, kMissing, 0, {}, false, S_OK, 1, "bin/sky.fxo",
		 {"Rebuilding DX11 shader src/sky.fx to target bin/sky.fxo"}, {}},
		{"mode 2, .fxo missing and the compile fails: no fallback", 2, 10, 10, 10, kMissing, always, {}, false, E_FAIL, 1, nullptr, {},
		 {"Compile failed, loading binary as fallback"}},
		{"mode 2, the source newer than the .fxo: compiled", 2, 30, 10, 10, 20, 0, {}, false, S_OK, 1, "bin/sky.fxo", {}, {}},
		{"mode 2, an include newer than the .fxo: compiled", 2, 10, 10, 30, 20, 0, {}, false, S_OK, 1, "bin/sky.fxo", {}, {}},
		{"mode 2, the first include missing everywhere: warns and loads the old .fxo", 2, 10, kMissing, 30, 20, 0, {}, false, S_OK, 0, nullptr,
		 {"Can't tell if source is out of date for src/sky.fx as not all includes are present."}, {}},
		{"mode 2, a later include missing: the dates found so far decide", 2, 10, 10, kMissing, 20, 0, {}, false, S_OK, 0, nullptr, {},
		 {"not all includes are present"}},
		{"mode 2, a failed compile with an older .fxo: falls back to it", 2, 30, 10, 10, 20, always, {}, false, S_OK, 1, nullptr,
		 {"Compile failed, loading binary as fallback: bin/sky.fxo"}, {}},
		{"mode 1: always compiled", 1, 10, 10, 10, 20, 0, {}, false, S_OK, 1, "bin/sky.fxo", {}, {}},
		{"mode 1, a failed compile: the dates are never read, no fallback", 1, 10, 10, 10, 20, always, {}, false, E_FAIL, 1, nullptr, {},
		 {"Compile failed, loading binary as fallback"}},
		{"mode 0, .fxo missing: result 1, nothing compiled", 0, 10, 10, 10, kMissing, 0, {}, false, 1, 0, nullptr,
		 {"D3DX11CreateEffectFromBinaryFile cannot find file bin/sky.fxo", "Shader binary path is bin/"}, {}},
		{"mode 0, .fxo present: loaded", 0, 10, 10, 10, 20, 0, {}, false, S_OK, 0, nullptr, {}, {}},
		{"mode 14 without a debugger: the failure comes back at once, no fallback", 14, 30, 10, 10, 20, always, {}, false, E_FAIL, 1, nullptr,
		 {}, {"Compile failed, loading binary as fallback"}},
		{"mode 14 under a debugger: compiled again until it compiles", 14, 30, 10, 10, 20, 2, {}, true, S_OK, 3, "bin/sky.fxo", {},
		 {"Compile failed, loading binary as fallback"}},
		{"defines A = 1: an .fxo of their own beside the one without", 2, 10, 10, 10, 20, 0, {{"A", "1"}}, false, S_OK, 1, "bin/skyA1.fxo",
		 {"to target bin/skyA1.fxo"}, {}},
		{"two defines, in key order, name and value together", 2, 10, 10, 10, 20, 0, {{"USE_RAIN", "0"}, {"REVERSE_DEPTH", "1"}}, false, S_OK,
		 1, "bin/skyREVERSE_DEPTH1USE_RAIN0.fxo", {}, {}},
		{"compiler messages: a line with a drive letter as it stands, a bare one after the source folder, no unended line", 1, 10, 10, 10,
		 20, 0, {}, false, S_OK, 1, "bin/sky.fxo",
		 {"\nC:/src/x.fx(10,5): warning X3206: implicit truncation\n", "src/x.fx(10,5): warning X3557: loop unrolled\n"},
		 {"\nx.fx(10,5)", "no line end"},
		 "C:/src/x.fx(10,5): warning X3206: implicit truncation\nx.fx(10,5): warning X3557: loop unrolled\nno line end"},
	};
	for (const CacheRow &row : rows)
	{
		SCOPED_TRACE(row.what);
		// A new loader for each row, so that its lists of reads and writes start empty. It has to
		// outlive the CreateEffect call and the checks on those lists.
		MemoryFileLoader files;
		const auto put = [&files](const std::string &path, const std::string &bytes, double date) {
			if (date != kMissing)
				files.Put(path, bytes, date);
		};
		// The includes are named in the order of the two include dates, and the closing "sky" line
		// is what the compile step looks for.
		put("src/sky.fx", "#include \"first.sl\"\n#include \"second.sl\"\nsky\n", row.sourceDate);
		put("src/first.sl", "first\n", row.firstIncludeDate);
		put("src/second.sl", "second\n", row.secondIncludeDate);
		// Put under the name without defines in every row, so a row with defines finds no .fxo of
		// its own and has to compile even though this one is newer than its sources.
		put("bin/sky.fxo", compiled, row.fxoDate);
		int compiles = 0, failuresLeft = row.failures;
		std::vector<UINT> flags;
		// Holds this row's locals by reference, so it must not be called once the row ends: the
		// next row replaces it and TearDown drops the last one.
		SetEffectCompiler([&](const EffectCompileRequest &request, std::vector<uint8_t> &code, std::string &messages) {
			++compiles;
			flags.push_back(request.flags);
			EXPECT_EQ(request.sourceName, "src/sky.fx");
			// Searched for rather than compared whole, so the check does not depend on whether the
			// includes have been expanded into the text.
			EXPECT_NE(request.source.find("sky\n"), std::string::npos);
			if (failuresLeft > 0)
			{
				--failuresLeft;
				messages = "sky.fx(3,1): error X3000: syntax error\n";
				return false;
			}
			// The null check is needed because a std::string cannot be assigned from a null
			// pointer.
			if (row.messages)
				messages = row.messages;
			// Real effect bytes, because CreateEffect goes on to make an effect on the device from
			// them.
			code = fxo;
			return true;
		});
		os::DebuggerHooks hooks;
		if (row.debugger)
		{
			hooks.isDebuggerPresent = &DebuggerPresent;
			hooks.debugBreak = &NoBreak;
		}
		os::SetDebuggerHooks(hooks);

		ID3DX11Effect *effect = nullptr;
		HRESULT hr;
		std::string log;
		{
			// Captures only what CreateEffect reports; the text is copied out before the capture
			// ends, for the checks below.
			CapturedErrors errors;
			hr = CreateEffect(device, &effect, "sky.fx", row.defines, kOptimizationLevel3, row.mode, {"src"}, "bin/");
			log = errors.Text();
		}
		// The pretend debugger is taken away before the checks, so it covers CreateEffect alone.
		os::SetDebuggerHooks({});
		EXPECT_EQ(hr, row.result) << log;
		EXPECT_EQ(effect != nullptr, row.result == S_OK) << log;
		if (effect)
		{
			EXPECT_TRUE(effect->IsValid());
			// The caller owns the effect it was given, so each row gives its own back.
			effect->Release();
		}
		EXPECT_EQ(compiles, row.compiles) << log;
		// Compares the whole list, so a second write or one to another name fails the row as well.
		EXPECT_EQ(files.written, row.written ? std::vector<std::string>{row.written} : std::vector<std::string>{}) << log;
		for (const char *line : row.lines)
			EXPECT_NE(log.find(line), std::string::npos) << "missing: " << line << "\n" << log;
		for (const char *line : row.absentLines)
			EXPECT_EQ(log.find(line), std::string::npos) << "present: " << line << "\n" << log;
		// A retry after a failure compiles without optimisation.
		for (size_t i = 1; i < flags.size(); ++i)
		{
			// Starts at the second compile. The row that fails twice should record full
			// optimisation first, then two compiles that skip it.
			EXPECT_EQ(flags[i], kSkipOptimization);
		}
		// Rows that load without compiling record no flags, so there is no first entry to look at.
		if (!flags.empty())
		{
			EXPECT_EQ(flags[0], kOptimizationLevel3);
		}
		if (row.mode == 0)
		{
			EXPECT_EQ(std::count(files.reads.begin(), files.reads.end(), "src/sky.fx"), 0) << "mode 0 never reads the source";
		}
	}
}

// A write failure only warns: the effect made from the compile is kept.
TEST_F(Dx11EffectCache, AFxoThatCannotBeWrittenOnlyWarns)
{
	VANTO_REQUIRE_EFFECT(fxo, "hdr");
	MemoryFileLoader files;
	// No .fxo is put beside the source, so the effect can only have come from the compile.
	files.Put("src/sky.fx", "sky\n", 10);
	SetEffectCompiler([&fxo](const EffectCompileRequest &, std::vector<uint8_t> &code, std::string &) {
		code = fxo;
		return true;
	});
	ID3DX11Effect *effect = nullptr;
	std::string log;
	files.refuseWrites = true;
	{
		CapturedErrors errors;
		EXPECT_EQ(CreateEffect(device, &effect, "sky.fx", {}, 0, 1, {"src"}, "bin/"), S_OK);
		log = errors.Text();
	}
	// Fatal on purpose: the release on the next line needs an effect.
	ASSERT_NE(effect, nullptr);
	effect->Release();
	EXPECT_NE(log.find("Performance warning: failed to save bin/sky.fxo to disk. Check file permissions?"), std::string::npos) << log;
}

// Sets no compiler of its own and relies on the fixture having cleared the one an earlier test
// set.
TEST_F(Dx11EffectCache, WithoutACompilerEachLoadThatNeedsOneReportsOneLine)
{
	VANTO_REQUIRE_EFFECT(fxo, "hdr");
	// The effect rebuild's compiler in a source tree.
	const EffectCompilerProgram inTree = EffectCompilerInSourceTree("C:\\src\\");
	EXPECT_EQ(inTree.program, "C:\\src\\Tools\\bin\\Ekt.exe");
	EXPECT_EQ(inTree.configFile, "C:\\src\\Platform\\Direct3D12\\HLSL\\HLSL12.json");
	EXPECT_EQ(inTree.includeFolders,
			  (std::vector<std::string>{"C:\\src\\Platform\\Direct3D12\\HLSL", "C:\\src\\Platform\\CrossPlatform\\SL"}));
	// An empty root gives an empty program, not paths relative to the working folder.
	EXPECT_EQ(EffectCompilerInSourceTree("").program, "");

	struct Row
	{
		const char *what;
		const char *sourceRoot; // null: the process's VANTO (none in the tests)
		unsigned mode;
		// Set against a source dated 10: at 5 the .fxo is stale and mode 2 needs a compile, at 20
		// it is loaded as it is.
		double fxoDate;
		HRESULT result;
		const char *line; // the one error line, or null for none
	};
	const Row rows[] = {
		{"none set, mode 1: fails with one line", nullptr, 1, 20, E_FAIL, "no effect compiler is set"},
		{"none set, mode 2 with an older .fxo: one line, then the old .fxo", nullptr, 2, 5, S_OK, "no effect compiler is set"},
		{"a tree without the program: one line naming where it looked", "C:\\nowhere", 1, 20, E_FAIL,
		 "error: no effect compiler at C:\\nowhere\\Tools\\bin\\Ekt.exe"},
		{"mode 2 with a newer .fxo needs no compile: no line", nullptr, 2, 20, S_OK, nullptr},
	};
	for (const Row &row : rows)
	{
		SCOPED_TRACE(row.what);
		MemoryFileLoader files;
		files.Put("src/sky.fx", "sky\n", 10);
		files.Put("bin/sky.fxo", std::string(fxo.begin(), fxo.end()), row.fxoDate);
		// Set for every row, also when there is no root, so the program from the "nowhere" row
		// does not carry over into the next.
		SetEffectCompilerProgram(row.sourceRoot ? EffectCompilerInSourceTree(row.sourceRoot) : EffectCompilerProgram{});
		ID3DX11Effect *effect = nullptr;
		std::string log;
		HRESULT hr;
		{
			CapturedErrors errors;
			hr = CreateEffect(device, &effect, "sky.fx", {}, 0, row.mode, {"src"}, "bin/");
			log = errors.Text();
		}
		EXPECT_EQ(hr, row.result) << log;
		EXPECT_EQ(effect != nullptr, row.result == S_OK);
		if (effect)
			effect->Release();
		// Counting the matches, not just finding one, catches a failure that is reported twice.
		// Each search starts one character past the last match, so the loop moves on.
		size_t errorLines = 0;
		for (size_t at = log.find("error:"); at != std::string::npos; at = log.find("error:", at + 1))
			++errorLines;
		EXPECT_EQ(errorLines, row.line ? 1u : 0u) << log;
		if (row.line)
		{
			EXPECT_NE(log.find(row.line), std::string::npos) << log;
		}
	}
}
