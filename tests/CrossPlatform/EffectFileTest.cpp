/*
 * Writes small effect files into a folder, loads them through the recording platform and compares
 * the resulting effect, its states, passes and shaders with the text. Most tests capture std::cerr
 * before loading, since the reader reports bad input there and carries on. Reading is line by line
 * with a running brace level, and many cases turn on which level a line is read at. Slots become
 * bits in the masks of a shader, a number from 1000 up meaning a read-write slot, and a pass
 * gathers the slots of its shaders. The last test checks the text-to-value converters directly.
 */
#include "EffectFixtures.h"
#include "Platform/CrossPlatform/EffectFileValues.h"
#include "support/RecordingRenderPlatform.h"
#include "support/StreamCapture.h"

#include <gtest/gtest.h>

using namespace vanto::crossplatform;
using namespace vanto::test;

namespace
{
	// Members are destroyed in reverse order, so the effect goes before the platform that made it.
	// Keep effect declared last.
	struct EffectFileTest : ::testing::Test
	{
		EffectFileTest() { folder.Use(platform); }

		// The new effect is created before the old one is released, and after that pointers taken
		// from the earlier effect dangle. Fetch what a test needs again after each Load.
		RecordingEffect *Load(const char *name)
		{
			effect.reset(static_cast<RecordingEffect *>(platform.CreateEffect(name)));
			return effect.get();
		}

		// Built with false, unlike the default-built one with which PassKeyReports counts breaks.
		FakeDebugger debugger{false};
		EffectFolder folder;
		RecordingRenderPlatform platform;
		std::unique_ptr<RecordingEffect> effect;
	};

	// Every kind of line the compiler writes.
	const std::initializer_list<std::string> kFullEffect = {
		"texture imageTexture 2d read_only 0",
		"texture volumeTexture 3d read_only 1",
		"texture cubeArray cubemap read_only 3 array",
		"texture msTexture 2dms read_only 4",
		"texture targetTexture 2d read_write 1002",
		"texture targetVolume 3d read_write 1003 array",
		"SamplerState wrapLinear 2,LINEAR,WRAP,WRAP,CLAMP",
		"SamplerState clampPoint 5,POINT,CLAMP,MIRROR,CLAMP",
		"BlendState AddBlend true,(true,false),1,1,4,5,1,0,(15)",
		"BlendState NoBlend false,(false),0,0,1,0,1,0,()",
		"RenderTargetFormatState Fmt (0,0,0,0,0,0,0,17)",
		"RasterizerState Solid false,CULL_BACK,0,0,false,fill_wireframe,true,false,true",
		"DepthStencilState TestOnly true,0,4",
		"{",
		"\ttechnique plain",
		"\t{",
		"\t\tpass first",
		"\t\t{",
		"\t\t\tblend: AddBlend",
		"\t\t\trasterizer: Solid",
		"\t\t\ttargetformat: Fmt",
		"\t\t\tdepthstencil: TestOnly",
		"\t\t\ttopology: TriangleStrip",
		"\t\t\tlayout:",
		"\t\t\t{",
		"\t\t\t\tPOSITION vec3",
		"\t\t\t}",
		"\t\t\tvertex: plain_vs.spv,(c:(7),t:(0,3))",
		"\t\t\tpixel(float32abgr): plain_ps.spv(mainPS),(t:(0,1,1003),s:(2))",
		"\t\t\tgeometry: plain_gs.spv(gs) inline:(0x1a2b,0x3c)",
		"\t\t}",
		"\t\tpass second",
		"\t\t{",
		"\t\t\tpixel: second_ps.spv(ps2),(s:(5),c:(9))",
		"\t\t}",
		"\t}",
		"}",
		"group lights",
		"{",
		"\ttechnique sun",
		"\t{",
		"\t\tpass main",
		"\t\t{",
		"\t\t\tcompute: sun_cs.spv(CS),(u:(1),z:(4),b:(2,1006))",
		"\t\t}",
		"\t}",
		"}",
	};
}

