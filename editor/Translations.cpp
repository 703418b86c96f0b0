/*
 * Switches the application's language by removing three shared translators, then loading and
 * installing each again. A failure is reported on standard error and doesn't stop the remaining
 * steps, so a supported language returns true even when a catalogue couldn't be loaded.
 */
#include "editor/Translations.h"

#include <QCoreApplication>
#include <QFile>
#include <QTranslator>

#include <iostream>

namespace vanto::editor
{
	namespace
	{
		struct Translators
		{
			QTranslator qt, palavex, orvelle;
		};
		// Static because installTranslator keeps only a pointer and takes no ownership.
		Translators &AllTranslators()
		{
			static Translators translators;
			return translators;
		}
		const QString Folder = QStringLiteral(":/translations");
	}

	bool SwitchLanguage(const QString &language)
	{
		if (language != QLatin1String("en") && language != QLatin1String("fr") && language != QLatin1String("ja") &&
			language != QLatin1String("ko"))
			return false;
		Translators &t = AllTranslators();
		QCoreApplication::removeTranslator(&t.qt);
		QCoreApplication::removeTranslator(&t.palavex);
		QCoreApplication::removeTranslator(&t.orvelle);
		const std::string lang = language.toStdString();

		// For "fr" this gives ":/translations/translations/qt_fr.qm"; the other two catalogues sit
		// one folder higher.
		const QString qtFile = Folder + QStringLiteral("/translations/qt_") + language + QStringLiteral(".qm");
		if (!QFile::exists(qtFile))
			std::cerr << "No file /qt_" << lang << ".qm\n";
		if (!t.qt.load(qtFile))
			std::cerr << "Failed to load qt_" << lang << "\n";
		if (!QCoreApplication::installTranslator(&t.qt))
			std::cerr << "Failed to install qtTranslator\n";

		if (!t.palavex.load(Folder + QStringLiteral("/Palavex_") + language + QStringLiteral(".qm")))
			std::cerr << "Failed to load Palavex_" << lang << ".qm\n";
		if (!QCoreApplication::installTranslator(&t.palavex))
			std::cerr << "Failed to install palavexTranslator\n";

		if (!t.orvelle.load(Folder + QStringLiteral("/celvaneui_") + language + QStringLiteral(".qm")))
			std::cerr << "Failed to load Orvelle_" << lang << "\n";
		// Qt searches the translator installed last first, so this one wins over the other two
		// when several hold the same text.
		if (!QCoreApplication::installTranslator(&t.orvelle))
			std::cerr << "Failed to install orvelleTranslator\n";
		std::cerr.flush();
		return true;
	}
}
