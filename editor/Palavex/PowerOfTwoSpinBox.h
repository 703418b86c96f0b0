#pragma once
// A spin box for a size its owner keeps to a power of two (a cloud grid's
// width, height and noise resolution): a step doubles or halves it, where a
// step of one was rounded back to the size it left.
#include <QSpinBox>

namespace vanto::palavex
{
	class PowerOfTwoSpinBox : public QSpinBox
	{
		Q_OBJECT
	public:
		explicit PowerOfTwoSpinBox(QWidget *parent = nullptr);

		void stepBy(int steps) override;
	};
}