TEST_F(EffectFileTest, FullFixtureLoadsEveryLineKind)
{
	StreamCapture err(std::cerr);
	// The text is written after the capture starts, and the empty output below proves that no line
	// of the fixture was reported as unknown or out of range.
	folder.Write("full.ekto", kFullEffect);
	RecordingEffect *e = Load("full");
	EXPECT_EQ(err.str(), "");
	EXPECT_EQ(e->postLoadCount, 1);

	// Textures.
	struct Tex
	{
		const char *name;
		int slot, dims, type;
		bool inDetails;
	};
	// The type numbers follow the declaration: read_write takes a 2d texture from 16 to 17, and
	// read_write with array takes a 3d one from 32 to 35. The slot is kept as written, so 1002
	// stays 1002 here and is reduced only in the shader masks.
	for (Tex t : {Tex{"imageTexture", 0, 2, 16, true}, Tex{"volumeTexture", 1, 3, 32, true}, Tex{"cubeArray", 3, 2, 66, true},
				  Tex{"msTexture", 4, 2, 20, true}, Tex{"targetTexture", 1002, 2, 17, false}, Tex{"targetVolume", 1003, 3, 35, false}})
	{
		const ShaderResource *r = e->GetTextureDetails(t.name);
		ASSERT_NE(r, nullptr) << t.name;
		EXPECT_EQ(r->slot, t.slot) << t.name;
		EXPECT_EQ(r->dimensions, t.dims) << t.name;
		EXPECT_EQ(int(r->shaderResourceType), t.type) << t.name;
		if (t.inDetails)
		{
			EXPECT_EQ(e->GetTextureDetailsForSlot(t.slot), r) << t.name;
		}
	}
	// Slot 2 is taken by the sampler wrapLinear and by the read-write texture 1002. Neither may
	// appear in the table of read-only textures.
	EXPECT_EQ(e->GetTextureDetailsForSlot(2), nullptr);

	// Samplers.
	ShaderResource wrap = e->GetShaderResource("wrapLinear");
	EXPECT_EQ(wrap.shaderResourceType, SRT_SAMPLER);
	EXPECT_EQ(wrap.slot, 2);
	auto *sampler = static_cast<RecordingSamplerState *>(e->samplerStates.at("wrapLinear"));
	EXPECT_EQ(sampler->desc.filtering, Filtering::LINEAR);
	EXPECT_EQ(sampler->desc.addressU, AddressMode::WRAP);
	EXPECT_EQ(sampler->desc.addressW, AddressMode::CLAMP);
	EXPECT_EQ(sampler->default_slot, 2);
	EXPECT_EQ(e->GetSamplerSlots().at(2), sampler);
	EXPECT_EQ(e->GetSamplerStateSlot("clampPoint"), 5);

	// States.
	const BlendDesc &blend = e->blendStates.at("AddBlend")->desc.blend;
	// The list (true,false) sets the number of targets to 2. Target 0 takes the operations 1,1,
	// the colour factors 4,5 and the alpha factors 1,0 of the line.
	EXPECT_TRUE(blend.AlphaToCoverageEnable);
	EXPECT_EQ(blend.numRTs, 2);
	EXPECT_EQ(blend.RenderTarget[0].blendOperation, BlendOperation::ADD);
	EXPECT_EQ(blend.RenderTarget[0].blendOperationAlpha, BlendOperation::ADD);
	EXPECT_EQ(blend.RenderTarget[0].SrcBlend, BlendOption::SRC_ALPHA);
	EXPECT_EQ(blend.RenderTarget[0].DestBlend, BlendOption::INV_SRC_ALPHA);
	EXPECT_EQ(blend.RenderTarget[0].SrcBlendAlpha, BlendOption::ONE);
	EXPECT_EQ(blend.RenderTarget[0].DestBlendAlpha, BlendOption::ZERO);
	EXPECT_EQ(blend.RenderTarget[0].RenderTargetWriteMask, 15);
	// A target whose flag is false gets no operation and the factors ONE and ZERO, whatever the
	// line says, but it still takes the write mask 15.
	EXPECT_EQ(blend.RenderTarget[1].blendOperation, BlendOperation::NONE);
	EXPECT_EQ(blend.RenderTarget[1].SrcBlend, BlendOption::ONE);
	EXPECT_EQ(blend.RenderTarget[1].DestBlend, BlendOption::ZERO);
	EXPECT_EQ(blend.RenderTarget[1].RenderTargetWriteMask, 15);
	// The single false still counts as one target, and the empty mask brackets are accepted.
	EXPECT_EQ(e->blendStates.at("NoBlend")->desc.blend.numRTs, 1);
	const RenderTargetFormatDesc &fmt = e->rtFormatStates.at("Fmt")->desc.rtFormat;
	EXPECT_EQ(fmt.formats[0], 0);
	EXPECT_EQ(fmt.formats[6], 0);
	// The formats are positional: 17 is the eighth value of the line and lands at index 7, with
	// the zeros before it kept.
	EXPECT_EQ(fmt.formats[7], 17);
	const RasterizerDesc &raster = e->rasterizerStates.at("Solid")->desc.rasterizer;
	EXPECT_EQ(raster.cullFaceMode, CullFaceMode::BACK);
	EXPECT_EQ(raster.polygonMode, PolygonMode::LINE);
	EXPECT_EQ(raster.frontFace, FrontFace::CLOCKWISE);
	EXPECT_EQ(raster.rasterizerFlag, 1);
	const DepthStencilDesc &depth = e->depthStencilStates.at("TestOnly")->desc.depth;
	// The line reads true,0,4: test on, write off, comparison 4, which is LESS_EQUAL.
	EXPECT_TRUE(depth.test);
	EXPECT_FALSE(depth.write);
	EXPECT_EQ(depth.comparison, DepthComparison::LESS_EQUAL);

	// Default group, technique and passes.
	EffectTechnique *plain = e->GetTechniqueByName("plain");
	// A brace block without a group line is the default group, whose techniques are found on the
	// effect itself.
	ASSERT_NE(plain, nullptr);
	EXPECT_EQ(plain->NumPasses(), 2);
	EffectPass *first = plain->GetPass("first");
	ASSERT_NE(first, nullptr);
	EXPECT_EQ(plain->GetPass(0), plain->GetPass("second")); // every pass is read with index 0
	EXPECT_EQ(first->blendState, e->blendStates.at("AddBlend"));
	EXPECT_EQ(first->rasterizerState, e->rasterizerStates.at("Solid"));
	EXPECT_EQ(first->renderTargetFormatState, e->rtFormatStates.at("Fmt"));
	EXPECT_EQ(first->depthStencilState, e->depthStencilStates.at("TestOnly"));
	EXPECT_EQ(first->topology, 5);

	Shader *vs = first->shaders[SHADERTYPE_VERTEX];
	ASSERT_NE(vs, nullptr);
	EXPECT_EQ(vs->filename, "plain_vs.spv");
	// The file name is followed directly by a comma, so there is no entry point in brackets and
	// the name stays empty.
	EXPECT_EQ(vs->entryPoint, "");
	EXPECT_EQ(vs->constantBufferSlots, 1u << 7);
	// t:(0,3) sets bits 0 and 3, giving 1 + 8 = 9.
	EXPECT_EQ(vs->textureSlots, (1u << 0) | (1u << 3));
	// A pixel line with an output format is stored by that format, here index 8 for float32abgr,
	// and the plain pixel entry stays null. Code that checks the plain entry alone would take this
	// pass for one without a pixel shader.
	EXPECT_EQ(first->shaders[SHADERTYPE_PIXEL], nullptr);
	Shader *ps = first->pixelShaders[8];
	ASSERT_NE(ps, nullptr);
	EXPECT_EQ(ps->entryPoint, "mainPS");
	EXPECT_EQ(ps->textureSlots, 3u);
	// 1003 is past 1000, so it leaves the read-only mask at 1 + 2 = 3 and sets bit 1003 - 1000 = 3
	// of the read-write mask.
	EXPECT_EQ(ps->rwTextureSlots, 1u << 3);
	EXPECT_EQ(ps->samplerSlots, 1u << 2);
	// The shader line gives the number 2 alone; the state comes from the sampler declared at that
	// slot, which therefore has to be read before the pass.
	EXPECT_EQ(ps->samplerStates.at(2), sampler);
	Shader *gs = first->shaders[SHADERTYPE_GEOMETRY];
	ASSERT_NE(gs, nullptr);
	EXPECT_EQ(gs->entryPoint, "gs");
	// The pass list is the union over its shaders: 0 and 3 from the vertex shader, 0 and 1 from
	// the pixel shader. Slot 0 counts once and the slots come out in ascending order.
	EXPECT_EQ(first->textureSlotList.count, 3); // 0, 1, 3
	EXPECT_EQ(first->textureSlotList.slots[2], 3);
	EXPECT_EQ(first->rwTextureSlotList.count, 1);
	EXPECT_EQ(first->samplerSlotList.count, 1);
	EXPECT_EQ(first->constantBufferSlotList.slots[0], 7);

	EffectPass *second = plain->GetPass("second");
	EXPECT_EQ(second->shaders[SHADERTYPE_PIXEL]->entryPoint, "ps2");
	EXPECT_EQ(second->shaders[SHADERTYPE_PIXEL]->samplerStates.at(5), e->samplerStates.at("clampPoint"));

	// Named group.
	EXPECT_EQ(e->GetTechniqueByName("sun"), nullptr);
	EffectTechnique *sun = e->GetTechniqueGroupByName("lights")->GetTechniqueByName("sun");
	ASSERT_NE(sun, nullptr);
	EXPECT_EQ(sun->name, "lights::sun");
	Shader *cs = sun->GetPass("main")->shaders[SHADERTYPE_COMPUTE];
	ASSERT_NE(cs, nullptr);
	EXPECT_EQ(cs->entryPoint, "CS");
	EXPECT_EQ(cs->rwTextureSlots, 1u << 1);
	// z:(4) and the 1006 of b:(2,1006) both mean read-write buffers, giving bits 4 and 6, or 16 +
	// 64 = 80. The 2 stays a read-only buffer.
	EXPECT_EQ(cs->rwStructuredBufferSlots, (1u << 4) | (1u << 6));
	EXPECT_EQ(cs->structuredBufferSlots, 1u << 2);
}

