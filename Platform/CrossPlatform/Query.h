#pragma once
// GPU queries, used as a ring of six frames by the back ends.
#include "Base/NonCopyable.h"

#include <cstddef>
#include <cstdint>

namespace vanto::crossplatform
{
	class RenderPlatform;
	struct DeviceContext;

	enum QueryType : int
	{
		QUERY_UNKNOWN = 0,
		QUERY_OCCLUSION = 1,
		QUERY_TIMESTAMP = 2,
		QUERY_TIMESTAMP_DISJOINT = 3
	};

	// What a query says of the entry ended in a given frame.
	enum class QueryAnswer : int
	{
		Answered, // the data is written
		Pending,  // the GPU has not given it yet: ask again in a later frame
		Gone	  // no such entry: none ended in that frame, or its slot holds a later one
	};

	class Query : public base::NonCopyable
	{
	public:
		static constexpr int kQueryLatency = 6;

		explicit Query(QueryType t) : type(t)
		{
			for (int i = 0; i < kQueryLatency; i++)
			{
				doneQuery[i] = true;
				gotResults[i] = false;
			}
		}

		virtual ~Query() = default;
		virtual void RestoreDeviceObjects(RenderPlatform *renderPlatform) = 0;
		virtual void InvalidateDeviceObjects() = 0;
		virtual void Begin(DeviceContext &deviceContext) = 0;
		virtual void End(DeviceContext &deviceContext) = 0;
		virtual bool GetData(DeviceContext &deviceContext, void *data, size_t size) = 0;
		virtual void SetName(const char *name) { (void)name; }
		// The data of the entry ended in `frame`, and only of that one (never a
		// newer or older frame's), without waiting. Asking again after Pending
		// is how a late answer is read; reading leaves the entry as it was.
		// Queries without a ring answer whatever GetData answers.
		virtual QueryAnswer GetFrameData(DeviceContext &deviceContext, int64_t frame, void *data, size_t size)
		{
			(void)frame;
			return GetData(deviceContext, data, size) ? QueryAnswer::Answered : QueryAnswer::Pending;
		}

		bool started = false;
		bool finished = false;
		int currFrame = 0;
		QueryType type;
		bool doneQuery[kQueryLatency];
		bool gotResults[kQueryLatency];
	};
}

// The overrides every back end's query declares, kept as one list.
#define VANTO_QUERY_OVERRIDES \
	void RestoreDeviceObjects(crossplatform::RenderPlatform *renderPlatform) override; \
	void InvalidateDeviceObjects() override; \
	void Begin(crossplatform::DeviceContext &deviceContext) override; \
	void End(crossplatform::DeviceContext &deviceContext) override; \
	bool GetData(crossplatform::DeviceContext &deviceContext, void *data, size_t size) override; \
	crossplatform::QueryAnswer GetFrameData(crossplatform::DeviceContext &deviceContext, int64_t frame, void *data, size_t size) override;
