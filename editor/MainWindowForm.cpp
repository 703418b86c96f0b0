/*
 * Builds the editor window's widget tree and gives it its texts. setupUi works from the outside
 * in: it creates the parts, names, sizes and places them, then calls retranslateUi and last of all
 * connects the window's slots by object name. The result is a button bar on top, the presets list
 * at the left, and at the right a splitter with the property tabs above the timeline. Parts made
 * without a parent pass to the tab widget, scroll area or layout they are added to, so Qt frees
 * them with the window.
 */
#include "editor/MainWindowForm.h"

#include <QCoreApplication>
#include <QIcon>

namespace vanto::editor
{
	namespace
	{
		// Hands back the pointer it was given, with its own type, so a layout can be created, set
		// up and stored in one expression. The one margin value goes to all four sides.
		template <typename Layout>
		Layout *Spaced(Layout *layout, int spacing, int margins, const char *name)
		{
			layout->setSpacing(spacing);
			layout->setContentsMargins(margins, margins, margins, margins);
			layout->setObjectName(QString::fromLatin1(name));
			return layout;
		}

		// A stretch of 0, the default, claims no extra share of the space; a larger one counts in
		// proportion to its neighbours' values.
		QSizePolicy Policy(QSizePolicy::Policy h, QSizePolicy::Policy v, int hStretch = 0, int vStretch = 0)
		{
			QSizePolicy p(h, v);
			p.setHorizontalStretch(hStretch);
			p.setVerticalStretch(vStretch);
			return p;
		}

		// Leaves the html and body elements open: whatever is appended to it must end with the
		// closing tags, as both help functions do.
		const char *RichTextHead =
			"<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.0//EN\" \"http://www.w3.org/TR/REC-html40/strict.dtd\">\n"
			"<html><head><meta name=\"qrichtext\" content=\"1\" /><style type=\"text/css\">\np, li { white-space: pre-wrap; }\n</style></head>"
			"<body style=\" font-family:'MS Shell Dlg 2'; font-size:8.25pt; font-weight:400; font-style:normal;\">\n";
		const char *Paragraph =
			"<p style=\" margin-top:0px; margin-bottom:0px; margin-left:0px; margin-right:0px; -qt-block-indent:0; text-indent:0px;\">";

		// The document around its one paragraph's text, which alone is translated.
		QString SkyEditHelp()
		{
			// Keeping the markup out of translate means translators see the plain sentence only.
			// The sentence is also the lookup key, so rewording it loses its existing
			// translations.
			return QLatin1String(RichTextHead) + QLatin1String(Paragraph) + QStringLiteral("<span style=\" font-size:8pt;\">") +
				   QCoreApplication::translate("MainWindow",
											   "Properties of the sky and atmosphere - these are properties that are not time-dependent.") +
				   QStringLiteral("</span></p></body></html>");
		}

		QString TimelineHelp()
		{
			const char *paragraphs[] = {
				"This is the timeline. The Sky row shows sky keyframes, the Cloud row shows cloud keyframes.",
				"Drag the bottom row to move the timeline.",
				"Drag the red time marker by its grey handle to change the current time.",
				"Zoom in and out with the mouse wheel.",
				"Click on a keyframe to select, shift-click to select more than one, or box-select.",
				"Drag a selected keyframe to change its time.",
			};
			const QString p = QLatin1String(Paragraph);
			const QString empty = QStringLiteral("<p style=\"-qt-paragraph-type:empty; margin-top:0px; margin-bottom:0px; margin-left:0px; margin-right:0px; -qt-block-indent:0; text-indent:0px;\"><br /></p>");
			QString html = QLatin1String(RichTextHead);
			// Each of the six texts becomes a filled paragraph followed by an empty one as a gap.
			// With the closing hint added after the loop that makes thirteen paragraphs, and the
			// hint also closes the body and html.
			for (const char *text : paragraphs)
				html += p + QCoreApplication::translate("MainWindow", text) + QStringLiteral("</p>\n") + empty + QStringLiteral("\n");
			html += p + QStringLiteral("<br />") +
					QCoreApplication::translate("MainWindow", "When keyframes are selected you can edit their properties in the Properties window.") +
					QStringLiteral("</p></body></html>");
			return html;
		}
	}

