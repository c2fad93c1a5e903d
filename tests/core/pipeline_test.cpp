/*
 * Checks the grant pipeline from stored JSON entries to what the user sees: statistics, deadline
 * lists, reminder and tray texts, calendar export and HTML report. Tests build a small JSON array
 * and pass it straight to the function under test, or first through pipeline_stats or
 * upcoming_and_overdue, whose results feed the report and the reminder. The current time is an
 * argument throughout, derived from one fixed date, so results do not depend on the day the tests
 * run. Expected texts are compared byte for byte in many places, so a change of wording, key order
 * or spacing shows up here.
 */
#include "core/pipeline/pipeline.h"

#include "core/pipeline/calendar.h"
#include "core/pipeline/deadlines.h"
#include "core/pipeline/pipeline_constants.h"
#include "core/pipeline/report.h"
#include "ics_strict.h"

#include <gtest/gtest.h>
#include <regex>

using namespace mireldev;
namespace chr = std::chrono;
using chr::year_month_day;

namespace {

// Some cases spell out dates next to this one, such as "2026-03-03" for today and "Mar 2, 2026"
// for yesterday, and the expected DTSTAMP and report heading contain it too. Moving this date
// means changing those literals as well.
constexpr year_month_day TODAY{chr::year{2026}, chr::March, chr::day{3}};

// Gives a local time with no zone attached, the type the report takes for its "Generated" line.
// The calendar needs utc_at instead, and the two chrono types do not convert into each other by
// accident.
chr::local_seconds at(year_month_day d, int h, int m, int s) {
    return chr::local_days{d} + chr::hours{h} + chr::minutes{m} + chr::seconds{s};
}

// Same arithmetic on the system clock, read as UTC, which is what the trailing Z of DTSTAMP stands
// for.
chr::sys_seconds utc_at(year_month_day d, int h, int m, int s) {
    return chr::sys_days{d} + chr::hours{h} + chr::minutes{m} + chr::seconds{s};
}

// "MM/DD/YYYY" of today plus `days`.
std::string due_in(int days) {
    // Going through sys_days lets the day count carry over month ends: March 3 minus 7 days
    // becomes 02/24/2026, where changing the day field alone would give an invalid date.
    const year_month_day d{chr::sys_days{TODAY} + chr::days{days}};
    char buf[16];
    // The text takes ten characters and a terminator, so 16 bytes are enough for four-digit years.
    // The casts are needed because chrono's month, day and year convert to numbers only
    // explicitly.
    std::snprintf(buf, sizeof buf, "%02u/%02u/%04d", static_cast<unsigned>(d.month()), static_cast<unsigned>(d.day()),
                  static_cast<int>(d.year()));
    return buf;
}

// Leaves out Link and Notes and gives every entry the same funder, so tests that need those
// fields, or a missing key, build their Json by hand.
Json entry(const std::string& title, const std::string& stage, const std::string& deadline,
           const std::string& amount = "") {
    return Json{{"Title", title}, {"Funder", "F"}, {"Stage", stage}, {"Deadline", deadline}, {"Amount", amount}};
}

// Whatever follows the last CR LF is kept as a final element, so "A\r\nB\r\n" gives "A", "B" and
// an empty string. The calendar test relies on that empty string to prove that the text ends with
// a line break. A bare CR or LF stays inside its line, where it can be detected.
std::vector<std::string> split_crlf(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t pos; (pos = text.find("\r\n", start)) != std::string::npos; start = pos + 2) {
        lines.push_back(text.substr(start, pos - start));
    }
    lines.push_back(text.substr(start));
    return lines;
}

}  // namespace

// ---- entries and statistics ----

