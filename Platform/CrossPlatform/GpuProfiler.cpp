#include "Platform/CrossPlatform/GpuProfiler.h"
#include "Base/DeleteAndNull.h"
#include "Base/Reports.h"
#include "Platform/CrossPlatform/DeviceContext.h"
#include "Platform/CrossPlatform/Query.h"
#include "Platform/CrossPlatform/RenderPlatform.h"

#include <algorithm>
#include <locale>
#include <sstream>

namespace vanto::crossplatform
{
	namespace
	{
		float mix = 0.9f;
		constexpr float kMixTarget = 0.5f;
		constexpr int kMaxIdleFrames = 1000;
		// Frames after which an answer still pending is given up: the GPU is
		// lost or the host runs far more frames in flight than it says.
		constexpr int64_t kGiveUpFrames = 100;

		void DeleteQuery(Query *&query)
		{
			if (!query)
				return;
			query->InvalidateDeviceObjects();
			base::DeleteAndNull(query);
		}
	}

	GpuProfileData::~GpuProfileData()
	{
		DeleteQuery(disjointQuery);
		DeleteQuery(startQuery);
		DeleteQuery(endQuery);
	}

	float GpuProfiler::GetSmoothingFactor()
	{
		return mix;
	}

	void GpuProfiler::SetSmoothingFactor(float m)
	{
		mix = m;
	}

	GpuProfiler::GpuProfiler() = default;

	GpuProfiler::~GpuProfiler()
	{
		InvalidateDeviceObjects();
	}

	base::ProfileData *GpuProfiler::CreateProfileData() const
	{
		return new GpuProfileData;
	}

	base::ProfileData *GpuProfiler::GetChild(base::ProfileData *parent, int index)
	{
		if (!parent)
			parent = root;
		if (!parent || (parent != root && !parent->updated) || index < 0)
			return nullptr;
		for (auto &child : parent->children)
			if (index-- == 0)
			{
				child.second->name = child.second->unqualifiedName;
				return child.second;
			}
		return nullptr;
	}

	void GpuProfiler::RestoreDeviceObjects(RenderPlatform *platform)
	{
		renderPlatform = platform;
		enabled = true;
	}

	void GpuProfiler::InvalidateDeviceObjects()
	{
		renderPlatform = nullptr;
		profileStack.clear();
		DeleteProfileData(nullptr);
	}

	void GpuProfiler::ForgetTimes()
	{
		ForEachNode([](base::ProfileData *node) {
			auto *data = static_cast<GpuProfileData *>(node);
			data->time = 0.0f;
			data->pendingFrames.clear();
			data->unmeasured = false;
		});
	}

