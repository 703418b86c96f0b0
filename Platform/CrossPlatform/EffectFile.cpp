// The reader of compiled effect files (".ekto"): line-based text naming the
// effect's textures, samplers and render states, and its groups, techniques
// and passes with the shaders and resource slots of each pass. The input is
// a file, so every count, index and slot it gives is checked before use.
#include "Base/FileLoader.h"
#include "Base/Reports.h"
#include "Base/StringFunctions.h"
#include "Platform/CrossPlatform/Effect.h"
#include "Platform/CrossPlatform/EffectFileValues.h"
#include "Platform/CrossPlatform/RenderPlatform.h"
#include "Platform/CrossPlatform/RenderState.h"
#include "Platform/CrossPlatform/SamplerState.h"
#include "Platform/CrossPlatform/Shader.h"

#include <algorithm>
#include <cctype>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

namespace vanto::crossplatform
{
	namespace
	{
		using namespace effectfile;

		std::string Lower(std::string text)
		{
			// The cast matters because tolower is undefined for negative values, which a plain
			// char may hold for bytes above 127.
			for (char &c : text)
				c = char(std::tolower(static_cast<unsigned char>(c)));
			return text;
		}

		bool EqualsNoCase(const std::string &a, const char *b)
		{
			// Only the first text is lowered, so the second must be given in lower case.
			return Lower(a) == b;
		}

		// Blank, tab, CR and LF, as the file's lines are trimmed.
		std::string Trimmed(std::string text)
		{
			base::TrimWhitespace(text);
			return text;
		}

		bool IsWordCharacter(char c)
		{
			return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
		}

		size_t SkipWord(const std::string &s, size_t i)
		{
			// Returns i itself when no word character stands there, and the text's size when the
			// word runs to the end.
			while (i < s.size() && IsWordCharacter(s[i]))
				i++;
			return i;
		}

		// The first "file.ext" of the line, with an optional "(entry)" after it
		// and an optional " inline:(0x..,0x..)" part that carries nothing we use.
		// Written out by hand so the scan stays linear on any input.
		bool FindShaderFile(const std::string &line, std::string &file, std::string &entryPoint)
		{
			// In "vertex: sky_vs.sb(main), t:(0)" the run "vertex" is followed by a colon and
			// passed over, then "sky_vs" is followed by a dot and a word character, giving the
			// file "sky_vs.sb" and the entry point "main". When nothing matches, both outputs keep
			// what the caller put in them.
			size_t i = 0;
			while (i < line.size())
			{
				if (!IsWordCharacter(line[i]))
				{
					i++;
					continue;
				}
				size_t runEnd = SkipWord(line, i);
				if (runEnd + 1 < line.size() && line[runEnd] == '.' && IsWordCharacter(line[runEnd + 1]))
				{
					size_t extEnd = SkipWord(line, runEnd + 1);
					file = line.substr(i, extEnd - i);
					// Drops a value the caller passed in, so a file without a well-formed
					// "(entry)" yields an empty entry point.
					entryPoint.clear();
					if (extEnd < line.size() && line[extEnd] == '(')
					{
						size_t nameEnd = SkipWord(line, extEnd + 1);
						if (nameEnd > extEnd + 1 && nameEnd < line.size() && line[nameEnd] == ')')
							entryPoint = line.substr(extEnd + 1, nameEnd - extEnd - 1);
					}
					return true;
				}
				// Jumps over the whole run, because starting again inside it would end at the same
				// place and make the scan quadratic.
				i = runEnd;
			}
			return false;
		}

		// One "x:(...)" group: the letter before the colon and the raw text between the brackets.
		struct ResourceUse
		{
			char letter;
			std::string slots;
		};

		// The values index kSlotMasks and the mask array in ReadShaderLine, so a new kind needs
		// its place in both the enum and the table. NOT_A_SLOT_KIND is negative and must be ruled
		// out before indexing.
		enum SlotKind : int
		{
			TEXTURES,
			RW_TEXTURES,
			STRUCTURED_BUFFERS,
			RW_STRUCTURED_BUFFERS,
			CONSTANT_BUFFERS,
			SAMPLERS,
			SLOT_KIND_COUNT,
			NOT_A_SLOT_KIND = -1
		};

