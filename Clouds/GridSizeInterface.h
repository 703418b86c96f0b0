#pragma once

namespace vanto::clouds
{
	// Cell counts of a cloud grid. Setters clamp and round to powers of two.
	class GridSizeInterface
	{
	public:
		virtual int GetGridLength() const = 0;
		virtual void SetGridLength(int length) = 0;
		virtual int GetGridWidth() const = 0;
		virtual void SetGridWidth(int width) = 0;
		virtual int GetGridHeight() const = 0;
		virtual void SetGridHeight(int height) = 0;
		virtual void GetGridSize(int &width, int &length, int &height) const = 0;
		// Sets width, then height, then length, each with its own follow-up.
		virtual void SetGridSize(int width, int length, int height) = 0;

	protected:
		~GridSizeInterface() = default;
	};
}
