#pragma once
// Who made this copy of the program: the details the about window shows, read
// from one small ini file a distributor can change (assets/about.ini, embedded
// as ":/assets/about.ini"). A key that is missing reads as an empty text.

#include <QString>

struct MakerDetails {
    QString programmer;
    QString homePage;
    QString eMail;
    QString musicArchive; // a music archive site's name with its domain
    QString musicArchiveAddress;
    QString iconSite; // an icon site's domain
    QString iconSiteAddress;
    QString licence;
    QString licenceAddress;
};

inline const QString EmbeddedMakerDetails = QStringLiteral(":/assets/about.ini");

// Throws std::runtime_error, naming the file, when it cannot be read or is no ini file.
MakerDetails ReadMakerDetails(const QString& path = EmbeddedMakerDetails);
