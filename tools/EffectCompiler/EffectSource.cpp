/*
 * Turns the text of an effect source into groups, techniques, passes and render states, and checks
 * each value on the way. The parser reads one line at a time and keeps a stack of open blocks, so
 * the same line can be valid in one block and a fault in another. Small helpers split and test the
 * comma lists of state lines and the shader references of pass lines. Faults go into the caller's
 * diagnostics list and parsing continues, so one run can report several. Rules about whole
 * techniques and passes are tested after the last line.
 */
#include "tools/EffectCompiler/EffectSource.h"

#include <algorithm>
#include <cctype>
#include <sstream>

namespace vanto::vulkan
{
	namespace
	{
		std::string Trim(const std::string &s)
		{
			// "\r" is in the set because getline splits at "\n" only, so lines of a CR LF file
			// still end in "\r".
			size_t b = s.find_first_not_of(" \t\r\n");
			if (b == std::string::npos)
				return "";
			size_t e = s.find_last_not_of(" \t\r\n");
			return s.substr(b, e - b + 1);
		}

		// Trims each part and keeps empty ones, so that callers can check the number of entries.
		// An empty string gives no parts at all, not one empty part.
		std::vector<std::string> Split(const std::string &s, char sep)
		{
			std::vector<std::string> parts;
			std::string part;
			std::istringstream in(s);
			while (std::getline(in, part, sep))
				parts.push_back(Trim(part));
			// getline yields nothing after a final separator. Without this, "1,2," would count as
			// two parts; with it there are three, the last one empty, and the caller's count or
			// content check sees the stray comma.
			if (!s.empty() && s.back() == sep)
				parts.push_back("");
			return parts;
		}

