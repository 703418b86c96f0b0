/*
 * Turns one effect source into an .ekto description and the compiled shader files it names, as
 * SPIR-V or DXBC. Run drives the work: it parses the source, sends shader keys through
 * CompileShader (glslang, validation, reflection) or TakeShader (SPIR-V of another build),
 * compares the resources the shaders declare, and then writes the .ekto, the .fxo of a DXBC build
 * and a .deps record. Three things are shared on the way: the error count that stops Run between
 * steps, the dependency and output lists that fill the record, and the finished shaders by file
 * name. A later run reads the record to decide whether it can skip the build.
 */
#include "tools/EffectCompiler/EffectCompiler.h"
#include "Platform/Vulkan/BindingOffsets.h"
#include "tools/EffectCompiler/ProgramRunner.h"
#ifdef VANTO_EKT_DXBC
#include "Platform/Direct3D11/Effects11/FxoFile.h"
#include "tools/EffectCompiler/Dxbc/SpirvToDxbc.h"
#endif

#include "Base/BoundedFileRead.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

namespace fs = std::filesystem;

namespace vanto::vulkan
{
	namespace
	{
		// The effect file's slot of a resource at a read-only binding, and of
		// one at a read-write binding (which the file numbers with the
		// read-write offset).
		bool IsReadWriteBinding(const SpirvResource &r) { return int(r.binding) >= bindings::kReadWriteOffset; }
		// Both slot helpers expect a binding that CheckBindings has accepted. A binding below the
		// offset would give a negative slot, which ResourceUses would store as a huge unsigned
		// number.
		int ReadOnlySlot(const SpirvResource &r) { return int(r.binding) - bindings::kReadOnlyOffset; }
		int ReadWriteFileSlot(const SpirvResource &r) { return bindings::ReadWriteSlot(int(r.binding) - bindings::kReadWriteOffset); }

		// Sources, configurations, records and SPIR-V are far smaller than
		// this; a device such as /dev/zero never ends.
		constexpr size_t MaxInputBytes = size_t(64) << 20;

		bool ReadWholeFile(const std::string &path, std::string &out, std::string &error)
		{
			return base::ReadBoundedFile(path, MaxInputBytes, out, error);
		}

		// Drops the reason for a failure, for callers that word their own error or treat an
		// unreadable file like a missing one.
		bool ReadWholeFile(const std::string &path, std::string &out)
		{
			std::string error;
			return ReadWholeFile(path, out, error);
		}

		// A leftover temporary file goes; failing to remove it is no new fault.
		void RemoveQuietly(const std::string &path)
		{
			// With an error_code argument remove reports a failure there instead of throwing.
			std::error_code ignored;
			fs::remove(path, ignored);
		}

		// The folder exists when this returns true; otherwise error says why.
		bool MakeFolder(const std::string &folder, std::string &error)
		{
			std::error_code ec, ignored;
			fs::create_directories(folder, ec);
			// The state of the disk decides, not the result of create_directories, which is false
			// for a folder that was there before. If no folder exists and the call left no error
			// code either, something else holds the name.
			if (fs::is_directory(folder, ignored))
				return true;
			error = "cannot make the folder " + folder + ": " + (ec ? ec.message() : "a file of that name is in the way");
			return false;
		}

		// Writes through a temporary file so that a reader never sees half a file.
		bool WriteFileAtomically(const std::string &path, const std::string &text)
		{
			// The temporary file lies beside the target, so the rename stays inside one folder and
			// need not copy across file systems.
			std::string temp = path + ".tmp";
			{
				// The inner block closes the stream before the rename, since Windows may refuse to
				// rename an open file. Binary mode keeps line ends as given and lets WriteDxbc and
				// WriteFxo pass blobs, zero bytes included, as a string.
				std::ofstream out(temp, std::ios::binary | std::ios::trunc);
				if (!out)
					return false;
				out << text;
				// Buffered output may fail only when it reaches the disk, for instance a full one,
				// so the flush is tested before the rename replaces the old file.
				if (!out.flush())
					return false;
			}
			std::error_code ec;
			fs::rename(temp, path, ec);
			return !ec;
		}

		// Empty items are dropped: "a;;b" gives a and b, and an empty text gives an empty list.
		std::vector<std::string> SplitList(const std::string &s, char sep)
		{
			std::vector<std::string> out;
			std::string item;
			std::istringstream in(s);
			while (std::getline(in, item, sep))
				if (!item.empty())
					out.push_back(item);
			return out;
		}

		// Dependencies from a Makefile-style depfile: everything after the first ": ".
		std::vector<std::string> ReadDepFile(const std::string &path)
		{
			std::string text;
			if (!ReadWholeFile(path, text))
				return {};
			// The blank after the colon matters: in "C:/out/a.spv: b.glsl" the drive's colon is
			// followed by a slash and is passed over. Without a match there are no dependencies to
			// return.
			size_t colon = text.find(": ");
			if (colon == std::string::npos)
				return {};
			std::vector<std::string> deps;
			std::string current;
			for (size_t i = colon + 2; i < text.size(); ++i)
			{
				char c = text[i];
				if (c == '\\' && i + 1 < text.size() && text[i + 1] == ' ')
				{
					current += ' ';
					++i;
				}
				else if (c == '\\' && i + 1 < text.size() && (text[i + 1] == '\n' || text[i + 1] == '\r'))
					continue;
				else if (c == ' ' || c == '\n' || c == '\r' || c == '\t')
				{
					if (!current.empty())
						deps.push_back(current);
					current.clear();
				}
				else
					current += c;
			}
			// The last path has no separator after it when the file ends without a line break.
			if (!current.empty())
				deps.push_back(current);
			return deps;
		}

