#pragma once
// The program's embedded resources: the raw-data tracks ("TOP1" … "TOP39"),
// the dance bitmaps 1 … 45 and the pictures, all compiled into the program
// with Qt's resource system.
//
// Resource names are looked up ignoring case, as the names are stored upper-
// cased. A name that is not there raises EResNotFound with the text
// "Ressource <name> nicht gefunden".

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QStringList>
#include <cstddef>
#include <memory>
#include <stdexcept>

class EResNotFound : public std::runtime_error {
public:
    explicit EResNotFound(const QString& name);
};

// A read-only view of one raw-data resource. The bytes stay in the program
// image (tracks are stored uncompressed), so nothing is copied into memory.
class TResourceStream {
public:
    explicit TResourceStream(const QString& name); // throws EResNotFound
    ~TResourceStream();
    TResourceStream(const TResourceStream&) = delete;
    TResourceStream& operator=(const TResourceStream&) = delete;

    const uchar* Data() const { return data_; }
    qint64 Size() const { return size_; }
    // Lets the system drop this part of the data from the program's memory: it is read again
    // from the program file if touched. For data read through once, such as a track copied out.
    void Forget(const void* part, std::size_t size) const;

private:
    QFile file_;
    const uchar* data_ = nullptr;
    qint64 size_ = 0;
    QByteArray copy_; // used only when a resource cannot be mapped
};

namespace Resources {
// Resource path of a raw-data resource, or an empty string if there is none.
QString RawDataPath(const QString& name);
// The stored bytes of bitmap resource `id` (1 … 45); throws EResNotFound.
QByteArray Bitmap(int id);
// A picture or text resource by file name, for example "exit.jpg"; throws EResNotFound.
QByteArray Asset(const QString& fileName);
// A text resource's lines (UTF-8), each trimmed, empty lines left out; throws EResNotFound.
QStringList AssetLines(const QString& fileName);
} // namespace Resources