	// Expects a window that has no layout yet and is meant to run once for it: a second call would
	// create a second set of widgets and overwrite the pointers to the first.
	void Ui_MainWindow::setupUi(QWidget *window)
	{
		// A name the caller has already given the window is kept.
		if (window->objectName().isEmpty())
			window->setObjectName(QStringLiteral("MainWindow"));
		window->resize(707, 731);
		window->setSizePolicy(Policy(QSizePolicy::Expanding, QSizePolicy::Expanding, 1, 1));
		window->setMinimumSize(32, 32);
		// 16777215 is Qt's own largest widget size, so this sets no upper limit; the same holds
		// for the other maximum sizes below.
		window->setMaximumSize(16777215, 16777215);
		// Mouse moves are reported without a button held down, and a click gives the window the
		// keyboard focus.
		window->setMouseTracking(true);
		window->setFocusPolicy(Qt::ClickFocus);
		window->setProperty("unifiedTitleAndToolBarOnMac", QVariant(false));

		actionPlay = new QAction(window);
		actionPlay->setObjectName(QStringLiteral("actionPlay"));
		actionPlay->setCheckable(true);
		QIcon playIcon;
		// One icon carries both pictures: Play while the action is unchecked, Pause while it is
		// checked. Toggling the action swaps them without further code.
		playIcon.addFile(QStringLiteral(":/Tools/images/buttons/Play32.png"), QSize(), QIcon::Normal, QIcon::Off);
		playIcon.addFile(QStringLiteral(":/Tools/images/buttons/Pause32.png"), QSize(), QIcon::Normal, QIcon::On);
		actionPlay->setIcon(playIcon);
		actionUndo = new QAction(window);
		actionUndo->setObjectName(QStringLiteral("actionUndo"));
		// The action can answer its key while another window of the application is active. The key
		// itself is set in retranslateUi.
		actionUndo->setShortcutContext(Qt::ApplicationShortcut);

		// The outer grid has two columns: row 0 holds the button bar across both, row 1 the
		// presets list and the splitter.
		gridLayout_3 = Spaced(new QGridLayout(window), 6, 11, "gridLayout_3");

		// The button bar.
		widget = new QWidget(window);
		widget->setObjectName(QStringLiteral("widget"));
		gridLayout_2 = Spaced(new QGridLayout(widget), 6, 11, "gridLayout_2");
		showPresets = new QPushButton(widget);
		showPresets->setObjectName(QStringLiteral("showPresets"));
		showPresets->setCheckable(true);
		// Matches the presets list, which starts out visible. The slots are not connected by name
		// until the end of setupUi, so this does not run on_showPresets_toggled.
		showPresets->setChecked(true);
		gridLayout_2->addWidget(showPresets, 0, 0);
		copySequence = new QPushButton(widget);
		copySequence->setObjectName(QStringLiteral("copySequence"));
		gridLayout_2->addWidget(copySequence, 0, 1);
		pasteSequence = new QPushButton(widget);
		pasteSequence->setObjectName(QStringLiteral("pasteSequence"));
		gridLayout_2->addWidget(pasteSequence, 0, 2);
		// Takes up the spare width of the bar, which keeps the three buttons together at the left.
		// A spacer is no QObject: the layout owns and deletes it.
		horizontalSpacer = new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum);
		gridLayout_2->addItem(horizontalSpacer, 0, 3);
		gridLayout_3->addWidget(widget, 0, 0, 1, 2);

		presetsWidget = new palavex::QPresetsWidget(window);
		presetsWidget->setObjectName(QStringLiteral("presetsWidget"));
		presetsWidget->setMinimumSize(128, 0);
		gridLayout_3->addWidget(presetsWidget, 1, 0);

		splitter = new QSplitter(window);
		splitter->setObjectName(QStringLiteral("splitter"));
		splitter->setSizePolicy(Policy(QSizePolicy::Expanding, QSizePolicy::Minimum));
		splitter->setOrientation(Qt::Vertical);