		// A path as Make and Ninja read a depfile: a blank or '#' gets a
		// backslash (and the backslashes right before it are doubled, so that
		// they stay backslashes), '$' is written twice.
		std::string EscapeMake(const std::string &path)
		{
			std::string out;
			size_t backslashes = 0;
			for (char c : path)
			{
				// The run of backslashes is already in the output, so adding as many again doubles
				// it, and one more escapes the blank. For one backslash and a blank, backslashes
				// is 1, two are added, and three stand before the blank: Make reads them as one
				// backslash and a literal blank.
				if (c == ' ' || c == '#')
					out.append(backslashes + 1, '\\');
				else if (c == '$')
					out += '$';
				// Counts just the unbroken run that ends at this character; any other character
				// sets it back to 0.
				backslashes = c == '\\' ? backslashes + 1 : 0;
				out += c;
			}
			return out;
		}

		// Makes a text fit for a file name: "my-effect" becomes "my_effect". The cast to unsigned
		// char is needed because isalnum has undefined behaviour for a negative char, which a byte
		// above 127 can be.
		std::string Sanitise(const std::string &s)
		{
			std::string out;
			for (char c : s)
				out += (std::isalnum(static_cast<unsigned char>(c)) || c == '_') ? c : '_';
			return out;
		}

		// Gives the shape word of a texture line in the .ekto. Multisampling is looked at just in
		// the default case, where dimensions other than the three named also end up as 2D.
		std::string ShapeWord(const SpirvResource &r)
		{
			switch (r.dim)
			{
			case SpirvImageDim::Dim3D:
				return "3d";
			case SpirvImageDim::Cube:
				return "cubemap";
			case SpirvImageDim::Dim1D:
				return "1d";
			default:
				return r.multisampled ? "2dms" : "2d";
			}
		}

		// A define as glslang and the preprocessor take it: an identifier,
		// then optionally "=" and a value on one line.
		bool IsDefine(const std::string &d)
		{
			// Without '=' find gives npos, and substr then takes the whole text as the name. "LIT"
			// and "LIT=2" pass; "=2" has an empty name and "2D=1" starts with a digit, so both are
			// refused.
			const size_t equals = d.find('=');
			const std::string name = d.substr(0, equals);
			if (name.empty() || std::isdigit(static_cast<unsigned char>(name[0])) ||
				!std::all_of(name.begin(), name.end(), [](unsigned char c) { return std::isalnum(c) || c == '_'; }))
				return false;
			// The whole define is searched, since the name test above says nothing of the value.
			return d.find_first_of("\r\n") == std::string::npos;
		}

		// Compares what must agree when two shaders declare one resource. The used flag is left
		// out because one stage may read what another merely declares, and the name because Run
		// has matched it already.
		bool SameDeclaration(const SpirvResource &a, const SpirvResource &b)
		{
			return a.binding == b.binding && a.kind == b.kind && a.dim == b.dim && a.arrayed == b.arrayed &&
				   a.multisampled == b.multisampled;
		}
	}

	// The order counts: GLSL wants #version ahead of other code, and the include extension must be
	// on before the #include that PreambleWrapper adds after this text.
	const char *const kGlslPreamble = "#version 450\n"
									  "#extension GL_GOOGLE_include_directive : require\n"
									  "#extension GL_EXT_samplerless_texture_functions : require\n";

	bool NamesItsOwnVersion(const std::string &glsl)
	{
		std::istringstream in(glsl);
		std::string line;
		while (std::getline(in, line))
		{
			// GLSL allows blanks before and after the '#', so "  #  version 450" counts as a
			// version line too. Both gaps are skipped before the word is compared.
			size_t hash = line.find_first_not_of(" \t");
			if (hash == std::string::npos || line[hash] != '#')
				continue;
			size_t word = line.find_first_not_of(" \t", hash + 1);
			if (word != std::string::npos && line.compare(word, 7, "version") == 0)
				return true;
		}
		return false;
	}

	// Takes the bare file name, without a folder. The wrapper lies in the intermediate folder, so
	// the #include is resolved through the -I paths that CompileShader passes.
	std::string PreambleWrapper(const std::string &sourceFileName)
	{
		return std::string(kGlslPreamble) + "#include \"" + sourceFileName + "\"\n";
	}

	// Fills options from the arguments after the program name and returns false with a reason in
	// error. The loop stops at the first bad argument; the checks on combinations and missing
	// options come after it, when the whole line has been read.
	bool ParseCompilerArguments(const std::vector<std::string> &args, CompilerOptions &options, std::string &error)
	{
		options = CompilerOptions();
		for (size_t i = 0; i < args.size(); ++i)
		{
			const std::string &a = args[i];
			// Takes an option's value from the rest of the argument or, if nothing is left, from
			// the next one: "-Oout" and "-O out" mean the same. Taking the next argument advances
			// the loop's own i, so it is not read again as an option. The long options pass their
			// full length as prefix and so take the next argument.
			auto value = [&](size_t prefix) -> std::string {
				if (a.size() > prefix)
					return a.substr(prefix);
				if (i + 1 < args.size())
					return args[++i];
				error = "option " + a + " needs a value";
				return "";
			};
			if (a == "--depfile")
				options.depFile = value(a.size());
			else if (a == "--spirv-from")
				options.spirvFrom = value(a.size());
			else if (a == "-F")
				options.force = true;
			else if (a.rfind("-D", 0) == 0)
			{
				// A missing value has already set error and comes back empty; testing error first
				// keeps that message from being replaced by the one about a bad define.
				std::string define = value(2);
				if (error.empty() && !IsDefine(define))
					error = "bad define '" + define + "': a name of letters, digits and underscores, then optionally = and a value";
				else if (error.empty())
					options.defines.push_back(define);
			}
			else if (a.rfind("-I", 0) == 0)
			{
				// One -I may hold several folders parted by semicolons, and -I may be repeated.
				// The order is kept, as FindSource takes the first match.
				for (const std::string &p : SplitList(value(2), ';'))
					options.includePaths.push_back(p);
			}
			else if (a.rfind("-P", 0) == 0)
				options.configFile = value(2);
			else if (a.rfind("-O", 0) == 0)
				options.outputDir = value(2);
			else if (a.rfind("-M", 0) == 0 || a.rfind("-m", 0) == 0)
				options.intermediateDir = value(2);
			else if (!a.empty() && a[0] == '-')
				error = "unknown option " + a;
			else if (options.sourceFile.empty())
				options.sourceFile = a;
			else
				error = "more than one effect source given: " + a;
			if (!error.empty())
				return false;
		}
		// SPIR-V taken from another build was compiled without the defines.
		if (!options.defines.empty() && !options.spirvFrom.empty())
			error = "-D defines cannot be combined with --spirv-from, whose SPIR-V was compiled without them";
		else if (options.sourceFile.empty())
			error = "no effect source given";
		else if (options.outputDir.empty())
			error = "no output folder given (-O)";
		// Without -M the intermediate files share the output folder.
		if (options.intermediateDir.empty())
			options.intermediateDir = options.outputDir;
		return error.empty();
	}

