#pragma once
// A cloud renderer whose point queries a test answers, as the read-back of a
// dispatch would: every query registered so far gets the given values.
#include "Clouds/BaseCloudRenderer.h"

#include <vector>

namespace vanto::test
{
	class AnsweringCloudRenderer : public clouds::BaseCloudRenderer
	{
	public:
		using BaseCloudRenderer::BaseCloudRenderer;
		void AnswerEveryQuery(float density, float precipitation)
		{
			const float serial = volumeQueries.BeginDispatch();
			std::vector<clouds::VolumeQueryResult> read(size_t(volumeQueries.Count()));
			for (clouds::VolumeQueryResult &r : read)
			{
				clouds::SetQuerySerial(r, serial);
				r.density = density;
				r.directLight = 1.0f;
				r.indirectLight = 1.0f;
				r.precipitation = precipitation;
			}
			volumeQueries.Receive(read.data(), int(read.size()));
		}
	};
}
