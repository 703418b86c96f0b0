#include "editor/Palavex/PowerOfTwoSpinBox.h"

#include <algorithm>

namespace vanto::palavex
{
	PowerOfTwoSpinBox::PowerOfTwoSpinBox(QWidget *parent) : QSpinBox(parent)
	{
	}

	void PowerOfTwoSpinBox::stepBy(int steps)
	{
		// One doubling or halving whatever the key (Page Up steps by 10): a
		// size ten doublings up would be a grid a thousand times the cells.
		if (steps == 0)
			return;
		const long long size = std::max(value(), 1);
		setValue(int(std::clamp<long long>(steps > 0 ? size * 2 : std::max(size / 2, 1LL), minimum(), maximum())));
		selectAll();
	}
}