	bool ReadCompilerConfig(const std::string &file, CompilerConfig &config, std::string &error)
	{
		config = CompilerConfig();
		// No -P was given: the defaults of CompilerConfig stand, and that is a success.
		if (file.empty())
			return true;
		std::string text;
		std::string why;
		if (!ReadWholeFile(file, text, why))
		{
			error = "cannot read configuration " + file + ": " + why;
			return false;
		}
		// The last argument turns exceptions off, so bad JSON comes back as a discarded value and
		// is reported below like a file whose top level is not an object.
		nlohmann::json json = nlohmann::json::parse(text, nullptr, false);
		if (json.is_discarded() || !json.is_object())
		{
			error = "configuration " + file + " is not a JSON object";
			return false;
		}
		// A key that is absent leaves the default in place. A value of the wrong type is an error
		// and is not converted.
		auto take = [&](const char *key, std::string &into) {
			if (json.contains(key))
			{
				if (json[key].is_string())
					into = json[key].get<std::string>();
				else
					error = std::string("configuration entry ") + key + " must be text";
			}
		};
		take("glslang", config.glslang);
		take("spirvVal", config.spirvVal);
		take("targetEnvironment", config.targetEnvironment);
		take("shaderFormat", config.shaderFormat);
		if (error.empty() && !WritesShaderFormat(config.shaderFormat))
			error = "configuration " + file + ": this compiler cannot write shaders of format '" + config.shaderFormat + "'";
		if (json.contains("includeFolders"))
		{
			// Relative folders count from the configuration file's own folder, not from where the
			// compiler runs: "../shaders" in /proj/cfg/ekt.json becomes /proj/shaders. An absolute
			// folder replaces the base when joined.
			const nlohmann::json &folders = json["includeFolders"];
			if (!folders.is_array() || !std::all_of(folders.begin(), folders.end(), [](const nlohmann::json &f) { return f.is_string(); }))
				error = "configuration entry includeFolders must be a list of texts";
			else
				for (const nlohmann::json &f : folders)
					config.includeFolders.push_back((fs::path(file).parent_path() / f.get<std::string>()).lexically_normal().string());
		}
		return error.empty();
	}

	// The name stands for one shader of the effect: Run uses it as the key that stops a shader
	// from being compiled twice, and TakeShader looks for it in the folder of another build.
	// Effect Water, file sea/surface.glsl, entry PSMain and stage frag give
	// Water_surface_PSMain_frag.spv. A change of the scheme must reach both builds, or
	// --spirv-from finds nothing.
	std::string SpirvFileName(const std::string &effectName, const std::string &stage, const ShaderReference &ref)
	{
		std::string name = Sanitise(effectName) + "_" + Sanitise(fs::path(ref.file).stem().string()) + "_" +
						   (ref.entry.empty() ? "main" : ref.entry) + "_" + stage;
		if (!ref.defines.empty())
		{
			// Sorting makes the name independent of the order in which the defines were given.
			std::vector<std::string> sorted = ref.defines;
			std::sort(sorted.begin(), sorted.end());
			uint32_t hash = 2166136261u; // FNV-1a over the sorted defines
			// The semicolon closes a define, so "AB" alone is hashed as "AB;" and the pair "A" and
			// "B" as "A;B;", which are different bytes.
			for (const std::string &d : sorted)
				for (unsigned char c : d + ";")
					hash = (hash ^ c) * 16777619u;
			// Eight hex digits and the closing zero.
			char hex[9];
			std::snprintf(hex, sizeof(hex), "%08x", hash);
			name += std::string("_") + hex;
		}
		return name + ".spv";
	}

	// The map sorts the defines by name and lets a later define replace an earlier one of the same
	// name. Effect Water with B=2, A and B=3 gives A with no value and B with 3, hence
	// WaterAB3.fxo.
	std::string FxoFileName(const std::string &effectName, const std::vector<std::string> &defines)
	{
		std::map<std::string, std::string> byName;
		for (const std::string &d : defines)
		{
			const size_t equals = d.find('=');
			byName[d.substr(0, equals)] = equals == std::string::npos ? std::string() : d.substr(equals + 1);
		}
		std::string name = effectName;
		for (const auto &[define, value] : byName)
			name += define + value;
		return name + ".fxo";
	}

	// ReadCompilerConfig asks this before any shader is compiled, so a build without the DXBC
	// writer refuses that format at once.
	bool WritesShaderFormat(const std::string &format)
	{
#ifdef VANTO_EKT_DXBC
		if (format == "dxbc")
			return true;
#endif
		return format == "spirv";
	}