		// The mask of each kind, on a shader and on a pass, in SlotKind order.
		constexpr uint32_t SlotMasks::*kSlotMasks[SLOT_KIND_COUNT] = {
			&SlotMasks::textureSlots,
			&SlotMasks::rwTextureSlots,
			&SlotMasks::structuredBufferSlots,
			&SlotMasks::rwStructuredBufferSlots,
			&SlotMasks::constantBufferSlots,
			&SlotMasks::samplerSlots,
		};

		// 't' and 'b' slots carry the read-write offset when read-write; 'u' and 'z' are always read-write.
		SlotKind SlotKindOfLetter(char letter, bool readWrite)
		{
			switch (letter)
			{
			case 't':
				return readWrite ? RW_TEXTURES : TEXTURES;
			case 'u':
				return RW_TEXTURES;
			case 'b':
				return readWrite ? RW_STRUCTURED_BUFFERS : STRUCTURED_BUFFERS;
			case 'z':
				return RW_STRUCTURED_BUFFERS;
			case 'c':
				return CONSTANT_BUFFERS;
			case 's':
				return SAMPLERS;
			default:
				return NOT_A_SLOT_KIND;
			}
		}

		// Every "x:(...)" of the uses text.
		std::vector<ResourceUse> FindResourceUses(const std::string &uses)
		{
			// "t:(0,3), s:(1)" gives the letter t with "0,3" and the letter s with "1". The loop
			// condition keeps all three characters it tests inside the text.
			std::vector<ResourceUse> result;
			size_t i = 0;
			while (i + 2 < uses.size())
			{
				if (uses[i] >= 'a' && uses[i] <= 'z' && uses[i + 1] == ':' && uses[i + 2] == '(')
				{
					size_t close = uses.find(')', i + 3);
					if (close != std::string::npos)
					{
						result.push_back({uses[i], uses.substr(i + 3, close - i - 3)});
						// Continues behind the bracket, so the slot list itself is not searched
						// for further groups.
						i = close + 1;
						continue;
					}
				}
				// Also reached when the closing bracket is missing: that group is dropped and the
				// scan moves on by one character.
				i++;
			}
			return result;
		}

		// The digit runs of a slot list, saturating at a value no slot reaches.
		std::vector<int> SlotNumbers(const std::string &list)
		{
			// Everything but a digit separates, a minus sign included: "3, 12" gives 3 and 12, and
			// "-5" gives 5.
			std::vector<int> numbers;
			size_t i = 0;
			while (i < list.size())
			{
				if (list[i] < '0' || list[i] > '9')
				{
					i++;
					continue;
				}
				long long value = 0;
				// Limiting after each digit keeps the product small, at most 1000000 * 10 + 9, so
				// no length of digits can overflow.
				for (; i < list.size() && list[i] >= '0' && list[i] <= '9'; i++)
					value = std::min(value * 10 + (list[i] - '0'), 1000000LL);
				numbers.push_back(int(value));
			}
			return numbers;
		}

		// Plain slots, and the same with the read-write offset.
		bool IsFileSlotInRange(int slot)
		{
			return bindings::InKind(slot, 0) || bindings::InKind(slot, bindings::kReadWriteSlotOffset);
		}

		std::string AfterFirstBlank(const std::string &line)
		{
			// The rest is returned whole, further blanks included, so group, technique and pass
			// names may contain them.
			size_t blank = line.find(' ');
			return blank == std::string::npos ? std::string() : line.substr(blank + 1);
		}

		std::string FirstWord(const std::string &line)
		{
			// A line without a blank gives an empty string and not the line itself, so a lone
			// "technique" or a lone brace matches no keyword.
			size_t blank = line.find(' ');
			return blank == std::string::npos ? std::string() : line.substr(0, blank);
		}

		std::string Word(const std::vector<std::string> &words, size_t i)
		{
			// A missing column reads as empty text, which lets callers treat columns as optional
			// without checking the count.
			return i < words.size() ? words[i] : std::string();
		}

		// The shader type a pass line's key names, or -1.
		int ShaderTypeOfKey(const std::string &lowerKey)
		{
			if (lowerKey == "vertex" || lowerKey == "export")
				return SHADERTYPE_VERTEX;
			if (lowerKey == "geometry")
				return SHADERTYPE_GEOMETRY;
			// Only the beginning is compared, because a pixel key may carry an output format, as
			// in "pixel(format)".
			if (lowerKey.compare(0, 5, "pixel") == 0)
				return SHADERTYPE_PIXEL;
			if (lowerKey == "compute")
				return SHADERTYPE_COMPUTE;
			return -1;
		}

