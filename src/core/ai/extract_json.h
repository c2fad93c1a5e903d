#pragma once
// Tolerant reader of JSON in a model's reply: models often wrap their JSON in
// a Markdown code fence or surround it with a sentence of prose.
#include "core/util/json.h"

#include <string_view>

namespace mireldev {

// The JSON value found in `reply`, or a null value when there is none.
// Order of attempts: the whole text (after removing one opening ``` or
// ```json and one closing ```, only at the very ends), then the span from
// the first "[" to the last "]", then the span from the first "{" to the
// last "}". Arrays are tried before objects, so prose around an object that
// holds one array yields that inner array: callers check the type.
// Never throws.
Json extract_json(std::string_view reply);

}  // namespace mireldev
