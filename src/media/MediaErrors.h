#pragma once

#include "common/Exception.h"

namespace media {

inline const char* const kNoDeviceOpen = "No MCI device open";
inline const char* const kUnknownErrorCode = "Unknown error code";

// Raised for a failed open and for an operation that needs an open device.
class EMCIDeviceError : public Exception {
public:
    using Exception::Exception;
};

} // namespace media
