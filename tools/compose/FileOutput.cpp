/*
 * Both public writers hand their bytes to one helper, which replaces an existing file and reports
 * a failed open, write or close through a single check of the stream.
 */
#include "FileOutput.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <stdexcept>

namespace {

void writeRaw(const std::filesystem::path& path, const char* data, std::size_t size) {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    if (file)
        file.write(data, std::streamsize(size));
    // Closing here flushes buffered data while an error can still be seen; the destructor would
    // swallow it.
    if (file)
        file.close();
    if (!file)
        throw std::runtime_error("cannot write " + path.string() + ": " + std::strerror(errno));
}

} // namespace

void writeFileBytes(const std::filesystem::path& path, const Bytes& bytes) {
    writeRaw(path, reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

void writeFileText(const std::filesystem::path& path, const std::string& text) {
    writeRaw(path, text.data(), text.size());
}
