/*
 * Flattens what a trace reads into one byte string, so that comparing two traces is a single
 * vector comparison. Entries carry no tags or lengths, so both sides must add the same things in
 * the same order. The camera stays outside the bytes because it is compared with a tolerance.
 */
#include "Clouds/CloudTraceInputs.h"

#include "Platform/CrossPlatform/Texture.h"
#include "Sky/CameraRounding.h"

namespace vanto::clouds
{
	void CloudTraceInputs::AddBytes(const void *data, size_t size)
	{
		const unsigned char *b = static_cast<const unsigned char *>(data);
		bytes.insert(bytes.end(), b, b + size);
	}

	void CloudTraceInputs::AddObject(const void *object)
	{
		// Appends the pointer's own bytes, not the object's contents.
		AddBytes(&object, sizeof(object));
	}

	void CloudTraceInputs::AddTexture(const crossplatform::Texture *texture)
	{
		AddObject(texture);
		// A null texture leaves just its null pointer in the bytes.
		if (!texture)
			return;
		const int shape[7] = {texture->GetWidth(), texture->GetLength(), texture->GetDepth(), texture->GetArraySize(), texture->GetMipCount(),
							  int(texture->GetFormat()), texture->IsValid() ? 1 : 0};
		AddBytes(shape, sizeof(shape));
	}

	void CloudTraceInputs::AddVersion(int64_t version)
	{
		AddBytes(&version, sizeof(version));
	}

	bool CloudTraceInputs::SameAs(const CloudTraceInputs &other) const
	{
		if (!(followed && other.followed && bytes == other.bytes))
			return false;
		return sky::SameCamera(cameraKm * 1000.0f, other.cameraKm * 1000.0f);
	}
}