// The platform hears of every shader file of the pass lines, each once, before the first is loaded.
TEST_F(EffectFileTest, ShaderFilesArePreparedBeforeLoading)
{
	std::initializer_list<std::string> lines = kFullEffect;
	std::vector<std::string> twice(lines);
	// The last two lines close the technique and the group, so the extra pass lands inside
	// technique sun. It names plain_vs.spv a second time, which must not add a second entry to the
	// prepared list.
	twice.insert(twice.end() - 2, "\t\tpass again\n\t\t{\n\t\t\tvertex: plain_vs.spv\n\t\t}");
	std::string text;
	for (const std::string &line : twice)
		text += line + "\n";
	folder.WriteRaw("full.ekto", text);
	Load("full");
	// One load hands over a single list, in the order in which the files first appear.
	ASSERT_EQ(platform.preparedShaders.size(), 1u);
	EXPECT_EQ(platform.preparedShaders[0], (std::vector<std::string>{"plain_vs.spv", "plain_ps.spv", "plain_gs.spv", "second_ps.spv", "sun_cs.spv"}));
	EXPECT_EQ(platform.shadersMadeBeforePreparing[0], 0);
}

TEST_F(EffectFileTest, FileNamesAndMissingFiles)
{
	folder.Write("mixed.ekto", {"texture t 2d read_only 0"});
	folder.Write("backup.ekto.bak", {"texture b 2d read_only 0"});
	// The name is turned to lower case and given the extension .ekto. The two names after it
	// already contain .ekto and are used without another extension, even where .bak follows.
	EXPECT_NE(Load("MIXED")->GetTextureDetails("t"), nullptr); // found under the lower-case name
	EXPECT_NE(Load("mixed.ekto")->GetTextureDetails("t"), nullptr);
	EXPECT_NE(Load("backup.ekto.bak")->GetTextureDetails("b"), nullptr);

	StreamCapture err(std::cerr);
	RecordingEffect *missing = Load("Nowhere");
	EXPECT_NE(err.str().find("Shader effect file not found: " + folder.path() + "/nowhere.ekto"), std::string::npos);
	EXPECT_TRUE(missing->groups.empty());
	// With nothing read, the step after loading is skipped too, and the caller still gets an
	// effect object, only an empty one.
	EXPECT_EQ(missing->postLoadCount, 0);
}

