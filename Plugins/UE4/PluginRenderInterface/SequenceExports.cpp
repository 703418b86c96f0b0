#include "Plugins/UE4/PluginRenderInterface/SequenceExports.h"
#include "Plugins/UE4/PluginRenderInterface/InterfaceCodes.h"
#include "Plugins/UE4/PluginRenderInterface/RendererExport.h"

#include "Base/Version.h"
#include "Platform/CrossPlatform/Values/TextFileInput.h"

#include <mutex>

using vanto::PluginCelvaneRenderer;
using vanto::RendererExport;

VANTO_PLUGIN_EXPORT int StaticSetSequence(const std::string &text)
{
	return RendererExport("StaticSetSequence", int(vanto::RESULT_NOT_READY), [&](PluginCelvaneRenderer &r) {
		vanto::clouds::Environment *environment = r.GetEnvironment();
		if (text.empty() || !environment)
			return int(vanto::RESULT_NOT_READY);
		PluginCelvaneRenderer::LockGuard lock(r, "SetSequence");
		vanto::crossplatform::TextFileInput in;
		in.Load(text);
		// Text without a sequence leaves the old one: the host hears that nothing was done.
		if (!environment->LoadFromText(in))
			return int(vanto::RESULT_NOT_READY);
		// The new keyframers take the interpolation the host chose for the old ones.
		r.SetInterpolationMode(-1);
		return int(vanto::RESULT_DONE);
	});
}

VANTO_PLUGIN_EXPORT int StaticSetSequenceTxt(const char *text)
{
	return vanto::GuardExport("StaticSetSequenceTxt", int(vanto::RESULT_FAILED), [&] {
		if (!text)
			return int(vanto::RESULT_FAILED);
		// One copy for the whole process, as a host that hands over the library's
		// string would keep it; two host threads must not fill it at once, nor
		// one refill it while the other's sequence is read from it.
		static std::mutex sequenceTextLock;
		static std::string sequenceText;
		const std::lock_guard<std::mutex> lock(sequenceTextLock);
		sequenceText = text;
		return StaticSetSequence(sequenceText);
	});
}

VANTO_PLUGIN_EXPORT vanto::clouds::Environment *StaticGetEnvironment()
{
	return RendererExport("StaticGetEnvironment", static_cast<vanto::clouds::Environment *>(nullptr),
						  [](PluginCelvaneRenderer &r) { return r.GetEnvironment(); });
}

VANTO_PLUGIN_EXPORT PluginCelvaneRenderer *StaticGetRenderInterfaceInstance()
{
	return RendererExport("StaticGetRenderInterfaceInstance", static_cast<PluginCelvaneRenderer *>(nullptr),
						  [](PluginCelvaneRenderer &r) { return &r; });
}

VANTO_PLUGIN_EXPORT void GetVantoVersion(int *major, int *minor, int *build)
{
	vanto::GuardExport("GetVantoVersion", [&] { vanto::base::WriteVersion(major, minor, build); });
}
