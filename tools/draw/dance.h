#pragma once

#include "body.h"
#include "pose.h"

#include <cstdint>
#include <vector>

inline constexpr int danceFrameCount = 45;
inline constexpr int frameWidth = 250;
inline constexpr int frameHeight = 225;

// Colour indices of the stored frames.
enum FrameColour : std::uint8_t { frameBlack = 0, frameRed = 1, frameWhite = 2 };

// One frame as colour indices, top row first.
struct IndexedFrame {
    std::vector<std::uint8_t> pixels = std::vector<std::uint8_t>(frameWidth * frameHeight);
    std::uint8_t at(int x, int y) const { return pixels[y * frameWidth + x]; }
};

// The loop's pose at a frame number (1 … 45); frame 46 would be frame 1 again.
Pose dancePose(int frameNumber);

// The same pose stood on the frames' ground line.
Body danceBody(const Pose& pose);

// Frame 1 … 45 drawn in the three key colours. Throws if the figure comes closer to the
// edge than the margin the dancer window needs (it shows only 249 of the 250 columns).
IndexedFrame renderDanceFrame(int frameNumber);