	// Writes the slots a shader reads as text for its line in the .ekto, such as "c:(0,2) t:(1)".
	// The sets sort the slots and drop duplicates. CheckBindings must have passed first, since the
	// offsets are subtracted here without a test.
	std::string ResourceUses(const SpirvReflection &reflection)
	{
		std::map<char, std::set<uint32_t>> slots;
		for (const SpirvResource &r : reflection.resources)
		{
			// A resource that is declared but not used takes no slot here; Run still lists it
			// among the effect's declared resources, unless it is a constant buffer in a SPIR-V
			// build.
			if (!r.used)
				continue;
			switch (r.kind)
			{
			case SpirvResourceKind::UniformBuffer:
				slots['c'].insert(r.binding);
				break;
			case SpirvResourceKind::SampledImage:
				slots['t'].insert(ReadOnlySlot(r));
				break;
			case SpirvResourceKind::StorageImage:
				slots['u'].insert(ReadWriteFileSlot(r));
				break;
			case SpirvResourceKind::StorageBuffer:
				// Reflection has one kind for both sorts of structured buffer, so the binding's
				// range decides: z for read-write, b for read-only.
				if (IsReadWriteBinding(r))
					slots['z'].insert(ReadWriteFileSlot(r));
				else
					slots['b'].insert(ReadOnlySlot(r));
				break;
			case SpirvResourceKind::Sampler:
				slots['s'].insert(r.binding - bindings::kSamplerOffset);
				break;
			default:
				break;
			}
		}
		std::string uses;
		// This string fixes the order of the letters; walking the map would give alphabetical
		// order instead.
		for (char letter : std::string("ctubzs"))
		{
			if (!slots.count(letter))
				continue;
			if (!uses.empty())
				uses += ' ';
			uses += letter;
			uses += ":(";
			bool first = true;
			for (uint32_t s : slots[letter])
			{
				if (!first)
					uses += ',';
				uses += std::to_string(s);
				first = false;
			}
			uses += ')';
		}
		return uses;
	}

	// Returns a sentence for each fault found, and an empty list when the bindings fit the slots
	// of the effect file. It does not stop at the first fault, so one compile can show several.
	std::vector<std::string> CheckBindings(const SpirvReflection &reflection)
	{
		std::vector<std::string> faults;
		if (reflection.readsImagesWithoutFormat)
			faults.push_back("a storage image is read without a declared format; give it a format qualifier");
		using namespace bindings;
		auto inRange = [](uint32_t b, int offset) { return InKind(int(b), offset); };
		// Kinds bound at one offset: where they belong, and the rule's words.
		struct OffsetRule
		{
			SpirvResourceKind kind;
			int offset;
			std::string rule;
		};
		// These kinds have one range each and can share a table. Structured buffers may lie in
		// either of two ranges and are handled in the switch below.
		const OffsetRule offsetRules[] = {
			{SpirvResourceKind::UniformBuffer, kConstantBufferOffset, "constant buffers bind at their slot, 0 to 31"},
			{SpirvResourceKind::SampledImage, kReadOnlyOffset, "textures bind at " + std::to_string(kReadOnlyOffset) + " + slot"},
			{SpirvResourceKind::StorageImage, kReadWriteOffset, "read-write textures bind at " + std::to_string(kReadWriteOffset) + " + slot"},
			{SpirvResourceKind::Sampler, kSamplerOffset, "samplers bind at " + std::to_string(kSamplerOffset) + " + slot"},
		};
		for (const SpirvResource &r : reflection.resources)
		{
			std::string what = "'" + r.name + "' (binding " + std::to_string(r.binding) + ")";
			// A wrong set does not end the checks for this resource: its binding is still tested
			// and may add a second fault.
			if (r.set != 0)
				faults.push_back(what + " is in descriptor set " + std::to_string(r.set) + "; every resource belongs in set 0");
			auto offsetRule = std::find_if(std::begin(offsetRules), std::end(offsetRules), [&](const OffsetRule &o) { return o.kind == r.kind; });
			if (offsetRule != std::end(offsetRules))
			{
				if (!inRange(r.binding, offsetRule->offset))
					faults.push_back(what + ": " + offsetRule->rule);
				continue;
			}
			switch (r.kind)
			{
			case SpirvResourceKind::StorageBuffer:
				// A buffer in the read-only range is written to the .ekto as a read slot, so the
				// shader must not be able to write it. In the read-write range the readonly flag
				// is not asked for.
				if (inRange(r.binding, kReadOnlyOffset))
				{
					if (!r.readOnly)
						faults.push_back(what + ": a structured buffer at " + std::to_string(kReadOnlyOffset) + " + slot must be readonly");
				}
				else if (!inRange(r.binding, kReadWriteOffset))
					faults.push_back(what + ": structured buffers bind at " + std::to_string(kReadOnlyOffset) + " + slot, read-write ones at " +
									 std::to_string(kReadWriteOffset) + " + slot");
				break;
			case SpirvResourceKind::CombinedImageSampler:
				faults.push_back(what + ": use a separate texture and sampler, not a combined sampler");
				break;
			default:
				faults.push_back(what + ": unsupported resource type");
				break;
			}
		}
		return faults;
	}