		// The shader files the pass lines of an effect file name, each once,
		// found the way the reader finds them (a line's braces change its level
		// before it is read).
		std::vector<std::string> ShaderFiles(std::string_view text)
		{
			// The level counting and the key test must stay in step with ReadLine and
			// ReadPassLine; otherwise files would be prepared that are not used, or used files
			// missed.
			std::vector<std::string> files;
			int level = 0;
			size_t start = 0;
			for (size_t lf = text.find('\n'); lf != std::string_view::npos; start = lf + 1, lf = text.find('\n', start))
			{
				const std::string line = Trimmed(std::string(text.substr(start, lf - start)));
				const bool opens = line.find('{') != std::string::npos;
				if (opens)
					level++;
				const size_t colon = line.find(':');
				std::string file, entryPoint;
				// Level 3 is the inside of a pass: group, technique and pass each open one brace.
				// Files are listed in the order of their first appearance.
				if (level == 3 && colon != std::string::npos && ShaderTypeOfKey(Lower(Trimmed(line.substr(0, colon)))) >= 0 &&
					FindShaderFile(line, file, entryPoint) && std::find(files.begin(), files.end(), file) == files.end())
					files.push_back(file);
				if (line.find('}') != std::string::npos)
					level--;
			}
			return files;
		}

		// Walks the text once, line by line, and fills the effect as it goes. The brace level
		// decides which method reads a line, and the group, technique and pass last seen say where
		// its content belongs. Since names are looked up at once, states and samplers must be
		// declared before the passes that use them.
		class EffectFileReader
		{
		public:
			EffectFileReader(Effect &e, RenderPlatform *r, const std::string &p) : effect(e), platform(r), path(p) {}

			void Read(std::string_view text)
			{
				// All shader names are given to the platform before the first line is read, and
				// thus before any EnsureShader call.
				if (platform)
					platform->PrepareShaders(ShaderFiles(text));
				size_t start = 0;
				for (;;)
				{
					size_t lf = text.find('\n', start);
					if (lf == std::string_view::npos)
						break; // text after the last line end is not read
					// Counted before the line is read, so reports number lines from 1.
					lineNumber++;
					ReadLine(Trimmed(std::string(text.substr(start, lf - start))));
					start = lf + 1;
				}
				const int OUTSIDE = 0;
				VANTO_ASSERT(level==OUTSIDE);
			}

		private:
			Effect &effect;
			RenderPlatform *platform;
			std::string path;
			// Number of open braces: 0 among declarations, 1 in a group, 2 in a technique, 3 in a
			// pass.
			int level = 0;
			int lineNumber = 0;
			// Set by a group line and kept until the level returns to 0. While it is empty,
			// techniques go to the default group.
			std::string groupName;
			// The technique that pass lines add to; null outside a block, or when the effect could
			// not create one.
			EffectTechnique *technique = nullptr;
			// The pass that key lines describe; null until a pass line of the current technique
			// has been read.
			EffectPass *pass = nullptr;

			void Report(const std::string &what)
			{
				VANTO_WARN << path << "(" << lineNumber << "): " << what << std::endl;
			}

			void ReadLine(const std::string &line)
			{
				// A line changes the level by at most one each way, however many braces it has. An
				// opening brace counts before the line is read and a closing one after it. So
				// "group sky" has to stand on the line before its brace: with the brace on the
				// same line it would be read at level 1, where only techniques are recognised.
				bool opens = line.find('{') != std::string::npos;
				bool closes = line.find('}') != std::string::npos;
				if (opens)
					level++;
				switch (level)
				{
				case 0:
					ReadDeclaration(line);
					break;
				case 1:
					ReadGroupLine(line);
					break;
				case 2:
					ReadTechniqueLine(line);
					break;
				case 3:
					ReadPassLine(line);
					break;
				default:
					break; // deeper blocks (such as a layout) and stray closing braces
				}
				if (closes)
				{
					level--;
					// Back outside, the name is forgotten, so a following block without a group
					// line belongs to the default group.
					if (level == 0)
						groupName.clear();
				}
			}

