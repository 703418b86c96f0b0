/*
 * Turns effect source into packed ".fxo" bytes through a replaceable compiler, and expands
 * #include lines for callers that need the full text. D3DCompile copies its arguments into a
 * request and takes a copy of the process-wide compiler setting under its lock. It then calls
 * either the function that was set or RunProgram, which starts an external program and packs its
 * output folder. Messages gather in one string on both routes and reach the caller as a blob,
 * whether or not the compile worked. D3DPreprocess is separate: it recurses through the caller's
 * include handler and does not read the setting.
 */
#include "Platform/Direct3D11/EffectCompile.h"

#include "Base/EnvironmentVariables.h"
#include "Base/RunCommandLine.h"
#include "Platform/Direct3D11/Effects11/FxoFile.h"
#include "Platform/Dxgi/UnknownObject.h"

#include <atomic>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>

namespace vanto::dx11
{
	namespace
	{
		// Keeps its own copy of the bytes, so the memory it was made from may go as soon as the
		// constructor returns. The private destructor stops outside code from deleting a Blob or
		// putting one on the stack.
		class Blob final : public dxgi::UnknownObject<ID3DBlob>
		{
		public:
			Blob(const void *data, size_t size)
				: UnknownObject(__uuidof(IUnknown), __uuidof(ID3D10Blob)),
				  bytes(static_cast<const uint8_t *>(data), static_cast<const uint8_t *>(data) + size)
			{
			}
			LPVOID STDMETHODCALLTYPE GetBufferPointer() override { return bytes.data(); }
			SIZE_T STDMETHODCALLTYPE GetBufferSize() override { return bytes.size(); }

		private:
			~Blob() override = default;
			std::vector<uint8_t> bytes;
		};

		struct CompilerSetting
		{
			std::mutex lock;
			EffectCompilerFunction function;
			EffectCompilerProgram program;
		};
		// The static is built on the first call, and the language makes that thread-safe, so a
		// setter may run even while other globals are still being initialised.
		CompilerSetting &Setting()
		{
			static CompilerSetting setting;
			return setting;
		}

		// The default compiler: the program on the source file, into a fresh
		// folder that is packed and removed.
		bool RunProgram(const EffectCompilerProgram &compiler, const EffectCompileRequest &request, std::vector<uint8_t> &code,
						std::string &messages)
		{
			namespace fs = std::filesystem;
			// One line for a load that needs a compile and has no compiler:
			// the older ".fxo", where there is one, is loaded after it.
			std::error_code exists;
			// The overload with an error code does not throw; a path that cannot be queried simply
			// counts as no file.
			if (compiler.program.empty() || !fs::is_regular_file(compiler.program, exists))
			{
				messages += request.sourceName + "(0,0): error: " +
							(compiler.program.empty() ? std::string("no effect compiler is set, and VANTO names no source tree to find one in")
													  : "no effect compiler at " + compiler.program) +
							"; the effect is not compiled\n";
				return false;
			}
			// A folder made fresh for this compile and named for this process:
			// two programs compiling at once (an editor and a host) would
			// otherwise write into, and remove, each other's.
			static std::atomic<int> counter{0};
			std::error_code ec;
			const fs::path temp = fs::temp_directory_path(ec);
			fs::path out;
			// create_directory returns false for a folder that already exists, such as one left by
			// an earlier process with the same id. The loop then moves on to the next counter
			// value, for at most 100 tries.
			for (int attempt = 0; attempt < 100 && out.empty(); ++attempt)
			{
				const fs::path candidate = temp / ("celvane-fx-" + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(counter++));
				if (fs::create_directory(candidate, ec))
					out = candidate;
			}
			if (out.empty())
			{
				messages += request.sourceName + "(0,0): error: no fresh folder for the compiler's output in " + temp.string() +
							"; the effect is not compiled\n";
				return false;
			}
			// The source's own folder comes first so that its neighbours win over the shared
			// folders: "fx/sky.fx" with folders X and Y gives "fx;X;Y".
			std::string includes = fs::path(request.sourceName).parent_path().string();
			for (const std::string &folder : compiler.includeFolders)
				includes += ";" + folder;
			// The program is given the path and reads the file itself; request.source and
			// request.flags are not passed on, so on this route the text on disk is what gets
			// compiled.
			std::vector<std::string> args = {compiler.program, request.sourceName, "-I" + includes, "-P" + compiler.configFile,
											 "-O" + out.string(), "-M" + out.string(), "-F"};
			for (const auto &[name, value] : request.defines)
				args.push_back("-D" + name + "=" + value);
			std::string text;
			const bool ran = base::RunCommandLine(args, [&text](const std::string &chunk) { text += chunk; });
			messages += text;
			bool ok = false;
			if (ran)
			{
				FxoContents contents;
				std::string error;
				// Packing starts from the file that carries the source's stem: for "fx/sky.fx" it
				// is "sky.ekto" in the output folder.
				const std::string ekto = (out / (fs::path(request.sourceName).stem().string() + ".ekto")).string();
				ok = PackFxo(ekto, contents, error);
				if (ok)
					code = WriteFxo(contents);
				else
					messages += request.sourceName + "(0,0): error: " + error + "\n";
			}
			// Runs after a failed compile as well, and has to stay behind the packing, which reads
			// from this folder.
			fs::remove_all(out, ec);
			return ok;
		}

