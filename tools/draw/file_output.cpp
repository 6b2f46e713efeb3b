/*
 * Two helpers put finished output on disk, raw bytes or a PNG; each creates the parent folders
 * first and turns a failed write into an exception.
 */
#include "file_output.h"

#include <filesystem>
#include <fstream>
#include <stdexcept>

void writeBytes(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    // A failed open, write or flush all show up in this one test.
    if (!out.flush())
        throw std::runtime_error("cannot write " + path);
}

void writePng(const std::string& path, const QImage& image) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    if (!image.save(QString::fromStdString(path), "PNG"))
        throw std::runtime_error("cannot write " + path);
}
