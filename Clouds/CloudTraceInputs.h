#pragma once
// What a view's main cloud trace is made from, besides the ranges it traces
// and the view's depth: the bytes of the constant blocks it reads, the
// technique, the textures it binds (each with its size and format), the
// versions of those that are written in place, and the view's targets. A
// texel depends only on its direction, fixed by its place in its face, on
// these and on the depth there, so two traces from the same inputs write
// the same texel under the same depth, bit for bit. The camera is apart: a
// turning view's position comes back from its matrix a few float steps off,
// so a camera within rounding of another is the same, and the trace is then
// made from the one the kept texels were traced from.
#include "Platform/CrossPlatform/Values/ShaderValueTypes.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace vanto::crossplatform
{
	class Texture;
}

namespace vanto::clouds
{
	class CloudTraceInputs
	{
	public:
		void AddBytes(const void *data, size_t size);
		// The object's identity (a technique, a sampler).
		void AddObject(const void *object);
		// The texture's identity, size, layers, mips and format (a texture
		// made again at another size holds nothing its version says).
		void AddTexture(const crossplatform::Texture *texture);
		void AddVersion(int64_t version);
		void SetCameraKm(const crossplatform::vec3 &camera) { cameraKm = camera; }
		const crossplatform::vec3 &GetCameraKm() const { return cameraKm; }
		// Something no version follows writes what the trace reads: the
		// inputs then match no others.
		void SetUnfollowed() { followed = false; }
		bool IsFollowed() const { return followed; }

		// Both followed, the same in every byte and the cameras within rounding.
		bool SameAs(const CloudTraceInputs &other) const;

	private:
		std::vector<unsigned char> bytes;
		crossplatform::vec3 cameraKm;
		bool followed = true;
	};
}
