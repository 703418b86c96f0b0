// celvane-editor: stands in for a host editor. It opens the editor library
// CelvaneUI and the render plug-in CelvanePluginRender with dlopen, uses
// nothing but their C interfaces, and shows the plug-in's sky (drawn on a
// headless Vulkan device of its own, lavapipe where there is no GPU) in a
// small window beside the editor's: every edit's sequence text and every
// time change in the editor reach the plug-in, and the sky is drawn again.
// Needs an X server (or Xvfb).
#include "tools/CelvaneEditor/CelvaneEditorHost.h"
#include "tools/CelvaneHost/HostInputs.h"
#include "tools/CelvaneHost/HostOptions.h"
#include "tools/CommandLine/CommandLine.h"

#include <QApplication>
#include <QTimer>

#include <iostream>
#include <optional>
#include <string>

using namespace vanto::host;

namespace
{
	const char *Usage()
	{
		return "usage: celvane-editor [options]\n"
			   "  --size WxH             the sky's picture size (default 256x128)\n"
			   "  --sequence FILE        sequence text to start from (default: the editor's default sequence)\n"
			   "  --validation           run the plug-in's device with the Vulkan validation layer\n"
			   "  --no-clouds            draw the sky without its cloud layers (quicker on a software device)\n"
			   "  --quit-after SECONDS   close after that many seconds (for scripted runs)\n"
			   "  --editor-library FILE  the editor library (default: the one built beside this program)\n"
			   "  --library FILE         the render plug-in (default: the one built beside this program)\n"
			   "  --help                 this text\n";
	}

	struct Options
	{
		EditorHostOptions host;
		std::string sequenceFile;
		int quitAfterSeconds = 0;
		bool help = false;
	};

	// Fills options from argv; false with one line saying what is wrong.
	bool Parse(int argc, const char *const *argv, Options &options, std::string &error)
	{
		auto refuse = Refuser(error);
		// The sky's window is drawn at most this long before the editor closes.
		constexpr int kLongestRunSeconds = 24 * 60 * 60;
		const ValuedOption valued[] = {
			SizeOption("--size", options.host.sky.width, options.host.sky.height, error),
			FileOption("--sequence", options.sequenceFile, error),
			{"--quit-after", [&](const std::string &v)
			 {
				 return ParseCount(v, 1, kLongestRunSeconds, options.quitAfterSeconds) ||
						refuse("--quit-after wants whole seconds from 1 to " + std::to_string(kLongestRunSeconds) + ", not '" + v + "'");
			 }},
			FileOption("--editor-library", options.host.editorLibrary, error),
			FileOption("--library", options.host.sky.library, error),
		};
		const FlagOption flags[] = {{"--help", &options.help, true},
									{"--validation", &options.host.sky.validation, true},
									{"--no-clouds", &options.host.sky.clouds, false}};
		return ReadCommandLine(argc, argv, flags, valued, error);
	}

	int Fail(const std::string &message)
	{
		std::cerr << "celvane-editor: " << message << std::endl;
		return 1;
	}
}

int main(int argc, char **argv)
{
	Options options;
	std::string error;
	const bool read = Parse(argc, argv, options, error);
	if (std::optional<int> status = StatusBeforeRunning("celvane-editor", read, error, options.help, Usage()))
		return *status;
	EditorHostOptions &host = options.host;
	if (host.editorLibrary.empty())
		host.editorLibrary = VANTO_EDITOR_LIBRARY;
	if (host.sky.library.empty())
		host.sky.library = VANTO_PLUGIN_LIBRARY;
	host.sky.shaderFolder = VANTO_SHADER_BINARY_DIR;
	host.sky.textureFolder = VANTO_TEXTURE_DIR;
	if (!options.sequenceFile.empty() && !ReadSequenceText(options.sequenceFile, host.sequenceText, error))
		return Fail("cannot load the sequence " + options.sequenceFile + ": " + error);

	QApplication application(argc, argv);
	int status = 0;
	{
		CelvaneEditorHost editorHost;
		if (!editorHost.Start(host, error))
			return Fail(error);
		// The host's frames: the editor's events, then the sky when it changed.
		QTimer frames;
		QObject::connect(&frames, &QTimer::timeout, [&]() {
			if (!editorHost.Tick(error))
			{
				status = Fail(error);
				QApplication::quit();
			}
		});
		frames.start(30);
		if (options.quitAfterSeconds > 0)
			QTimer::singleShot(options.quitAfterSeconds * 1000, &QApplication::quit);
		if (application.exec() != 0 && status == 0)
			status = 1;
		for (const std::string &m : editorHost.Sky().ValidationMessages())
			std::cerr << "celvane-editor: validation: " << m << std::endl;
		if (!editorHost.Sky().ValidationMessages().empty() && status == 0)
			status = 1;
	}
	return status;
}