TEST(PipelineEntries, FromASearchRowWithTheProfileAmount) {
    // The row holds its keys in another order than the expected entry and has two, Win and
    // _win_label, that must not be carried over. Close Date becomes Deadline, and the amount comes
    // from the second argument.
    const Json grant{{"Win", "70%"},        {"Title", "Food Access"}, {"Funder", "USDA"}, {"Close Date", "05/01/2026"},
                     {"Link", "https://x"}, {"_win_label", "Strong"}};
    const Json e = make_pipeline_entry(grant, "$25,000");
    // Comparing the dump rather than the object also pins the column order and the starting stage.
    EXPECT_EQ(e.dump(), R"({"Title":"Food Access","Funder":"USDA","Stage":"Interested","Deadline":"05/01/2026",)"
                        R"("Amount":"$25,000","Link":"https://x","Notes":""})");
    EXPECT_EQ(blank_pipeline_entry().dump(),
              R"({"Title":"","Funder":"","Stage":"Interested","Deadline":"","Amount":"","Link":"","Notes":""})");

    // Title and funder must both match exactly. A different letter case or one trailing blank
    // makes another entry, unlike the record labels, which are compared trimmed and without case.
    // A null pipeline contains nothing.
    const Json pipeline = Json::array({e});
    EXPECT_TRUE(in_pipeline(pipeline, "Food Access", "USDA"));
    EXPECT_FALSE(in_pipeline(pipeline, "Food Access", "HHS"));
    EXPECT_FALSE(in_pipeline(pipeline, "food access", "USDA"));
    EXPECT_FALSE(in_pipeline(pipeline, "Food Access ", "USDA"));
    EXPECT_FALSE(in_pipeline(Json(), "Food Access", "USDA"));
}

TEST(PipelineStatistics, EmptyPipeline) {
    // A null value and an object count as an empty pipeline, so a missing or malformed list gives
    // zeros instead of an error.
    for (const Json& p : {Json::array(), Json(), Json::object()}) {
        const PipelineStats s = pipeline_stats(p);
        EXPECT_EQ(s.count, 0);
        // The fixed stages are listed even at zero and in STAGES order. The size is asserted first
        // because the loop indexes by_stage.
        ASSERT_EQ(s.by_stage.size(), 5u);
        for (std::size_t i = 0; i < STAGES.size(); ++i) {
            EXPECT_EQ(s.by_stage[i].first, STAGES[i]);
            EXPECT_EQ(s.by_stage[i].second, 0);
        }
        EXPECT_EQ(s.requested, 0.0);
        EXPECT_EQ(s.awarded, 0.0);
        // With nothing awarded or declined the rate is 0 and not the result of dividing zero by
        // zero.
        EXPECT_EQ(s.win, 0.0);
    }
}

TEST(PipelineStatistics, CountsTotalsAndWinRate) {
    // Each entry covers one reading rule: an amount without digits, an amount inside a sentence, a
    // letter suffix, an empty stage, an unknown stage, a missing stage and an element that is no
    // object at all.
    Json p = Json::array({entry("a", "Awarded", "", "$10,000"), entry("b", "Declined", "", "$10,000"),
                          entry("c", "Declined", "", "n/a"), entry("d", "Declined", "", "Up to $2,500 per year"),
                          entry("e", "", "", "$1.5M"), entry("f", "Pending review", ""), Json{{"Title", "g"}},
                          Json("not an entry")});
    const PipelineStats s = pipeline_stats(p);
    EXPECT_EQ(s.count, 8);
    // Declined and awarded entries count towards the requested total too. "n/a" adds nothing, "Up
    // to $2,500 per year" adds 2500, and "$1.5M" adds 1.5 because the suffix is not applied. 1.5
    // is exact in binary, so plain equality works.
    EXPECT_EQ(s.requested, 10000 + 10000 + 2500 + 1.5);
    EXPECT_EQ(s.awarded, 10000);
    // One awarded out of four decided entries (1 awarded, 3 declined) is 25. The four undecided
    // entries do not enter the divisor, otherwise the rate would be 12.5.
    EXPECT_EQ(s.win, 25.0);
    EXPECT_EQ(s.stage_count("Interested"), 2);  // missing stage and a non-object entry
    EXPECT_EQ(s.stage_count("Declined"), 3);
    EXPECT_EQ(s.stage_count(""), 1);  // an empty stage text has a key of its own
    // Five fixed stages, then the two texts found only in the data. The extra ones come after the
    // fixed ones, so indexes 0 to 4 keep their meaning.
    ASSERT_EQ(s.by_stage.size(), 7u);
    EXPECT_EQ(s.by_stage[5].first, "");
    EXPECT_EQ(s.by_stage[6].first, "Pending review");

    // A number is read from its text form.
    EXPECT_EQ(pipeline_stats(Json::array({Json{{"Stage", "Awarded"}, {"Amount", 2500}}})).awarded, 2500.0);

    // The conversion to JSON writes by_stage as an object whose keys keep the order of the vector,
    // including the empty key.
    Json j = s;
    EXPECT_EQ(j["by_stage"].dump(),
              R"({"Interested":2,"Applying":0,"Submitted":0,"Awarded":1,"Declined":3,"":1,"Pending review":1})");
    EXPECT_EQ(j["count"], 8);
}

// 1 won and 7 lost is exactly 12.5 and shows as 12%, while 3 won and 5 lost is exactly 37.5 and
// shows as 38%. Both go to the even neighbour; rounding halves up would give 13% for the first. 2
// of 3 is no tie and rounds to 67%.
TEST(PipelineStatistics, WinRateDisplayRoundsHalvesToEven) {
    const struct {
        int won, lost;
        const char* shown;
    } cases[] = {{2, 1, "67%"}, {1, 7, "12%"}, {1, 3, "25%"}, {3, 5, "38%"}, {0, 0, "0%"}};
    for (const auto& c : cases) {
        Json p = Json::array();
        for (int i = 0; i < c.won; ++i) p.push_back(entry("w", "Awarded", ""));
        for (int i = 0; i < c.lost; ++i) p.push_back(entry("l", "Declined", ""));
        EXPECT_EQ(format_percent(pipeline_stats(p).win), c.shown) << c.won << "/" << c.lost;
    }
}

// ---- deadlines ----

TEST(PipelineDeadlines, UrgencyAroundTheFourteenDayWindow) {
    // Both ends of the window belong to it: 0 and 14 days are soon, 15 is later and -1 is overdue.
    // Text that gives no date has urgency none. The last two rows show that ISO dates and month
    // names are read as well as MM/DD/YYYY.
    const struct {
        std::string deadline;
        Urgency expected;
    } cases[] = {{due_in(-1), Urgency::overdue}, {due_in(0), Urgency::soon},       {due_in(14), Urgency::soon},
                 {due_in(15), Urgency::later},   {"TBD", Urgency::none},           {"", Urgency::none},
                 {"2026-03-03", Urgency::soon},  {"Mar 2, 2026", Urgency::overdue}};
    for (const auto& c : cases) EXPECT_EQ(deadline_urgency(c.deadline, TODAY), c.expected) << c.deadline;
}

TEST(PipelineDeadlines, OverdueAndSoonListsSkipDecidedAndUndated) {
    // The entries are deliberately out of date order, so the expected lists also prove the
    // sorting. "14.03.2025" is not a date form that is read here, so that entry lands in neither
    // list although it looks long past.
    const Json p = Json::array({
        entry("soon-5", "Applying", due_in(5)),
        entry("late-1", "Submitted", due_in(-1)),
        entry("won", "Awarded", due_in(-30)),
        entry("lost", "Declined", due_in(2)),
        entry("today", "Interested", due_in(0)),
        entry("far", "Interested", due_in(15)),
        entry("edge", "Other stage", due_in(14)),
        entry("late-9", "Interested", due_in(-9)),
        entry("bad", "Interested", "14.03.2025"),
        entry("soon-5b", "Interested", due_in(5)),
        Json{{"Title", "no stage"}, {"Deadline", due_in(3)}},
    });
    // Awarded and Declined entries drop out whatever their date, while an unknown stage or a
    // missing one is still treated as open. "far" is 15 days away and just misses the window.
    const DeadlineScan scan = upcoming_and_overdue(p, TODAY);
    // Reducing the items to title and day count makes a failed comparison easy to read and checks
    // order and values together.
    std::vector<std::pair<std::string, int>> overdue, soon;
    for (const auto& it : scan.overdue) overdue.emplace_back(json_text(it.entry, "Title"), it.days);
    for (const auto& it : scan.soon) soon.emplace_back(json_text(it.entry, "Title"), it.days);
    // Both lists run by ascending day count, so the longest overdue comes first: -9 before -1.
    // Entries due on the same day keep their pipeline order, as soon-5 and soon-5b do.
    EXPECT_EQ(overdue, (std::vector<std::pair<std::string, int>>{{"late-9", -9}, {"late-1", -1}}));
    EXPECT_EQ(soon, (std::vector<std::pair<std::string, int>>{
                        {"today", 0}, {"no stage", 3}, {"soon-5", 5}, {"soon-5b", 5}, {"edge", 14}}));
}

TEST(PipelineDeadlines, ReminderListsFiveOfEachWithFullCounts) {
    Json p = Json::array();
    // Added from least to most late, the reverse of the order in the message.
    for (int i = 1; i <= 7; ++i) p.push_back(entry("Late " + std::to_string(i), "Interested", due_in(-i)));
    const std::string msg = reminder_message(upcoming_and_overdue(p, TODAY));
    // The heading counts all seven while only the five most overdue are listed, so Late 2 and Late
    // 1 are missing. Days are shown without the minus sign, and the last line has no line break
    // after it.
    EXPECT_EQ(msg,
              "OVERDUE (7):\n"
              "  - Late 7  (7d late, " +
                  due_in(-7) +
                  ")\n"
                  "  - Late 6  (6d late, " +
                  due_in(-6) +
                  ")\n"
                  "  - Late 5  (5d late, " +
                  due_in(-5) +
                  ")\n"
                  "  - Late 4  (4d late, " +
                  due_in(-4) +
                  ")\n"
                  "  - Late 3  (3d late, " +
                  due_in(-3) + ")");
    // An empty scan gives an empty text, with no headings.
    EXPECT_EQ(reminder_message({}), "");
}

TEST(PipelineDeadlines, ReminderWithOnlySoonItemsBeginsWithAnEmptyLine) {
    // 80 code points, most of them two bytes each: the cut is by characters.
    std::string long_title;
    // Every second character is a two-byte one, so 80 characters take 120 bytes. The cut keeps 60
    // characters, or 90 bytes; cutting at 60 bytes would leave only 40 characters.
    for (int i = 0; i < 80; ++i) long_title += i % 2 ? "\xc3\xa9" : "a";
    // The deadline is repeated as it was stored, here in ISO form, and not rewritten as
    // MM/DD/YYYY. The entry without a title is still listed, which leaves three blanks between its
    // dash and the bracket.
    const Json p = Json::array({entry(long_title, "Applying", "2026-03-03"), entry("", "Applying", due_in(2))});
    const std::string msg = reminder_message(upcoming_and_overdue(p, TODAY));
    std::string cut;
    for (int i = 0; i < 60; ++i) cut += i % 2 ? "\xc3\xa9" : "a";
    EXPECT_EQ(msg, "\nDue within 14 days (2):\n  - " + cut + "  (0d, 2026-03-03)\n  -   (2d, " + due_in(2) + ")");
    // The tray text loses the two-blank indent before each dash and keeps everything else, the
    // leading line break included.
    EXPECT_EQ(tray_message(msg),
              "\nDue within 14 days (2):\n- " + cut + "  (0d, 2026-03-03)\n-   (2d, " + due_in(2) + ")");

    // With both sections present, the line break that begins the soon section becomes the blank
    // line between them. This is why a message with soon items only starts with an empty line.
    const Json both = Json::array({entry("A", "Applying", due_in(-2)), entry("B", "Applying", due_in(1))});
    EXPECT_EQ(reminder_message(upcoming_and_overdue(both, TODAY)), "OVERDUE (1):\n  - A  (2d late, " + due_in(-2) +
                                                                       ")\n\nDue within 14 days (1):\n  - B  (1d, " +
                                                                       due_in(1) + ")");
}

// ---- calendar ----

TEST(PipelineCalendar, FollowsTheIcalendarRules) {
    // The two undated entries come first on purpose: they give no event but still use up positions
    // 0 and 1, so the first UID must begin with grant-2. Awarded and Declined entries are exported
    // as well, unlike in the deadline lists.
    const Json items = Json::array({
        entry("Undated", "Interested", "TBD"),
        entry("Also undated", "Interested", ""),
        Json{{"Title", "Food, Shelter; Care"},
             {"Funder", "A\\B"},
             {"Stage", "Awarded"},
             {"Deadline", "03/15/2026"},
             {"Link", "https://x.org/a?b=1,2"}},
        Json{{"Title", "Line\nbreak"}, {"Deadline", "Dec 31, 2026"}},
        Json{{"Title", "Leap"}, {"Deadline", "2028-02-28"}, {"Stage", "Declined"}},
    });
    const IcsCalendar cal = build_ics(items, utc_at(TODAY, 14, 5, 9));
    EXPECT_EQ(cal.events, 3);

    // Comparing with an empty list, rather than testing for emptiness, makes a failure print the
    // problems found.
    EXPECT_EQ(testsupport::ics_strict_problems(cal.text), std::vector<std::string>{});

    // Every line ends with CR LF, the last one too; no bare CR or LF.
    EXPECT_EQ(cal.text.substr(cal.text.size() - 15), "END:VCALENDAR\r\n");
    auto lines = split_crlf(cal.text);
    // This is the remainder after the final CR LF. It has to go before the loop, which accepts no
    // empty line.
    ASSERT_EQ(lines.back(), "");
    lines.pop_back();
    for (const auto& l : lines) {
        EXPECT_EQ(l.find('\n'), std::string::npos) << l;
        EXPECT_EQ(l.find('\r'), std::string::npos) << l;
        EXPECT_FALSE(l.empty());
    }
    ASSERT_GE(lines.size(), 5u);
    EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + 4),
              (std::vector<std::string>{"BEGIN:VCALENDAR", "VERSION:2.0", "PRODID:-//CorvellGrantFinder//EN",
                                        "CALSCALE:GREGORIAN"}));
    // Thirteen lines make up the event and the fourteenth is the start of the next one, so an
    // extra line between two events would be noticed. DTEND is the day after the deadline because
    // an all-day event ends before that date. The comma in the link is escaped too.
    const std::vector<std::string> first_event(lines.begin() + 4, lines.begin() + 4 + 14);
    EXPECT_EQ(first_event, (std::vector<std::string>{
                               "BEGIN:VEVENT",
                               "UID:grant-2-20260315@" + std::string(ICS_UID_DOMAIN),
                               "DTSTAMP:20260303T140509Z",
                               "DTSTART;VALUE=DATE:20260315",
                               "DTEND;VALUE=DATE:20260316",
                               "SUMMARY:Grant deadline: Food\\, Shelter\\; Care",
                               "DESCRIPTION:Funder: A\\\\B | Stage: Awarded | https://x.org/a?b=1\\,2",
                               "BEGIN:VALARM",
                               "ACTION:DISPLAY",
                               "DESCRIPTION:Grant due soon: Food\\, Shelter\\; Care",
                               "TRIGGER:-P3D",
                               "END:VALARM",
                               "END:VEVENT",
                               "BEGIN:VEVENT",
                           }));
    // The number in the UID is the position in the pipeline, here 3, and the month-name date
    // appears in compact form.
    EXPECT_NE(cal.text.find("UID:grant-3-20261231@"), std::string::npos);
    EXPECT_NE(cal.text.find("DTEND;VALUE=DATE:20270101\r\n"), std::string::npos);  // across the year end
    EXPECT_NE(cal.text.find("SUMMARY:Grant deadline: Line\\nbreak\r\n"), std::string::npos);
    EXPECT_NE(cal.text.find("DESCRIPTION:Funder:  | Stage:  | \r\n"), std::string::npos);  // missing fields are empty
    EXPECT_NE(cal.text.find("DTEND;VALUE=DATE:20280229\r\n"), std::string::npos);          // leap day

    // Balanced components, every property a NAME:value or NAME;PARAM:value line.
    int depth = 0;
    // The pattern has no room for a continuation line, which starts with a blank, so the values in
    // this test must stay short enough not to be folded.
    const std::regex prop("^[A-Z-]+(;[A-Z-]+=[A-Z]+)?:.*$");
    for (const auto& l : lines) {
        EXPECT_TRUE(std::regex_match(l, prop)) << l;
        if (l.rfind("BEGIN:", 0) == 0) ++depth;
        if (l.rfind("END:", 0) == 0) --depth;
        // Checked after every line, this catches an END that comes before its BEGIN; the final
        // zero catches a BEGIN that is never closed.
        EXPECT_GE(depth, 0);
    }
    EXPECT_EQ(depth, 0);
}