TEST_F(EffectFileTest, LastLineWithoutLineEndIsNotRead)
{
	StreamCapture err(std::cerr);
	// The final brace has no line end and is dropped, so the level is still 1 at the end and the
	// check reports it. The technique was closed by a complete line and is kept.
	folder.WriteRaw("cut.ekto", "{\r\n\ttechnique t\r\n\t{\r\n\t}\r\n}");
	RecordingEffect *e = Load("cut");
	EXPECT_NE(e->GetTechniqueByName("t"), nullptr);
	EXPECT_NE(err.str().find("VANTO_ASSERT failed on: level==OUTSIDE"), std::string::npos);
}

TEST_F(EffectFileTest, LinesWithLineFeedOnlyReadAlike)
{
	folder.WriteRaw("lf.ekto", "texture imageTexture 2d read_only 7\n{\n\ttechnique t\n\t{\n\t\tpass p\n\t\t{\n\t\t\tvertex: a.spv,(t:(7))\n\t\t}\n\t}\n}\n");
	RecordingEffect *e = Load("lf");
	EXPECT_EQ(e->GetSlot("imageTexture"), 7);
	ASSERT_NE(e->GetTechniqueByName("t"), nullptr);
	EXPECT_TRUE(e->GetTechniqueByName("t")->GetPass("p")->usesTextureSlot(7));
}

