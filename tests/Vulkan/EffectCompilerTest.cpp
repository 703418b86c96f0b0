// The effect compiler: source parsing, file naming, and whole runs of the
// Ekt program on fixture effects.
#include "tools/EffectCompiler/EffectCompiler.h"
#include "tools/EffectCompiler/ProgramRunner.h"
#ifdef VANTO_EKT_DXBC
#include "Platform/Direct3D11/Effects11/FxoFile.h"
#endif
#include "support/FileBytes.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace vanto::vulkan;
using vanto::test::ReadFile;
using ::testing::HasSubstr;

namespace
{
	// Joins the parser's diagnostics as "line: message", one to a line, so that a test can match
	// the line number and the text with one substring, such as "7: unknown pass key shape".
	std::string Diagnostics(const std::string &text)
	{
		std::vector<SourceDiagnostic> d;
		ParseEffectSource(text, d);
		std::string all;
		for (auto &x : d)
			all += std::to_string(x.line) + ": " + x.message + "\n";
		return all;
	}

	const char *kPass = "technique t\n{\n\tpass p\n\t{\n\t\tvertex: a.glsl(VS)\n\t\tpixel: a.glsl(PS)\n%s\t}\n}\n";

	std::string WithPassLine(const std::string &line)
	{
		// The template takes about 70 characters, which leaves ample room for a pass key. snprintf
		// cuts off a longer line instead of writing past the buffer, so the test source would then
		// lose its closing braces.
		char buffer[512];
		std::snprintf(buffer, sizeof(buffer), kPass, line.c_str());
		return buffer;
	}