	void GpuProfiler::Begin(DeviceContext &deviceContext, const char *name)
	{
		// Begin checks for the API context as End does, so that the two stay
		// paired and no query is issued on a missing command stream.
		if (!enabled || !renderPlatform || !root || !deviceContext.platform_context)
			return;
		// A null name still opens a scope, so that its End stays paired.
		static const char unnamed[] = "(unnamed)";
		if (!name)
			name = unnamed;
		renderPlatform->BeginEvent(deviceContext, name);
		level++;
		if (level > maxLevel)
			return;
		recordedLevel++;
		if (recordedLevel != level)
			VANTO_WARN << "Profiler level out of whack! Do you have a mismatched begin/end pair?" << std::endl;
		deepestLevel = std::max(deepestLevel, level);

		base::ProfileData *parent = profileStack.empty() ? root : profileStack.back();
		GpuProfileData *node;
		auto found = parent->children.find(name);
		if (found == parent->children.end())
		{
			node = new GpuProfileData;
			parent->children[name] = node;
			node->unqualifiedName = name;
		}
		else
			node = static_cast<GpuProfileData *>(found->second);
		node->name = name;
		node->counter = 0;
		profileStack.push_back(node);
		parent->updated = true;
		node->parent = parent;

		VANTO_ASSERT(node->QueryStarted == false);
		const int64_t frame = deviceContext.frameNumber;
		std::deque<int64_t> &opened = node->openedFrames;
		// Frames past this one were counted before the host counted again.
		while (!opened.empty() && opened.back() > frame)
			opened.pop_back();
		if (opened.empty() || opened.back() != frame)
			opened.push_back(frame);
		while (frame - opened.front() > kGiveUpFrames)
			opened.pop_front();
		// Measured once already this frame: no new queries.
		if (node->QueryFinished)
			return;
		// Each query answers from a ring of one entry per frame: an entry that
		// would overwrite a frame not read yet (or share its frame number) is
		// not issued, so that frame's answer comes late rather than never.
		if (!node->pendingFrames.empty() && (frame <= node->pendingFrames.back() || frame - node->pendingFrames.front() >= Query::kQueryLatency))
			return;
		if (!node->disjointQuery)
		{
			RenderPlatform *contextPlatform = deviceContext.renderPlatform ? deviceContext.renderPlatform : renderPlatform;
			node->disjointQuery = renderPlatform->CreateQuery(QUERY_TIMESTAMP_DISJOINT);
			node->startQuery = renderPlatform->CreateQuery(QUERY_TIMESTAMP);
			node->endQuery = renderPlatform->CreateQuery(QUERY_TIMESTAMP);
			for (Query *q : {node->disjointQuery, node->startQuery, node->endQuery})
				if (q)
					q->RestoreDeviceObjects(contextPlatform);
		}
		if (!node->disjointQuery || !node->startQuery || !node->endQuery)
		{
			VANTO_WARN_ONCE << "The render platform gave no timestamp queries: GPU scopes are not measured." << std::endl;
			return;
		}
		node->disjointQuery->Begin(deviceContext);
		WriteTimestamp(deviceContext, *node->startQuery);
		node->QueryStarted = true;
		node->pendingFrames.push_back(frame);
	}

	void GpuProfiler::End(DeviceContext &deviceContext)
	{
		if (!enabled || !renderPlatform || !deviceContext.platform_context || !root)
			return;
		renderPlatform->EndEvent(deviceContext);
		level--;
		if (level >= maxLevel)
			return;
		recordedLevel--;
		if (recordedLevel != level)
			VANTO_WARN << "Profiler level out of whack! Do you have a mismatched begin/end pair?" << std::endl;
		// The matching Begin belongs to an earlier frame.
		if (level >= deepestLevel)
			return;
		if (profileStack.empty())
			return;
		auto *node = static_cast<GpuProfileData *>(profileStack.back());
		profileStack.pop_back();
		if (!node->QueryStarted)
			return;
		node->updated = true;
		VANTO_ASSERT(node->QueryFinished == false);
		WriteTimestamp(deviceContext, *node->endQuery);
		node->disjointQuery->End(deviceContext);
		node->QueryStarted = false;
		node->QueryFinished = true;
	}

	void GpuProfiler::WriteTimestamp(DeviceContext &deviceContext, Query &query)
	{
		RenderPlatform *platform = deviceContext.renderPlatform ? deviceContext.renderPlatform : renderPlatform;
		if (timestampsWait)
			platform->RecordFullBarrier(deviceContext);
		query.End(deviceContext);
		// A timestamp some drivers hold back until later work is flushed
		// (lavapipe's, in the binned scene of the draws after it) is taken here.
		if (timestampsWait)
			platform->RecordFullBarrier(deviceContext);
	}

	void GpuProfiler::StartFrame(DeviceContext &)
	{
		VANTO_ASSERT_WARN_ONCE(level == 0, "level not zero at StartFrame");
		if (level == 0)
			ProfilerBase::StartFrame();
	}

	void GpuProfiler::EndFrame(DeviceContext &deviceContext)
	{
		VANTO_ASSERT_WARN_ONCE(level == 0, "level not zero at EndFrame");
		if (level != 0)
		{
			level = 0;
			DeleteProfileData(nullptr);
			return;
		}
		if (!root || !enabled || !renderPlatform)
			return;
		queryWaitTime = 0.0f;
		queryTimer.StartTime();
		ReadResults(deviceContext, static_cast<GpuProfileData *>(root));
		float total = 0.0f;
		for (auto &child : root->children)
			if (child.second->updated)
				total += child.second->time;
		root->time = total;
	}

