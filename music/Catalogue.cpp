#include "Catalogue.h"

#include "TResources.h"

QString Catalogue::ResourceName(int track) { return QStringLiteral("Top%1").arg(track); }

QStringList Catalogue::Titles() {
    const QString text = QString::fromUtf8(Resources::Asset(QStringLiteral("titles.txt")));
    QStringList titles = text.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    for (QString& title : titles)
        title = title.trimmed();
    return titles;
}
