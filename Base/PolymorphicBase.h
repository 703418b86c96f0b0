#pragma once

namespace vanto::base
{
	// Root of long-lived engine objects that are destroyed through a base pointer.
	class PolymorphicBase
	{
	public:
		virtual ~PolymorphicBase() = default;
		// Reserved hook; it does nothing.
		virtual void PolymorphicHook() {}

	protected:
		// Free for the owner's use; null after construction.
		void *polymorphicData = nullptr;
	};
}