TEST_F(EffectFileTest, BraceOnTheTechniqueLine)
{
	// A brace on a line counts before the keyword is looked at. The inner line goes from level 1
	// to 2, where a technique is not accepted; the outer line goes from 0 to 1, where it is, and
	// the brace stays part of its name.
	folder.Write("braces.ekto", {"group g", "{", "\ttechnique inner {", "\t}", "}", "technique outer {", "}"});
	RecordingEffect *e = Load("braces");
	EXPECT_EQ(e->GetTechniqueGroupByName("g"), nullptr); // the technique line was read at level 2
	EXPECT_NE(e->GetTechniqueByName("outer {"), nullptr);
}

TEST_F(EffectFileTest, PassKeyReports)
{
	FakeDebugger attached;
	StreamCapture err(std::cerr);
	folder.Write("keys.ekto", {
		"BlendState B false,(true),1,1,4,5,1,0,(15)",
		"{", "\ttechnique t", "\t{", "\t\tpass p", "\t\t{",
		"\t\t\tblend: Missing",
		"\t\t\trasterizer: Missing",
		"\t\t\ttargetformat: Missing",
		"\t\t\tdepthstencil: Missing",
		"\t\t\tfrobnicate: x.spv",
		"\t\t\tvertex: nothing matches here",
		"\t\t\tpixel: p.spv,(q:(1),q:(2,3),q:())",
		"\t\t\tblend: B",
		"\t\t}", "\t}", "}",
	});
	RecordingEffect *e = Load("keys");
	const std::string out = err.str();
	EXPECT_EQ(CountOf(out, "State not found: Missing"), 1);
	EXPECT_EQ(CountOf(out, "Rasterizer state not found: Missing"), 1);
	EXPECT_EQ(CountOf(out, "Render Target Format state not found: Missing"), 1);
	EXPECT_EQ(CountOf(out, "Depthstencil state not found: Missing"), 1);
	EXPECT_EQ(CountOf(out, "Unknown shader type or command: frobnicate"), 1);
	// The letter q stands on the pixel line three times, and each use is reported, even the one
	// with empty brackets.
	EXPECT_EQ(CountOf(out, "Unknown resource letter q"), 3);
	EXPECT_EQ(attached.breaks(), 1); // the unknown key is the breaking form
	EffectPass *pass = e->GetTechniqueByName("t")->GetPass("p");
	EXPECT_EQ(pass->blendState, e->blendStates.at("B")); // the next lines were read normally
	ASSERT_NE(pass->shaders[SHADERTYPE_VERTEX], nullptr);
	// A shader line that does not fit the pattern still makes a shader, with no file name and the
	// entry point main. The result is non-null, so a null check does not reveal such a line.
	EXPECT_EQ(pass->shaders[SHADERTYPE_VERTEX]->filename, "");
	EXPECT_EQ(pass->shaders[SHADERTYPE_VERTEX]->entryPoint, "main");
}

TEST_F(EffectFileTest, SharedShaderKeepsTheMasksOfItsFirstLine)
{
	folder.Write("shared.ekto", {"{", "\ttechnique t", "\t{",
								 "\t\tpass a", "\t\t{", "\t\t\tpixel: shared.spv,(t:(1))", "\t\t}",
								 "\t\tpass b", "\t\t{", "\t\t\tpixel: shared.spv,(t:(2))", "\t\t}",
								 "\t}", "}"});
	RecordingEffect *e = Load("shared");
	EffectTechnique *t = e->GetTechniqueByName("t");
	// Both lines name the same file and no entry point, so the second gets the shader already made
	// for the first.
	EXPECT_EQ(t->GetPass("a")->shaders[SHADERTYPE_PIXEL], t->GetPass("b")->shaders[SHADERTYPE_PIXEL]);
	// The t:(2) of the second line is ignored: pass b has mask 2 from slot 1, not 4. Lines that
	// share a shader must therefore list the same slots.
	EXPECT_EQ(t->GetPass("b")->textureSlots, 1u << 1);
}

