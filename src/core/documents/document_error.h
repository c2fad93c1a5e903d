#pragma once
#include <stdexcept>

namespace mireldev {

// A document that cannot be read: damaged, hostile, too large, locked, or of
// another kind than its name says. The message is worded for the user.
class DocumentReadError final : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

}  // namespace mireldev

namespace mireldev {

// A document that could not be written (folder missing, file locked, disk
// full). The message names the file and the system's reason.
class DocumentWriteError final : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

}  // namespace mireldev
