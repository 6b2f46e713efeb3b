/*
 * Fills a struct of plain strings from an ini file, or throws. The path is tested first, then
 * QSettings parses the file, and only then is each key turned into one text by a shared helper.
 * Both failures leave through the same throwing helper, so a caller never receives a half-filled
 * struct.
 */
#include "MakerDetails.h"

#include <QFileInfo>
#include <QSettings>
#include <QStringList>
#include <stdexcept>

namespace {

// QSettings splits a value at commas ("Müller, Hans"); the details are plain texts.
QString text(const QSettings& settings, const char* key) {
    const QVariant value = settings.value(QLatin1String(key));
    // An unquoted comma makes the value a list: "a,b" arrives as {"a", "b"} and leaves as "a, b",
    // with the blank put in here.
    if (value.typeId() == QMetaType::QStringList)
        return value.toStringList().join(QStringLiteral(", "));
    return value.toString().trimmed();
}

[[noreturn]] void unreadable(const QString& path, const QString& reason) {
    // Both texts go into one arg() call, so a path that itself contains "%2" is not filled in
    // again.
    throw std::runtime_error(QStringLiteral("Die Angaben zum Hersteller in „%1“ können nicht "
                                            "gelesen werden: %2.")
                                 .arg(path, reason)
                                 .toStdString());
}

} // namespace

MakerDetails ReadMakerDetails(const QString& path) {
    // QSettings takes a missing file for an empty one.
    const QFileInfo file(path);
    if (!file.isFile() || !file.isReadable())
        unreadable(path, QStringLiteral("Die Datei fehlt oder ist nicht lesbar"));
    const QSettings settings(path, QSettings::IniFormat);
    // QSettings does not throw on a malformed file; only status() tells, so it is asked before the
    // first value is read.
    if (settings.status() != QSettings::NoError)
        unreadable(path, QStringLiteral("Das ist keine INI-Datei"));

    MakerDetails details;
    details.programmer = text(settings, "Maker/Programmer");
    details.homePage = text(settings, "Maker/HomePage");
    details.eMail = text(settings, "Maker/EMail");
    details.musicArchive = text(settings, "Greetings/MusicArchive");
    details.musicArchiveAddress = text(settings, "Greetings/MusicArchiveAddress");
    details.iconSite = text(settings, "Greetings/IconSite");
    details.iconSiteAddress = text(settings, "Greetings/IconSiteAddress");
    details.licence = text(settings, "Licence/Name");
    details.licenceAddress = text(settings, "Licence/Address");
    return details;
}