		tabWidget = new QTabWidget(splitter);
		tabWidget->setObjectName(QStringLiteral("tabWidget"));
		tabWidget->setSizePolicy(Policy(QSizePolicy::Preferred, QSizePolicy::Fixed));
		// Has no parent yet; addTab hands it to the tab widget, as it later does with mapTab.
		tabContents = new QWidget();
		tabContents->setObjectName(QStringLiteral("tabContents"));
		verticalLayout = Spaced(new QVBoxLayout(tabContents), 6, 11, "verticalLayout");
		propertiesScrollArea = new QScrollArea(tabContents);
		propertiesScrollArea->setObjectName(QStringLiteral("propertiesScrollArea"));
		propertiesScrollArea->setSizePolicy(Policy(QSizePolicy::Expanding, QSizePolicy::Fixed));
		propertiesScrollArea->setFrameShape(QFrame::NoFrame);
		propertiesScrollArea->setFrameShadow(QFrame::Plain);
		propertiesScrollArea->setLineWidth(0);
		propertiesScrollArea->setMidLineWidth(0);
		// With the bar always shown, the width left for the editors stays the same whether or not
		// they fit in height.
		propertiesScrollArea->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
		propertiesScrollArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
		propertiesScrollArea->setSizeAdjustPolicy(QAbstractScrollArea::AdjustToContents);
		// Lets the scroll area resize its contents to the visible area, so the geometry set below
		// is only a starting size.
		propertiesScrollArea->setWidgetResizable(true);
		scrollAreaContents = new QWidget();
		scrollAreaContents->setObjectName(QStringLiteral("scrollAreaContents"));
		scrollAreaContents->setGeometry(QRect(0, 0, 514, 578));
		scrollAreaContents->setSizePolicy(Policy(QSizePolicy::Expanding, QSizePolicy::Fixed));
		verticalLayout_3 = Spaced(new QVBoxLayout(scrollAreaContents), 16, 2, "verticalLayout_3");
		propertiesWidget = new QWidget(scrollAreaContents);
		propertiesWidget->setObjectName(QStringLiteral("propertiesWidget"));
		propertiesWidget->setSizePolicy(Policy(QSizePolicy::Fixed, QSizePolicy::Fixed));
		propertiesWidget->setMinimumSize(0, 0);
		propertiesWidget->setStyleSheet(QString());
		verticalLayout_5 = Spaced(new QVBoxLayout(propertiesWidget), 0, 0, "verticalLayout_5");
		verticalLayout_5->setSizeConstraint(QLayout::SetDefaultConstraint);