		std::string Upper(std::string s)
		{
			// The lambda takes unsigned char because toupper is undefined for negative values,
			// which a plain char can hold for non-ASCII bytes.
			std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::toupper(c)); });
			return s;
		}

		// Compares without regard to case or surrounding blanks, so "linear" matches "LINEAR".
		bool OneOf(const std::string &value, std::initializer_list<const char *> names)
		{
			std::string u = Upper(Trim(value));
			for (const char *n : names)
				if (u == Upper(n))
					return true;
			return false;
		}

		bool IsInteger(const std::string &s)
		{
			std::string t = Trim(s);
			// One leading sign is allowed but needs a digit after it: "-1" passes, "-" and "" do
			// not.
			if (!t.empty() && (t[0] == '-' || t[0] == '+'))
				t = t.substr(1);
			return !t.empty() && std::all_of(t.begin(), t.end(), [](unsigned char c) { return std::isdigit(c); });
		}

		bool IsBool(const std::string &s) { return OneOf(s, {"true", "false"}); }

		// Removes at most one parenthesis from each end, which makes the outer pair optional in
		// the state lists that use it.
		std::string StripParens(std::string s)
		{
			s = Trim(s);
			if (!s.empty() && s.front() == '(')
				s.erase(0, 1);
			if (!s.empty() && s.back() == ')')
				s.pop_back();
			return s;
		}

		// Checks a state line's value the way the effect reader will read it, so
		// that a typo fails the build instead of falling back at run time.
		std::string CheckState(StateDeclaration &d, const std::string &value)
		{
			// An empty result means the value is valid. This branch also stores the slot in the
			// declaration, so the check has to run before the declaration is copied into the
			// source's list.
			if (d.kind == "SamplerState")
			{
				auto p = Split(value, ',');
				if (p.size() != 5 || !IsInteger(p[0]))
					return "SamplerState needs: slot,FILTER,ADDRESS,ADDRESS,ADDRESS";
				d.samplerSlot = std::stoi(p[0]);
				if (d.samplerSlot < 0 || d.samplerSlot > 31)
					return "sampler slot must be 0 to 31";
				if (!OneOf(p[1], {"POINT", "LINEAR", "ANISOTROPIC"}))
					return "unknown filter " + p[1];
				for (int i = 2; i < 5; ++i)
					if (!OneOf(p[i], {"WRAP", "CLAMP", "MIRROR"}))
						return "unknown address mode " + p[i];
				return "";
			}
			if (d.kind == "BlendState")
			{
				// flag,(enables),six integers,(masks)
				const char *usage = "BlendState needs: alphaToCoverage,(enables),colourOp,alphaOp,srcColour,dstColour,srcAlpha,dstAlpha,(masks)";
				// The two parenthesised lists contain commas themselves, so the value is cut at
				// ",(" and ")," before any splitting. In "false,(true,false),0,0,1,0,1,0,(15,15)"
				// open1 is 5, close1 is 17 and open2 is 30: the flag is the first 5 characters,
				// the six integers are the 11 characters from 19, and the masks are the 5
				// characters from 32.
				size_t open1 = value.find(",(");
				size_t close1 = value.find("),", open1 == std::string::npos ? 0 : open1);
				size_t open2 = value.rfind(",(");
				// With only one list, open1 and open2 are the same position, which lies before
				// close1, so the comparison catches the missing second list.
				if (open1 == std::string::npos || close1 == std::string::npos || open2 <= close1 || value.back() != ')')
					return usage;
				if (!IsBool(value.substr(0, open1)))
					return usage;
				auto numbers = Split(value.substr(close1 + 2, open2 - close1 - 2), ',');
				if (numbers.size() != 6)
					return usage;
				for (auto &n : numbers)
					if (!IsInteger(n))
						return usage;
				std::string enableList = value.substr(open1 + 2, close1 - open1 - 2);
				std::string maskList = value.substr(open2 + 2, value.size() - open2 - 3);
				auto enables = Split(enableList, ',');
				// "()" gives an empty list, which Split returns as no parts, so it is refused
				// here.
				if (enables.empty() || enables.size() > 8)
					return "BlendState needs 1 to 8 enables";
				for (auto &e : enables)
					if (!IsBool(e))
						return "bad blend enable " + e;
				for (auto &mask : Split(maskList, ','))
					if (!IsInteger(mask))
						return "bad write mask " + mask;
				return "";
			}
			if (d.kind == "RasterizerState")
			{
				// Entries are counted from 0, in the messages too. Only the cull mode (1), the
				// fill mode (5) and the flags 6 and 8 are checked; the other five pass through as
				// written.
				auto p = Split(StripParens(value), ',');
				if (p.size() != 9)
					return "RasterizerState needs nine entries";
				if (!OneOf(p[1], {"CULL_NONE", "CULL_FRONT", "CULL_BACK", "CULL_FRONTANDBACK"}))
					return "unknown cull mode " + p[1];
				if (!OneOf(p[5], {"FILL_SOLID", "FILL_WIREFRAME", "FILL_POINT"}))
					return "unknown fill mode " + p[5];
				if (!IsBool(p[6]) || !IsBool(p[8]))
					return "RasterizerState entries 6 and 8 are true or false";
				return "";
			}
			if (d.kind == "DepthStencilState")
			{
				// Only the first entry is true or false; the write entry is an integer like the
				// comparison.
				auto p = Split(value, ',');
				if (p.size() != 3 || !IsBool(p[0]) || !IsInteger(p[1]) || !IsInteger(p[2]))
					return "DepthStencilState needs: test,write,comparison";
				return "";
			}
			if (d.kind == "RenderTargetFormatState")
			{
				auto p = Split(StripParens(value), ',');
				if (p.size() != 8)
					return "RenderTargetFormatState needs eight formats";
				for (auto &f : p)
					if (!IsInteger(f))
						return "bad format " + f;
				return "";
			}
			return "unknown declaration " + d.kind;
		}

		bool IsIdentifier(const std::string &s)
		{
			if (s.empty() || std::isdigit(static_cast<unsigned char>(s[0])))
				return false;
			return std::all_of(s.begin(), s.end(), [](unsigned char c) { return std::isalnum(c) || c == '_'; });
		}

		bool IsShaderFileName(const std::string &s)
		{
			// The last dot separates path and extension. Only the path part may hold further dots,
			// slashes or hyphens, so "fx/blur.h.frag" passes, while ".frag", "blur." and
			// "fx.d/blur" do not.
			size_t dot = s.rfind('.');
			if (dot == std::string::npos || dot == 0 || dot + 1 == s.size())
				return false;
			bool pathOk = std::all_of(s.begin(), s.begin() + dot,
									  [](unsigned char c) { return std::isalnum(c) || c == '_' || c == '.' || c == '/' || c == '-'; });
			bool extensionOk = std::all_of(s.begin() + dot + 1, s.end(), [](unsigned char c) { return std::isalnum(c) || c == '_'; });
			return pathOk && extensionOk;
		}

		// file.ext, file.ext(Entry), optionally followed by defines(A=1,B).
		bool ParseShaderValue(const std::string &value, ShaderReference &ref, std::string &error)
		{
			// The general message is set first so that each plain "return false" below reports it;
			// success clears it at the end.
			error = "shader reference must be file.ext, file.ext(Entry) and optionally defines(A=1,B)";
			// The first blank ends the file and entry part, so "blur.frag(Main) defines(A=1,B)"
			// gives the head "blur.frag(Main)" and the rest "defines(A=1,B)". A blank between the
			// file name and "(" would therefore be refused.
			size_t blank = value.find_first_of(" \t");
			std::string head = value.substr(0, blank);
			std::string rest = blank == std::string::npos ? "" : Trim(value.substr(blank));
			ref = ShaderReference();
			size_t open = head.find('(');
			if (open != std::string::npos)
			{
				if (head.back() != ')')
					return false;
				// For "blur.frag(Main)" open is 9 and the size 15, so the entry is the 4
				// characters from 10. A reference without parentheses leaves the entry empty, but
				// "()" is a fault because an empty name is no identifier.
				ref.entry = head.substr(open + 1, head.size() - open - 2);
				head = head.substr(0, open);
				if (!IsIdentifier(ref.entry))
					return false;
			}
			if (!IsShaderFileName(head))
				return false;
			ref.file = head;
			if (!rest.empty())
			{
				if (rest.rfind("defines(", 0) != 0 || rest.back() != ')')
					return false;
				// 8 is the length of "defines(", and 9 also counts the closing parenthesis.
				// "defines()" gives no defines, while a trailing comma gives an empty last name,
				// which is refused.
				for (auto &d : Split(rest.substr(8, rest.size() - 9), ','))
				{
					size_t eq = d.find('=');
					std::string name = d.substr(0, eq);
					std::string val = eq == std::string::npos ? "" : d.substr(eq + 1);
					if (!IsIdentifier(name) || val.find_first_of(" \t,") != std::string::npos)
					{
						error = "bad define " + d;
						return false;
					}
					ref.defines.push_back(d);
				}
			}
			error.clear();
			return true;
		}

		// These two arrays are parallel: the state named by key i must be of kind i. The loop in
		// ParseEffectSource that pairs them has its own count of 4, so a new entry needs a change
		// in all three places.
		const char *const kStateKeys[] = {"blend", "rasterizer", "depthstencil", "targetformat"};
		const char *const kStateKinds[] = {"BlendState", "RasterizerState", "DepthStencilState", "RenderTargetFormatState"};
	}

	// An empty result means that the key names no shader, and the parser relies on that to tell
	// shader keys from the rest. Any text after "pixel(" is accepted here; the parser checks the
	// format itself.
	std::string ShaderStageOfKey(const std::string &key)
	{
		if (key == "vertex" || key == "export")
			return "vert";
		if (key == "geometry")
			return "geom";
		if (key == "compute")
			return "comp";
		if (key == "pixel" || key.rfind("pixel(", 0) == 0)
			return "frag";
		return "";
	}

	// Kind and name must both match exactly, including case, so two states of different kinds may
	// share a name. The pointer leads into the states vector and is invalid once that vector
	// grows.
	const StateDeclaration *EffectSource::FindState(const std::string &kind, const std::string &name) const
	{
		for (const StateDeclaration &d : states)
			if (d.kind == kind && d.name == name)
				return &d;
		return nullptr;
	}

	// Faults are appended to diagnostics, which is not cleared first. The source is returned even
	// when there are faults and may then be incomplete, so the caller has to look at diagnostics
	// before using it.
	EffectSource ParseEffectSource(const std::string &text, std::vector<SourceDiagnostic> &diagnostics)
	{
		EffectSource source;
		auto fail = [&](int line, const std::string &message) { diagnostics.push_back({line, message}); };

		// Where the next "{" leads, and the block stack of what is open.
		enum Block
		{
			Top,
			Group,
			Technique,
			Pass,
			Stray // a block opened by mistake: its lines are reported, its closing brace restores nothing
		};
		std::vector<Block> stack{Top};
		// A header line sets pending and hasPending, and the next "{" pushes that block, whether
		// it ends the same line or stands on a later one.
		Block pending = Top;
		bool hasPending = false;
		SourceGroup *group = nullptr;
		SourceTechnique *technique = nullptr;
		SourcePass *pass = nullptr;

		// Techniques outside a named group share one unnamed group, made on first need and found
		// again later, even if named groups were added in between.
		auto defaultGroup = [&]() -> SourceGroup * {
			for (SourceGroup &g : source.groups)
				if (g.name.empty())
					return &g;
			source.groups.push_back(SourceGroup());
			return &source.groups.back();
		};

		std::istringstream in(text);
		std::string raw;
		int lineNumber = 0;
		while (std::getline(in, raw))
		{
			++lineNumber;
			std::string line = Trim(raw);
			// Only whole lines count as comments; text after "//" further along a line is treated
			// as part of its content.
			if (line.empty() || line.rfind("//", 0) == 0 || line[0] == '#')
				continue;
			bool opens = false;
			if (line.size() > 1 && line.back() == '{')
			{
				opens = true;
				line = Trim(line.substr(0, line.size() - 1));
			}
			if (line == "{")
			{
				// The emptied line skips the content handling below but still reaches the step
				// that opens a block.
				line.clear();
				opens = true;
			}
			if (line == "}")
			{
				if (stack.size() <= 1)
				{
					fail(lineNumber, "unmatched '}'");
					continue;
				}
				Block closed = stack.back();
				stack.pop_back();
				if (closed == Pass)
					pass = nullptr;
				else if (closed == Technique)
					technique = nullptr;
				else if (closed == Group)
					group = nullptr;
				continue;
			}
			if (line.find('{') != std::string::npos || line.find('}') != std::string::npos)
			{
				fail(lineNumber, "braces belong on their own line or at the end of a header line");
				continue;
			}

			if (!line.empty())
			{
				// The header before this line never got its brace. The fault is reported and the
				// current line is then handled as usual.
				if (hasPending)
				{
					fail(lineNumber, "expected '{'");
					hasPending = false;
				}
				size_t blank = line.find(' ');
				std::string first = line.substr(0, blank);
				std::string rest = blank == std::string::npos ? "" : Trim(line.substr(blank + 1));
				Block where = stack.back();
				if (where == Top && first == "group")
				{
					if (rest.empty())
						fail(lineNumber, "group needs a name");
					// The group is added even when its name is missing, so that the lines inside
					// it still have a place to go.
					source.groups.push_back(SourceGroup{rest, {}});
					// Taken after push_back, which can move the elements. Groups, techniques and
					// passes are only appended while no sibling is open, so the pointer to an open
					// one stays valid.
					group = &source.groups.back();
					pending = Group;
					hasPending = true;
				}
				else if ((where == Top || where == Group) && first == "technique")
				{
					if (rest.empty() || rest.find(' ') != std::string::npos)
						fail(lineNumber, "technique needs one name");
					SourceGroup *g = where == Group ? group : defaultGroup();
					g->techniques.push_back(SourceTechnique{rest, {}});
					technique = &g->techniques.back();
					pending = Technique;
					hasPending = true;
				}
				else if (where == Technique && first == "pass")
				{
					if (rest.empty() || rest.find(' ') != std::string::npos)
						fail(lineNumber, "pass needs one name");
					technique->passes.push_back(SourcePass{rest, {}});
					pass = &technique->passes.back();
					pending = Pass;
					hasPending = true;
				}
				else if (where == Top && (first == "SamplerState" || first == "BlendState" || first == "RasterizerState" ||
										  first == "DepthStencilState" || first == "RenderTargetFormatState"))
				{
					StateDeclaration d;
					d.kind = first;
					d.line = lineNumber;
					d.text = line;
					size_t nameEnd = rest.find(' ');
					d.name = rest.substr(0, nameEnd);
					std::string value = nameEnd == std::string::npos ? "" : Trim(rest.substr(nameEnd + 1));
					// The order matters: CheckState gets a value that is not empty, and only a
					// valid, new declaration is stored. A refused one stays unknown, so a pass
					// that names it is reported as well.
					if (d.name.empty() || value.empty() || value.find(' ') != std::string::npos)
						fail(lineNumber, first + " needs a name and a value without blanks");
					else if (std::string err = CheckState(d, value); !err.empty())
						fail(lineNumber, err);
					else if (source.FindState(d.kind, d.name))
						fail(lineNumber, first + " " + d.name + " is declared twice");
					else
						source.states.push_back(d);
				}
				else if (where == Pass)
				{
					size_t colon = line.find(':');
					if (colon == std::string::npos)
					{
						fail(lineNumber, "expected key: value");
						continue;
					}
					PassKey k;
					k.key = Trim(line.substr(0, colon));
					k.value = Trim(line.substr(colon + 1));
					k.line = lineNumber;
					std::string stage = ShaderStageOfKey(k.key);
					bool known = !stage.empty() || k.key == "topology";
					for (const char *s : kStateKeys)
						known = known || k.key == s;
					if (!known)
					{
						fail(lineNumber, "unknown pass key " + k.key);
						continue;
					}
					// 6 skips "pixel(" and 7 also drops the last character: "pixel(float16abgr)"
					// has 18 characters, which leaves the 11 of "float16abgr".
					if (k.key.rfind("pixel(", 0) == 0 &&
						!OneOf(k.key.substr(6, k.key.size() - 7), {"float16abgr", "float32abgr", "snorm16abgr", "unorm16abgr"}))
					{
						fail(lineNumber, "unknown pixel output format in " + k.key);
						continue;
					}
					if (!stage.empty())
					{
						std::string err;
						k.isShader = true;
						if (!ParseShaderValue(k.value, k.shader, err))
						{
							fail(lineNumber, err);
							continue;
						}
					}
					else if (k.key == "topology")
					{
						if (!OneOf(k.value, {"PointList", "LineList", "LineStrip", "TriangleList", "TriangleStrip", "LineListAdjacency",
											 "LineStripAdjacency", "TriangleListAdjacency", "TriangleStripAdjacency"}))
						{
							fail(lineNumber, "unknown topology " + k.value);
							continue;
						}
					}
					else
					{
						// The lookup happens while parsing, so a state has to be declared above
						// the first pass that uses it. known is reused here to drop the key after
						// a failed lookup.
						for (size_t i = 0; i < 4; ++i)
							if (k.key == kStateKeys[i] && !source.FindState(kStateKinds[i], k.value))
							{
								fail(lineNumber, std::string(kStateKinds[i]) + " " + k.value + " is not declared");
								known = false;
							}
						if (!known)
							continue;
					}
					// Keys are compared as written, so "pixel" and "pixel(float16abgr)" count as
					// different keys.
					for (const PassKey &other : pass->keys)
						if (other.key == k.key)
							fail(lineNumber, "pass key " + k.key + " given twice");
					pass->keys.push_back(k);
				}
				else
					fail(lineNumber, "unexpected line: " + line);
			}
			// Handled after the content, so that a header ending in "{" has already set pending.
			if (opens)
			{
				if (!hasPending)
				{
					if (stack.back() == Top)
						pending = Group, group = defaultGroup(); // a bare block of default-group techniques
					else
					{
						fail(lineNumber, "'{' without a group, technique or pass");
						// Pushing a block even for a misplaced brace keeps the stack balanced, so
						// its "}" does not close the enclosing block.
						pending = Stray;
					}
				}
				stack.push_back(pending);
				hasPending = false;
			}
		}
		if (hasPending)
			fail(lineNumber, "expected '{'");
		if (stack.size() != 1)
			fail(lineNumber, "missing '}' at end of file");

		for (const SourceGroup &g : source.groups)
			for (const SourceTechnique &t : g.techniques)
			{
				if (t.passes.empty())
					fail(0, "technique " + t.name + " has no pass");
				for (const SourcePass &p : t.passes)
				{
					int shaders = 0, computes = 0, vertex = 0, pixel = 0;
					for (const PassKey &k : p.keys)
						if (k.isShader)
						{
							++shaders;
							std::string stage = ShaderStageOfKey(k.key);
							// Each comparison adds 0 or 1. Vertex, geometry and pixel give shaders
							// 3 and computes 0, which passes; compute with pixel gives 2 and 1,
							// which is refused as a mix. "export" counts as a vertex shader, so it
							// needs a pixel shader beside it too.
							computes += stage == "comp";
							vertex += stage == "vert";
							pixel += stage == "frag";
						}
					if (shaders == 0)
						fail(0, "pass " + t.name + "." + p.name + " has no shader");
					else if (computes > 0 && shaders != computes)
						fail(0, "pass " + t.name + "." + p.name + " mixes compute and graphics shaders");
					else if (computes == 0 && (vertex == 0 || pixel == 0))
						fail(0, "pass " + t.name + "." + p.name + " needs a vertex and a pixel shader");
				}
			}
		return source;
	}
}
