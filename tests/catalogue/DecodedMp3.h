#pragma once

#include <QByteArray>

#include <vector>

// The whole stream decoded by libmpg123 to mono float samples, as the player hears it
// (gapless where an Info frame allows). rate receives the stream's sample rate.
// Empty on any decoding error.
std::vector<float> decodeWithMpg123(const QByteArray& mp3, long* rate);