	void GpuProfiler::ReadResults(DeviceContext &deviceContext, GpuProfileData *node)
	{
		for (auto &child : node->children)
			ReadResults(deviceContext, static_cast<GpuProfileData *>(child.second));
		if (node->updated)
			node->idleFrameCount = 0;
		if (node != root)
		{
			// Childless scopes unused for long disappear, one per parent per frame.
			for (auto it = node->children.begin(); it != node->children.end(); ++it)
			{
				base::ProfileData *child = it->second;
				if (child->updated || !child->children.empty())
					continue;
				if (++child->idleFrameCount > kMaxIdleFrames)
				{
					node->children.erase(it);
					delete child;
					break;
				}
			}
		}
		mix = mix * 0.999f + 0.001f * kMixTarget;
		node->QueryFinished = false;
		if (node->disjointQuery && node->startQuery && node->endQuery)
			ReadAnswers(deviceContext, node);
		else
			node->pendingFrames.clear();
	}

	void GpuProfiler::ReadAnswers(DeviceContext &deviceContext, GpuProfileData *node)
	{
		queryTimer.StartTime();
		while (!node->pendingFrames.empty())
		{
			const int64_t frame = node->pendingFrames.front();
			uint64_t start = 0, end = 0;
			TimestampDisjointData disjointData;
			const QueryAnswer answers[] = {node->startQuery->GetFrameData(deviceContext, frame, &start, sizeof(start)),
										   node->endQuery->GetFrameData(deviceContext, frame, &end, sizeof(end)),
										   node->disjointQuery->GetFrameData(deviceContext, frame, &disjointData, sizeof(disjointData))};
			const bool gone = std::find(std::begin(answers), std::end(answers), QueryAnswer::Gone) != std::end(answers);
			const bool pending = std::find(std::begin(answers), std::end(answers), QueryAnswer::Pending) != std::end(answers);
			// Later frames are answered later still.
			if (pending && !gone && deviceContext.frameNumber - frame <= kGiveUpFrames)
				break;
			node->pendingFrames.pop_front();
			if (!gone && !pending)
				Measure(node, frame, start, end, disjointData);
		}
		queryWaitTime += queryTimer.UpdateTime();
	}

	void GpuProfiler::Measure(GpuProfileData *node, int64_t frame, uint64_t start, uint64_t end, const TimestampDisjointData &disjointData)
	{
		// A zero frequency would divide by zero: treated like unreliable
		// timestamps, which leave the time as it was rather than pull it to zero.
		node->unmeasured = disjointData.disjoint || end <= start || disjointData.frequency == 0;
		if (node->unmeasured)
			return;
		const double sample = double(end - start) / double(disjointData.frequency) * 1000.0;
		node->time = node->time * (1.0f - mix) + mix * float(sample);
		// The children not opened in that frame spent nothing of it.
		for (auto &entry : node->children)
		{
			auto *child = static_cast<GpuProfileData *>(entry.second);
			const std::deque<int64_t> &opened = child->openedFrames;
			if (std::find(opened.begin(), opened.end(), frame) == opened.end())
				child->time *= 1.0f - mix;
		}
	}

	void GpuProfiler::AppendUnmeasured(std::string &names, const base::ProfileData *node)
	{
		for (const auto &child : node->children)
		{
			const auto *data = static_cast<const GpuProfileData *>(child.second);
			if (data->unmeasured && data->updated)
				names += (names.empty() ? "\"" : ", \"") + data->unqualifiedName + "\"";
			AppendUnmeasured(names, data);
		}
	}

	const std::string &GpuProfiler::GetDebugText(int format)
	{
		static std::string text;
		text = GetProfileReport(0);
		std::ostringstream stream;
		stream.imbue(std::locale::classic());
		stream << queryWaitTime;
		if (stream.fail())
			VANTO_BREAK("Error converting value to string");
		text += "Time spent waiting for queries: " + stream.str() + "ms";
		text += format == 1 ? "<br/>" : "\n";
		std::string unmeasured;
		if (root)
			AppendUnmeasured(unmeasured, root);
		if (!unmeasured.empty())
		{
			text += "Not measured (timestamps disjoint or overflowed): " + unmeasured;
			text += format == 1 ? "<br/>" : "\n";
		}
		return text;
	}
}