			// Level 0: declarations and group lines.
			void ReadDeclaration(const std::string &line)
			{
				// Any line at this level, even a blank one, ends the previous technique, so later
				// pass lines cannot be added to it by accident.
				technique = nullptr;
				pass = nullptr;
				std::string first = Lower(FirstWord(line));
				if (first == "group")
				{
					groupName = AfterFirstBlank(line);
					return;
				}
				// Pairs a keyword, which must be in lower case, with the method that reads its
				// line.
				struct Declaration
				{
					const char *word;
					void (EffectFileReader::*declare)(const std::string &);
				};
				static constexpr Declaration kDeclarations[] = {
					{"texture", &EffectFileReader::DeclareTexture},
					{"blendstate", &EffectFileReader::DeclareBlendState},
					{"rendertargetformatstate", &EffectFileReader::DeclareRenderTargetFormatState},
					{"rasterizerstate", &EffectFileReader::DeclareRasterizerState},
					{"depthstencilstate", &EffectFileReader::DeclareDepthStencilState},
					{"samplerstate", &EffectFileReader::DeclareSamplerState},
				};
				// A first word that is not in the table is passed over without a report.
				for (const Declaration &declaration : kDeclarations)
					if (first == declaration.word)
						(this->*declaration.declare)(line);
			}

			void ReadGroupLine(const std::string &line)
			{
				if (!EqualsNoCase(FirstWord(line), "technique"))
					return;
				// A technique name seen before returns the existing technique, so its further
				// passes are added to that one.
				technique = effect.EnsureTechniqueExists(groupName, AfterFirstBlank(line));
				// Without this, key lines could still change the last pass of the preceding
				// technique.
				pass = nullptr;
			}

			void ReadTechniqueLine(const std::string &line)
			{
				if (!EqualsNoCase(FirstWord(line), "pass"))
					return;
				if (!technique)
				{
					Report("pass line outside a technique: " + line);
					return;
				}
				pass = technique->AddPass(AfterFirstBlank(line).c_str(), 0);
			}

			void DeclareTexture(const std::string &line)
			{
				// The columns are keyword, name, shape, access, slot and an optional "array", as
				// in "texture skyMap cubemap read_only 3".
				std::vector<std::string> words = base::SplitString(line, ' ');
				if (words.size() < 5)
				{
					Report("texture line needs a name, shape, access and slot: " + line);
					return;
				}
				const std::string &texName = words[1];
				std::string shape = Lower(words[2]);
				bool readWrite = Lower(words[3]) == "read_write";
				int slot = ToInt(words[4]);
				bool array = Lower(Word(words, 5)) == "array";
				// A read-only slot indexes the 32 entries of textureDetails below and so must be
				// under 32, while a read-write slot may carry the offset.
				if (!IsFileSlotInRange(slot) || (!readWrite && slot >= 32))
				{
					Report("texture slot out of range: " + line);
					return;
				}
				bool is3d = shape == "3d";
				// Kept as an integer so that flags can be added. Access is looked at before shape:
				// a read-write texture gets 33 for "3d" and 17 for any other shape, a cubemap
				// included. The example above becomes 64, with 2 dimensions.
				uint32_t type;
				if (readWrite)
					type = is3d ? 33 : 17;
				else if (shape == "cubemap")
					type = 64;
				else
					type = is3d ? 32 : 16;
				if (array)
					type |= SRT_ARRAY;
				if (shape == "2dms")
					type |= SRT_MS;
				ShaderResource *res = new ShaderResource;
				res->slot = slot;
				res->dimensions = is3d ? 3 : 2;
				res->shaderResourceType = ShaderResourceType(type);
				res->name = texName;
				Enter(texName, res);
				// If two read-only textures name one slot, the later takes it over here, and both
				// stay reachable by name. Read-write textures are found by name alone.
				if (!readWrite)
					effect.textureDetails[slot] = res;
			}

			// Enters a declared resource, replacing (and forgetting every
			// pointer to) an earlier one of the same name.
			void Enter(const std::string &resName, ShaderResource *res)
			{
				// Textures and samplers share this map, so a sampler also replaces a texture of
				// the same name. A new name starts as a null entry and skips the clean-up.
				ShaderResource *&entry = effect.textureResources[resName];
				if (entry)
				{
					for (ShaderResource *&d : effect.textureDetails)
						if (d == entry)
							d = nullptr;
					// The cache is keyed by address, and several addresses may lead to the old
					// object, so the whole cache is dropped.
					effect.textureCharMap.clear();
					delete entry;
				}
				entry = res;
			}

