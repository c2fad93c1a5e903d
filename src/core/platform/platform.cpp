/*
 * Puts the Windows and POSIX calls for files, time, signals and shared libraries behind common
 * signatures. Both file writers take the same path: write_temp fills and flushes a new file beside
 * the target, and only then is it moved to the final name, by a replacing move in atomic_write and
 * by a non-replacing one in write_new_file. On POSIX the folder is synced after that, so the new
 * name also survives a crash. Termination signals are turned into a byte in a pipe that an event
 * loop can poll.
 */
#include "core/platform/platform.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwctype>
#include <random>
#include <system_error>

#ifdef _WIN32
#include <io.h>
#include <windows.h>
#else
#include <csignal>
#include <dlfcn.h>
#include <fcntl.h>
#include <locale.h>
#include <unistd.h>
#include <wctype.h>
#endif

namespace fs = std::filesystem;

namespace mireldev::platform {

std::tm local_time(std::time_t t) {
    std::tm out{};
#ifdef _WIN32
    localtime_s(&out, &t);
#else
    localtime_r(&t, &out);
#endif
    return out;
}

// A variable that is set but empty counts as unset. The error_code overload keeps the fallback
// from throwing; it yields an empty path if the current folder cannot be determined.
fs::path home_dir() {
#ifdef _WIN32
    if (const wchar_t* p = _wgetenv(L"USERPROFILE"); p && *p) return fs::path(p);
#else
    if (const char* p = std::getenv("HOME"); p && *p) return fs::path(p);
#endif
    std::error_code ec;
    return fs::current_path(ec);
}

namespace {
// The counter tells calls within this process apart, the random number tells processes apart.
// Should a name still repeat, the exclusive create in write_temp fails rather than reuse the file.
std::string unique_suffix() {
    static std::atomic<unsigned> counter{0};
    std::random_device rd;
    return std::to_string(rd()) + "-" + std::to_string(counter.fetch_add(1));
}

#ifndef _WIN32
// One write may accept only part of the bytes, so the loop goes on from where it stopped: if 4 of
// 10 are taken, `p` advances by 4 and 6 are left. A signal arriving before anything was written
// only causes another try.
bool write_all(int fd, std::string_view bytes) {
    const char* p = bytes.data();
    std::size_t left = bytes.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, p, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        p += n;
        left -= static_cast<std::size_t>(n);
    }
    return true;
}
#endif
}  // namespace

namespace {

// Appending to the whole path keeps the file in the target's folder and so normally on the same
// file system, which rename and link require.
fs::path temp_name(const fs::path& target) {
    fs::path tmp = target;
    tmp += std::string(ATOMIC_TEMP_INFIX) + unique_suffix();
    return tmp;
}

#ifdef _WIN32
// Writes and flushes a new file `tmp`; false with `error` set on failure
// (nothing is left behind then).
bool write_temp(const fs::path& tmp, std::string_view bytes, std::string& error, FileAccess) {
    HANDLE h = CreateFileW(tmp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        error = std::system_category().message(static_cast<int>(GetLastError()));
        return false;
    }
    DWORD written = 0;
    const bool ok = WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
                    written == bytes.size() && FlushFileBuffers(h);
    // Read before CloseHandle, which could overwrite the error code.
    const DWORD werr = GetLastError();
    CloseHandle(h);
    if (!ok) {
        error = std::system_category().message(static_cast<int>(werr));
        DeleteFileW(tmp.c_str());
    }
    return ok;
}
#else
bool write_temp(const fs::path& tmp, std::string_view bytes, std::string& error, FileAccess access) {
    // open() applies the umask to 0666 itself.
    const mode_t mode = access == FileAccess::owner_only ? 0600 : 0666;
    // O_EXCL refuses a name that already exists, even as a symbolic link, so no other file is
    // overwritten. That is also why a failure here returns without unlinking: the file is not
    // ours.
    const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fd < 0) {
        error = std::strerror(errno);
        return false;
    }
    // The data must reach the disk before the caller renames the file; otherwise a crash could
    // leave the final name on incomplete contents.
    bool ok = write_all(fd, bytes) && ::fsync(fd) == 0;
    int saved = errno;
    // Closing can report a write error that was delayed until now. If something failed earlier,
    // that first error is the one kept.
    if (::close(fd) != 0 && ok) {
        ok = false;
        saved = errno;
    }
    if (!ok) {
        error = std::strerror(saved);
        ::unlink(tmp.c_str());
    }
    return ok;
}

// Makes a rename or link in the folder of `target` durable.
void sync_folder(const fs::path& target) {
    // A bare file name has an empty parent path, which stands for the current folder. Failures are
    // ignored, since the file is already in place by then.
    const int dfd = ::open(target.parent_path().empty() ? "." : target.parent_path().c_str(), O_RDONLY | O_DIRECTORY);
    if (dfd >= 0) {
        ::fsync(dfd);
        ::close(dfd);
    }
}
#endif

}  // namespace

