#pragma once
// What a device test needs of the host of a back end: a device with the
// back end's render platform on it, the record a context draws into,
// submitting and waiting, and reading a texture back. Each back end that is
// built has one row in the table of BackEndRows(), naming its host and what
// its back end cannot do yet; device suites run over the rows that meet
// their needs and say why they skip the others.
#include "Platform/CrossPlatform/RenderPlatform.h"
#include "Platform/CrossPlatform/Texture.h"

#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace vanto::test
{
	// What a suite of device tests needs beyond a restored platform, its
	// constant buffers, states and queries.
	enum class Needs : unsigned
	{
		Nothing = 0,
		Textures = 1 << 0, // textures made, uploaded and read back
		Targets = 1 << 1, // framebuffers and render-target lists
		Effects = 1 << 2, // compiled effects and the draws and dispatches made with them
		Buffers = 1 << 3, // vertex, index and structured buffers and their layouts
		VulkanObjects = 1 << 4, // the Vulkan back end's own objects: images, layouts, render passes, pipelines
	};
	constexpr Needs operator|(Needs a, Needs b) { return Needs(unsigned(a) | unsigned(b)); }
	constexpr bool Any(Needs a, Needs b) { return (unsigned(a) & unsigned(b)) != 0; }
	// What the suites of effects, renderers and the frame need.
	constexpr Needs kDrawing = Needs::Textures | Needs::Targets | Needs::Effects | Needs::Buffers;

	// Which part of a texture a read-back copies.
	struct TextureRead
	{
		int layer = 0; // array layer or cubemap face
		int mip = 0;
		bool depth = false; // the depth aspect of a depth texture
	};

	class TestHost
	{
	public:
		virtual ~TestHost() = default;
		virtual bool IsValid() const = 0;
		virtual std::string GetFailure() const = 0;
		virtual crossplatform::RenderPlatform &GetPlatform() = 0;
		// Restores the platform on the device, reading the built shaders.
		virtual void RestorePlatform() = 0;
		// What a context's platform_context holds on this back end.
		virtual void *GetContextRecord() = 0;
		// Starts recording (a fresh command buffer where the back end needs one).
		virtual void Begin() = 0;
		// Runs what was recorded and waits for the device to finish it.
		virtual bool SubmitAndWait() = 0;
		// Runs what is still recorded before the platform lets go of its objects.
		virtual void Finish() {}
		// The texels of one layer and mip (every slice of a volume's mip),
		// tightly packed in the texture's format; empty where it cannot be read.
		virtual std::vector<unsigned char> ReadTexture(crossplatform::Texture *t, const TextureRead &what = {}) = 0;
		// What the device's debug layer reported (warnings and errors).
		virtual std::vector<std::string> GetMessages() const = 0;
	};

	// A back end that is built, as the device tests see it.
	struct BackEndRow
	{
		const char *name;
		std::unique_ptr<TestHost> (*make)();
		// What the back end cannot do yet, and why.
		struct Missing
		{
			Needs needs;
			const char *reason;
		};
		std::vector<Missing> missing;
		// Single tests of suites the back end runs that it fails, and why:
		// "Suite.Test" as gtest names it without the row.
		struct KnownFault
		{
			const char *test;
			const char *reason;
		};
		std::vector<KnownFault> faults;
		// Frames from a structured buffer's copy to its read-back (the frame of
		// CopyToReadBuffer to the first OpenReadBuffer that sees it): each back
		// end keeps its own ring.
		int bufferReadBackFrames;

		// Why a suite of these needs cannot run on the back end; null when it can.
		const char *WhyNot(Needs needs) const
		{
			for (const Missing &m : missing)
				if (Any(m.needs, needs))
					return m.reason;
			return nullptr;
		}

		// Why the named test cannot pass on the back end; null when it can.
		const char *WhyFails(const std::string &test) const
		{
			for (const KnownFault &f : faults)
				if (test == f.test)
					return f.reason;
			return nullptr;
		}
	};

	// gtest prints a suite's parameter by this: the back end's name, not the row's address.
	inline void PrintTo(const BackEndRow *row, std::ostream *os)
	{
		*os << (row ? row->name : "no back end");
	}

	// One row per back end built into the device test program.
	const std::vector<BackEndRow> &BackEndRows();
}
