#pragma once
// Everything the assistant knows, with no window code: the guide and persona
// that make up the model's system text, the folding of a conversation into
// one prompt (every model client is single-turn), a built-in FAQ that answers
// without any model, and the conversion of plain text into safe HTML for the
// chat transcript.
#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace mireldev {

// The application guide: the model's only source about features.
extern const std::string_view APP_GUIDE;
// Who Mirel is and how she answers.
extern const std::string_view MIREL_PERSONA;
// The six questions offered as buttons, in order.
extern const std::array<std::string_view, 6> SUGGESTED;

struct FaqEntry {
    std::vector<std::string_view> triggers;  // lower case
    std::string_view answer;
};
// The built-in answers; order matters (ties go to the earlier entry).
const std::vector<FaqEntry>& FAQ();
// The answer when no entry matches.
extern const std::string_view FALLBACK;

// One exchange of the conversation: the question as sent and the answer as
// shown.
struct Turn {
    std::string q;
    std::string a;
};

// The full system text: persona, guide and, when `state` is not empty, the
// live state of the user's application.
std::string mirel_system(std::string_view state);
// The one prompt: the last `max_turns` complete turns, then the question.
std::string mirel_prompt(const std::vector<Turn>& history, std::string_view question, std::size_t max_turns = 6);

// The score of each FAQ entry for `question` (index = entry).
std::vector<int> faq_scores(std::string_view question);
// The best FAQ answer for `question` (nullopt: none), or FALLBACK.
std::string offline_answer(std::optional<std::string_view> question);
// True when some FAQ entry answers `question`.
bool is_offline_capable(std::string_view question);

// Plain text as HTML for the transcript. Nothing of the text is ever taken
// as mark-up: &, < and > are escaped; paragraphs and bullet lists are the
// only structure added.
std::string to_html(std::optional<std::string_view> text);

}  // namespace mireldev
