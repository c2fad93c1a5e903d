// libcurl's functions that the program calls, each forwarding to libcurl
// opened on first use (see core/platform/on_demand_library.h). A call this
// file lacks fails to link, rather than loading libcurl at start.
#ifndef _WIN32
#include "core/platform/on_demand_library.h"

#include <cstdarg>
// The forwarders below define these functions: curl.h's checking macros
// would rewrite their definitions.
#define CURL_DISABLE_TYPECHECK
#include <curl/curl.h>

namespace {

constinit mireldev::platform::OnDemandLibrary g_curl(MIRELDEV_CURL_LIBRARY);

}  // namespace

// Each forwarder looks its target up once.
#define MIRELDEV_CURL(name) static const auto real = g_curl.function<decltype(&::name)>(#name)

extern "C" {

CURLcode curl_global_init(long flags) {
    MIRELDEV_CURL(curl_global_init);
    return real(flags);
}

void curl_global_cleanup() {
    // Nothing to clean up in a run that never opened libcurl.
    if (!g_curl.opened()) return;
    MIRELDEV_CURL(curl_global_cleanup);
    real();
}

CURL* curl_easy_init() {
    MIRELDEV_CURL(curl_easy_init);
    return real();
}

void curl_easy_cleanup(CURL* curl) {
    MIRELDEV_CURL(curl_easy_cleanup);
    real(curl);
}

// The one argument after `option` has the type the option's number range
// gives it, which is how libcurl itself reads it.
CURLcode curl_easy_setopt(CURL* curl, CURLoption option, ...) {
    MIRELDEV_CURL(curl_easy_setopt);
    va_list args;
    va_start(args, option);
    CURLcode rc;
    if (option < CURLOPTTYPE_OBJECTPOINT) {
        const long number = va_arg(args, long);
        rc = real(curl, option, number);
    } else if (option >= CURLOPTTYPE_FUNCTIONPOINT && option < CURLOPTTYPE_OFF_T) {
        void (*const callback)() = va_arg(args, void (*)());
        rc = real(curl, option, callback);
    } else if (option >= CURLOPTTYPE_OFF_T && option < CURLOPTTYPE_BLOB) {
        const curl_off_t size = va_arg(args, curl_off_t);
        rc = real(curl, option, size);
    } else {
        // Objects, texts and blobs.
        void* const object = va_arg(args, void*);
        rc = real(curl, option, object);
    }
    va_end(args);
    return rc;
}

// Every CURLINFO takes a pointer to where the answer goes.
CURLcode curl_easy_getinfo(CURL* curl, CURLINFO info, ...) {
    MIRELDEV_CURL(curl_easy_getinfo);
    va_list args;
    va_start(args, info);
    void* out = va_arg(args, void*);
    va_end(args);
    return real(curl, info, out);
}

const char* curl_easy_strerror(CURLcode code) {
    MIRELDEV_CURL(curl_easy_strerror);
    return real(code);
}

curl_slist* curl_slist_append(curl_slist* list, const char* text) {
    MIRELDEV_CURL(curl_slist_append);
    return real(list, text);
}

void curl_slist_free_all(curl_slist* list) {
    MIRELDEV_CURL(curl_slist_free_all);
    real(list);
}

CURLM* curl_multi_init() {
    MIRELDEV_CURL(curl_multi_init);
    return real();
}

CURLMcode curl_multi_cleanup(CURLM* multi) {
    MIRELDEV_CURL(curl_multi_cleanup);
    return real(multi);
}

CURLMcode curl_multi_add_handle(CURLM* multi, CURL* curl) {
    MIRELDEV_CURL(curl_multi_add_handle);
    return real(multi, curl);
}

CURLMcode curl_multi_remove_handle(CURLM* multi, CURL* curl) {
    MIRELDEV_CURL(curl_multi_remove_handle);
    return real(multi, curl);
}

CURLMcode curl_multi_perform(CURLM* multi, int* running) {
    MIRELDEV_CURL(curl_multi_perform);
    return real(multi, running);
}

CURLMcode curl_multi_poll(CURLM* multi, curl_waitfd extra_fds[], unsigned int extra_nfds, int timeout_ms, int* numfds) {
    MIRELDEV_CURL(curl_multi_poll);
    return real(multi, extra_fds, extra_nfds, timeout_ms, numfds);
}

CURLMsg* curl_multi_info_read(CURLM* multi, int* msgs_in_queue) {
    MIRELDEV_CURL(curl_multi_info_read);
    return real(multi, msgs_in_queue);
}

}  // extern "C"
#endif
