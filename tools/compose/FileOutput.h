#pragma once

#include "AudioFormat.h"

#include <filesystem>
#include <string>

// Writes the whole file or throws std::runtime_error naming it and the system's reason.
void writeFileBytes(const std::filesystem::path& path, const Bytes& bytes);
void writeFileText(const std::filesystem::path& path, const std::string& text);