	// Builds the .ekto text: the states first, then the resource lines, then the groups with their
	// techniques and passes. The shaders map is keyed by the address of a PassKey, so source must
	// be the same object Run filled the map from; with a copy no lookup would match.
	std::string WriteEkto(const EffectSource &source, const std::map<const PassKey *, CompiledShader> &shaders,
						  const std::vector<SpirvResource> &declared, const std::vector<SpirvResource> &constantBuffers)
	{
		std::ostringstream out;
		const char *eol = "\r\n";
		for (const StateDeclaration &d : source.states)
			out << d.text << eol;
		for (const SpirvResource &r : declared)
		{
			switch (r.kind)
			{
			case SpirvResourceKind::SampledImage:
				out << "texture " << r.name << ' ' << ShapeWord(r) << " read " << ReadOnlySlot(r) << (r.arrayed ? " array" : "") << eol;
				break;
			case SpirvResourceKind::StorageImage:
				out << "texture " << r.name << ' ' << ShapeWord(r) << " read_write " << ReadWriteFileSlot(r)
					<< (r.arrayed ? " array" : "") << eol;
				break;
			case SpirvResourceKind::StorageBuffer:
				if (IsReadWriteBinding(r))
					out << "texture " << r.name << " RWStructuredBuffer read_write " << ReadWriteFileSlot(r) << eol;
				else
					out << "texture " << r.name << " StructuredBuffer read " << ReadOnlySlot(r) << eol;
				break;
			// Samplers get no line of their own: Run has made sure that a SamplerState of the same
			// name stands among the states above.
			default:
				break;
			}
		}
		for (const SpirvResource &r : constantBuffers)
			out << "ConstantBuffer " << r.name << ' ' << r.binding << eol;
		for (const SourceGroup &g : source.groups)
		{
			// A group without a name is written as bare braces around its techniques.
			if (!g.name.empty())
				out << "group " << g.name << eol;
			out << '{' << eol;
			for (const SourceTechnique &t : g.techniques)
			{
				out << "\ttechnique " << t.name << eol << "\t{" << eol;
				for (const SourcePass &p : t.passes)
				{
					out << "\t\tpass " << p.name << eol << "\t\t{" << eol;
					for (const PassKey &k : p.keys)
					{
						out << "\t\t\t" << k.key << ": ";
						auto it = shaders.find(&k);
						// A key with a compiled shader names its file and slots; any other key
						// keeps the value from the source. The entry is written as main because
						// CompileShader renames the entry function to that.
						if (it != shaders.end())
						{
							out << it->second.fileName << "(main)";
							if (!it->second.uses.empty())
								out << ", " << it->second.uses;
						}
						else
							out << k.value;
						out << eol;
					}
					out << "\t\t}" << eol;
				}
				out << "\t}" << eol;
			}
			out << '}' << eol;
		}
		return out.str();
	}

	EffectCompiler::EffectCompiler(CompilerOptions o, CompilerConfig c, std::ostream &l)
		: options(std::move(o)), config(std::move(c)), log(l)
	{
		effectName = fs::path(options.sourceFile).stem().string();
		// Folders of the configuration come after those of the command line, so -I wins when both
		// hold a file of the same name.
		options.includePaths.insert(options.includePaths.end(), config.includeFolders.begin(), config.includeFolders.end());
	}

	// Logs and counts but does not stop anything: the caller must return or go on by itself. A
	// line of 0 means the message belongs to no line of the source, and none is shown.
	void EffectCompiler::Error(int line, const std::string &message)
	{
		log << options.sourceFile;
		if (line > 0)
			log << '(' << line << ')';
		log << ": error: " << message << std::endl;
		++errors;
	}

	// The effect source's own folder comes first, then the include paths in order, and the first
	// regular file wins. An empty result means not found. An absolute path replaces the folder
	// when joined, so it is found as it stands.
	std::string EffectCompiler::FindSource(const std::string &file) const
	{
		std::vector<fs::path> folders;
		folders.push_back(fs::path(options.sourceFile).parent_path());
		for (const std::string &p : options.includePaths)
			folders.push_back(p);
		for (const fs::path &f : folders)
		{
			fs::path candidate = f / file;
			std::error_code ec;
			if (fs::is_regular_file(candidate, ec))
				return candidate.string();
		}
		return "";
	}

	// Decides from the last build's record: the .ekto and the files listed must exist, and no
	// input may be newer than the .ekto. Outputs need only exist. A missing or unreadable record
	// means a rebuild.
	bool EffectCompiler::UpToDate(const std::string &ekto) const
	{
		std::error_code ec;
		if (options.force || !fs::exists(ekto, ec))
			return false;
		std::string record;
		if (!ReadWholeFile((fs::path(options.intermediateDir) / (effectName + ".deps")).string(), record))
			return false;
		auto built = fs::last_write_time(ekto, ec);
		if (ec)
			return false;
		std::istringstream in(record);
		std::string line;
		while (std::getline(in, line))
		{
			if (line.size() < 4)
				continue;
			// The tags "in  " and "out " are both four characters wide, so the path starts at
			// index 4 on either sort of line.
			std::string path = line.substr(4);
			if (!fs::exists(path, ec))
				return false;
			if (line.rfind("in  ", 0) == 0 && fs::last_write_time(path, ec) > built)
				return false;
		}
		return true;
	}