		// The property editors give themselves their object names.
		skyEditWidget = new palavex::SkyEditWidget(propertiesWidget);
		skyEditWidget->setSizePolicy(Policy(QSizePolicy::Expanding, QSizePolicy::Fixed));
		skyEditWidget->setMinimumSize(256, 512);
		skyEditWidget->setLineWidth(0);
		// The order of these addWidget calls is the order from top to bottom: sky, cloud layer,
		// sky keyframe, lightning, cloud keyframe.
		verticalLayout_5->addWidget(skyEditWidget);
		cloudLayerEditWidget = new palavex::CloudLayerEditWidget(propertiesWidget);
		cloudLayerEditWidget->setSizePolicy(Policy(QSizePolicy::Preferred, QSizePolicy::Fixed));
		cloudLayerEditWidget->setMinimumSize(0, 0);
		verticalLayout_5->addWidget(cloudLayerEditWidget);
		keyframeEditWidget = new palavex::KeyframeEditWidget(propertiesWidget);
		keyframeEditWidget->setSizePolicy(Policy(QSizePolicy::Expanding, QSizePolicy::Expanding));
		keyframeEditWidget->setMinimumSize(256, 16);
		keyframeEditWidget->setMaximumSize(16777215, 16777215);
		QPalette palette;
		// Active and inactive share their colours, so the editor looks the same when its window
		// loses the focus. When disabled, Base drops from 72 to the 53 of the window colour, and
		// the fields blend into the background.
		for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive})
		{
			palette.setBrush(group, QPalette::Base, QBrush(QColor(72, 72, 72), Qt::SolidPattern));
			palette.setBrush(group, QPalette::Window, QBrush(QColor(53, 53, 53), Qt::SolidPattern));
		}
		palette.setBrush(QPalette::Disabled, QPalette::Base, QBrush(QColor(53, 53, 53), Qt::SolidPattern));
		palette.setBrush(QPalette::Disabled, QPalette::Window, QBrush(QColor(53, 53, 53), Qt::SolidPattern));
		keyframeEditWidget->setPalette(palette);
		keyframeEditWidget->setFrameShape(QFrame::NoFrame);
		keyframeEditWidget->setFrameShadow(QFrame::Plain);
		keyframeEditWidget->setLineWidth(0);
		verticalLayout_5->addWidget(keyframeEditWidget);
		lightningWidget = new palavex::LightningWidget(propertiesWidget);
		verticalLayout_5->addWidget(lightningWidget);
		cloudKeyframeEditWidget = new palavex::CloudKeyframeEditWidget(propertiesWidget);
		cloudKeyframeEditWidget->setMaximumSize(16777215, 16777215);
		verticalLayout_5->addWidget(cloudKeyframeEditWidget);

		verticalLayout_3->addWidget(propertiesWidget);
		// Absorbs the height the editors leave over, which holds them at the top of the scroll
		// area.
		verticalSpacer = new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding);
		verticalLayout_3->addItem(verticalSpacer);
		// The contents need their layout before this call: Qt does not show a scroll area's widget
		// properly if the layout is added later. The scroll area takes ownership here.
		propertiesScrollArea->setWidget(scrollAreaContents);
		verticalLayout->addWidget(propertiesScrollArea);
		// The tab's label stays empty until retranslateUi fills it in.
		tabWidget->addTab(tabContents, QString());

		mapTab = new QWidget();
		mapTab->setObjectName(QStringLiteral("mapTab"));
		verticalLayout_4 = Spaced(new QVBoxLayout(mapTab), 6, 11, "verticalLayout_4");
		keyframeMapWidget = new palavex::KeyframeMapWidget(mapTab);
		keyframeMapWidget->setObjectName(QStringLiteral("keyframeMapWidget"));
		keyframeMapWidget->setEnabled(true);
		keyframeMapWidget->setFocusPolicy(Qt::ClickFocus);
		// A right click lists the actions added to this widget, so menu entries come from
		// addAction, not from a context menu handler. The timeline works the same way.
		keyframeMapWidget->setContextMenuPolicy(Qt::ActionsContextMenu);
		verticalLayout_4->addWidget(keyframeMapWidget);
		tabWidget->addTab(mapTab, QString());
		// Added before the timeline, so the tabs take the upper part of the vertical splitter.
		splitter->addWidget(tabWidget);

		skyTimelineWidget = new palavex::SkyTimelineWidget(splitter);
		skyTimelineWidget->setObjectName(QStringLiteral("skyTimelineWidget"));
		skyTimelineWidget->setSizePolicy(Policy(QSizePolicy::Preferred, QSizePolicy::Fixed));
		skyTimelineWidget->setMinimumSize(0, 128);
		skyTimelineWidget->setMaximumSize(16777215, 16777215);
		skyTimelineWidget->setFocusPolicy(Qt::ClickFocus);
		skyTimelineWidget->setContextMenuPolicy(Qt::ActionsContextMenu);
		splitter->addWidget(skyTimelineWidget);
		gridLayout_3->addWidget(splitter, 1, 1);
		// The editing side takes the width the presets list does not need.
		gridLayout_3->setColumnStretch(1, 3);
		// At 3 to 1, 800 pixels to share come out as about 600 for the splitter and 200 for the
		// presets, as far as minimum sizes allow.
		gridLayout_3->setColumnStretch(0, 1);

		// Must follow the creation of all the widgets, because it uses their pointers unchecked.
		retranslateUi(window);
		tabWidget->setCurrentIndex(0);
		// Pairs a slot such as on_copySequence_clicked with the child named copySequence and its
		// clicked signal. It has to come after the naming, and a changed object name breaks the
		// pairing at run time, with no compile error.
		QMetaObject::connectSlotsByName(window);
	}

	// Only sets texts on existing widgets, so it can run again after a change of language, but not
	// before setupUi.
	void Ui_MainWindow::retranslateUi(QWidget *window)
	{
		// A text without a translation comes back unchanged, which leaves the English wording on
		// show.
		auto tr = [](const char *text) { return QCoreApplication::translate("MainWindow", text, nullptr); };
		window->setWindowTitle(tr("Orvelle"));
		actionPlay->setText(tr("Play"));
		actionPlay->setToolTip(tr("Play / Pause"));
		actionUndo->setText(tr("Undo"));
		// The key is parsed from translated text, so a translation can choose another shortcut.
		actionUndo->setShortcut(QKeySequence(tr("Ctrl+Z")));
		skyEditWidget->setWhatsThis(SkyEditHelp());
		skyEditWidget->setStyleSheet(QString());
		cloudLayerEditWidget->setWhatsThis(tr("These are global properties of the cloud layer, and are not time-dependent."));
		cloudLayerEditWidget->setStyleSheet(QString());
		keyframeEditWidget->setWhatsThis(tr("Properties of the selected sky keyframe/s. Changing these values affects all selected keyframes."));
		keyframeEditWidget->setStyleSheet(QString());
		cloudKeyframeEditWidget->setStyleSheet(QStringLiteral(";"));
		// Looking the page up by its widget keeps the right label on it if the order of the tabs
		// changes.
		tabWidget->setTabText(tabWidget->indexOf(tabContents), tr("Properties"));
		tabWidget->setTabText(tabWidget->indexOf(mapTab), tr("Map"));
		skyTimelineWidget->setWhatsThis(TimelineHelp());
		copySequence->setText(tr("Copy Sequence"));
		pasteSequence->setText(tr("Paste Sequence"));
		showPresets->setText(tr("Show Presets"));
	}
}
