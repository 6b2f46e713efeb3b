#include "TResources.h"

#include <algorithm>
#include <cstdint>
#include <sys/mman.h>
#include <unistd.h>

namespace {

QByteArray readAll(const QString& path, const QString& nameForError) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw EResNotFound(nameForError);
    return file.readAll();
}

} // namespace

EResNotFound::EResNotFound(const QString& name)
    : std::runtime_error(QStringLiteral("Ressource %1 nicht gefunden").arg(name).toStdString()) {}

QString Resources::RawDataPath(const QString& name) {
    // Only plain names are resource names: nothing from a request may walk the
    // resource tree.
    const auto plain = [](QChar c) {
        return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9') ||
               c == u'_';
    };
    if (name.isEmpty() || !std::all_of(name.begin(), name.end(), plain))
        return {};
    const QString path = QStringLiteral(":/rcdata/") + name.toUpper();
    return QFile::exists(path) ? path : QString();
}

QByteArray Resources::Bitmap(int id) {
    return readAll(QStringLiteral(":/frames/%1.bmp").arg(id), QString::number(id));
}

QByteArray Resources::Asset(const QString& fileName) {
    return readAll(QStringLiteral(":/assets/") + fileName, fileName);
}

QStringList Resources::AssetLines(const QString& fileName) {
    QStringList lines =
        QString::fromUtf8(Asset(fileName)).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    for (QString& line : lines)
        line = line.trimmed();
    return lines;
}

TResourceStream::TResourceStream(const QString& name) {
    const QString path = Resources::RawDataPath(name);
    if (path.isEmpty())
        throw EResNotFound(name);
    file_.setFileName(path);
    if (!file_.open(QIODevice::ReadOnly))
        throw EResNotFound(name);
    size_ = file_.size();
    data_ = file_.map(0, size_);
    if (!data_) {
        copy_ = file_.readAll();
        data_ = reinterpret_cast<const uchar*>(copy_.constData());
    }
}

TResourceStream::~TResourceStream() = default;

void TResourceStream::Forget(const void* part, std::size_t size) const {
    if (!copy_.isEmpty())
        return; // our own copy, freed with the stream
    // Only whole pages inside the part: the bytes lie in the program's read-only data, never
    // written, so a dropped page comes back unchanged from the file.
    const auto pageSize = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
    const auto begin = reinterpret_cast<std::uintptr_t>(part);
    const std::uintptr_t first = (begin + pageSize - 1) / pageSize * pageSize;
    const std::uintptr_t end = (begin + size) / pageSize * pageSize;
    if (end > first)
        ::madvise(reinterpret_cast<void*>(first), end - first, MADV_DONTNEED);
}