	// Compiles to a temporary file and renames it once the validator and Reflect have accepted it,
	// so a rejected compile does not replace an earlier result. The dependencies are recorded
	// after that.
	bool EffectCompiler::CompileShader(const PassKey &key, const std::string &technique, CompiledShader &out)
	{
		const ShaderReference &ref = key.shader;
		std::string stage = ShaderStageOfKey(key.key);
		std::string path = FindSource(ref.file);
		if (path.empty())
		{
			Error(key.line, "shader source " + ref.file + " not found on the include paths");
			return false;
		}
		out.fileName = SpirvFileName(effectName, stage, WithCommandLineDefines(ref));
		const bool dxbc = config.shaderFormat == "dxbc";
		// In a DXBC build the SPIR-V is just a step on the way and goes to the intermediate
		// folder; WriteDxbc then writes the blob to the output folder.
		std::string finalPath = (fs::path(dxbc ? options.intermediateDir : options.outputDir) / out.fileName).string();
		std::string tempPath = finalPath + ".tmp";
		std::string depPath = (fs::path(options.intermediateDir) / (out.fileName + ".d")).string();

		std::string glsl, why;
		if (!ReadWholeFile(path, glsl, why))
		{
			Error(key.line, "cannot read the shader source " + path + ": " + why);
			return false;
		}
		// A source without its own #version gets the preamble through a wrapper
		// that includes it; the source's folder leads the include paths so
		// that the wrapper finds it first.
		std::string mainFile = path;
		std::string wrapperPath;
		if (!NamesItsOwnVersion(glsl))
		{
			wrapperPath = (fs::path(options.intermediateDir) / (out.fileName + ".glsl")).string();
			if (!WriteFileAtomically(wrapperPath, PreambleWrapper(fs::path(path).filename().string())))
			{
				Error(key.line, "cannot write " + wrapperPath);
				return false;
			}
			mainFile = wrapperPath;
		}

		// A shader can tell its stage by these macros. A new stage needs an entry here, because
		// at() throws for one it does not find.
		static const std::map<std::string, std::string> stageMacro = {
			{"vert", "VANTO_VERTEX_SHADER"}, {"frag", "VANTO_PIXEL_SHADER"}, {"comp", "VANTO_COMPUTE_SHADER"}, {"geom", "VANTO_GEOMETRY_SHADER"}};
		std::vector<std::string> argv = {config.glslang, "--quiet", "--target-env", config.targetEnvironment, "-S", stage,
										 "-D" + stageMacro.at(stage) + "=1"};
		// glslang is given no entry name, so the entry function is renamed by macro: for PSMain
		// the define is "-DPSMain=main". An entry already called main needs none.
		if (!ref.entry.empty() && ref.entry != "main")
			argv.push_back("-D" + ref.entry + "=main");
		for (const bindings::GlslDefine &d : bindings::kGlslBindingDefines)
			argv.push_back("-D" + std::string(d.name) + "=" + std::to_string(d.value));
		for (const std::string &d : WithCommandLineDefines(ref).defines)
			argv.push_back("-D" + d);
		if (!wrapperPath.empty())
		{
			// A source in the current folder has an empty parent path, and a bare "-I" would name
			// no folder, hence the ".".
			std::string folder = fs::path(path).parent_path().string();
			argv.push_back("-I" + (folder.empty() ? std::string(".") : folder));
		}
		for (const std::string &p : options.includePaths)
			argv.push_back("-I" + p);
		argv.insert(argv.end(), {"--depfile", depPath, "-o", tempPath, mainFile});
		ProgramResult compiled = RunProgram(argv);
		// The wrapper is removed before the result is looked at, so it goes whether the compile
		// worked or not.
		if (!wrapperPath.empty())
			RemoveQuietly(wrapperPath);
		if (!compiled.started || compiled.exitCode != 0)
		{
			Error(key.line, "compiling " + ref.file + (ref.entry.empty() ? "" : "(" + ref.entry + ")") + " for " + stage +
								" failed:\n" + compiled.output);
			RemoveQuietly(tempPath);
			return false;
		}
		ProgramResult validated = RunProgram({config.spirvVal, "--target-env", config.targetEnvironment, tempPath});
		if (!validated.started || validated.exitCode != 0)
		{
			Error(key.line, "SPIR-V of " + ref.file + " for " + stage + " is not valid:\n" + validated.output);
			RemoveQuietly(tempPath);
			return false;
		}
		if (!Reflect(key, tempPath, out))
		{
			RemoveQuietly(tempPath);
			return false;
		}
		std::error_code ec;
		fs::rename(tempPath, finalPath, ec);
		if (ec)
		{
			Error(key.line, "cannot write " + finalPath);
			return false;
		}
		// The wrapper is listed among the dependencies but has just been deleted. If it were
		// recorded, UpToDate would miss it and rebuild the effect every time.
		for (const std::string &dep : ReadDepFile(depPath))
			if (dep != wrapperPath)
				dependencies.push_back(fs::absolute(dep).string());
		// The source is added even if the depfile named it or could not be read; Run drops
		// duplicates when it writes the record.
		dependencies.push_back(fs::absolute(path).string());
		if (dxbc)
			return WriteDxbc(key, technique, finalPath, out);
		outputs.push_back(fs::absolute(finalPath).string());
		return true;
	}

	// Reads the shader's resources out of its SPIR-V and checks their bindings. The faults are
	// logged together, and out.uses is filled just when there are none, since ResourceUses relies
	// on checked bindings.
	bool EffectCompiler::Reflect(const PassKey &key, const std::string &spirvPath, CompiledShader &out)
	{
		const ShaderReference &ref = key.shader;
		std::string bytes;
		// SPIR-V is a stream of 32-bit words, so a size that is not a multiple of 4 cannot be a
		// whole module.
		if (!ReadWholeFile(spirvPath, bytes) || bytes.size() % 4 != 0)
		{
			Error(key.line, "cannot read the SPIR-V of " + ref.file);
			return false;
		}
		std::vector<uint32_t> words(bytes.size() / 4);
		std::memcpy(words.data(), bytes.data(), bytes.size());
		std::string error;
		if (!ReflectSpirv(words, out.reflection, error))
		{
			Error(key.line, ref.file + ": " + error);
			return false;
		}
		bool ok = true;
		for (const std::string &fault : CheckBindings(out.reflection))
		{
			Error(key.line, ref.file + " for " + ShaderStageOfKey(key.key) + ": " + fault);
			ok = false;
		}
		if (ok)
			out.uses = ResourceUses(out.reflection);
		return ok;
	}

	// Stands in for CompileShader under --spirv-from: it finds the .spv by name in the other
	// build's folder, reflects it and translates it where it lies. The name is made without
	// command-line defines, which ParseCompilerArguments refuses together with this option, so it
	// equals the name Run uses as key.
	bool EffectCompiler::TakeShader(const PassKey &key, const std::string &technique, CompiledShader &out)
	{
		out.fileName = SpirvFileName(effectName, ShaderStageOfKey(key.key), key.shader);
		std::string path = (fs::path(options.spirvFrom) / out.fileName).string();
		std::error_code ec;
		if (!fs::is_regular_file(path, ec))
		{
			Error(key.line, "no SPIR-V of " + key.shader.file + " to translate: " + path + " (the SPIR-V build of the effect comes first)");
			return false;
		}
		if (!Reflect(key, path, out))
			return false;
		// Recording the .spv as an input means a newer SPIR-V build leads to a new translation.
		dependencies.push_back(fs::absolute(path).string());
		return WriteDxbc(key, technique, path, out);
	}

