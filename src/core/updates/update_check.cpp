/*
 * Builds the update addresses, fetches the feed and decides whether it announces a newer version.
 * check_update_feed reads the body through read_json, takes the version with feed_version and
 * compares it with the running one as number lists. Success and failure both yield an object with
 * _newer and _error, so callers can test the same two members either way.
 */
#include "core/updates/update_check.h"

#include "core/service_hosts.h"
#include "core/util/utf8.h"

#include <algorithm>
#include <chrono>
#include <limits>
#include <utility>

namespace mireldev {

std::vector<long long> version_tuple(std::string_view version) {
    if (version.empty()) return {0};
    std::vector<long long> out;
    std::size_t start = 0;
    while (true) {
        const std::size_t dot = version.find('.', start);
        const std::string_view piece =
            version.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
        long long value = 0;
        for (char c : piece) {
            // Other characters are skipped, not treated as separators, so v2.1 gives {2, 1} and
            // 1.2.0-beta.3 gives {1, 2, 0, 3}.
            if (c < '0' || c > '9') continue;
            // The limit leaves room for multiplying by ten and adding 9. Once saturated, the value
            // stays at the maximum for the remaining digits.
            if (value > (std::numeric_limits<long long>::max() - 9) / 10) {
                value = std::numeric_limits<long long>::max();
            } else {
                value = value * 10 + (c - '0');
            }
        }
        out.push_back(value);
        if (dot == std::string_view::npos) break;
        start = dot + 1;
    }
    return out;
}

bool version_newer(std::string_view candidate, std::string_view running) {
    // Comparing numbers puts 1.10 above 1.9, which a text comparison would not. Length counts too:
    // 1.2.0 is newer than 1.2.
    return version_tuple(running) < version_tuple(candidate);
}

std::string update_feed_url(const Json& service_hosts) {
    return service_host(service_hosts, "updates") + "/mireldev/latest.json";
}

std::string update_download_page(const Json& service_hosts) {
    return service_host(service_hosts, "updates") + "/mireldev/";
}

std::string feed_version(const Json& feed) {
    if (!feed.is_object()) return {};
    auto it = feed.find("version");
    if (it == feed.end()) return {};
    if (it->is_string()) return trim(it->get<std::string>());
    if (it->is_number()) return trim(it->dump());
    return {};
}

namespace {
Json failure(const std::string& message) {
    Json r = Json::object();
    r["_newer"] = false;
    r["_error"] = message;
    return r;
}
}  // namespace

Json check_update_feed(HttpSession& session, const std::string& feed_url, std::string_view running_version,
                       std::chrono::milliseconds deadline) {
    try {
        RequestOptions opts;
        opts.connect_timeout = std::chrono::seconds(8);
        opts.read_timeout = std::chrono::seconds(8);
        opts.deadline = deadline;
        const HttpResponse resp = session.get(feed_url, {}, opts);
        JsonRead read = read_json(resp.body);
        if (!read.ok()) return failure(read.error);
        Json feed = std::move(read.value);
        if (!feed.is_object()) return failure("unexpected feed format");
        const std::string latest = feed_version(feed);
        // These two assignments overwrite members of the same names that the feed itself may
        // carry.
        feed["_newer"] = !latest.empty() && version_newer(latest, running_version);
        feed["_error"] = "";
        return feed;
    } catch (const HttpError& e) {
        const std::string msg = e.what();
        return failure(msg.empty() ? e.short_name() : msg);
    } catch (const std::exception& e) {
        // An empty _error is what success leaves, so an exception without text gets a fixed word
        // instead.
        const std::string msg = e.what();
        return failure(msg.empty() ? "error" : msg);
    }
}

}  // namespace mireldev
