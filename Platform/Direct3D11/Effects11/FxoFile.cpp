/*
 * Converts an effect description and its shader blobs to and from one flat run of bytes, and
 * gathers them from a folder. PackFxo fills an FxoContents from disk, WriteFxo flattens it, and
 * ReadFxo rebuilds an equivalent one from memory. Both directions rest on the same length-prefixed
 * fields, so a change to the layout must be made in the writer and the reader together. When
 * PackFxo or ReadFxo returns false, the output may be partly filled.
 */
#include "Platform/Direct3D11/Effects11/FxoFile.h"

#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>

namespace vanto::dx11
{
	namespace
	{
		constexpr char kMagic[4] = {'C', 'V', 'F', 'X'};
		constexpr uint32_t kVersion = 1;
		const char *const kDescriptionName = ".ekto";

		void PutWord(std::vector<uint8_t> &out, uint32_t v)
		{
			for (int i = 0; i < 4; ++i)
				out.push_back(uint8_t(v >> (8 * i)));
		}

		void PutBytes(std::vector<uint8_t> &out, const void *data, size_t size)
		{
			PutWord(out, uint32_t(size));
			const auto *p = static_cast<const uint8_t *>(data);
			out.insert(out.end(), p, p + size);
		}

		// A cursor that keeps at <= size, so size - at cannot wrap. Comparing a length with the
		// remainder also avoids the overflow that at + n could meet.
		struct Reader
		{
			const uint8_t *data;
			size_t size;
			size_t at = 0;
			bool Word(uint32_t &v)
			{
				if (size - at < 4)
					return false;
				v = uint32_t(data[at]) | uint32_t(data[at + 1]) << 8 | uint32_t(data[at + 2]) << 16 | uint32_t(data[at + 3]) << 24;
				at += 4;
				return true;
			}
			bool Bytes(const uint8_t *&p, uint32_t &n)
			{
				// The remainder is taken after Word has passed the length: with size 20, at 12 and
				// a stored length of 5, only 4 bytes remain and the read fails.
				if (!Word(n) || size - at < n)
					return false;
				p = data + at;
				at += n;
				return true;
			}
		};

		bool ReadWhole(const std::string &path, std::vector<uint8_t> &bytes)
		{
			std::ifstream in(path, std::ios::binary);
			if (!in)
				return false;
			bytes.assign(std::istreambuf_iterator<char>(in), {});
			return true;
		}
	}

	std::vector<uint8_t> WriteFxo(const FxoContents &contents)
	{
		std::vector<uint8_t> out(kMagic, kMagic + 4);
		PutWord(out, kVersion);
		// The description counts as an entry, so two shaders give 3.
		PutWord(out, uint32_t(1 + contents.shaders.size()));
		PutBytes(out, kDescriptionName, std::strlen(kDescriptionName));
		PutBytes(out, contents.description.data(), contents.description.size());
		for (const auto &[name, blob] : contents.shaders)
		{
			PutBytes(out, name.data(), name.size());
			PutBytes(out, blob.data(), blob.size());
		}
		return out;
	}

	bool ReadFxo(const uint8_t *data, size_t size, FxoContents &out, std::string &error)
	{
		out = {};
		// 12 bytes cover the magic, version and count, which is why the two Word results below
		// need no check.
		if (!data || size < 12 || std::memcmp(data, kMagic, 4) != 0)
		{
			error = "not a compiled effect of this back end";
			return false;
		}
		Reader r{data, size, 4};
		uint32_t version = 0, count = 0;
		r.Word(version);
		r.Word(count);
		if (version != kVersion)
		{
			error = "compiled effect version " + std::to_string(version) + ", expected " + std::to_string(kVersion);
			return false;
		}
		// An overlarge count ends at the first entry that does not fit, since nothing is allocated
		// from it beforehand.
		for (uint32_t i = 0; i < count; ++i)
		{
			const uint8_t *name = nullptr, *bytes = nullptr;
			uint32_t nameSize = 0, byteCount = 0;
			if (!r.Bytes(name, nameSize) || !r.Bytes(bytes, byteCount))
			{
				error = "compiled effect cut short in entry " + std::to_string(i);
				return false;
			}
			std::string entry(reinterpret_cast<const char *>(name), nameSize);
			if (i == 0)
			{
				if (entry != kDescriptionName)
				{
					error = "compiled effect without its description";
					return false;
				}
				out.description.assign(reinterpret_cast<const char *>(bytes), byteCount);
			}
			else
				out.shaders[entry].assign(bytes, bytes + byteCount);
		}
		if (count == 0)
		{
			error = "compiled effect without its description";
			return false;
		}
		return true;
	}

	bool PackFxo(const std::string &ektoPath, FxoContents &out, std::string &error)
	{
		out = {};
		std::vector<uint8_t> text;
		if (!ReadWhole(ektoPath, text))
		{
			error = "cannot read " + ektoPath;
			return false;
		}
		out.description.assign(text.begin(), text.end());
		const size_t slash = ektoPath.find_last_of("/\\");
		const std::string folder = slash == std::string::npos ? std::string() : ektoPath.substr(0, slash + 1);
		// Shader lines: "vertex: file.dxbc(main), c:(12) ...".
		std::istringstream lines(out.description);
		for (std::string line; std::getline(lines, line);)
		{
			const size_t colon = line.find(':');
			const size_t dot = line.find(".dxbc");
			if (colon == std::string::npos || dot == std::string::npos || dot < colon)
				continue;
			size_t start = colon + 1;
			while (start < dot && (line[start] == ' ' || line[start] == '\t'))
				++start;
			// For "vertex: file.dxbc(main)", start is 8 and dot 12, so 12 + 5 - 8 = 9 characters
			// give "file.dxbc"; the 5 is the extension's length.
			const std::string file = line.substr(start, dot + 5 - start);
			// Passes may share a shader file, which is then read once.
			if (out.shaders.count(file))
				continue;
			if (!ReadWhole(folder + file, out.shaders[file]))
			{
				error = "cannot read the shader " + folder + file;
				return false;
			}
		}
		return true;
	}
}