	bool EffectCompiler::WriteDxbc(const PassKey &key, const std::string &technique, const std::string &spirvPath, CompiledShader &out)
	{
#ifdef VANTO_EKT_DXBC
		std::string bytes;
		if (!ReadWholeFile(spirvPath, bytes) || bytes.size() % 4 != 0)
		{
			Error(key.line, "cannot read the SPIR-V of " + key.shader.file);
			return false;
		}
		std::vector<uint32_t> words(bytes.size() / 4);
		std::memcpy(words.data(), bytes.data(), bytes.size());
		dxbc::Bytes blob;
		std::string error;
		if (!dxbc::TranslateSpirv(words, blob, error))
		{
			Error(key.line, "technique " + technique + ", " + key.key + " shader " + key.shader.file +
								(key.shader.entry.empty() ? "" : "(" + key.shader.entry + ")") + ": " + error);
			return false;
		}
		// The new extension goes into out.fileName as well, because WriteEkto writes that name
		// into the description.
		out.fileName = fs::path(out.fileName).replace_extension(".dxbc").string();
		std::string finalPath = (fs::path(options.outputDir) / out.fileName).string();
		if (!WriteFileAtomically(finalPath, std::string(blob.begin(), blob.end())))
		{
			Error(key.line, "cannot write " + finalPath);
			return false;
		}
		outputs.push_back(fs::absolute(finalPath).string());
		return true;
#else
		(void)spirvPath;
		(void)out;
		Error(key.line, "technique " + technique + ": this compiler writes no DXBC");
		return false;
#endif
	}

	// Gives a copy with the command line's defines after the shader's own. Run and CompileShader
	// must both build the file name from this combined list; otherwise the key in compiledByName
	// and the file on disk would differ.
	ShaderReference EffectCompiler::WithCommandLineDefines(const ShaderReference &ref) const
	{
		ShaderReference with = ref;
		with.defines.insert(with.defines.end(), options.defines.begin(), options.defines.end());
		return with;
	}

	bool EffectCompiler::WriteFxo(const std::string &ekto)
	{
#ifdef VANTO_EKT_DXBC
		// The Direct3D 11 back end loads one file: the description and every
		// blob it names, packed from what was just written.
		dx11::FxoContents contents;
		std::string error;
		// The name carries the command line's defines, so builds with different defines leave
		// separate .fxo files in one folder.
		const std::string fxo = (fs::path(options.outputDir) / FxoFileName(effectName, options.defines)).string();
		if (!dx11::PackFxo(ekto, contents, error))
		{
			Error(0, "cannot pack " + fxo + ": " + error);
			return false;
		}
		const std::vector<uint8_t> bytes = dx11::WriteFxo(contents);
		if (!WriteFileAtomically(fxo, std::string(bytes.begin(), bytes.end())))
		{
			Error(0, "cannot write " + fxo);
			return false;
		}
		outputs.push_back(fs::absolute(fxo).string());
		return true;
#else
		(void)ekto;
		return true;
#endif
	}