// Malformed files: each is reported or ignored, and nothing they hold can
// index outside a table.
TEST_F(EffectFileTest, MalformedFilesReportAndSurvive)
{
	StreamCapture err(std::cerr);
	folder.Write("bad.ekto", {
		"texture",
		"texture short 2d",
		"texture far 2d read_only 40",
		"texture negative 2d read_only -3",
		"texture farrw 2d read_write 1040",
		"texture huge 2d read_only 99999999999999999999",
		"SamplerState",
		"SamplerState lonely",
		"SamplerState farSampler 33,LINEAR,WRAP,WRAP,WRAP",
		"SamplerState fewModes 1,LINEAR",
		"SamplerState odd 1,SHINY,WRAP,BOUNCE,WRAP",
		"BlendState",
		"BlendState Many true,(true,true,true,true,true,true,true,true,true,true),1,1,4,5,1,0,(15)",
		"BlendState Garbage )))(((,,,",
		"RenderTargetFormatState Few (1,2)",
		"RenderTargetFormatState Many (1,2,3,4,5,6,7,8,9,10)",
		"RasterizerState Short a,b",
		"DepthStencilState D",
		"pass floating",
		"{",
		"\t{",
		"\t\tpass nowhere",
		"\t\t{",
		"\t\t\tvertex: a.spv",
		"\t\t}",
		"\t}",
		"\ttechnique t",
		"\t{",
		"\t\t{",
		"\t\t\tvertex: before_pass.spv",
		"\t\t}",
		"\t\tpass p",
		"\t\t{",
		"\t\t\tpixel: p.spv,(t:(40,99999999999,1032,31),s:(64),c:(",
		"\t\t\ttopology: Spirals",
		"\t\t\t{",
		"\t\t\t\t{ deep",
		"\t\t\t}",
		"\t\t}",
		"\t}",
		"}",
		"{{{{",
	});
	RecordingEffect *e = Load("bad");
	const std::string out = err.str();
	EXPECT_NE(out.find("texture slot out of range"), std::string::npos);
	EXPECT_NE(out.find("sampler slot out of range"), std::string::npos);
	EXPECT_NE(out.find("more than 8 blend targets"), std::string::npos);
	EXPECT_NE(out.find("Invalid number of formats for: Few"), std::string::npos);
	EXPECT_NE(out.find("Invalid number of formats for: Many"), std::string::npos);
	EXPECT_NE(out.find("pass line outside a technique"), std::string::npos);
	EXPECT_NE(out.find("pass key line before any pass"), std::string::npos);
	EXPECT_NE(out.find("resource slot 40 out of range"), std::string::npos);
	// The topology and sampler converters word their messages differently, one without a colon and
	// space, so these two strings are matched exactly as printed.
	EXPECT_NE(out.find("Invalid stringSpirals"), std::string::npos);
	EXPECT_NE(out.find("Invalid string: SHINY"), std::string::npos);
	EXPECT_NE(out.find("VANTO_ASSERT failed on: level==OUTSIDE"), std::string::npos);
	EXPECT_EQ(e->GetTextureDetails("far"), nullptr);
	EXPECT_EQ(e->GetTextureDetails("farrw"), nullptr);
	// The number is too long for an int; it is held at the largest int and then refused like 40.
	// Slot 1040 is refused as well, because it means read-write slot 40.
	EXPECT_EQ(e->GetTextureDetails("huge"), nullptr);
	// Ten flags are given, and the surplus ones are dropped after the report. The format list
	// below is cut the same way, its eighth value being 8.
	EXPECT_EQ(e->blendStates.at("Many")->desc.blend.numRTs, 8);
	EXPECT_EQ(e->rtFormatStates.at("Many")->desc.rtFormat.formats[7], 8);
	EffectPass *p = e->GetTechniqueByName("t")->GetPass("p");
	ASSERT_NE(p, nullptr);
	// Of 40, 99999999999, 1032 and 31 only the last fits a 32-bit mask, since 1032 means
	// read-write slot 32. The bad slots are skipped one by one and the good one still counts.
	EXPECT_EQ(p->textureSlots, 1u << 31);
	EXPECT_EQ(p->samplerSlots, 0u);
}