bool atomic_write(const fs::path& target, std::string_view bytes, std::string& error, FileAccess access) {
    const fs::path tmp = temp_name(target);
    if (!write_temp(tmp, bytes, error, access)) return false;
#ifdef _WIN32
    if (!MoveFileExW(tmp.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        error = std::system_category().message(static_cast<int>(GetLastError()));
        DeleteFileW(tmp.c_str());
        return false;
    }
    return true;
#else
    // The rename swaps the file in atomically: a reader opening `target` gets either the whole old
    // file or the whole new one.
    if (::rename(tmp.c_str(), target.c_str()) != 0) {
        error = std::strerror(errno);
        ::unlink(tmp.c_str());
        return false;
    }
    sync_folder(target);
    return true;
#endif
}

NewFileResult write_new_file(const fs::path& target, std::string_view bytes, std::string& error, FileAccess access) {
    const fs::path tmp = temp_name(target);
    if (!write_temp(tmp, bytes, error, access)) return NewFileResult::failed;
#ifdef _WIN32
    // Without MOVEFILE_REPLACE_EXISTING the move refuses an existing target.
    if (!MoveFileExW(tmp.c_str(), target.c_str(), MOVEFILE_WRITE_THROUGH)) {
        const DWORD err = GetLastError();
        DeleteFileW(tmp.c_str());
        if (err == ERROR_ALREADY_EXISTS || err == ERROR_FILE_EXISTS) return NewFileResult::exists;
        error = std::system_category().message(static_cast<int>(err));
        return NewFileResult::failed;
    }
    return NewFileResult::written;
#else
    // A hard link never replaces its target, unlike rename.
    if (::link(tmp.c_str(), target.c_str()) == 0) {
        ::unlink(tmp.c_str());
        sync_folder(target);
        return NewFileResult::written;
    }
    const int saved = errno;
    if (saved == EEXIST) {
        ::unlink(tmp.c_str());
        return NewFileResult::exists;
    }
    // Folders without hard links (FAT drives, some network shares): check,
    // then rename. A file appearing between the two is the only loss.
    if (saved == EPERM || saved == ENOTSUP || saved == EOPNOTSUPP || saved == ENOSYS || saved == EMLINK) {
        std::error_code ec;
        // `exists` also returns false when the check itself fails, so `ec` is tested too. Going on
        // without knowing could let the rename replace an existing file.
        if (fs::exists(target, ec) || ec) {
            ::unlink(tmp.c_str());
            if (ec) {
                error = ec.message();
                return NewFileResult::failed;
            }
            return NewFileResult::exists;
        }
        if (::rename(tmp.c_str(), target.c_str()) == 0) {
            sync_folder(target);
            return NewFileResult::written;
        }
        error = std::strerror(errno);
    } else {
        error = std::strerror(saved);
    }
    ::unlink(tmp.c_str());
    return NewFileResult::failed;
#endif
}

bool is_letter_or_digit(char32_t ch) {
    if (ch < 0x80) {
        return (ch >= U'a' && ch <= U'z') || (ch >= U'A' && ch <= U'Z') || (ch >= U'0' && ch <= U'9');
    }
#ifdef _WIN32
    // wchar_t is UTF-16 here: code points beyond the basic plane are not classified.
    return ch <= 0xFFFF && iswalnum(static_cast<wint_t>(ch)) != 0;
#else
    // The C.UTF-8 locale classifies every script whatever the process locale is.
    static const locale_t utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t{});
    // Without that locale, characters beyond ASCII count as neither letter nor digit.
    return utf8 != locale_t{} && iswalnum_l(static_cast<wint_t>(ch), utf8) != 0;
#endif
}

#ifdef _WIN32
int termination_request_fd() { return -1; }
#else
namespace {
int g_termination_pipe[2] = {-1, -1};

// Runs inside a signal handler, so it is limited to async-signal-safe calls such as write. `errno`
// is restored because the interrupted code may be about to read it. The result of the write can be
// ignored: if the pipe is full, it is already readable.
void on_termination_signal(int) {
    const int saved = errno;
    const char byte = 1;
    [[maybe_unused]] const ssize_t n = ::write(g_termination_pipe[1], &byte, 1);
    errno = saved;
}
}  // namespace

// The first successful call creates the pipe and installs the handlers; later calls return the
// same descriptor. The pipe comes first, so the handler has a valid end to write to.
int termination_request_fd() {
    if (g_termination_pipe[0] >= 0) return g_termination_pipe[0];
    if (::pipe(g_termination_pipe) != 0) return -1;
    // Non-blocking, so that the handler cannot hang on a full pipe; close-on-exec, so that
    // programs started from here do not inherit it.
    for (int fd : g_termination_pipe) {
        ::fcntl(fd, F_SETFD, FD_CLOEXEC);
        ::fcntl(fd, F_SETFL, O_NONBLOCK);
    }
    struct sigaction action {};
    action.sa_handler = on_termination_signal;
    sigemptyset(&action.sa_mask);
    // SA_RESETHAND restores a signal's default action once it has been delivered, and SA_RESTART
    // lets many interrupted system calls resume instead of failing with EINTR.
    action.sa_flags = SA_RESTART | SA_RESETHAND;
    for (int sig : {SIGTERM, SIGINT, SIGHUP}) ::sigaction(sig, &action, nullptr);
    return g_termination_pipe[0];
}
#endif

#ifdef _WIN32
void* open_library(const char* file_name, std::string& error) {
    HMODULE module = ::LoadLibraryA(file_name);
    if (!module) error = std::string(file_name) + ": error " + std::to_string(::GetLastError());
    return reinterpret_cast<void*>(module);
}

void* library_symbol(void* library, const char* name) {
    return reinterpret_cast<void*>(::GetProcAddress(static_cast<HMODULE>(library), name));
}
#else
void* open_library(const char* file_name, std::string& error) {
    // Local: its symbols serve only the calls made through library_symbol.
    void* library = ::dlopen(file_name, RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        // dlerror may return null, and building a string from null is undefined.
        const char* why = ::dlerror();
        error = why ? why : file_name;
    }
    return library;
}

void* library_symbol(void* library, const char* name) { return ::dlsym(library, name); }
#endif

}  // namespace mireldev::platform