			void EnterState(std::unordered_map<std::string, RenderState *> &states, const std::string &stateName, const RenderStateDesc &desc)
			{
				// The new state is created before the old one is touched: without a platform, or
				// when creation fails, an earlier state of that name remains. The effect owns the
				// stored state and deletes it.
				RenderState *state = platform ? platform->CreateRenderState(desc) : nullptr;
				if (!state)
					return;
				RenderState *&entry = states[stateName];
				delete entry;
				entry = state;
			}

			void DeclareBlendState(const std::string &line)
			{
				// The properties are the line's third word, so they must contain no blanks.
				std::vector<std::string> words = base::SplitString(line, ' ');
				const std::string stateName = Word(words, 1);
				const std::string props = Word(words, 2);
				// The cursor moves through the properties with each token, so the reads have to
				// stay in this order: alpha to coverage, enable flags, six shared values, write
				// masks.
				size_t pos = 0;
				bool alphaToCoverage = ToBool(base::ExtractNextToken(props, ',', pos));
				pos++;
				std::string enables = base::ExtractNextToken(props, ')', pos);
				pos++;
				// In order: colour operation, alpha operation, colour source and destination,
				// alpha source and destination. All enabled targets share them.
				int values[6];
				for (int &v : values)
					v = ToInt(base::ExtractNextToken(props, ',', pos));
				pos++;
				std::string writeMasks = base::ExtractNextToken(props, ')', pos);

				std::vector<std::string> enableList = base::SplitString(enables, ',');
				std::vector<std::string> maskList = base::SplitString(writeMasks, ',');
				if (enableList.size() > 8)
				{
					Report("more than 8 blend targets; the rest are ignored: " + line);
					// Cutting the list also limits numRTs, and with it the loop below, to 8.
					enableList.resize(8);
				}
				RenderStateDesc desc;
				desc.type = RenderStateType::BLEND;
				desc.blend.AlphaToCoverageEnable = alphaToCoverage;
				desc.blend.numRTs = int(enableList.size());
				for (int i = 0; i < desc.blend.numRTs; i++)
				{
					RTBlendDesc &rt = desc.blend.RenderTarget[i];
					bool enabled = ToBool(enableList[i]);
					// A disabled target takes operation 0 in place of the file's value.
					rt.blendOperation = BlendOperation(enabled ? values[0] : 0);
					rt.blendOperationAlpha = BlendOperation(enabled ? values[1] : 0);
					bool colourOn = rt.blendOperation != BlendOperation::NONE;
					bool alphaOn = rt.blendOperationAlpha != BlendOperation::NONE;
					// Where the operation is NONE, the file's factors are ignored in favour of
					// source 1 and destination 0; colour and alpha are decided separately.
					rt.SrcBlend = BlendOption(colourOn ? values[2] : 1);
					rt.DestBlend = BlendOption(colourOn ? values[3] : 0);
					rt.SrcBlendAlpha = BlendOption(alphaOn ? values[4] : 1);
					rt.DestBlendAlpha = BlendOption(alphaOn ? values[5] : 0);
					// With fewer masks than targets, the remaining targets get 15.
					rt.RenderTargetWriteMask = uint8_t(size_t(i) < maskList.size() ? ToInt(maskList[i]) : 15);
				}
				EnterState(effect.blendStates, stateName, desc);
			}

			void DeclareRenderTargetFormatState(const std::string &line)
			{
				std::vector<std::string> words = base::SplitString(line, ' ');
				const std::string stateName = Word(words, 1);
				std::string list = Word(words, 2);
				std::vector<std::string> pieces = base::SplitString(list, ',');
				if (pieces.size() != 8)
					VANTO_WARN << "Invalid number of formats for: " << stateName << std::endl;
				RenderStateDesc desc;
				desc.type = RenderStateType::RTFORMAT;
				// A wrong count only warns: surplus formats are ignored, and missing ones keep the
				// default of the description.
				for (size_t i = 0; i < pieces.size() && i < 8; i++)
				{
					std::string piece = pieces[i];
					// Only the first piece can begin with the list's opening bracket: "(28"
					// becomes "28" before conversion.
					if (i == 0 && !piece.empty() && piece[0] == '(')
						piece.erase(0, 1);
					desc.rtFormat.formats[i] = ToInt(piece);
				}
				EnterState(effect.rtFormatStates, stateName, desc);
			}