TEST_F(EffectFileTest, StrayClosingBracesAreCaughtAtTheEnd)
{
	StreamCapture err(std::cerr);
	// The level may go below zero: the two stray braces take it to -2, the opening one to -1, and
	// the technique line is read there and ignored. The file ends at -2, so the check at the end
	// fails.
	folder.Write("stray.ekto", {"}", "}", "{", "\ttechnique t", "\t{", "\t}", "}"});
	RecordingEffect *e = Load("stray");
	EXPECT_NE(err.str().find("VANTO_ASSERT failed on: level==OUTSIDE"), std::string::npos);
	EXPECT_TRUE(e->techniques.empty());
}

TEST_F(EffectFileTest, ReloadReplacesDeclarationsWithoutLeaking)
{
	folder.Write("again.ekto", {"texture a 2d read_only 1", "DepthStencilState D true,1,7", "{", "\ttechnique t", "\t{", "\t\tpass p", "\t\t{", "\t\t\tdepthstencil: D", "\t\t}", "\t}", "}"});
	RecordingEffect *e = Load("again");
	// With the load in the fixture this makes three. Each must replace the objects of the one
	// before, and the slot table and the pass must point to the new objects, not to released ones.
	e->Load(&platform, "again", {});
	e->Load(&platform, "again", {});
	EXPECT_EQ(e->GetTextureDetailsForSlot(1), e->GetTextureDetails("a"));
	EXPECT_EQ(e->depthStencilStates.size(), 1u);
	EXPECT_EQ(e->GetTechniqueByName("t")->GetPass("p")->depthStencilState, e->depthStencilStates.at("D"));
}

TEST(EffectFileValuesTest, Converters)
{
	using namespace vanto::crossplatform::effectfile;
	StreamCapture err(std::cerr);
	// Surrounding blanks and upper or lower case make no difference to these converters.
	EXPECT_EQ(ToAddressMode(" clamp "), 1);
	EXPECT_EQ(ToAddressMode("Mirror"), 2);
	EXPECT_EQ(ToFiltering("anisotropic"), 2);
	EXPECT_EQ(ToCullMode("cull_frontandback"), 3);
	EXPECT_EQ(ToTopology("LINESTRIPADJACENCY"), 7);
	EXPECT_EQ(ToTopology("PointList"), 1);
	EXPECT_EQ(ToPolygonMode("fill_wireframe"), 1);
	EXPECT_EQ(ToPolygonMode("fill_point"), 0);
	EXPECT_EQ(err.str(), "");
	// An unknown polygon mode falls back to 2 without a message, whereas an unknown address mode
	// gives 0 and is reported.
	EXPECT_EQ(ToPolygonMode("whatever"), 2);
	EXPECT_EQ(err.str(), "");
	EXPECT_EQ(ToAddressMode("BORDER"), 0);
	EXPECT_NE(err.str().find("Invalid stringBORDER"), std::string::npos);

	err.clear();
	EXPECT_TRUE(ToBool("TRUE"));
	// The start of the text decides, so anything beginning with true counts as true. A cut-off
	// fals is no match: it gives false, but with a message.
	EXPECT_TRUE(ToBool("trueish"));
	EXPECT_FALSE(ToBool("False"));
	EXPECT_EQ(err.str(), "");
	EXPECT_FALSE(ToBool("fals"));
	EXPECT_NE(err.str().find("Unknown bool fals"), std::string::npos);

	// Leading blanks and a sign are accepted and reading stops at the first character that is not
	// a digit. Text without digits gives 0.
	EXPECT_EQ(ToInt("  -12x"), -12);
	EXPECT_EQ(ToInt("+7"), 7);
	EXPECT_EQ(ToInt("abc"), 0);
	EXPECT_EQ(ToInt("99999999999999999999"), 2147483647);
	// Numbers too long for an int stop at its limits instead of wrapping. The lowest int is
	// written as a subtraction because 2147483648 by itself does not fit an int.
	EXPECT_EQ(ToInt("-99999999999999999999"), -2147483647 - 1);
	EXPECT_EQ(ToPixelOutputFormat("float16abgr"), 3);
	EXPECT_EQ(ToPixelOutputFormat("unorm16abgr"), 4);
	EXPECT_EQ(ToPixelOutputFormat("snorm16abgr"), 5);
	// An unknown format name gives 0.
	EXPECT_EQ(ToPixelOutputFormat("rgba8"), 0);
}