TEST(PipelineCalendar, NothingDatedGivesNoEvents) {
    // "soon" is text but no date. The calendar is still complete, with its header and closing
    // line.
    const IcsCalendar cal = build_ics(Json::array({entry("x", "Interested", "soon")}), utc_at(TODAY, 0, 0, 0));
    EXPECT_EQ(cal.events, 0);
    EXPECT_EQ(cal.text,
              "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//CorvellGrantFinder//EN\r\nCALSCALE:GREGORIAN\r\n"
              "END:VCALENDAR\r\n");
}

// A CR followed by END:VEVENT used to end the event early for readers that
// take a bare CR as a line end. Every line break is now the escaped \n and
// every other control character but the tab is dropped.
TEST(PipelineCalendar, ControlCharactersCannotSplitTheCalendar) {
    // Some literals are split because a hex escape swallows all hex digits after it: "\x01B" would
    // be one character. The NUL is added as a single char, since a C string would end there.
    // Dropping the escape character leaves the visible "[31m" behind, as the expected value shows.
    const struct {
        const char* name;
        std::string title;
        std::string summary;  // the unfolded SUMMARY value
    } cases[] = {
        {"CR then END:VEVENT", "Food\rEND:VEVENT\rBEGIN:VEVENT", "Grant deadline: Food\\nEND:VEVENT\\nBEGIN:VEVENT"},
        {"CR LF is one break", "A\r\nB", "Grant deadline: A\\nB"},
        {"LF", "A\nB", "Grant deadline: A\\nB"},
        {"LF CR is two breaks", "A\n\rB", "Grant deadline: A\\n\\nB"},
        {"other controls dropped",
         std::string("A\x01"
                     "B\x1b"
                     "[31mC\x7f\x0b\x0c"
                     "D") +
             '\0' + "E",
         "Grant deadline: AB[31mCDE"},
        {"tab kept", "A\tB", "Grant deadline: A\tB"},
        {"escapes", "a\\;b,c:d", "Grant deadline: a\\\\\\;b\\,c:d"},
    };
    for (const auto& c : cases) {
        // The same text goes into title, funder and link, so the strict reader meets it in
        // DESCRIPTION as well as in SUMMARY.
        const Json items = Json::array({Json{{"Title", c.title},
                                             {"Funder", c.title},
                                             {"Stage", "Applying"},
                                             {"Deadline", "03/15/2026"},
                                             {"Link", c.title}}});
        const IcsCalendar cal = build_ics(items, utc_at(TODAY, 9, 0, 0));
        testsupport::IcsComponent root;
        EXPECT_EQ(testsupport::ics_strict_problems(cal.text, &root), std::vector<std::string>{}) << c.name;
        // A break that got through unescaped could close the event and open a second one, and this
        // count would then differ.
        ASSERT_EQ(root.children.size(), 1u) << c.name;
        const testsupport::IcsComponent& event = root.children[0];
        // Without this check the loop below would pass silently if the event had no SUMMARY.
        EXPECT_EQ(event.count("SUMMARY"), 1) << c.name;
        for (const auto& p : event.properties) {
            if (p.name == "SUMMARY") {
                EXPECT_EQ(p.value, c.summary) << c.name;
            }
        }
    }
}

