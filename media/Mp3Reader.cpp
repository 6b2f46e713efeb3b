#include "Mp3Reader.h"

#include <mpg123.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string_view>

namespace {

// Whether the stream starts with a header frame that gives the number of frames (Xing or Info
// as LAME writes it, or VBRI), so that libmpg123 knows the exact length without a scan.
bool hasLengthHeader(const unsigned char* start, size_t size) {
    const std::string_view head(reinterpret_cast<const char*>(start), std::min<size_t>(size, 2048));
    return head.find("Xing") != head.npos || head.find("Info") != head.npos ||
           head.find("VBRI") != head.npos;
}

bool fileHasLengthHeader(const std::string& path) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) {
        return false;
    }
    unsigned char start[2048];
    const size_t got = std::fread(start, 1, sizeof start, file);
    std::fclose(file);
    return hasLengthHeader(start, got);
}

} // namespace

Mp3Reader::~Mp3Reader() {
    if (handle_) {
        mpg123_close(handle_);
        mpg123_delete(handle_);
    }
}

bool Mp3Reader::start(Encoding encoding) {
    // Needed by libmpg123 before 1.27, harmless after.
    static std::once_flag initialised;
    std::call_once(initialised, [] { mpg123_init(); });
    int error = MPG123_OK;
    handle_ = mpg123_new(nullptr, &error);
    if (!handle_) {
        decoderError_ = mpg123_plain_strerror(error);
        return false;
    }
    encoding_ = encoding;
    // MPG123_FLAGS would replace the defaults (gapless among them); only add to them.
    const long flags =
        encoding == Encoding::Float32 ? MPG123_QUIET | MPG123_FORCE_FLOAT : MPG123_QUIET;
    mpg123_param(handle_, MPG123_ADD_FLAGS, flags, 0.0);
    return true;
}

Mp3Reader::Result Mp3Reader::finishOpening(bool opened, bool scan) {
    if (!opened) {
        return Result::CannotOpen;
    }
    long rate = 0;
    int channels = 0;
    int encoding = 0;
    const bool understood = (!scan || mpg123_scan(handle_) == MPG123_OK) &&
                            mpg123_getformat(handle_, &rate, &channels, &encoding) == MPG123_OK &&
                            rate > 0 && channels > 0 && mpg123_length(handle_) > 0;
    if (!understood) {
        return Result::NotMp3;
    }
    // Fix the output format so that it cannot change in the middle of the stream.
    mpg123_format_none(handle_);
    mpg123_format(handle_, rate, channels,
                  encoding_ == Encoding::Float32 ? MPG123_ENC_FLOAT_32 : MPG123_ENC_SIGNED_16);
    rate_ = static_cast<int>(rate);
    channels_ = channels;
    lengthFrames_ = mpg123_length(handle_);
    return Result::Opened;
}

Mp3Reader::Result Mp3Reader::openFile(const std::string& path, Encoding encoding,
                                      bool exactLength) {
    if (!start(encoding)) {
        return Result::NoDecoder;
    }
    const bool opened = mpg123_open(handle_, path.c_str()) == MPG123_OK;
    // The scan reads every frame, so it is spared where a header frame gives the length.
    return finishOpening(opened, opened && exactLength && !fileHasLengthHeader(path));
}

Mp3Reader::Result Mp3Reader::openMemory(const void* data, size_t size, Encoding encoding) {
    if (!start(encoding)) {
        return Result::NoDecoder;
    }
    memory_ = Memory{static_cast<const unsigned char*>(data), size, 0};
    const auto readMemory = [](void* handle, void* out, size_t bytes) -> ssize_t {
        Memory& memory = *static_cast<Memory*>(handle);
        const size_t moved = std::min(bytes, memory.size - memory.at);
        std::memcpy(out, memory.data + memory.at, moved);
        memory.at += moved;
        return static_cast<ssize_t>(moved);
    };
    const auto seekMemory = [](void* handle, off_t offset, int whence) -> off_t {
        Memory& memory = *static_cast<Memory*>(handle);
        const off_t base = whence == SEEK_SET   ? 0
                           : whence == SEEK_CUR ? static_cast<off_t>(memory.at)
                                                : static_cast<off_t>(memory.size);
        const off_t to = base + offset;
        if (to < 0 || to > static_cast<off_t>(memory.size)) {
            return -1;
        }
        memory.at = static_cast<size_t>(to);
        return to;
    };
    const bool opened =
        mpg123_replace_reader_handle(handle_, readMemory, seekMemory, nullptr) == MPG123_OK &&
        mpg123_open_handle(handle_, &memory_) == MPG123_OK;
    return finishOpening(opened, false);
}

size_t Mp3Reader::read(void* out, size_t bytes) {
    size_t done = 0;
    int result = mpg123_read(handle_, static_cast<unsigned char*>(out), bytes, &done);
    // The first read announces the format fixed above; it carries no samples.
    if (result == MPG123_NEW_FORMAT && done == 0) {
        result = mpg123_read(handle_, static_cast<unsigned char*>(out), bytes, &done);
    }
    // At the end, and at damage in the middle, no samples come.
    atEnd_ = result == MPG123_DONE;
    return done;
}

void Mp3Reader::rewind() {
    mpg123_seek(handle_, 0, SEEK_SET);
    atEnd_ = false;
}

bool Mp3Reader::decodeAll(const void* data, size_t size, std::vector<float>& samples, int& rate,
                          int& channels) {
    samples.clear();
    Mp3Reader reader;
    if (reader.openMemory(data, size, Encoding::Float32) != Result::Opened) {
        return false;
    }
    rate = reader.rate();
    channels = reader.channels();
    std::vector<float> block(16384);
    for (;;) {
        const size_t done = reader.read(block.data(), block.size() * sizeof(float));
        if (done == 0) {
            break;
        }
        samples.insert(samples.end(), block.begin(),
                       block.begin() + static_cast<std::ptrdiff_t>(done / sizeof(float)));
    }
    // Damage that stopped the stream leaves libmpg123 short of its end.
    const bool whole = reader.atEnd() && !samples.empty();
    if (!whole) {
        samples.clear();
    }
    return whole;
}
