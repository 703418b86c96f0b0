#pragma once
// A renderer test on the recording platform: the platform reads one compiled
// effect's text from a fresh folder, a context records on it, and the
// default targets have a viewport. ConstantsOf reads a constant record as a
// draw or dispatch saw it.
#include "CrossPlatform/EffectFixtures.h"
#include "Platform/CrossPlatform/BaseFramebuffer.h"
#include "support/RecordingRenderPlatform.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace vanto::test
{
	class RecordingRendererTest : public ::testing::Test
	{
	protected:
		// The platform reads the effect and the context records on it; nothing else of the context changes.
		void UseEffect(const std::string &name, const std::string &compiledText)
		{
			folder.WriteRaw(name + ".ekto", compiledText);
			folder.Use(platform);
			context.renderPlatform = &platform;
		}

		// Besides: frame 1, and default targets of that size.
		void UseEffect(const std::string &name, const std::string &compiledText, int width, int height)
		{
			UseEffect(name, compiledText);
			context.frameNumber = 1;
			crossplatform::BaseFramebuffer::setDefaultRenderTargets(nullptr, nullptr, 0, 0, width, height);
		}

		void TearDown() override { crossplatform::BaseFramebuffer::GetDefaultRenderTargets() = crossplatform::TargetsAndViewport(); }

		template <class T>
		static T ConstantsOf(const RecordedCall &call, int slot)
		{
			T c;
			std::memcpy(static_cast<void *>(&c), call.constantBuffers.at(slot).data(), sizeof(c));
			return c;
		}

		EffectFolder folder;
		RecordingRenderPlatform platform;
		crossplatform::DeviceContext context;
	};
}
