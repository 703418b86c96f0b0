#include "Clouds/CloudTraceInputs.h"

#include "Platform/CrossPlatform/Texture.h"

#include <algorithm>
#include <cmath>

namespace vanto::clouds
{
	void CloudTraceInputs::AddBytes(const void *data, size_t size)
	{
		const unsigned char *b = static_cast<const unsigned char *>(data);
		bytes.insert(bytes.end(), b, b + size);
	}

	void CloudTraceInputs::AddObject(const void *object)
	{
		AddBytes(&object, sizeof(object));
	}

	void CloudTraceInputs::AddTexture(const crossplatform::Texture *texture)
	{
		AddObject(texture);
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
		const float rounding = kCameraRounding * std::max({0.001f, length(cameraKm), length(other.cameraKm)});
		for (int i = 0; i < 3; i++)
			if (!(std::fabs(cameraKm[i] - other.cameraKm[i]) <= rounding))
				return false;
		return true;
	}
}