			void DeclareRasterizerState(const std::string &line)
			{
				std::vector<std::string> words = base::SplitString(line, ' ');
				const std::string stateName = Word(words, 1);
				std::vector<std::string> list = base::SplitString(Word(words, 2), ',');
				// The highest entry used below is number 8, hence nine. Entries 0, 2, 3, 4 and 7
				// are not used.
				if (list.size() < 9)
				{
					Report("rasterizer state needs nine entries: " + line);
					return;
				}
				RenderStateDesc desc;
				desc.type = RenderStateType::RASTERIZER;
				desc.rasterizer.cullFaceMode = CullFaceMode(ToCullMode(list[1]));
				desc.rasterizer.polygonMode = PolygonMode(ToPolygonMode(list[5]));
				desc.rasterizer.frontFace = ToBool(list[6]) ? FrontFace::CLOCKWISE : FrontFace::COUNTERCLOCKWISE;
				desc.rasterizer.rasterizerFlag = ToBool(list[8]) ? 1 : 0;
				desc.rasterizer.reserved = 0;
				EnterState(effect.rasterizerStates, stateName, desc);
			}

			void DeclareDepthStencilState(const std::string &line)
			{
				std::vector<std::string> words = base::SplitString(line, ' ');
				const std::string stateName = Word(words, 1);
				const std::string props = Word(words, 2);
				size_t pos = 0;
				RenderStateDesc desc;
				desc.type = RenderStateType::DEPTH;
				// Each call continues where the last stopped, so the statements must keep this
				// order: test, write, comparison. Anything after the third entry is ignored.
				desc.depth.test = ToBool(base::ExtractNextToken(props, ',', pos));
				desc.depth.write = ToInt(base::ExtractNextToken(props, ',', pos)) != 0;
				desc.depth.comparison = DepthComparison(ToInt(base::ExtractNextToken(props, ',', pos)));
				EnterState(effect.depthStencilStates, stateName, desc);
			}

			void DeclareSamplerState(const std::string &line)
			{
				// Always found, since ReadDeclaration recognises the keyword only when a blank
				// follows it.
				size_t firstBlank = line.find(' ');
				size_t secondBlank = line.find(' ', firstBlank + 1);
				if (secondBlank == std::string::npos)
				{
					Report("sampler state needs a name and a slot: " + line);
					return;
				}
				std::string samplerName = line.substr(firstBlank + 1, secondBlank - firstBlank - 1);
				size_t comma = line.find(',', secondBlank + 1);
				// In "samplerstate wrapSampler 2,A,B,C,D" the text between the second blank and
				// the first comma gives slot 2, and the rest splits into a filter and three
				// address modes.
				int slot = ToInt(line.substr(secondBlank + 1, comma == std::string::npos ? std::string::npos : comma - secondBlank - 1));
				std::vector<std::string> modes;
				if (comma != std::string::npos)
					modes = base::SplitString(line.substr(comma + 1), ',');
				if (modes.size() < 4)
				{
					Report("sampler state needs a filter and three address modes: " + line);
					return;
				}
				// The slot also has to fit a bit of the 32-bit sampler masks that ReadShaderLine
				// compares it with.
				if (slot < 0 || slot >= 32)
				{
					Report("sampler slot out of range: " + line);
					return;
				}
				SamplerStateDesc desc;
				desc.filtering = Filtering(ToFiltering(modes[0]));
				desc.addressU = AddressMode(ToAddressMode(modes[1]));
				desc.addressV = AddressMode(ToAddressMode(modes[2]));
				desc.addressW = AddressMode(ToAddressMode(modes[3]));
				desc.slot = slot;
				// The sampler belongs to the platform's registry and is not deleted by the effect.
				// Without a platform, null is stored under the name and slot.
				SamplerState *sampler = platform ? platform->GetOrCreateSamplerStateByName(samplerName.c_str(), &desc) : nullptr;
				effect.samplerStates[samplerName] = sampler;
				effect.samplerSlots[slot] = sampler;
				ShaderResource *res = new ShaderResource;
				res->slot = slot;
				res->shaderResourceType = SRT_SAMPLER;
				res->name = samplerName;
				// Entered among the resources so that lookups by name find the sampler. It gets no
				// place in textureDetails, whose slots are those of textures.
				Enter(samplerName, res);
			}

			RenderState *FindState(const std::unordered_map<std::string, RenderState *> &states, const std::string &stateName)
			{
				auto it = states.find(stateName);
				return it == states.end() ? nullptr : it->second;
			}

