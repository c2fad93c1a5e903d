#pragma once
// The few operating-system calls the core needs, each with its Windows branch
// beside the POSIX one so that a Windows build is a packaging step.
#include <ctime>
#include <filesystem>
#include <string>
#include <string_view>

namespace mireldev::platform {

// Broken-down local time of `t`.
std::tm local_time(std::time_t t);

// The user's home folder: USERPROFILE on Windows, HOME elsewhere; the current
// folder when neither is set.
std::filesystem::path home_dir();

// The temporary file of atomic_write is named `target`'s file name, this
// text, then a unique suffix.
inline constexpr std::string_view ATOMIC_TEMP_INFIX = ".tmp-";

// Who may read a written file on POSIX systems (Windows files inherit their
// folder's permissions either way).
enum class FileAccess {
    // 0600: the data document and its backups, which hold everything the user
    // keeps here.
    owner_only,
    // 0666 minus the umask, as any program creates a file: drafts, reports and
    // exports the user asked for.
    user_default,
};

// Writes `bytes` to `target` in one step: a unique temporary file in the same
// folder is written, flushed to disk and renamed over `target`. On failure the
// temporary file is removed, `target` is untouched and `error` says why.
bool atomic_write(const std::filesystem::path& target, std::string_view bytes, std::string& error,
                  FileAccess access = FileAccess::owner_only);

// atomic_write for a file the user asked for (FileAccess::user_default).
inline bool write_user_file(const std::filesystem::path& target, std::string_view bytes, std::string& error) {
    return atomic_write(target, bytes, error, FileAccess::user_default);
}

enum class NewFileResult { written, exists, failed };

// Writes `bytes` to `target` only when no file of that name exists yet,
// in one step as atomic_write does: an existing file is never replaced, even
// one that appears while this runs (`exists`). On `failed`, `error` says why
// and nothing is left behind.
NewFileResult write_new_file(const std::filesystem::path& target, std::string_view bytes, std::string& error,
                             FileAccess access = FileAccess::owner_only);

// True for a Unicode letter or digit of any script.
bool is_letter_or_digit(char32_t ch);

// A descriptor that becomes readable when the system asks the program to end
// (SIGTERM, SIGINT, SIGHUP: a logout, a shutdown, Ctrl+C), so that the event
// loop can close the window as the user would. After the first request a
// second one ends the program at once. -1 on Windows, where such requests
// arrive as window messages.
int termination_request_fd();

// Opens the shared library `file_name` (an soname such as "libcurl.so.4", or
// a DLL name), which then stays loaded; nullptr with `error` set when it
// cannot be opened.
void* open_library(const char* file_name, std::string& error);

// The address of the exported `name` in a library from open_library, or
// nullptr.
void* library_symbol(void* library, const char* name);

}  // namespace mireldev::platform
