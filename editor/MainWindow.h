#pragma once
// The editor window of one open sequence. It finds its own Environment,
// handle and file name through the window registry each time it needs them,
// and tells the host about every change through the stored callbacks.
#include <QString>
#include <QWidget>

#include <string>

namespace vanto::clouds
{
	class Environment;
}

namespace vanto::editor
{
	class MainWindow : public QWidget
	{
		Q_OBJECT
	public:
		// environment must not be null.
		MainWindow(clouds::Environment *environment, int hostFlags, QWidget *parent, Qt::WindowFlags windowFlags,
				   const QString &style);
		~MainWindow() override;
		MainWindow(const MainWindow &) = delete;
		MainWindow &operator=(const MainWindow &) = delete;

		// "PresetsPath", "Language" or "Culture", "Sequence" (case ignored);
		// a length of 0 or less means the value runs to its terminating zero.
		void SetString(const char *name, const char *value, int length);
		// "Sequence" (case ignored) gives the sequence text; anything else is empty.
		std::string GetString(const char *name) const;
		void SetViewMatrix(int viewId, const float *viewMatrix);

		int GetHostFlags() const { return hostFlags; }
		const QString &GetPresetsPath() const { return presetsPath; }
		const float *GetCameraViewMatrix() const { return cameraViewMatrix; }

	signals:
		void setCameraViewMatrix(const float *matrix);

	public slots:
		void Idle();
		void timeChanged();
		void propertiesChanged();

	private slots:
		void storeCameraViewMatrix(const float *matrix);

	private:
		int hostFlags;
		QString style;
		QString presetsPath;
		float cameraViewMatrix[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
	};
}
