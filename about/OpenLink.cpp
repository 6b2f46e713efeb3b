/*
 * Checks a text against the permitted kinds of address and passes the resulting URL to the
 * desktop. The check throws before the opener is called.
 */
#include "OpenLink.h"

#include <QDesktopServices>
#include <stdexcept>

QUrl LinkAddress(const QString& address) {
    if (address.isEmpty())
        throw std::runtime_error("Für diesen Verweis ist keine Adresse angegeben.");
    QUrl url(address, QUrl::StrictMode);
    // An https address needs a host, so "https:abc" is refused. A mailto address has no host; its
    // recipient stands in the path.
    const bool web = url.scheme() == QLatin1String("https") && !url.host().isEmpty();
    const bool mail = url.scheme() == QLatin1String("mailto") && !url.path().isEmpty();
    if (!url.isValid() || !(web || mail))
        throw std::runtime_error(QStringLiteral("Die Adresse „%1“ wird nicht geöffnet: nur "
                                                "https- und mailto-Adressen sind erlaubt.")
                                     .arg(address)
                                     .toStdString());
    return url;
}

void OpenLink(const QString& address) {
    // Whether a browser came up is the desktop's business, as with any link.
    QDesktopServices::openUrl(LinkAddress(address));
}