			// Level 3: "key: value" lines of a pass.
			void ReadPassLine(const std::string &line)
			{
				// Brace lines and other lines without a colon end here without a report.
				size_t colon = line.find(':');
				if (colon == std::string::npos || !technique)
					return;
				if (!pass)
				{
					Report("pass key line before any pass of its technique: " + line);
					return;
				}
				std::string key = Trimmed(line.substr(0, colon));
				std::string uses;
				// Everything after the first comma that follows the colon describes resource
				// slots: for "vertex: sky.sb(main), t:(0)" it is "t:(0)".
				size_t comma = line.find(',', colon);
				if (comma != std::string::npos)
					uses = Trimmed(line.substr(comma + 1));
				// Taken as the second word, so a blank must follow the colon: "blend: AlphaBlend"
				// gives "AlphaBlend".
				std::string stateName = Word(base::SplitString(line, ' '), 1);
				std::string lowerKey = Lower(key);

				if (lowerKey == "layout")
					return;
				if (lowerKey == "blend" || lowerKey == "rasterizer" || lowerKey == "targetformat" || lowerKey == "depthstencil")
				{
					SetPassState(lowerKey, stateName);
					return;
				}
				if (lowerKey == "topology")
				{
					pass->SetTopology(ToTopology(stateName));
					return;
				}
				const int shaderType = ShaderTypeOfKey(lowerKey);
				int pixelOutputFormat = 0;
				if (shaderType < 0)
				{
					VANTO_BREAK("Unknown shader type or command: " << key);
					return;
				}
				// For "pixel(abc)", of size 10, this takes 3 characters from position 6, "abc".
				// The key is used with its case as written, and a plain "pixel" keeps format 0.
				if (shaderType == SHADERTYPE_PIXEL && key.size() > 6)
					pixelOutputFormat = ToPixelOutputFormat(key.substr(6, key.size() - 7));
				ReadShaderLine(line, ShaderType(shaderType), pixelOutputFormat, uses);
			}

			// "depthstencil" is the last entry: any other key SetPassState is given goes there.
			void SetPassState(const std::string &lowerKey, const std::string &stateName)
			{
				// Each entry ties a key to the effect's map of states and the pass's member that
				// receives one, through member pointers, so a single piece of code serves the four
				// kinds.
				struct PassState
				{
					const char *key;
					std::unordered_map<std::string, RenderState *> Effect::*states;
					RenderState *EffectPass::*passState;
					const char *missing;
				};
				static constexpr PassState kPassStates[] = {
					{"blend", &Effect::blendStates, &EffectPass::blendState, "State not found: "},
					{"rasterizer", &Effect::rasterizerStates, &EffectPass::rasterizerState, "Rasterizer state not found: "},
					{"targetformat", &Effect::rtFormatStates, &EffectPass::renderTargetFormatState, "Render Target Format state not found: "},
					{"depthstencil", &Effect::depthStencilStates, &EffectPass::depthStencilState, "Depthstencil state not found: "},
				};
				const PassState *state = &kPassStates[std::size(kPassStates) - 1];
				for (const PassState &candidate : kPassStates)
					if (lowerKey == candidate.key)
						state = &candidate;
				// The state must have been declared earlier in the file. If it was not, the pass
				// keeps the state it had.
				if (RenderState *s = FindState(effect.*state->states, stateName))
					pass->*state->passState = s;
				else
					VANTO_WARN << state->missing << stateName << std::endl;
			}

