#pragma once
// The bookkeeping of one kind of cloud query (point or line): the queries
// registered by id, the last result known for each id, and which ids each
// GPU dispatch answered. A dispatch carries a serial in the w of its first
// position; the read-back hands each record to the id it was dispatched for,
// so a result reaches its own id even after new ids have changed the
// layout, and a buffer that holds no dispatch yet delivers nothing.
#include <cstddef>
#include <iterator>
#include <map>
#include <vector>

namespace vanto::clouds
{
	// Result has the free functions QuerySerial (r) and SetQuerySerial (r, s),
	// which read and write the w of its first position.
	template <class Result>
	class CloudQueryTable
	{
	public:
		// Serials travel as floats: they stay exact below 2^24.
		static constexpr int kMaxSerial = 1 << 20;
		// Read-backs older than this many dispatches are not waited for.
		static constexpr size_t kHistory = 8;

		// The last result for the id (validity 0 when none has arrived), and
		// the request registered for evaluation from the next update on.
		Result Ask(int id, const Result &request)
		{
			auto known = results.find(id);
			const Result out = known != results.end() ? known->second : Result();
			registered[id] = request;
			return out;
		}

		// The stored result; validity 0 for an id never answered.
		Result Find(int id) const
		{
			auto known = results.find(id);
			return known != results.end() ? known->second : Result();
		}

		int Count() const { return int(registered.size()); }
		const std::map<int, Result> &Registered() const { return registered; }

		// The serial of the next dispatch, noting the ids it answers in ascending order.
		float BeginDispatch()
		{
			const int serial = nextSerial;
			nextSerial = nextSerial % (kMaxSerial - 1) + 1;
			std::vector<int> ids;
			ids.reserve(registered.size());
			for (const auto &entry : registered)
				ids.push_back(entry.first);
			dispatched[serial] = std::move(ids);
			while (dispatched.size() > kHistory)
				dispatched.erase(dispatched.begin());
			return float(serial);
		}

		// Takes the records of a read-back: each goes to the id of its place in
		// the dispatch that wrote it, valid; records of no known dispatch are
		// left alone. Count is the number of records read.
		void Receive(const Result *read, int count)
		{
			if (!read || count <= 0)
				return;
			const float tag = QuerySerial(read[0]);
			auto d = tag >= 1.0f && tag < float(kMaxSerial) ? dispatched.find(int(tag)) : dispatched.end();
			if (d == dispatched.end())
				return;
			const std::vector<int> &ids = d->second;
			for (size_t i = 0; i < ids.size() && i < size_t(count); i++)
			{
				if (QuerySerial(read[i]) != tag || !registered.count(ids[i]))
					continue;
				Result r = read[i];
				SetQuerySerial(r, 1.0f);
				r.valid = 1;
				results[ids[i]] = r;
			}
			dispatched.erase(dispatched.begin(), std::next(d));
		}

		// Stops evaluating the id and forgets its result; a read-back of a
		// dispatch that still lists it delivers nothing for it.
		void Forget(int id)
		{
			registered.erase(id);
			results.erase(id);
		}

		// What a buffer made again has read back belongs to no dispatch.
		void ForgetDispatches() { dispatched.clear(); }

		void Clear()
		{
			registered.clear();
			results.clear();
			dispatched.clear();
		}

	private:
		std::map<int, Result> registered, results;
		std::map<int, std::vector<int>> dispatched;
		int nextSerial = 1;
	};
}
