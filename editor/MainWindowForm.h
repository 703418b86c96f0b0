/*
 * Gives the window's code direct access to the parts of its form through plain pointers. The
 * window owns the widgets through Qt's parent tree, so nothing here deletes them, and a copy of
 * the object would point to the same widgets.
 */
#pragma once
// The editor window's form, in the shape of a compiled form: setupUi builds
// the widget tree on the window, retranslateUi sets every translatable text.
#include "editor/Palavex/KeyframeMapWidget.h"
#include "editor/Palavex/PropertyEditors.h"
#include "editor/Palavex/QPresetsWidget.h"
#include "editor/Palavex/SkyTimelineWidget.h"

#include <QAction>
#include <QGridLayout>
#include <QPushButton>
#include <QScrollArea>
#include <QSpacerItem>
#include <QSplitter>
#include <QTabWidget>
#include <QVBoxLayout>
#include <QWidget>

namespace vanto::editor
{
	class Ui_MainWindow
	{
	public:
		// All pointers are null until setupUi has run, and they dangle once the window's children
		// are gone.
		QAction *actionPlay = nullptr;
		QAction *actionUndo = nullptr;
		QGridLayout *gridLayout_3 = nullptr;
		QSplitter *splitter = nullptr;
		QTabWidget *tabWidget = nullptr;
		QWidget *tabContents = nullptr;
		QVBoxLayout *verticalLayout = nullptr;
		QScrollArea *propertiesScrollArea = nullptr;
		QWidget *scrollAreaContents = nullptr;
		QVBoxLayout *verticalLayout_3 = nullptr;
		QWidget *propertiesWidget = nullptr;
		QVBoxLayout *verticalLayout_5 = nullptr;
		palavex::SkyEditWidget *skyEditWidget = nullptr;
		palavex::CloudLayerEditWidget *cloudLayerEditWidget = nullptr;
		palavex::KeyframeEditWidget *keyframeEditWidget = nullptr;
		palavex::LightningWidget *lightningWidget = nullptr;
		palavex::CloudKeyframeEditWidget *cloudKeyframeEditWidget = nullptr;
		// Owned by verticalLayout_3, not by a widget, since spacers are outside the QObject tree.
		QSpacerItem *verticalSpacer = nullptr;
		QWidget *mapTab = nullptr;
		QVBoxLayout *verticalLayout_4 = nullptr;
		palavex::KeyframeMapWidget *keyframeMapWidget = nullptr;
		palavex::SkyTimelineWidget *skyTimelineWidget = nullptr;
		palavex::QPresetsWidget *presetsWidget = nullptr;
		QWidget *widget = nullptr;
		QGridLayout *gridLayout_2 = nullptr;
		QPushButton *copySequence = nullptr;
		QPushButton *pasteSequence = nullptr;
		QSpacerItem *horizontalSpacer = nullptr;
		QPushButton *showPresets = nullptr;

		// The window passed in becomes the direct or indirect parent of what is built.
		void setupUi(QWidget *window);
		// Needs the pointers set by setupUi.
		void retranslateUi(QWidget *window);
	};
}
