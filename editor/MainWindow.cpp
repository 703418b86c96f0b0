#include "editor/MainWindow.h"
#include "Clouds/Environment.h"
#include "Platform/CrossPlatform/Values/TextFileOutput.h"
#include "editor/SequenceText.h"
#include "editor/WindowRegistry.h"

#include <QCoreApplication>
#include <QLabel>
#include <QVBoxLayout>

#include <cstring>
#include <stdexcept>

namespace vanto::editor
{
	namespace
	{
		bool NameIs(const char *name, const char *expected)
		{
			return name && QString::compare(QString::fromUtf8(name), QLatin1String(expected), Qt::CaseInsensitive) == 0;
		}
	}

	MainWindow::MainWindow(clouds::Environment *environment, int flags, QWidget *parent, Qt::WindowFlags windowFlags,
						   const QString &styleName)
		: QWidget(parent, windowFlags), hostFlags(flags), style(styleName)
	{
		if (!environment)
			throw std::runtime_error("MainWindow needs an Environment.");
		if (objectName().isEmpty())
			setObjectName(QStringLiteral("MainWindow"));
		setWindowTitle(QStringLiteral("Orvelle"));
		resize(707, 731);
		auto *layout = new QVBoxLayout(this);
		layout->addWidget(new QLabel(QStringLiteral("Orvelle"), this));
		if (!connect(this, SIGNAL(setCameraViewMatrix(const float *)), this, SLOT(storeCameraViewMatrix(const float *))))
			throw std::runtime_error("Failed to connect signal/slot.");
	}

	MainWindow::~MainWindow() = default;

	void MainWindow::SetString(const char *name, const char *value, int length)
	{
		if (NameIs(name, "PresetsPath"))
			presetsPath = QString::fromUtf8(value ? value : "");
		else if (NameIs(name, "Sequence"))
		{
			WindowEntry *entry = FindWindowEntryByMainWindow(this);
			if (!entry || !entry->environment || !value)
				return;
			const size_t size = length > 0 ? size_t(length) : strlen(value);
			if (size == 0)
				return;
			LoadSequenceText(*entry->environment, std::string(value, size));
			propertiesChanged();
		}
	}

	std::string MainWindow::GetString(const char *name) const
	{
		if (!NameIs(name, "Sequence"))
			return {};
		const WindowEntry *entry = FindWindowEntryByMainWindow(this);
		if (!entry || !entry->environment)
			return {};
		return SequenceText(*entry->environment);
	}

	void MainWindow::SetViewMatrix(int, const float *viewMatrix)
	{
		storeCameraViewMatrix(viewMatrix);
		update();
	}

	void MainWindow::storeCameraViewMatrix(const float *matrix)
	{
		if (matrix)
			std::memcpy(cameraViewMatrix, matrix, sizeof(cameraViewMatrix));
	}

	void MainWindow::Idle()
	{
		QCoreApplication::processEvents(QEventLoop::AllEvents);
	}

	void MainWindow::timeChanged()
	{
		const WindowEntry *entry = FindWindowEntryByMainWindow(this);
		if (!entry || !entry->environment || !entry->environment->skyKeyframer)
			return;
		const float time = entry->environment->skyKeyframer->GetTime();
		if (Callbacks().timeChanged)
			Callbacks().timeChanged(entry->hwnd, time);
	}

	void MainWindow::propertiesChanged()
	{
		const WindowEntry *entry = FindWindowEntryByMainWindow(this);
		if (!entry || !entry->environment)
			return;
		crossplatform::TextFileOutput output(nullptr);
		entry->environment->SaveToText(output);
		if (!entry->filename.empty() && hostFlags == 1)
			output.Save(entry->filename.c_str());
		if (Callbacks().propertiesChanged)
		{
			const std::string text = output.getText();
			Callbacks().propertiesChanged(entry->hwnd, text.c_str());
		}
	}
}