		// Empty text gives a null blob rather than an empty one, so a caller can test the pointer
		// to see whether there is anything to read. A null destination is accepted.
		void SetBlob(ID3DBlob **into, const std::string &text)
		{
			if (into)
				*into = text.empty() ? nullptr : CreateBlob(text.data(), text.size());
		}

		// Appends to one shared output at every depth, so an included text lands exactly where its
		// #include line stood. Conditionals are copied and not evaluated, so an #include inside an
		// inactive #if is opened too.
		HRESULT Preprocess(const std::string &text, const std::string &name, ID3DInclude *include, int depth, std::string &out,
						   std::string &errors)
		{
			std::istringstream lines(text);
			int lineNumber = 0;
			for (std::string line; std::getline(lines, line);)
			{
				++lineNumber;
				size_t at = line.find_first_not_of(" \t");
				if (at == std::string::npos || line[at] != '#')
				{
					out += line + "\n";
					continue;
				}
				at = line.find_first_not_of(" \t", at + 1);
				if (at == std::string::npos || line.compare(at, 7, "include") != 0)
				{
					out += line + "\n";
					continue;
				}
				// For the line #include "a.sl", at is 1, the search starts at 8, open is 9 and
				// close is 14, so the name is the 4 characters from 10.
				const size_t open = line.find_first_of("\"<", at + 7);
				const size_t close = open == std::string::npos ? std::string::npos : line.find(line[open] == '"' ? '"' : '>', open + 1);
				const std::string where = name + "(" + std::to_string(lineNumber) + "): ";
				if (close == std::string::npos)
				{
					errors += where + "error: malformed #include\n";
					return E_FAIL;
				}
				const std::string file = line.substr(open + 1, close - open - 1);
				if (!include)
				{
					errors += where + "error: no include handler for " + file + "\n";
					return E_FAIL;
				}
				// The outermost text has depth 0, so an #include found in a text at depth 64 is
				// refused. Without a limit, a file that includes itself would recurse until the
				// stack ran out.
				if (depth >= 64)
				{
					errors += where + "error: includes nested too deeply at " + file + "\n";
					return E_FAIL;
				}
				LPCVOID data = nullptr;
				UINT bytes = 0;
				if (FAILED(include->Open(line[open] == '"' ? D3D_INCLUDE_LOCAL : D3D_INCLUDE_SYSTEM, file.c_str(), nullptr, &data, &bytes)))
				{
					errors += where + "error: cannot open include file " + file + "\n";
					return E_FAIL;
				}
				// The text is copied before Close, after which the handler may free its data. The
				// recursion then works on the copy, with no include left open.
				const std::string nested(static_cast<const char *>(data), bytes);
				include->Close(data);
				const HRESULT hr = Preprocess(nested, file, include, depth + 1, out, errors);
				if (FAILED(hr))
					return hr;
			}
			return S_OK;
		}
	}

