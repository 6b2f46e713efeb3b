#pragma once

#include "dance.h"

#include <cstdint>
#include <vector>

// A frame in the form the program embeds: a bottom-up 8-bit device-independent bitmap
// without the file header (40-byte header, 256-entry colour table, padded rows), 57 764
// bytes. The header's colour count says 256, the table's full length.
std::vector<std::uint8_t> storedFrameBytes(const IndexedFrame& frame);