			void ReadShaderLine(const std::string &line, ShaderType type, int pixelOutputFormat, const std::string &uses)
			{
				std::string file, entryPoint = "main";
				FindShaderFile(line, file, entryPoint);
				Shader *shader = platform ? platform->EnsureShader(file.c_str(), type) : nullptr;
				// Nothing has been written to the pass yet, so a line whose shader cannot be
				// provided leaves it unchanged.
				if (!shader)
					return;
				// Pixel shaders with a named output format are kept by format, beside the pass's
				// ordinary pixel shader, so one pass can hold several.
				if (type == SHADERTYPE_PIXEL && pixelOutputFormat != 0)
					pass->pixelShaders[pixelOutputFormat] = shader;
				else
					pass->shaders[type] = shader;

				// One bit per slot for each kind: "t:(0,3)" sets bits 0 and 3 of the texture mask,
				// which makes 9.
				uint32_t masks[SLOT_KIND_COUNT] = {};
				for (const ResourceUse &use : FindResourceUses(uses))
				{
					bool hasDigit = use.slots.find_first_of("0123456789") != std::string::npos;
					if (!hasDigit)
						continue;
					for (int slot : SlotNumbers(use.slots))
					{
						if (!IsFileSlotInRange(slot))
						{
							Report("resource slot " + std::to_string(slot) + " out of range: " + line);
							// Only this slot is skipped; the others of the list still count.
							continue;
						}
						// Decided for each slot and not once per list, since a single "t" list may
						// mix plain slots with read-write ones.
						const SlotKind kind = SlotKindOfLetter(use.letter, bindings::IsReadWriteSlot(slot));
						if (kind == NOT_A_SLOT_KIND)
						{
							VANTO_WARN << "Unknown resource letter " << use.letter << std::endl;
							continue;
						}
						// The mask with 31 keeps the shift below the width of the integer, beyond
						// which shifting is undefined.
						masks[kind] |= 1u << (bindings::SlotIndex(slot) & 31);
					}
				}
				for (int kind = 0; kind < SLOT_KIND_COUNT; kind++)
				{
					uint32_t &shaderMask = shader->*kSlotMasks[kind];
					// A shader shared by several passes keeps the masks of the first line that described it.
					if (!shaderMask)
						shaderMask = masks[kind];
					// The pass collects the slots of all its shaders, so its mask is a union,
					// while the shader's mask covers that shader alone.
					pass->*kSlotMasks[kind] |= shaderMask;
				}

				for (int k = 0; k < 32; k++)
				{
					if (!(shader->samplerSlots & (1u << k)))
						continue;
					// Slots are asked about before they are read, and a slot the file declared no
					// sampler for, or one loaded as null, leaves the shader's entry alone.
					SamplerState *declared = effect.samplerSlots.usesSlot(k) ? effect.samplerSlots.at(k) : nullptr;
					if (!declared)
						continue;
					// The slot table holds no names, so the sampler is traced back to its name by
					// pointer, and the platform is asked for it by that name without a
					// description. The platform cannot be null here, because it supplied the
					// shader.
					for (const auto &entry : effect.samplerStates)
						if (entry.second == declared)
							shader->samplerStates[k] = platform->GetOrCreateSamplerStateByName(entry.first.c_str(), nullptr);
				}
				// Called after this line's masks have been merged into the pass, and again for
				// each further shader line.
				pass->MakeSlotLists();
				// Unlike the masks, the entry point of a shared shader is overwritten by each line
				// that names it.
				shader->entryPoint = entryPoint;
			}
		};
	}

	void Effect::Load(RenderPlatform *r, const char *filename, const EffectDefines &defines)
	{
		(void)defines;
		// Set before anything can fail, so the effect knows its platform even if no file is found.
		// UnbindTextures does nothing without it.
		renderPlatform = r;
		// Groups are deleted, not only forgotten, so a reload cannot leak them.
		ClearTechniques();
		// The old contents go before the file is looked for, so a failed reload leaves an effect
		// without techniques and resources.
		DeleteTextureResources();

		std::string path = r ? r->GetShaderBinaryPath() : "";
		if (!path.empty() && path.back() != '/')
			path += "/";
		std::string fileName = filename ? filename : "";
		// With the folder "shaders", the name "sky" becomes "shaders/sky.ekto"; a name that
		// already contains the extension is kept.
		if (fileName.find(".ekto") == std::string::npos)
			fileName += ".ekto";
		std::string fullPath = path + fileName;
		base::FileLoader *loader = base::GetFileLoader();
		if (!loader)
			return;
		if (!loader->FileExists(fullPath.c_str()))
		{
			// Only the name is tried in lower case: the folder is the host's, as given.
			fullPath = path + Lower(fileName);
			if (!loader->FileExists(fullPath.c_str()))
			{
				VANTO_WARN << "Shader effect file not found: " << fullPath << std::endl;
				return;
			}
		}
		void *contents = nullptr;
		unsigned int numBytes = 0;
		loader->ReadFileContents(&contents, &numBytes, fullPath.c_str(), true);
		if (!contents)
			return;
		// Recorded only when contents were read; after a failure the name of the earlier file
		// remains.
		filenameInUse = fullPath;
		EffectFileReader reader(*this, r, fullPath);
		reader.Read(std::string_view(static_cast<const char *>(contents), numBytes));
		// The reader has copied the texts it keeps into strings of its own, so the buffer can go
		// back to the loader that allocated it.
		loader->FreeFileContents(contents);
		// Comes last, so that a back end finds the techniques, resources and states complete; the
		// early returns above do not reach it.
		PostLoad(r);
	}
}