// Lines longer than 75 octets are folded, never inside a UTF-8 character,
// and unfold to the original value.
TEST(PipelineCalendar, LongLinesFoldAtCharacterBoundaries) {
    const std::string emoji = "\xf0\x9f\x8e\x89";
    const std::string e_acute = "\xc3\xa9";
    const std::string euro = "\xe2\x82\xac";
    std::vector<std::string> titles;
    // The shifts of 0 to 3 bytes move the characters against the fold limit. As the longest one
    // has four bytes, the limit falls at different places inside the multi-byte sequences.
    for (int shift = 0; shift < 4; ++shift) {
        std::string mixed(static_cast<std::size_t>(shift), 'x');
        // Sixty characters in the pattern of four, two and three bytes come to 180 octets, enough
        // for more than one fold.
        for (int i = 0; i < 60; ++i) mixed += i % 3 == 0 ? emoji : i % 3 == 1 ? e_acute : euro;
        titles.push_back(mixed);
    }
    titles.push_back(std::string(400, 'a'));
    // The property name and fixed words take 24 octets, which leaves 51 for the title.
    std::string exact(75 - std::string("SUMMARY:Grant deadline: ").size(), 'b');
    titles.push_back(exact);        // exactly 75 octets: not folded
    titles.push_back(exact + "c");  // 76 octets: folded once
    for (const std::string& title : titles) {
        const Json items = Json::array({Json{{"Title", title}, {"Deadline", "03/15/2026"}}});
        const IcsCalendar cal = build_ics(items, utc_at(TODAY, 9, 0, 0));
        testsupport::IcsComponent root;
        // The reader hands back the unfolded value, so equality below shows that folding neither
        // lost nor added a byte.
        EXPECT_EQ(testsupport::ics_strict_problems(cal.text, &root), std::vector<std::string>{}) << title;
        ASSERT_EQ(root.children.size(), 1u);
        for (const auto& p : root.children[0].properties) {
            if (p.name == "SUMMARY") {
                EXPECT_EQ(p.value, "Grant deadline: " + title);
            }
        }
    }
    // Finding the next property directly after the title proves that no fold was made at exactly
    // 75 octets.
    EXPECT_NE(build_ics(Json::array({Json{{"Title", exact}, {"Deadline", "03/15/2026"}}}), utc_at(TODAY, 0, 0, 0))
                  .text.find("SUMMARY:Grant deadline: " + exact + "\r\nDESCRIPTION"),
              std::string::npos);
    EXPECT_EQ(ics_fold(std::string(76, 'z')), std::string(75, 'z') + "\r\n z");
    // The two-byte character would occupy octets 75 and 76, so it moves whole to the next line and
    // leaves the first at 74.
    EXPECT_EQ(ics_fold(std::string(74, 'z') + e_acute), std::string(74, 'z') + "\r\n " + e_acute);
}

