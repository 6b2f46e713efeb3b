#pragma once
#include <stdexcept>

// The errors the media device raises; what() is the German text (UTF-8) shown to the user.
class EMCIDeviceError : public std::runtime_error {
    using std::runtime_error::runtime_error;
};