	ID3DBlob *CreateBlob(const void *data, size_t size)
	{
		return new Blob(data, size);
	}

	void SetEffectCompiler(EffectCompilerFunction compiler)
	{
		std::lock_guard<std::mutex> hold(Setting().lock);
		Setting().function = std::move(compiler);
	}

	EffectCompilerProgram EffectCompilerInSourceTree(const std::string &sourceRoot)
	{
		if (sourceRoot.empty())
			return {};
		// One trailing separator is dropped so that the joined paths do not double it.
		std::string root = sourceRoot;
		if (root.back() == '/' || root.back() == '\\')
			root.pop_back();
		const std::string hlsl = root + "\\Platform\\Direct3D12\\HLSL";
		return {root + "\\Tools\\bin\\Ekt.exe", hlsl + "\\HLSL12.json", {hlsl, root + "\\Platform\\CrossPlatform\\SL"}};
	}

	void SetEffectCompilerProgram(const EffectCompilerProgram &program)
	{
		std::lock_guard<std::mutex> hold(Setting().lock);
		Setting().program = program;
	}

	HRESULT D3DCompile(const void *source, SIZE_T size, LPCSTR sourceName, const D3D_SHADER_MACRO *defines, ID3DInclude *,
					   LPCSTR, LPCSTR target, UINT flags1, UINT, ID3DBlob **code, ID3DBlob **errors)
	{
		// Both outputs are cleared before any check, so a caller may test them after every return
		// value.
		if (code)
			*code = nullptr;
		if (errors)
			*errors = nullptr;
		if (!source || !code)
			return E_INVALIDARG;
		if (!target || std::strcmp(target, "fx_5_0") != 0)
			return E_NOTIMPL;
		EffectCompileRequest request;
		request.source.assign(static_cast<const char *>(source), size);
		request.sourceName = sourceName ? sourceName : "";
		request.flags = flags1;
		// The macro array ends at the entry with a null Name. A null Definition becomes empty
		// text, which RunProgram passes as "-DNAME=".
		for (const D3D_SHADER_MACRO *m = defines; m && m->Name; ++m)
			request.defines.emplace_back(m->Name, m->Definition ? m->Definition : "");
		EffectCompilerFunction function;
		EffectCompilerProgram program;
		{
			// The setting is copied and the lock dropped before compiling, so a long compile does
			// not hold up the setters, and a compiler function may call them without deadlock.
			std::lock_guard<std::mutex> hold(Setting().lock);
			function = Setting().function;
			program = Setting().program;
		}
		std::vector<uint8_t> bytes;
		std::string messages;
		// Without a program set, the one in the source tree that VANTO names,
		// where the effect rebuild finds its compiler.
		if (!function && program.program.empty())
			program = EffectCompilerInSourceTree(base::EnvironmentVariables::GetVantoEnvironmentVariable("VANTO"));
		const bool ok = function ? function(request, bytes, messages) : RunProgram(program, request, bytes, messages);
		// Set before the result is tested, so a failed compile still delivers its messages and a
		// good one its warnings.
		SetBlob(errors, messages);
		if (!ok)
			return E_FAIL;
		*code = CreateBlob(bytes.data(), bytes.size());
		return S_OK;
	}

	HRESULT D3DPreprocess(const void *source, SIZE_T size, LPCSTR sourceName, const D3D_SHADER_MACRO *, ID3DInclude *include,
						  ID3DBlob **text, ID3DBlob **errors)
	{
		if (text)
			*text = nullptr;
		if (errors)
			*errors = nullptr;
		if (!source)
			return E_INVALIDARG;
		std::string out, messages;
		const HRESULT hr =
			Preprocess(std::string(static_cast<const char *>(source), size), sourceName ? sourceName : "", include, 0, out, messages);
		SetBlob(errors, messages);
		// After a failure the output holds only the part before the bad include, so it is not
		// handed out.
		if (SUCCEEDED(hr))
			SetBlob(text, out);
		return hr;
	}
}