// ---- report ----

TEST(PipelineReport, EscapesEveryFieldAndDrawsBars) {
    // Stage counts of 4, 2 and 1 are chosen for round bar widths. Bars are scaled to the largest
    // stage and not to the total: 4 gives 100%, 2 gives 50% and 1 gives 25%.
    Json p = Json::array();
    for (int i = 0; i < 4; ++i) p.push_back(entry("i" + std::to_string(i), "Interested", ""));
    p.push_back(entry("a1", "Applying", ""));
    p.push_back(entry("a2", "Applying", ""));
    p.push_back(Json{{"Title", "<b>Bold</b> & co"},
                     {"Funder", "<F&>"},
                     {"Stage", "Submitted"},
                     {"Deadline", "<d>"},
                     {"Amount", "<$5>"},
                     {"Link", "https://x?a=1&b=2"},
                     {"Notes", "say \"hi\" <script>"}});
    const std::string html = build_html_report(pipeline_stats(p), p, {}, {}, at(TODAY, 14, 5, 0));

    // Quotes stay as they are in the notes, because the fields are written as element text and not
    // inside attributes.
    for (const char* s :
         {"<td>&lt;b&gt;Bold&lt;/b&gt; &amp; co</td>", "<td>&lt;F&amp;&gt;</td>", "<td>&lt;d&gt;</td>",
          "<td>&lt;$5&gt;</td>", "<td>https://x?a=1&amp;b=2</td>", "<td>say \"hi\" &lt;script&gt;</td>"}) {
        EXPECT_NE(html.find(s), std::string::npos) << s;
    }
    EXPECT_EQ(html.find("<script>"), std::string::npos);
    EXPECT_EQ(html.find("<a "), std::string::npos);  // links are text
    for (const char* s : {"<span class='lbl'>Interested</span><span class='bar' style='width:100%'></span><span "
                          "class='num'>4</span>",
                          "<span class='lbl'>Applying</span><span class='bar' style='width:50%'>",
                          "<span class='lbl'>Submitted</span><span class='bar' style='width:25%'>",
                          "<span class='lbl'>Awarded</span><span class='bar' style='width:0%'>",
                          "<span class='lbl'>Declined</span><span class='bar' style='width:0%'>"}) {
        EXPECT_NE(html.find(s), std::string::npos) << s;
    }
    EXPECT_NE(html.find("<p>Generated March 03, 2026 14:05</p>"), std::string::npos);
    EXPECT_NE(html.find("<div class='kpi'><b>7</b>Opportunities</div>"), std::string::npos);
    // The amount is read from the raw "<$5>" and not from its escaped form; the other six entries
    // have an empty amount.
    EXPECT_NE(html.find("<b>$5</b>Total requested"), std::string::npos);
    EXPECT_NE(html.find("<b>0%</b>Win rate (decided)"), std::string::npos);
    EXPECT_EQ(html.find("Alerts"), std::string::npos);
    EXPECT_NE(html.find("<th>Title</th><th>Funder</th><th>Stage</th><th>Deadline</th><th>Amount</th><th>Link</th>"
                        "<th>Notes</th>"),
              std::string::npos);
    EXPECT_NE(html.find("<p class='foot'>Drafts are prepared for human review; nothing is auto-submitted.</p>"),
              std::string::npos);
    EXPECT_NE(html.find("<meta charset='utf-8'><title>Grant Pipeline Report</title>"), std::string::npos);
}

