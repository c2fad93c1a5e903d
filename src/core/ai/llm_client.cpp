/*
 * Sends one system text and one prompt to the configured model service and returns the reply's
 * text. call_llm resolves the provider, model, key and address, rejects incomplete settings before
 * any request, and picks one of three functions by provider kind. Each of those fills an
 * LlmTarget, has the matching request built for it and hands both to `send`, which does the
 * network work and turns failures into LlmError. The target goes along to the end because the
 * error messages and the reply reader need it too.
 */
#include "core/ai/llm_client.h"

#include "core/ai/llm_wire.h"
#include "core/http/http_session.h"
#include "core/service_hosts.h"
#include "core/util/utf8.h"

#include <memory>

namespace mireldev {

namespace {
// A limit of zero or less means no limit. With an own time of 60 s, a limit of 20 s gives 20 s,
// while a limit of 0 or 90 s leaves 60 s: the caller can shorten a wait but not lengthen it.
std::chrono::milliseconds shorter(std::chrono::milliseconds own, std::chrono::milliseconds limit) {
    return limit.count() > 0 && limit < own ? limit : own;
}

// One request, no retry. Every failure leaves as an LlmError in the user's
// words; the key travels only in a header and is kept out of every message.
std::string send(const LlmTarget& target, const LlmRequest& request, HttpSession* session, LlmTimeouts limit) {
    RequestOptions opts;
    opts.headers = request.headers;
    opts.connect_timeout = shorter(request.connect_timeout, limit.connect);
    opts.read_timeout = shorter(request.read_timeout, limit.read);
    opts.deadline = shorter(request.deadline, limit.total);
    // Lets an error status come back as a normal response, so that its body is at hand for
    // status_message below.
    opts.allow_error_status = true;

    HttpResponse response;
    try {
        // Lives until the end of the try block, which is long enough for the request; `session`
        // must not be used after it, since it may point to this object.
        std::unique_ptr<HttpSession> own;  // no session given: a plain one-off request
        if (!session) {
            own = std::make_unique<HttpSession>();
            session = own.get();
        }
        response = session->post_json(request.url, dump_compact(request.body), opts);
    } catch (const HttpError& e) {
        // Gives an error status the same wording whether it arrives as an exception or as a
        // response.
        if (e.kind() == HttpErrorKind::status) throw LlmError(status_message(target, e.status(), e.body()));
        throw LlmError(network_message(target, e.what()));
    } catch (const std::exception& e) {
        throw LlmError(network_message(target, e.what()));
    }
    // Stands after the try block, so this LlmError cannot be caught there and reworded as a
    // network failure.
    if (response.status >= 400) throw LlmError(status_message(target, response.status, response.body));
    return reply_text(target, response.body);
}

std::string anthropic_endpoint(const Json& service_hosts) {
    return service_host(service_hosts, "anthropic") + "/v1/messages";
}
}  // namespace

// Can be called without call_llm: an empty model becomes DEFAULT_MODEL, and an empty endpoint is
// looked up with no host overrides.
std::string call_anthropic(std::string_view key, std::string_view model, std::string_view system,
                           std::string_view prompt, HttpSession* session, int max_tokens, std::string_view endpoint,
                           LlmTimeouts limit) {
    LlmTarget target;
    target.kind = ProviderKind::anthropic;
    target.label = "Anthropic";
    // Holds the full address including its path here, unlike the other two functions, which store
    // a base address.
    target.base_url = endpoint.empty() ? anthropic_endpoint(Json()) : std::string(endpoint);
    target.model = model.empty() ? std::string(DEFAULT_MODEL) : std::string(model);
    target.key = std::string(key);
    return send(target, anthropic_request(target, system, prompt, max_tokens), session, limit);
}

// The label is a parameter because call_llm uses this function for different providers and passes
// the short name of the chosen one.
std::string call_openai_compatible(std::string_view base_url, std::string_view key, std::string_view model,
                                   std::string_view system, std::string_view prompt, HttpSession* session,
                                   int max_tokens, std::string_view label, LlmTimeouts limit) {
    LlmTarget target;
    target.kind = ProviderKind::openai;
    target.label = std::string(label);
    target.base_url = without_trailing_slashes(base_url);
    target.model = std::string(model);
    target.key = std::string(key);
    return send(target, openai_request(target, system, prompt, max_tokens), session, limit);
}

std::string call_gemini(std::string_view base_url, std::string_view key, std::string_view model,
                        std::string_view system, std::string_view prompt, HttpSession* session, int max_tokens,
                        LlmTimeouts limit) {
    LlmTarget target;
    target.kind = ProviderKind::gemini;
    target.label = "Google Gemini";
    target.base_url = without_trailing_slashes(base_url);
    target.model = std::string(model);
    target.key = std::string(key);
    return send(target, gemini_request(target, system, prompt, max_tokens), session, limit);
}

std::string call_llm(const LlmSettings& settings, std::string_view system, std::string_view prompt,
                     HttpSession* session, int max_tokens, const Json& service_hosts, LlmTimeouts limit) {
    const ProviderSpec spec = provider_spec(settings.provider, service_hosts);
    const std::string model = resolve_model(settings);
    // Key and address are trimmed before they are tested, so a field holding just blanks counts as
    // not filled in.
    const std::string key = trim(settings.api_key);
    std::string base_url = trim(settings.base_url);
    // The user's address wins over the provider's own.
    if (base_url.empty()) base_url = spec.base_url;

    if (spec.needs_key && key.empty()) throw LlmError(short_name(spec) + " needs an API key. Add one in Settings.");
    // Only this kind is checked, since it can be a provider with no preset address.
    if (spec.kind == ProviderKind::openai && base_url.empty()) {
        throw LlmError("No API base URL set for this provider. Add it in Settings.");
    }
    switch (spec.kind) {
        case ProviderKind::anthropic:
            // The base-address field does not apply: the endpoint is the vendor's.
            return call_anthropic(key, model, system, prompt, session, max_tokens, anthropic_endpoint(service_hosts),
                                  limit);
        case ProviderKind::gemini: return call_gemini(base_url, key, model, system, prompt, session, max_tokens, limit);
        // Leaves the switch for the shared call below, which also gives the function a return on
        // every path.
        case ProviderKind::openai: break;
    }
    return call_openai_compatible(base_url, key, model, system, prompt, session, max_tokens, short_name(spec), limit);
}

}  // namespace mireldev
