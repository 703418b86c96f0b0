#pragma once
// Compiled effect files written into a fresh folder for one test. Lines are
// given without line ends; the writer ends each with CR LF as the compiler does.
#include "Platform/CrossPlatform/RenderPlatform.h"

#include <filesystem>
#include <fstream>
#include <cstdio>
#include <initializer_list>
#include <random>
#include <string>
#include <unistd.h>

namespace vanto::test
{
	class EffectFolder
	{
	public:
		EffectFolder()
		{
			// The reader lower-cases a whole path when a name is not found, so
			// the folder's own name is made of lower-case letters and digits.
			static unsigned counter = 0;
			std::random_device random;
			for (int attempt = 0; attempt < 100 && folder.empty(); attempt++)
			{
				char name[64];
				std::snprintf(name, sizeof(name), "vanto-ekto-%d-%u-%08x", int(getpid()), counter++, unsigned(random()));
				std::filesystem::path candidate = std::filesystem::temp_directory_path() / name;
				std::error_code ec;
				if (std::filesystem::create_directory(candidate, ec))
					folder = candidate.string();
			}
		}
		~EffectFolder()
		{
			std::error_code ec;
			if (!folder.empty())
				std::filesystem::remove_all(folder, ec);
		}

		// Writes name with the lines joined by CR LF, and a CR LF after the last one.
		void Write(const std::string &name, std::initializer_list<std::string> lines) const
		{
			std::string text;
			for (const std::string &line : lines)
				text += line + "\r\n";
			WriteRaw(name, text);
		}

		void WriteRaw(const std::string &name, const std::string &text) const
		{
			std::ofstream out(folder + "/" + name, std::ios::binary);
			out << text;
		}

		const std::string &path() const { return folder; }

		void Use(crossplatform::RenderPlatform &platform) const { platform.SetShaderBinaryPath(folder.c_str()); }

	private:
		std::string folder;
	};

	// A technique of one pass p0 in a compiled effect's text, its shader line as given.
	inline std::string TechniqueText(const char *technique, const char *shader)
	{
		return std::string("\ttechnique ") + technique + "\n\t{\n\t\tpass p0\n\t\t{\n\t\t\t" + shader + "\n\t\t}\n\t}\n";
	}

	// One technique of a compiled effect's text, each pass with the same stage line.
	inline std::string EffectTechniqueText(const std::string &name, std::initializer_list<const char *> passes, const std::string &stage)
	{
		std::string t = "\ttechnique " + name + "\n\t{\n";
		for (const char *p : passes)
			t += std::string("\t\tpass ") + p + "\n\t\t{\n\t\t\t" + stage + "\n\t\t}\n";
		return t + "\t}\n";
	}
}