	// Returns 0 on success and 1 once an error has been logged. Within a step the errors are
	// gathered, and the tests of errors between the steps stop the run before it builds on a
	// faulty result.
	int EffectCompiler::Run()
	{
		std::string ekto = (fs::path(options.outputDir) / (effectName + ".ekto")).string();
		std::string record = (fs::path(options.intermediateDir) / (effectName + ".deps")).string();
		// The record and the depfile hold a path a line; neither can write a
		// line break in one (Make has no escape for it).
		for (const std::string &path : {ekto, record, options.depFile})
			if (std::any_of(path.begin(), path.end(), [](char c) { return c == '\n' || c == '\r'; }))
			{
				std::string shown;
				for (char c : path)
					shown += c == '\n' ? "\\n" : c == '\r' ? "\\r" : std::string(1, c);
				Error(0, "the path " + shown + " holds a line break, which no depfile can name");
				return 1;
			}
		std::string text, why;
		if (!ReadWholeFile(options.sourceFile, text, why))
		{
			Error(0, "cannot read the effect source: " + why);
			return 1;
		}
		// The folders must exist before anything is written, and before the comparison with
		// --spirv-from below, which looks at the output folder on disk.
		if (!MakeFolder(options.outputDir, why) || !MakeFolder(options.intermediateDir, why))
		{
			Error(0, why);
			return 1;
		}
		if (!options.spirvFrom.empty())
		{
			// Translating needs a DXBC build, and its effect file must not
			// replace the SPIR-V build's own.
			std::error_code ec;
			if (config.shaderFormat != "dxbc")
			{
				Error(0, "--spirv-from serves a DXBC build; this configuration writes " + config.shaderFormat);
				return 1;
			}
			// Compares the folders on disk and not their spelling, so "out" and "./out" count as
			// the same. If the SPIR-V folder does not exist the test is false, and TakeShader
			// reports the missing files.
			if (fs::equivalent(options.spirvFrom, options.outputDir, ec))
			{
				Error(0, "--spirv-from names the output folder " + options.outputDir + ", whose effect file is the SPIR-V build's");
				return 1;
			}
		}

		if (!UpToDate(ekto))
		{
			std::vector<SourceDiagnostic> diagnostics;
			EffectSource source = ParseEffectSource(text, diagnostics);
			for (const SourceDiagnostic &d : diagnostics)
				Error(d.line, d.message);
			if (!errors && std::none_of(source.groups.begin(), source.groups.end(), [](const SourceGroup &g) { return !g.techniques.empty(); }))
				Error(0, "the effect source defines no technique");
			if (errors)
				return 1;

			// The keys point into source, which must therefore stay unchanged and in place until
			// WriteEkto has used the map.
			std::map<const PassKey *, CompiledShader> shaders;
			for (const SourceGroup &g : source.groups)
				for (const SourceTechnique &t : g.techniques)
					for (const SourcePass &p : t.passes)
						for (const PassKey &k : p.keys)
						{
							if (!k.isShader)
								continue;
							// Passes that name the same shader with the same defines get the same
							// name, so it is compiled for the first of them and looked up for the
							// rest.
							std::string name = SpirvFileName(effectName, ShaderStageOfKey(k.key), WithCommandLineDefines(k.shader));
							auto done = compiledByName.find(name);
							if (done == compiledByName.end())
							{
								CompiledShader compiled;
								const std::string technique = g.name.empty() ? t.name : g.name + "::" + t.name;
								// A failed shader has logged its own error. The loop goes on, so
								// that faults in the other shaders show in the same run.
								if (!(options.spirvFrom.empty() ? CompileShader(k, technique, compiled) : TakeShader(k, technique, compiled)))
									continue;
								done = compiledByName.emplace(name, compiled).first;
							}
							shaders[&k] = done->second;
						}
			if (errors)
				return 1;

			// Every texture, buffer and sampler any stage declares, once by name.
			std::vector<SpirvResource> declared;
			for (const auto &[name, shader] : compiledByName)
				for (const SpirvResource &r : shader.reflection.resources)
				{
					// Constant buffers are gathered separately further down, and for DXBC alone.
					if (r.kind == SpirvResourceKind::UniformBuffer)
						continue;
					// The effect file gives a name one slot and one shape. A texture bound at slot
					// 1 in one shader and at slot 2 in another, under the same name, could not be
					// written and is an error.
					auto same = std::find_if(declared.begin(), declared.end(), [&](const SpirvResource &d) { return d.name == r.name; });
					if (same == declared.end())
						declared.push_back(r);
					else if (!SameDeclaration(*same, r))
						Error(0, "resource '" + r.name + "' is declared differently in " + name);
				}
			for (const SpirvResource &r : declared)
			{
				if (r.kind != SpirvResourceKind::Sampler)
					continue;
				// The .ekto takes a sampler's slot from its SamplerState and the shader takes it
				// from its binding, so the two must agree: slot 2 needs the binding kSamplerOffset
				// + 2.
				const StateDeclaration *s = source.FindState("SamplerState", r.name);
				if (!s)
					Error(0, "sampler '" + r.name + "' has no SamplerState declaration");
				else if (uint32_t(s->samplerSlot + bindings::kSamplerOffset) != r.binding)
					Error(s->line, "SamplerState " + r.name + " has slot " + std::to_string(s->samplerSlot) + " but the shaders bind it at " +
									   std::to_string(r.binding));
			}
			// Different shaders may use one binding for resources of different names; comparing
			// the names then keeps the order of the lines fixed.
			std::sort(declared.begin(), declared.end(), [](const SpirvResource &a, const SpirvResource &b) {
				return a.binding != b.binding ? a.binding < b.binding : a.name < b.name;
			});
			if (errors)
				return 1;
			// The Direct3D 11 runtime makes a variable of each constant buffer the
			// shaders declare, as of each texture, read by a shader or not: the
			// DXBC holds only what its code reads.
			std::vector<SpirvResource> constantBuffers;
			// For SPIR-V the list stays empty, and WriteEkto writes no ConstantBuffer lines.
			if (config.shaderFormat == "dxbc")
			{
				for (const auto &[name, shader] : compiledByName)
					for (const SpirvResource &r : shader.reflection.resources)
						if (r.kind == SpirvResourceKind::UniformBuffer &&
							std::none_of(constantBuffers.begin(), constantBuffers.end(), [&](const SpirvResource &c) { return c.name == r.name; }))
							constantBuffers.push_back(r);
				std::sort(constantBuffers.begin(), constantBuffers.end(), [](const SpirvResource &a, const SpirvResource &b) {
					return a.binding != b.binding ? a.binding < b.binding : a.name < b.name;
				});
			}
			if (!WriteFileAtomically(ekto, WriteEkto(source, shaders, declared, constantBuffers)))
			{
				Error(0, "cannot write " + ekto);
				return 1;
			}
			// Counted before WriteFxo adds the .fxo to the outputs, so that the log line gives the
			// number of shader files alone.
			const size_t shaderFiles = outputs.size();
			// Packing reads the .ekto, so this must follow the write above; the blobs were written
			// while the shaders were compiled.
			if (config.shaderFormat == "dxbc" && !WriteFxo(ekto))
				return 1;
			std::ostringstream deps;
			std::set<std::string> seen;
			dependencies.push_back(fs::absolute(options.sourceFile).string());
			// The configuration is an input too: a change to it leads to a rebuild.
			if (!options.configFile.empty())
				dependencies.push_back(fs::absolute(options.configFile).string());
			// Shaders often share includes, so a path may come up many times; insert tells whether
			// it is new, and the first mention keeps its place.
			for (const std::string &d : dependencies)
				if (seen.insert(d).second)
					deps << "in  " << d << '\n';
			for (const std::string &o : outputs)
				deps << "out " << o << '\n';
			if (!WriteFileAtomically(record, deps.str()))
				Error(0, "cannot write " + record);
			log << effectName << ": wrote " << ekto << " and " << shaderFiles << (config.shaderFormat == "dxbc" ? " DXBC files and the .fxo" : " SPIR-V files")
				<< std::endl;
		}
		else
			log << effectName << ": up to date" << std::endl;

		// The depfile is made from the record and not from the lists in memory, which stay empty
		// when the effect was up to date.
		if (!options.depFile.empty())
		{
			std::string recordText;
			ReadWholeFile(record, recordText);
			std::ostringstream make;
			// The .ekto alone is the target, spelled as the output option gave it, while the
			// inputs were recorded as absolute paths. A backslash at the line end carries the rule
			// on to the next input.
			make << EscapeMake(ekto) << ':';
			std::istringstream in(recordText);
			std::string line;
			while (std::getline(in, line))
				if (line.rfind("in  ", 0) == 0)
					make << " \\\n  " << EscapeMake(line.substr(4));
			make << '\n';
			if (!WriteFileAtomically(options.depFile, make.str()))
				Error(0, "cannot write " + options.depFile);
		}
		return errors ? 1 : 0;
	}
}
