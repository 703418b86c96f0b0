#pragma once
// Deletes the object a map owns under a key and erases the entry; a key the
// map does not hold changes nothing.
namespace vanto::base
{
	template <typename Map, typename Key>
	void DeleteEntry(Map &map, const Key &key)
	{
		auto it = map.find(key);
		if (it == map.end())
			return;
		delete it->second;
		map.erase(it);
	}
}
