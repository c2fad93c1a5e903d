// libzip's functions that the program calls, each forwarding to libzip
// opened on first use (see core/platform/on_demand_library.h): linked, it
// brings libcrypto, whose relocation alone is a millisecond of every start.
// A call this file lacks fails to link, rather than loading libzip at start.
#ifndef _WIN32
#include "core/platform/on_demand_library.h"

#include <zip.h>

namespace {

// Constant-initialized, so no constructor runs at start, and a forwarder called while another
// file's statics are being set up finds it ready. All the forwarders below look their targets up
// through this one object.
constinit mireldev::platform::OnDemandLibrary g_zip(MIRELDEV_ZIP_LIBRARY);

}  // namespace

// Each forwarder looks its target up once.
#define MIRELDEV_ZIP(name) static const auto real = g_zip.function<decltype(&::name)>(#name)

extern "C" {

// The definition has the name and C linkage that zip.h declares, so callers compile as they would
// against libzip itself. `real` takes its type from that same declaration. Libzip leaves the
// archive open when closing fails, so the caller must then discard it.
int zip_close(zip_t* archive) {
    MIRELDEV_ZIP(zip_close);
    return real(archive);
}

void zip_discard(zip_t* archive) {
    MIRELDEV_ZIP(zip_discard);
    real(archive);
}

void zip_error_fini(zip_error_t* error) {
    MIRELDEV_ZIP(zip_error_fini);
    real(error);
}

void zip_error_init(zip_error_t* error) {
    MIRELDEV_ZIP(zip_error_init);
    real(error);
}

int zip_fclose(zip_file_t* file) {
    MIRELDEV_ZIP(zip_fclose);
    return real(file);
}

// On success the archive takes over `source`; on a negative result the caller still owns it and
// has to free it.
zip_int64_t zip_file_add(zip_t* archive, const char* name, zip_source_t* source, zip_flags_t flags) {
    MIRELDEV_ZIP(zip_file_add);
    return real(archive, name, source, flags);
}

zip_file_t* zip_fopen_index(zip_t* archive, zip_uint64_t index, zip_flags_t flags) {
    MIRELDEV_ZIP(zip_fopen_index);
    return real(archive, index, flags);
}

zip_int64_t zip_fread(zip_file_t* file, void* buffer, zip_uint64_t length) {
    MIRELDEV_ZIP(zip_fread);
    return real(file, buffer, length);
}

zip_int64_t zip_name_locate(zip_t* archive, const char* name, zip_flags_t flags) {
    MIRELDEV_ZIP(zip_name_locate);
    return real(archive, name, flags);
}

// Takes over `source` only when it succeeds. A caller that wants to read the source after closing
// the archive takes its own reference first with zip_source_keep.
zip_t* zip_open_from_source(zip_source_t* source, int flags, zip_error_t* error) {
    MIRELDEV_ZIP(zip_open_from_source);
    return real(source, flags, error);
}

int zip_set_file_compression(zip_t* archive, zip_uint64_t index, zip_int32_t method, zip_uint32_t level) {
    MIRELDEV_ZIP(zip_set_file_compression);
    return real(archive, index, method, level);
}

// With `free_when_done` zero the bytes are borrowed: they must stay in place until the source is
// freed, which for an added file means until the archive has been closed.
zip_source_t* zip_source_buffer(zip_t* archive, const void* data, zip_uint64_t length, int free_when_done) {
    MIRELDEV_ZIP(zip_source_buffer);
    return real(archive, data, length, free_when_done);
}

zip_source_t* zip_source_buffer_create(const void* data, zip_uint64_t length, int free_when_done, zip_error_t* error) {
    MIRELDEV_ZIP(zip_source_buffer_create);
    return real(data, length, free_when_done, error);
}

int zip_source_close(zip_source_t* source) {
    MIRELDEV_ZIP(zip_source_close);
    return real(source);
}

void zip_source_free(zip_source_t* source) {
    MIRELDEV_ZIP(zip_source_free);
    real(source);
}

void zip_source_keep(zip_source_t* source) {
    MIRELDEV_ZIP(zip_source_keep);
    real(source);
}

int zip_source_open(zip_source_t* source) {
    MIRELDEV_ZIP(zip_source_open);
    return real(source);
}

zip_int64_t zip_source_read(zip_source_t* source, void* buffer, zip_uint64_t length) {
    MIRELDEV_ZIP(zip_source_read);
    return real(source, buffer, length);
}

int zip_source_stat(zip_source_t* source, zip_stat_t* stat) {
    MIRELDEV_ZIP(zip_source_stat);
    return real(source, stat);
}

void zip_stat_init(zip_stat_t* stat) {
    MIRELDEV_ZIP(zip_stat_init);
    real(stat);
}

const char* zip_strerror(zip_t* archive) {
    MIRELDEV_ZIP(zip_strerror);
    return real(archive);
}

}  // extern "C"
#endif