TEST(PipelineReport, AlertSectionsOnlyWhenPresent) {
    // The third entry has an empty stage and no date, so it belongs to the pipeline but to no
    // alert list.
    const Json p = Json::array(
        {entry("Late <1>", "Applying", due_in(-3)), entry("Soon & near", "Applying", due_in(4)), entry("", "", "")});
    const DeadlineScan scan = upcoming_and_overdue(p, TODAY);
    const auto now = at(TODAY, 9, 0, 0);
    const std::string both = build_html_report(pipeline_stats(p), p, scan.overdue, scan.soon, now);
    EXPECT_NE(both.find("<h2>Alerts</h2><h3 class='red'>Overdue</h3><ul><li>Late &lt;1&gt; - " + due_in(-3) +
                        " (3 days late)</li></ul><h3 class='orange'>Due soon</h3><ul><li>Soon &amp; near - " +
                        due_in(4) + " (in 4 days)</li></ul>"),
              std::string::npos);
    // An empty stage shows in no bar.
    EXPECT_NE(both.find("<span class='lbl'>Interested</span><span class='bar' style='width:0%'></span><span "
                        "class='num'>0</span>"),
              std::string::npos);

    // Each list is passed separately, and an empty one removes its own heading. The Alerts heading
    // stays as long as one of them has items.
    const std::string soon_only = build_html_report(pipeline_stats(p), p, {}, scan.soon, now);
    EXPECT_NE(soon_only.find("<h2>Alerts</h2><h3 class='orange'>"), std::string::npos);
    EXPECT_EQ(soon_only.find("Overdue"), std::string::npos);
    const std::string late_only = build_html_report(pipeline_stats(p), p, scan.overdue, {}, now);
    EXPECT_EQ(late_only.find("Due soon"), std::string::npos);

    const std::string empty = build_html_report(pipeline_stats(Json::array()), Json::array(), {}, {}, now);
    EXPECT_EQ(empty.find("Alerts"), std::string::npos);
    // No cell means no table row; the column headings use th and are not affected.
    EXPECT_EQ(empty.find("<td>"), std::string::npos);
    std::size_t zero_bars = 0;
    // Moving one character past each match is enough to find the next one. All five bars must be
    // at 0% even though the largest stage count, which sets the scale, is itself zero.
    for (std::size_t pos = 0; (pos = empty.find("style='width:0%'", pos)) != std::string::npos; ++pos) ++zero_bars;
    EXPECT_EQ(zero_bars, 5u);
}