	// A scratch folder per test, removed afterwards.
	class EktRun : public ::testing::Test
	{
	protected:
		void SetUp() override
		{
			// The process id and the test's name together keep tests apart when they run at once
			// in several processes, as a parallel test run does.
			dir = fs::temp_directory_path() /
				  ("vanto_ekt_" + std::to_string(getpid()) + "_" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
			// A run that was killed skips TearDown, and process ids are used again, so a folder of
			// this name may still hold old outputs. Those could make an effect look up to date or
			// satisfy a check that a file exists.
			fs::remove_all(dir);
			fs::create_directories(dir);
		}
		void TearDown() override { fs::remove_all(dir); }

		// Runs the compiler with the SPIR-V configuration and with outputs and intermediates
		// inside the scratch folder. The extra arguments follow the defaults: tests pass a second
		// -O, -M or -P here and expect it to replace the one above, so the order matters.
		ProgramResult Run(const std::string &source, std::vector<std::string> extra = {})
		{
			std::vector<std::string> argv = {VANTO_EKT_PATH, source,
											 std::string("-I") + VANTO_SOURCE_DIR "/Platform/Vulkan/GLSL;" VANTO_TEST_EFFECTS_DIR,
											 std::string("-P") + VANTO_SOURCE_DIR "/Platform/Vulkan/GLSL/GLSL.json", "-O" + dir.string(),
											 "-M" + (dir / "intermediate").string()};
			argv.insert(argv.end(), extra.begin(), extra.end());
			return RunProgram(argv);
		}

		fs::path dir;
	};
}

TEST(EffectSource, ReadsGroupsTechniquesPassesAndShaderReferences)
{
	// One technique stands outside any group and one inside, and the shader references come bare,
	// with an entry point, and with an output format and defines, so one parse covers each form.
	std::vector<SourceDiagnostic> d;
	EffectSource s = ParseEffectSource("BlendState B false,(true),1,1,4,5,1,0,(15)\n"
									   "technique a\n{\n pass p0\n {\n  blend: B\n  vertex: x.glsl\n  pixel(float32abgr): x.glsl(PS) defines(A=1,B)\n }\n}\n"
									   "group g {\n technique b {\n  pass c {\n   compute: y.comp(CS)\n  }\n }\n}\n",
									   d);
	// The message is streamed only when the assertion fails, so d[0] is not touched while the list
	// is empty.
	ASSERT_TRUE(d.empty()) << d[0].message;
	// The source names one group but two are expected: techniques outside a group are gathered in
	// a first group whose name is empty.
	ASSERT_EQ(s.groups.size(), 2u);
	EXPECT_EQ(s.groups[0].name, "");
	EXPECT_EQ(s.groups[1].name, "g");
	const SourcePass &p = s.groups[0].techniques[0].passes[0];
	// Keys keep their order in the source, states and shaders together: blend, vertex, pixel. The
	// indices below rest on that.
	ASSERT_EQ(p.keys.size(), 3u);
	EXPECT_FALSE(p.keys[0].isShader);
	EXPECT_EQ(p.keys[1].shader.file, "x.glsl");
	// Without parentheses after the file the entry stays empty; the parser fills in no default
	// name.
	EXPECT_EQ(p.keys[1].shader.entry, "");
	// The output format remains part of the key's text, so a pass can hold several pixel shaders
	// that differ by format.
	EXPECT_EQ(p.keys[2].key, "pixel(float32abgr)");
	EXPECT_EQ(p.keys[2].shader.entry, "PS");
	EXPECT_EQ(p.keys[2].shader.defines, (std::vector<std::string>{"A=1", "B"}));
	EXPECT_EQ(s.groups[1].techniques[0].passes[0].keys[0].shader.entry, "CS");
}

TEST(EffectSource, ReportsMalformedSourcesWithTheirLine)
{
	// Expected texts that begin with a number check the line as well, the others just the message.
	// The cases built by WithPassLine add one bad line to a valid pass, so the fault lies in that
	// line or in its clash with the vertex and pixel keys already there.
	struct Case
	{
		std::string text;
		std::string expected;
	} cases[] = {
		{WithPassLine("\t\tshape: round\n"), "7: unknown pass key shape"},
		{WithPassLine("\t\tblend: Missing\n"), "7: BlendState Missing is not declared"},
		{WithPassLine("\t\ttopology: Fan\n"), "unknown topology Fan"},
		{WithPassLine("\t\tcompute: a.glsl(CS)\n"), "mixes compute and graphics"},
		{WithPassLine("\t\tvertex: b.glsl\n"), "pass key vertex given twice"},
		{WithPassLine("\t\tpixel(float8): a.glsl\n"), "unknown pixel output format"},
		{WithPassLine("\t\tgeometry: not a file\n"), "shader reference must be"},
		{"technique t\n{\n\tpass p\n\t{\n\t\tpixel: a.glsl\n\t}\n}\n", "needs a vertex and a pixel shader"},
		{"technique t\n{\n}\n", "technique t has no pass"},
		{"technique t\n{\n\tpass p\n\t{\n\t\tcompute: a.glsl\n\t}\n", "missing '}'"},
		{"}\n", "1: unmatched '}'"},
		{"SamplerState s 40,LINEAR,WRAP,WRAP,WRAP\n", "sampler slot must be 0 to 31"},
		{"SamplerState s 1,BILINEAR,WRAP,WRAP,WRAP\n", "unknown filter BILINEAR"},
		{"BlendState b false,(maybe),1,1,4,5,1,0,(15)\n", "bad blend enable maybe"},
		{"RasterizerState r (false,CULL_SIDEWAYS,0,0,false,FILL_SOLID,false,false,false)\n", "unknown cull mode"},
		{"DepthStencilState d true,1\n", "DepthStencilState needs"},
		{"RenderTargetFormatState f (0,0,0)\n", "eight formats"},
		{"DepthStencilState d true,1,4\nDepthStencilState d true,1,4\n", "declared twice"},
		{"pass p\n", "unexpected line: pass p"},
		// A stray block inside a technique or group must not close the one around it.
		{"technique t\n{\n\t{\n\t}\n\tpass p\n\t{\n\t\tcompute: a.glsl\n\t}\n}\n", "3: '{' without a group, technique or pass"},
		{"group g\n{\n\t{\n\t\tpass q\n\t}\n\ttechnique t\n\t{\n\t}\n}\n", "4: unexpected line: pass q"},
	};
	// A substring is enough, because one malformed source can raise further diagnostics: the group
	// case at the end also leaves a technique without a pass. The source is printed on failure to
	// tell the cases apart.
	for (const Case &c : cases)
		EXPECT_THAT(Diagnostics(c.text), HasSubstr(c.expected)) << c.text;
}

TEST(EffectCompilerNames, SpirvFileNamesAreOneWordAndOneDotAndDifferByVariant)
{
	// The references a and b hold the same defines in a different order, while c changes a value.
	// The first two must share a file, and c must get another.
	ShaderReference plain{"dir/sky.glsl", "PS_Sky", {}};
	ShaderReference a{"sky.glsl", "PS_Sky", {"A=1", "B"}};
	ShaderReference b{"sky.glsl", "PS_Sky", {"B", "A=1"}};
	ShaderReference c{"sky.glsl", "PS_Sky", {"A=2", "B"}};
	// The parts are effect, shader file without folder and extension, entry point and stage. The
	// folder "dir" leaves no trace, and without defines no variant suffix is added.
	EXPECT_EQ(SpirvFileName("sky", "frag", plain), "sky_sky_PS_Sky_frag.spv");
	EXPECT_EQ(SpirvFileName("sky", "frag", a), SpirvFileName("sky", "frag", b));
	EXPECT_NE(SpirvFileName("sky", "frag", a), SpirvFileName("sky", "frag", c));
	EXPECT_NE(SpirvFileName("sky", "frag", plain), SpirvFileName("sky", "vert", plain));
	// The effect reader takes the shader file as one run of letters, digits
	// and underscores around a single dot; the name must be all of it.
	std::string name = SpirvFileName("my-effect.v2", "comp", ShaderReference{"x.y.glsl", "", {"Q"}});
	// The inputs hold three dots and a hyphen between them, and the entry point is empty. What is
	// left must be the one dot before the extension.
	EXPECT_EQ(std::count(name.begin(), name.end(), '.'), 1);
	// The character is taken as unsigned because isalnum has undefined behaviour for negative
	// values, which a plain char can hold.
	EXPECT_TRUE(std::all_of(name.begin(), name.end(), [](unsigned char ch) { return std::isalnum(ch) || ch == '_' || ch == '.'; })) << name;
}

TEST(EffectCompilerArguments, ParsesBothOptionFormsAndRejectsStrays)
{
	CompilerOptions o;
	std::string error;
	// Covers a value joined to its option (-Ia;b, -Oout) and one given as the next argument (-P
	// c.json, --depfile d.d). The include list is split at semicolons.
	ASSERT_TRUE(ParseCompilerArguments({"fx.ekt", "-Ia;b", "-P", "c.json", "-Oout", "-F", "--depfile", "d.d"}, o, error)) << error;
	EXPECT_EQ(o.includePaths, (std::vector<std::string>{"a", "b"}));
	EXPECT_EQ(o.configFile, "c.json");
	EXPECT_EQ(o.outputDir, "out");
	// No -M was given, so the intermediate folder falls back to the output folder.
	EXPECT_EQ(o.intermediateDir, "out");
	EXPECT_TRUE(o.force);
	EXPECT_EQ(o.depFile, "d.d");
	// The same options object goes through the refused command lines too; after these calls only
	// the result and the error text are looked at, as its fields may be partly filled.
	EXPECT_FALSE(ParseCompilerArguments({"fx.ekt", "-Oout", "-X"}, o, error));
	EXPECT_THAT(error, HasSubstr("unknown option -X"));
	// Refused in turn: a second source, no output folder, and an -O at the end with no value after
	// it.
	EXPECT_FALSE(ParseCompilerArguments({"fx.ekt", "other.ekt", "-Oout"}, o, error));
	EXPECT_FALSE(ParseCompilerArguments({"fx.ekt"}, o, error));
	EXPECT_FALSE(ParseCompilerArguments({"fx.ekt", "-O"}, o, error));
}

TEST(EffectCompilerArguments, TakesDefinesAsTheDirect3DCompileEntryPassesThem)
{
	struct Row
	{
		// Appended to a command line that is valid by itself, so a refusal comes from these
		// arguments.
		std::vector<std::string> args;
		std::vector<std::string> defines; // empty with an error expected
	};
	// Accepted are a name with a value, a bare name, an empty value, and a value with blanks and
	// semicolons, which is not split as -I is. Refused are names that are no identifiers, a value
	// with a line break, and -D without a name. In the last row -DA=1 is valid, as the first row
	// shows, so it is the pairing with --spirv-from that is refused.
	const Row rows[] = {
		{{"-DA=1", "-D", "B", "-DC="}, {"A=1", "B", "C="}},
		{{"-DPATH=a b;c"}, {"PATH=a b;c"}},
		{{"-D1A=1"}, {}},
		{{"-D=1"}, {}},
		{{"-DA-B=1"}, {}},
		{{"-DA=1\n#error"}, {}},
		{{"-D"}, {}},
		{{"-DA=1", "--spirv-from", "vulkan"}, {}},
	};
	for (const Row &row : rows)
	{
		std::vector<std::string> args = {"fx.ekt", "-Oout"};
		args.insert(args.end(), row.args.begin(), row.args.end());
		CompilerOptions o;
		std::string error;
		const bool parsed = ParseCompilerArguments(args, o, error);
		// An empty list of defines marks a row as refused, so a row that should parse needs at
		// least one define.
		EXPECT_EQ(parsed, !row.defines.empty()) << row.args[0] << ": " << error;
		if (parsed)
		{
			EXPECT_EQ(o.defines, row.defines);
		}
	}
	// The Direct3D 11 cache's names: each define's name and value in name order.
	EXPECT_EQ(FxoFileName("clouds", {"USE_RAIN=0", "REVERSE_DEPTH=1"}), "cloudsREVERSE_DEPTH1USE_RAIN0.fxo");
	// Without defines the name is the effect's own with the extension.
	EXPECT_EQ(FxoFileName("hdr", {}), "hdr.fxo");
}

TEST_F(EktRun, GivesTheCommandLinesDefinesToEveryShaderAndNamesItsFilesByThem)
{
	// The shader compiles only when WANTED is 3, so each run shows whether
	// the define and its value reached glslang.
	std::ofstream(dir / "gate.glsl") << "#include \"Bindings.glsl\"\nlayout(local_size_x = 1) in;\n"
									 << "#if !defined(WANTED) || WANTED != 3\n#error WANTED must be 3\n#endif\nvoid CS_Gate()\n{\n}\n";
	// The shader lies in the scratch folder, which is not among the include paths Run passes, so
	// this also needs shaders to be found beside their effect. The unnamed stream is closed at the
	// end of its statement, so the text is on disk before the compiler starts.
	std::ofstream(dir / "gate.ekt") << "technique t\n{\n\tpass p\n\t{\n\t\tcompute: gate.glsl(CS_Gate)\n\t}\n}\n";
	const std::string source = (dir / "gate.ekt").string();
	// Three runs tell the cases apart: undefined fails, the wrong value 2 fails, and 3 passes. The
	// run with 2 shows that the value arrives and not just the name.
	ProgramResult none = Run(source);
	EXPECT_EQ(none.exitCode, 1);
	EXPECT_THAT(none.output, HasSubstr("WANTED must be 3"));
	EXPECT_EQ(Run(source, {"-DWANTED=2"}).exitCode, 1);
	ProgramResult given = Run(source, {"-DWANTED=3", "-DOTHER"});
	ASSERT_EQ(given.exitCode, 0) << given.output;
	// Files of one define set do not overwrite another's in a shared folder.
	const std::string ekto = ReadFile(dir / "gate.ekto");
	// The trailing underscore is part of the search, so a file name without a variant suffix would
	// not match.
	const size_t at = ekto.find("compute: gate_gate_CS_Gate_comp_");
	ASSERT_NE(at, std::string::npos) << ekto;
	// Skips the 9 characters of "compute: " and takes the file name: the known stem, 8 characters
	// of variant suffix and the 4 of ".spv". If the suffix changes length, this count must change
	// with it.
	EXPECT_TRUE(fs::exists(dir / ekto.substr(at + 9, std::string("gate_gate_CS_Gate_comp_").size() + 8 + 4)));
	EXPECT_FALSE(fs::exists(dir / "gate_gate_CS_Gate_comp.spv"));
}

#ifdef VANTO_EKT_DXBC
TEST_F(EktRun, ADxbcBuildPacksEachEffectIntoTheDirect3D11FxoBesideIt)
{
	// The build's DXBC configuration on a small effect of two shaders, with
	// a define set: the ".fxo" takes the cache's name for it. Neither shader
	// reads the constant buffer, which the DXBC then lacks: the effect file
	// declares it for the Direct3D 11 runtime.
	std::ofstream(dir / "two.glsl") << "#include \"Bindings.glsl\"\nlayout(local_size_x = 1) in;\n"
									<< "CONSTANT_BUFFER(Unread, 4)\n{\n\tvec4 value;\n};\n"
									<< "void CS_A()\n{\n}\nvoid CS_B()\n{\n}\n";
	std::ofstream(dir / "two.ekt") << "technique a\n{\n\tpass p\n\t{\n\t\tcompute: two.glsl(CS_A)\n\t}\n}\n"
								   << "technique b\n{\n\tpass p\n\t{\n\t\tcompute: two.glsl(CS_B)\n\t}\n}\n";
	// Kept in a variable because the same command line runs three times: the later runs check the
	// up-to-date test, which needs the same source, defines and folders.
	const std::vector<std::string> argv = {VANTO_EKT_PATH, (dir / "two.ekt").string(), "-I" + dir.string(),
										   std::string("-P") + VANTO_SOURCE_DIR "/Platform/Direct3D12/HLSL/HLSL12.json", "-O" + dir.string(),
										   "-M" + (dir / "intermediate").string(), "-DUSE_RAIN=0", "-DREVERSE_DEPTH=1"};
	ProgramResult r = RunProgram(argv);
	ASSERT_EQ(r.exitCode, 0) << r.output;
	// The defines were given as USE_RAIN, then REVERSE_DEPTH, but the name lists them in name
	// order, so their order on the command line does not change the file.
	const fs::path fxoPath = dir / "twoREVERSE_DEPTH1USE_RAIN0.fxo";
	const std::string fxo = ReadFile(fxoPath);
	vanto::dx11::FxoContents contents;
	std::string error;
	ASSERT_TRUE(vanto::dx11::ReadFxo(reinterpret_cast<const uint8_t *>(fxo.data()), fxo.size(), contents, error)) << error;
	// The pack carries the effect file's text byte for byte, so the loose ".ekto" and the packed
	// description cannot disagree.
	EXPECT_EQ(contents.description, ReadFile(dir / "two.ekto"));
	EXPECT_THAT(contents.description, HasSubstr("ConstantBuffer Unread 4\r\n"));
	// Walks the loose ".dxbc" files and looks each up in the pack by file name, comparing the
	// bytes. The iterator does not enter subfolders, so the intermediate folder is left out.
	size_t blobs = 0;
	for (auto &entry : fs::directory_iterator(dir))
		if (entry.path().extension() == ".dxbc")
		{
			++blobs;
			auto packed = contents.shaders.find(entry.path().filename().string());
			ASSERT_NE(packed, contents.shaders.end()) << entry.path();
			EXPECT_EQ(std::string(packed->second.begin(), packed->second.end()), ReadFile(entry.path())) << entry.path();
		}
	// One for each of CS_A and CS_B. Without this count the loop above would pass on an empty
	// folder.
	EXPECT_EQ(blobs, 2u);
	// The loop showed that each loose file is packed; equal counts show that the pack holds
	// nothing besides.
	EXPECT_EQ(contents.shaders.size(), blobs);
	// The record names the ".fxo" among the outputs: without it the effect is built again.
	EXPECT_THAT(RunProgram(argv).output, HasSubstr("up to date"));
	// The sources and the other outputs are untouched, so the missing pack alone must cause the
	// rebuild.
	fs::remove(fxoPath);
	EXPECT_THAT(RunProgram(argv).output, HasSubstr("wrote"));
	EXPECT_TRUE(fs::exists(fxoPath));
}
#endif

TEST_F(EktRun, WritesTheEffectFileWithDeclarationsUsesAndVariants)
{
	ProgramResult r = Run(VANTO_TEST_EFFECTS_DIR "/fixture.ekt");
	ASSERT_EQ(r.exitCode, 0) << r.output;
	std::string ekto = ReadFile(dir / "fixture.ekto");
	// Most expected lines run up to their CR LF, so extra text at their end would fail. The slots
	// in a pass's lists match the declarations: inputTexture 0 gives t:(0), layers 4 gives t:(4),
	// Points 5 gives b:(5) and wrapSampler 2 gives s:(2). Writable resources keep their numbers
	// above 1000: volumeOut is u:(1001) and Results z:(1006).
	for (const char *line : {"SamplerState wrapSampler 2,LINEAR,WRAP,WRAP,CLAMP\r\n", "texture inputTexture 2d read 0\r\n",
							 "texture cubeArrayless cubemap read 2\r\n", "texture layers 2d read 4 array\r\n",
							 "texture Points StructuredBuffer read 5\r\n", "texture volumeOut 3d read_write 1001\r\n",
							 "texture Results RWStructuredBuffer read_write 1006\r\n", "group compute\r\n",
							 "pixel: fixture_fixture_PS_Main_frag.spv(main), c:(3) t:(0) s:(2)\r\n",
							 "compute: fixture_fixture_CS_Main_comp.spv(main), t:(4) u:(1001) b:(5) z:(1006) s:(2)\r\n",
							 "blend: AlphaBlend\r\n"})
		EXPECT_THAT(ekto, HasSubstr(line));
	// Every line ends in CR LF, and the file ends with a line end.
	EXPECT_EQ(std::count(ekto.begin(), ekto.end(), '\n'), std::count(ekto.begin(), ekto.end(), '\r'));
	EXPECT_EQ(ekto.substr(ekto.size() - 2), "\r\n");

	// The pixel shader for this format is a variant of PS_Main, so its file name goes on after
	// "frag_" with a suffix the test does not know beforehand.
	const std::string brightKey = "pixel(float16abgr): fixture_fixture_PS_Main_frag_";
	size_t bright = ekto.find(brightKey);
	ASSERT_NE(bright, std::string::npos);
	const size_t prefix = std::string("pixel(float16abgr): ").size();
	// Cuts out the file name alone. The key with its colon and blank is 20 characters and the stem
	// 29, so the name is 29 + 8 + 4 = 41 characters, ending in ".spv".
	std::string brightSpv = ekto.substr(bright + prefix, brightKey.size() - prefix + 8 + 4);
	EXPECT_EQ(brightSpv.substr(brightSpv.size() - 4), ".spv");
	// "(main)" directly after those 12 characters proves that the suffix is exactly 8 long.
	EXPECT_EQ(ekto.substr(bright + brightKey.size() + 12, 6), "(main)");
	for (const std::string &spv : {brightSpv, std::string("fixture_fixture_VS_Main_vert.spv"), std::string("fixture_fixture_CS_Main_comp.spv")})
	{
		std::string bytes = ReadFile(dir / spv);
		// A SPIR-V module opens with a header of five 32-bit words, 20 bytes, and consists of
		// whole words throughout.
		ASSERT_GE(bytes.size(), 20u) << spv;
		EXPECT_EQ(bytes.size() % 4, 0u);
		// The magic number 0x07230203 in little-endian order: the lowest byte, 0x03, comes first
		// and the highest, 0x07, fourth.
		EXPECT_EQ(uint8_t(bytes[0]), 0x03);
		EXPECT_EQ(uint8_t(bytes[3]), 0x07);
	}
	EXPECT_TRUE(fs::exists(dir / "intermediate" / "fixture.deps"));
}

TEST_F(EktRun, SkipsAnUpToDateEffectUnlessForcedAndRebuildsWhenASourceChanges)
{
	// A private copy of the sources, so that touching them is safe.
	fs::copy_file(VANTO_TEST_EFFECTS_DIR "/fixture.ekt", dir / "fx.ekt");
	fs::copy_file(VANTO_TEST_EFFECTS_DIR "/fixture.glsl", dir / "fixture.glsl");
	std::string source = (dir / "fx.ekt").string();
	ASSERT_EQ(Run(source).exitCode, 0);
	// The time of the first build. Comparing it after the second run shows that the file was left
	// alone, whatever the program reports.
	auto built = fs::last_write_time(dir / "fx.ekto");
	ProgramResult again = Run(source);
	EXPECT_THAT(again.output, HasSubstr("up to date"));
	EXPECT_EQ(fs::last_write_time(dir / "fx.ekto"), built);
	EXPECT_THAT(Run(source, {"-F"}).output, HasSubstr("wrote"));

	// Puts the shader's time five seconds past the output's instead of rewriting the file, so the
	// result depends neither on the file system's clock resolution nor on waiting. The effect
	// source stays as it was, so the rebuild has to come from the included shader.
	fs::last_write_time(dir / "fixture.glsl", fs::last_write_time(dir / "fx.ekto") + std::chrono::seconds(5));
	EXPECT_THAT(Run(source).output, HasSubstr("wrote"));
}

TEST_F(EktRun, RefusesBindingsOutsideTheRulesAndWritesNothing)
{
	ProgramResult r = Run(VANTO_TEST_EFFECTS_DIR "/bad_binding.ekt");
	EXPECT_EQ(r.exitCode, 1);
	// The message states the rule: a texture in slot n binds at 100 + n, so binding 5 lies outside
	// the range. The second resource has a binding in the range but is a combined texture and
	// sampler, which is refused for its kind.
	EXPECT_THAT(r.output, HasSubstr("'misplaced' (binding 5): textures bind at 100 + slot"));
	EXPECT_THAT(r.output, HasSubstr("'combined' (binding 101): use a separate texture and sampler"));
	EXPECT_THAT(r.output, HasSubstr("bad_binding.ekt(6): error"));
	EXPECT_FALSE(fs::exists(dir / "bad_binding.ekto"));
	// A failed effect must leave no shader files either, or a later build could pick up a part of
	// it.
	for (auto &entry : fs::directory_iterator(dir))
		EXPECT_NE(entry.path().extension(), ".spv") << entry.path();
}

TEST_F(EktRun, ReportsSamplersWithoutDeclarationAndMissingSources)
{
	// The shaders come from the fixture folder through Run's include path; just the effect source
	// is new, so its lack of a SamplerState is the one difference that matters.
	std::ofstream(dir / "nosampler.ekt") << "technique t\n{\n\tpass p\n\t{\n\t\tvertex: fixture.glsl(VS_Main)\n\t\tpixel: fixture.glsl(PS_Main)\n\t}\n}\n";
	ProgramResult r = Run((dir / "nosampler.ekt").string());
	EXPECT_EQ(r.exitCode, 1);
	EXPECT_THAT(r.output, HasSubstr("sampler 'wrapSampler' has no SamplerState declaration"));

	std::ofstream(dir / "wrongslot.ekt") << "SamplerState wrapSampler 3,LINEAR,WRAP,WRAP,WRAP\n"
										 << "technique t\n{\n\tpass p\n\t{\n\t\tvertex: fixture.glsl(VS_Main)\n\t\tpixel: fixture.glsl(PS_Main)\n\t}\n}\n";
	// Samplers bind at 300 + slot. The fixture's wrapSampler has slot 2, hence 302, while this
	// effect declares slot 3.
	EXPECT_THAT(Run((dir / "wrongslot.ekt").string()).output, HasSubstr("has slot 3 but the shaders bind it at 302"));

	std::ofstream(dir / "missing.ekt") << "technique t\n{\n\tpass p\n\t{\n\t\tcompute: nowhere.glsl\n\t}\n}\n";
	ProgramResult m = Run((dir / "missing.ekt").string());
	EXPECT_EQ(m.exitCode, 1);
	EXPECT_THAT(m.output, HasSubstr("missing.ekt(5): error: shader source nowhere.glsl not found"));

	// This effect file was not written at all, so the failure comes from reading the source,
	// before any shader is compiled.
	ProgramResult compileError = Run((dir / "absent.ekt").string());
	EXPECT_EQ(compileError.exitCode, 1);
	EXPECT_THAT(compileError.output, HasSubstr("cannot read the effect source"));
}

TEST_F(EktRun, RefusesUnreadableSourcesConfigurationsAndOutputFoldersWithAFailedExit)
{
	// A plain file in a place where the compiler needs a folder: first as the output folder
	// itself, then as the parent of the intermediate folder.
	std::ofstream(dir / "not_a_folder") << "x";
	const std::string fixture = VANTO_TEST_EFFECTS_DIR "/fixture.ekt";
	const std::string include = std::string("-I") + VANTO_SOURCE_DIR "/Platform/Vulkan/GLSL;" VANTO_TEST_EFFECTS_DIR;
	// No depfile line can name an effect whose name holds a line break.
	const fs::path broken = dir / "fx\nall: evil.ekt";
	// Linux allows a line break in a file name. Written as it is into a depfile, the rest of the
	// name would start a new line that reads as a rule for "all".
	fs::copy_file(fixture, broken);
	// The argument lists are whole because the cases leave out or replace what Run would add. The
	// device paths fail in different ways: /dev/null opens and reads as empty, /proc/self/mem
	// opens but cannot be read at its start, and /dev/zero has no end, so a size limit has to stop
	// the reading.
	struct Case
	{
		std::vector<std::string> argv;
		// An unusable configuration exits with 2; failures of the source, the folders or the
		// depfile exit with 1.
		int exitCode;
		std::string report;
	} cases[] = {
		{{VANTO_EKT_PATH, fixture, include, "-O" + (dir / "not_a_folder").string()}, 1, "cannot make the folder"},
		{{VANTO_EKT_PATH, fixture, include, "-O" + (dir / "out").string(), "-M" + (dir / "not_a_folder" / "m").string()}, 1,
		 "cannot make the folder"},
		{{VANTO_EKT_PATH, dir.string(), "-O" + (dir / "out").string()}, 1, "cannot read the effect source: is a folder"},
		{{VANTO_EKT_PATH, "/dev/null", "-O" + (dir / "out").string()}, 1, "defines no technique"},
		{{VANTO_EKT_PATH, "/proc/self/mem", "-O" + (dir / "out").string()}, 1, "cannot read the effect source: Input/output error"},
		{{VANTO_EKT_PATH, fixture, "-P/dev/zero", "-O" + (dir / "out").string()}, 2, "cannot read configuration /dev/zero: is larger than"},
		{{VANTO_EKT_PATH, broken.string(), include, "-O" + (dir / "out").string(), "-M" + (dir / "m").string(), "--depfile",
		  (dir / "fx.d").string()},
		 1,
		 "fx\\nall: evil.ekto holds a line break, which no depfile can name"},
	};
	for (const Case &c : cases)
	{
		ProgramResult r = RunProgram(c.argv);
		EXPECT_EQ(r.exitCode, c.exitCode) << c.argv[1] << " " << c.argv.back() << "\n" << r.output;
		EXPECT_THAT(r.output, HasSubstr(c.report)) << c.argv.back();
		// The C++ runtime prints "terminate called" for an uncaught exception, so this tells a
		// reported failure from a crash.
		EXPECT_THAT(r.output, ::testing::Not(HasSubstr("terminate"))) << c.argv.back();
	}
	std::vector<std::string> written;
	// The folder may not have been made, and iterating over a missing one would throw. The names
	// are collected so that a failure can show the first.
	if (fs::exists(dir / "out"))
		for (auto &entry : fs::directory_iterator(dir / "out"))
			written.push_back(entry.path().filename().string());
	EXPECT_TRUE(written.empty()) << written.front();
	EXPECT_FALSE(fs::exists(dir / "fx.d"));
}

TEST_F(EktRun, DepfileEscapesBlanksHashesAndDollarsAsMakeAndNinjaRead)
{
	// Holds the three characters that need care in a depfile: a blank, a hash and a dollar. The
	// outputs go there too, so target and prerequisite both need escaping.
	fs::path odd = dir / "a b#c$d";
	fs::create_directories(odd);
	fs::copy_file(VANTO_TEST_EFFECTS_DIR "/fixture.ekt", odd / "fx.ekt");
	ProgramResult r = RunProgram({VANTO_EKT_PATH, (odd / "fx.ekt").string(),
								  std::string("-I") + VANTO_SOURCE_DIR "/Platform/Vulkan/GLSL;" VANTO_TEST_EFFECTS_DIR, "-O" + odd.string(),
								  "-M" + (dir / "m").string(), "--depfile", (dir / "fx.d").string()});
	ASSERT_EQ(r.exitCode, 0) << r.output;
	const std::string escaped = (dir / "a\\ b\\#c$$d").string();
	std::string depfile = ReadFile(dir / "fx.d");
	// rfind with position 0 can match only at the start, so this requires the file to open with
	// the effect file as the rule's target.
	EXPECT_EQ(depfile.rfind(escaped + "/fx.ekto:", 0), 0u) << depfile;
	// Each prerequisite stands on a line of its own, after a backslash, a line break and two
	// blanks.
	EXPECT_THAT(depfile, HasSubstr(" \\\n  " + escaped + "/fx.ekt"));
	EXPECT_THAT(depfile, HasSubstr("fixture.glsl"));
}

TEST_F(EktRun, GivesSourcesWithoutAVersionTheDialectAndKeepsASourcesOwnVersion)
{
	// The fixture names no #version: the compiler's preamble supplies it. A
	// host's source that names its own compiles as written, beside it.
	std::string fixture = ReadFile(VANTO_TEST_EFFECTS_DIR "/fixture.glsl");
	// Guards the test's premise: if the fixture named a version itself, the pixel shader below
	// would no longer exercise the supplied preamble.
	ASSERT_FALSE(NamesItsOwnVersion(fixture));
	std::ofstream(dir / "own.glsl") << kGlslPreamble << fixture;
	// One pass mixes both kinds of source, the vertex shader from the file with its own version
	// and the pixel shader from the one without.
	std::ofstream(dir / "own.ekt") << "SamplerState wrapSampler 2,LINEAR,WRAP,WRAP,CLAMP\n"
								   << "technique t\n{\n\tpass p\n\t{\n\t\tvertex: own.glsl(VS_Main)\n\t\tpixel: fixture.glsl(PS_Main)\n\t}\n}\n";
	ProgramResult r = Run((dir / "own.ekt").string());
	ASSERT_EQ(r.exitCode, 0) << r.output;
	EXPECT_TRUE(fs::exists(dir / "own_own_VS_Main_vert.spv"));
	EXPECT_TRUE(fs::exists(dir / "own_fixture_PS_Main_frag.spv"));
	// Wrapper sources made for compiling must be gone from the intermediate folder once the run
	// ends.
	for (auto &entry : fs::directory_iterator(dir / "intermediate"))
		EXPECT_NE(entry.path().extension(), ".glsl") << "a wrapper was left behind: " << entry.path();
	// The record must not list a wrapper as an input, since that file no longer exists when the
	// next run checks the record.
	EXPECT_THAT(ReadFile(dir / "intermediate" / "own.deps"), ::testing::Not(HasSubstr("intermediate/own_fixture")));

	// glslang's messages name the source's own file and line, not the wrapper's.
	std::ofstream(dir / "broken.glsl") << "#include \"Bindings.glsl\"\n\nvoid CS_Broken()\n{\n\tundeclared = 1.0;\n}\n";
	std::ofstream(dir / "broken.ekt") << "technique t\n{\n\tpass p\n\t{\n\t\tcompute: broken.glsl(CS_Broken)\n\t}\n}\n";
	ProgramResult broken = Run((dir / "broken.ekt").string());
	EXPECT_EQ(broken.exitCode, 1);
	EXPECT_THAT(broken.output, HasSubstr((dir / "broken.glsl").string() + ":5:"));
}

#ifdef VANTO_EKT_DXBC
TEST_F(EktRun, TranslatesASpirvBuildsShadersToTheDxbcThatCompilingThemAgainWrites)
{
	const std::string fixture = VANTO_TEST_EFFECTS_DIR "/fixture.ekt";
	const std::string dxbcConfig = std::string("-P") + VANTO_SOURCE_DIR "/Platform/Direct3D12/HLSL/HLSL12.json";
	// Three output folders: the SPIR-V build, DXBC compiled from source, and DXBC translated from
	// the first folder's SPIR-V. The DXBC builds also get intermediate folders of their own, as
	// both write a record named fixture.deps.
	const fs::path spirv = dir / "spirv", compiled = dir / "compiled", translated = dir / "translated";
	ASSERT_EQ(Run(fixture, {"-O" + spirv.string()}).exitCode, 0);
	ProgramResult direct = Run(fixture, {dxbcConfig, "-O" + compiled.string(), "-M" + (dir / "m1").string()});
	ASSERT_EQ(direct.exitCode, 0) << direct.output;
	ProgramResult taken = Run(fixture, {dxbcConfig, "-O" + translated.string(), "-M" + (dir / "m2").string(), "--spirv-from", spirv.string()});
	ASSERT_EQ(taken.exitCode, 0) << taken.output;

	std::vector<std::string> names;
	for (auto &entry : fs::directory_iterator(compiled))
		names.push_back(entry.path().filename().string());
	std::vector<std::string> takenNames;
	for (auto &entry : fs::directory_iterator(translated))
		takenNames.push_back(entry.path().filename().string());
	// Directory iteration has no defined order, so both lists are sorted before they are compared.
	std::sort(names.begin(), names.end());
	std::sort(takenNames.begin(), takenNames.end());
	EXPECT_EQ(takenNames, names);
	// Keeps the comparison from passing on empty or nearly empty folders.
	EXPECT_GE(names.size(), 4u);
	for (const std::string &name : names)
		EXPECT_EQ(ReadFile(translated / name), ReadFile(compiled / name)) << name;
	// The translation depends on the SPIR-V it read.
	EXPECT_THAT(ReadFile(dir / "m2" / "fixture.deps"), HasSubstr("in  " + (spirv / "fixture_fixture_VS_Main_vert.spv").string()));

	fs::create_directories(dir / "empty");
	// The first case gives no -P, so Run's SPIR-V configuration applies and --spirv-from has no
	// use. The second reads from an empty folder. The third would write into the folder it reads
	// from.
	struct Case
	{
		std::vector<std::string> extra;
		std::string report;
	} cases[] = {
		{{"--spirv-from", spirv.string(), "-O" + (dir / "out").string()}, "--spirv-from serves a DXBC build; this configuration writes spirv"},
		{{dxbcConfig, "--spirv-from", (dir / "empty").string(), "-O" + (dir / "out").string()}, "error: no SPIR-V of fixture.glsl to translate"},
		{{dxbcConfig, "--spirv-from", spirv.string(), "-O" + spirv.string()}, "names the output folder"},
	};
	for (const Case &c : cases)
	{
		ProgramResult r = Run(fixture, c.extra);
		EXPECT_EQ(r.exitCode, 1) << c.report << "\n" << r.output;
		EXPECT_THAT(r.output, HasSubstr(c.report));
	}
	EXPECT_FALSE(fs::exists(dir / "out" / "fixture.ekto"));
	// The last case named this folder as its output. The effect file there must still be the one
	// of the SPIR-V build, with no DXBC written over it.
	EXPECT_EQ(ReadFile(spirv / "fixture.ekto").find("dxbc"), std::string::npos);
	// Only the Direct3D effects declare their constant buffers.
	EXPECT_THAT(ReadFile(translated / "fixture.ekto"), HasSubstr("ConstantBuffer FixtureConstants 3\r\n"));
	EXPECT_EQ(ReadFile(spirv / "fixture.ekto").find("ConstantBuffer"), std::string::npos);
}

// The DXBC step of the build fails, with a report naming the effect, and for
// what the writer does not cover the technique and the cause, on SPIR-V it
// cannot translate; it writes no effect file.
TEST_F(EktRun, FailsTheDxbcStepOnSpirvItCannotTranslate)
{
	// The test first makes valid SPIR-V of two effects, then runs the DXBC step on it, in turn
	// untouched and damaged.
	const std::string dxbcConfig = std::string("-P") + VANTO_SOURCE_DIR "/Platform/Direct3D12/HLSL/HLSL12.json";
	{
		std::ofstream(dir / "groups.ekt") << "technique count_groups\n{\n\tpass p0\n\t{\n\t\tcompute: groups.glsl(CS_Groups)\n\t}\n}\n";
		// This shader is valid and compiles to SPIR-V. It reads gl_NumWorkGroups, which is
		// built-in 24 in SPIR-V, the number the translator's report is expected to give.
		std::ofstream(dir / "groups.glsl") << "#include \"Bindings.glsl\"\nRW_STRUCTURED_BUFFER_BINDING(0) Out { uint outValues[]; };\n"
											  "#ifdef VANTO_COMPUTE_SHADER\nlayout(local_size_x = 8) in;\n"
											  "void CS_Groups() { outValues[gl_LocalInvocationIndex] = gl_NumWorkGroups.x; }\n#endif\n";
	}
	const std::string include = std::string("-I") + VANTO_SOURCE_DIR "/Platform/Vulkan/GLSL;" VANTO_TEST_EFFECTS_DIR ";" + dir.string();
	const fs::path spirv = dir / "spirv";
	ProgramResult groups = Run((dir / "groups.ekt").string(), {include, "-O" + spirv.string()});
	ASSERT_EQ(groups.exitCode, 0) << groups.output;
	ASSERT_EQ(Run(VANTO_TEST_EFFECTS_DIR "/fixture.ekt", {"-O" + spirv.string()}).exitCode, 0);
	const std::string vertex = ReadFile(spirv / "fixture_fixture_VS_Main_vert.spv");
	// Makes sure there is more than the 20-byte header, so that the shortened copies below really
	// differ from the whole module.
	ASSERT_GT(vertex.size(), 40u);
	// The header is five words of 4 bytes. The upper half of an instruction's first word is its
	// length in words, so a zero word claims length 0, and a reader that steps by that length
	// would stay in place.
	const std::string header = vertex.substr(0, 20), zeroLength(4, '\0');

	// The halved module is rounded down to whole words, for instance 1004 / 2 = 502 to 500, so it
	// passes a check for whole words and fails further in. The last case keeps 21 bytes, one past
	// the header, and is expected to fail at that very check.
	struct Case
	{
		const char *what;
		std::string effect, vertexSpirv;
		std::vector<std::string> reports;
	} cases[] = {
		{"an instruction it does not cover", (dir / "groups.ekt").string(), vertex, {"groups.ekt", "technique count_groups", "built-in variable 24"}},
		{"another magic", VANTO_TEST_EFFECTS_DIR "/fixture.ekt", std::string(8, 'x') + vertex.substr(8), {"fixture.ekt", "fixture.glsl"}},
		{"a module cut short", VANTO_TEST_EFFECTS_DIR "/fixture.ekt", vertex.substr(0, vertex.size() / 2 & ~size_t(3)), {"fixture.ekt", "fixture.glsl"}},
		{"an instruction of length 0", VANTO_TEST_EFFECTS_DIR "/fixture.ekt", header + zeroLength, {"fixture.ekt", "fixture.glsl"}},
		{"not whole words", VANTO_TEST_EFFECTS_DIR "/fixture.ekt", vertex.substr(0, 21), {"fixture.ekt", "cannot read the SPIR-V of fixture.glsl"}},
	};
	for (const Case &c : cases)
	{
		SCOPED_TRACE(c.what);
		// Each case replaces the vertex module of the same SPIR-V build; the first puts the
		// original back. Binary mode keeps the bytes as they are, and the stream closes with the
		// statement, before the compiler reads the file.
		std::ofstream(spirv / "fixture_fixture_VS_Main_vert.spv", std::ios::binary | std::ios::trunc) << c.vertexSpirv;
		const fs::path out = dir / "out";
		// Cleared for each case, so an effect file found afterwards can come only from this run.
		fs::remove_all(out);
		ProgramResult r = Run(c.effect, {include, dxbcConfig, "-O" + out.string(), "-M" + (dir / "m").string(), "--spirv-from", spirv.string()});
		EXPECT_EQ(r.exitCode, 1) << r.output;
		EXPECT_THAT(r.output, HasSubstr("error: "));
		for (const std::string &report : c.reports)
			EXPECT_THAT(r.output, HasSubstr(report));
		// The effect file takes the source's name without its extension, so groups.ekt would give
		// groups.ekto.
		EXPECT_FALSE(fs::exists(out / (fs::path(c.effect).stem().string() + ".ekto")));
	}
}
#endif
