#pragma once
// The base of classes that own device objects, threads or other resources
// and are therefore neither copied nor moved.
namespace vanto::base
{
	class NonCopyable
	{
	public:
		NonCopyable(const NonCopyable &) = delete;
		NonCopyable &operator=(const NonCopyable &) = delete;

	protected:
		NonCopyable() = default;
		~NonCopyable() = default;
	};
}
