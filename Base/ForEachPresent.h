#pragma once
// Optional parts (sub-renderers, keyframers) that are all told the same thing.
namespace vanto::base
{
	// call(*object) for each object that is not null, in the order given.
	template <typename Call, typename... T>
	void ForEachPresent(Call call, T *...objects)
	{
		((objects ? call(*objects) : void()), ...);
	}
}
