// The passage library: the heading splitter, the query sanitiser, stale
// flags, and the SQLite store with its search, import, damage and backup.
#include "core/library/library.h"

#include "core/documents/docx_writer.h"
#include "passage_maker.h"
#include "pdf_maker.h"
#include "temp_home.h"
#include "test_files.h"

#include <fstream>
#include <gtest/gtest.h>

using namespace mireldev;
using namespace std::chrono;
namespace fs = std::filesystem;
using testsupport::passage;

namespace {

// The tests count passages from zero, so each needs a library that starts out empty. The
// connection lives as long as the returned pointer.
std::unique_ptr<Library> fresh_library() { return Library::open(testsupport::temp_home() / "lib" / "library.sqlite3"); }

}  // namespace

TEST(LibrarySplitter, CutsAtHeadingsAndGuessesKinds) {
    // The first line has no body of its own before the next heading, so it yields no section and
    // four remain. The other details to keep are the two body lines under the need heading, which
    // are joined with a space, and the colon after "Program Evaluation", which is dropped from the
    // heading.
    const std::string text =
        "Riverbend Youth Proposal 2026\n"
        "\n"
        "Mission\n"
        "We help young people in Riverbend find work and purpose.\n"
        "\n"
        "Statement of Need\n"
        "One in four young adults in the county is out of work.\n"
        "Many left school early.\n"
        "\n"
        "Program Evaluation:\n"
        "We measure placements at six and twelve months.\n"
        "\n"
        "Budget Justification\n"
        "Staff costs are 60 percent of the request.\n";
    const auto sections = split_at_headings(text);
    // An assertion that stops the test, because the lines below index into the list.
    ASSERT_EQ(sections.size(), 4u);
    EXPECT_EQ(sections[0].heading, "Mission");
    EXPECT_EQ(sections[1].heading, "Statement of Need");
    EXPECT_EQ(sections[1].text, "One in four young adults in the county is out of work. Many left school early.");
    EXPECT_EQ(sections[2].heading, "Program Evaluation");
    EXPECT_EQ(sections[3].heading, "Budget Justification");

    // Several headings share a word, such as Program or Statement, so the kind has to come from
    // the more telling word. A heading with no known word falls back to other.
    const struct {
        const char* heading;
        SectionKind kind;
    } kinds[] = {
        {"Mission", SectionKind::mission},
        {"Our History", SectionKind::history},
        {"Organizational Capacity", SectionKind::capacity},
        {"Statement of Need", SectionKind::need},
        {"Program Design", SectionKind::program_design},
        {"Program Evaluation", SectionKind::evaluation},
        {"Budget Justification", SectionKind::budget},
        {"Sustainability Plan", SectionKind::sustainability},
        {"Nondiscrimination Statement", SectionKind::equity},
        {"Appendix", SectionKind::other},
    };
    for (const auto& c : kinds) EXPECT_EQ(guess_section_kind(c.heading), c.kind) << c.heading;
}

TEST(LibrarySplitter, SurvivesHostileText) {
    // Empty input, blank lines only, one enormous line, bytes that are not valid UTF-8, and a
    // heading after a thousand line breaks. Any number of sections is accepted; what matters is
    // that the splitter returns and keeps to its limits.
    const std::string cases[] = {"", "\n\n\n", std::string(300'000, 'x'), "\xff\xfe Mission\n\xc3\n",
                                 std::string(1000, '\n') + "A\nb"};
    for (const auto& c : cases) {
        for (const auto& s : split_at_headings(c)) {
            // The text limit is in bytes with four bytes of tolerance. The heading limit is in
            // characters, and a UTF-8 character takes up to four bytes, hence the factor.
            EXPECT_LE(s.text.size(), SPLIT_TEXT_MAX_BYTES + 4);
            EXPECT_LE(s.heading.size(), SPLIT_HEADING_MAX_CHARS * 4);
        }
    }
}

TEST(LibraryQuery, HostileQueriesAreSearchedAsPlainWords) {
    auto lib = fresh_library();
    lib->add(passage("Evaluation plan", SectionKind::evaluation, "We evaluate outcomes with a pre and post survey."));
    // Holds the words drop, table and near, so queries that look like SQL or search operators have
    // something to find when they are taken as plain words.
    lib->add(passage("Drop table", SectionKind::other, "The words drop and table and near appear here."));
    const struct {
        std::string typed;
        // A lower bound, not an exact count. With 0 the case only demands that the search does not
        // throw; with 1 the words must also be found, as for "NEAR(", which has to look for the
        // word near.
        std::size_t at_least;
    } cases[] = {
        {"\"", 0},
        {"\"evaluate", 1},
        {"'; DROP TABLE passages; --", 0},
        {"'; DROP TABLE", 1},
        {"NEAR(", 1},
        {"NEAR(drop table, 2)", 0},
        {"*", 0},
        {"eval*", 1},
        {"evaluate OR", 0},
        {"AND NOT -", 0},
        {"title:drop", 0},
        {"^drop", 1},
        {"(((", 0},
        {std::string(10'000, 'a'), 0},
        {std::string(5'000, '"') + "evaluate", 1},
        {"\xF0\x9F\x98\x80 evaluate", 0},
        {"\xF0\x9F\x98\x80", 0},
        {"\xff\xfe", 0},
        {std::string("evaluate\0drop", 13), 0},
    };
    for (const auto& c : cases) {
        std::vector<LibraryHit> hits;
        // The message is cut to 40 bytes because some of the queries are thousands of characters
        // long.
        EXPECT_NO_THROW(hits = lib->search(c.typed)) << c.typed.substr(0, 40);
        EXPECT_GE(hits.size(), c.at_least) << c.typed.substr(0, 40);
    }
    // Both passages are still there, so nothing typed was run as a statement.
    EXPECT_EQ(lib->count(), 2u);
    // Each word is quoted, which strips operators such as NEAR of their meaning in the full-text
    // syntax. The words are joined with AND, and only the last one gets a star, since it may still
    // be half typed.
    EXPECT_EQ(fts_query("a \"b\" NEAR("), "\"a\" AND \"b\" AND \"NEAR\"*");
    // A query with no words becomes an empty string rather than an expression the full-text engine
    // would reject.
    EXPECT_EQ(fts_query("  ;;; "), "");
    EXPECT_LE(query_words(std::string(10'000, 'a') + " b c").size(), QUERY_MAX_WORDS);
}

TEST(LibrarySearch, RanksHighlightsAndMatchesWordForms) {
    auto lib = fresh_library();
    // The fourth argument is the approval and the fifth the tags. This passage has "evaluation" in
    // its title and text, the next one only in its text, which decides their order below.
    const auto eval = lib->add(passage("Evaluation plan", SectionKind::evaluation,
                                       "An external evaluation of the mentoring program measures outcomes yearly.",
                                       true, {"youth", "federal"}));
    const auto mention =
        lib->add(passage("Program design", SectionKind::program_design,
                         "Mentors meet weekly. A short evaluation closes each term.", false, {"youth"}));
    lib->add(passage("Mission", SectionKind::mission, "We feed families across the valley.", true, {"food"}));

    // "evaluate" finds "evaluation"; the title match ranks first.
    auto hits = lib->search("evaluate");
    ASSERT_EQ(hits.size(), 2u);
    EXPECT_EQ(hits[0].passage.id, eval);
    EXPECT_EQ(hits[1].passage.id, mention);
    EXPECT_NE(hits[1].snippet.find(std::string(HIGHLIGHT_OPEN) + "evaluation" + std::string(HIGHLIGHT_CLOSE)),
              std::string::npos)
        << hits[1].snippet;

    // The word being typed matches as a prefix; tags are searched too.
    EXPECT_EQ(lib->search("mentor").size(), 2u);
    EXPECT_EQ(lib->search("fam").size(), 1u);
    EXPECT_EQ(lib->search("federal").size(), 1u);

    LibraryFilter approved;
    approved.approved_only = true;
    // Both passages match the word but only the first is approved.
    EXPECT_EQ(lib->search("evaluate", approved).size(), 1u);
    LibraryFilter by_kind;
    by_kind.kind = SectionKind::program_design;
    EXPECT_EQ(lib->search("evaluate", by_kind).size(), 1u);
    LibraryFilter by_tag;
    by_tag.tag = "food";
    // An empty query does not mean no result: it lists whatever passes the filter, and without a
    // filter all three passages.
    EXPECT_EQ(lib->search("", by_tag).size(), 1u);
    by_tag.tag = "foo";  // whole tags only
    EXPECT_EQ(lib->search("", by_tag).size(), 0u);
    EXPECT_EQ(lib->search("").size(), 3u);
    // Each tag appears once and in alphabetical order, although two passages carry "youth".
    EXPECT_EQ(lib->tags(), (std::vector<std::string>{"federal", "food", "youth"}));
}

TEST(LibrarySearch, RanksByFieldFrequencyAndLength) {
    auto lib = fresh_library();
    const std::string filler = " The program serves the county through the year with staff and volunteers.";
    // Twenty copies of the filler make one passage much longer than the others without adding the
    // searched word, so length is the only thing that separates it from the short one.
    std::string long_text;
    for (int i = 0; i < 20; ++i) long_text += filler;
    // Added before the title match yet expected after it, so the order of insertion cannot produce
    // the expected ranking by accident.
    const auto in_tag = lib->add(passage("Overview", SectionKind::other, "Nothing here" + filler, true, {"housing"}));
    const auto in_title = lib->add(passage("Housing", SectionKind::need, "Nothing here" + filler));
    const auto often = lib->add(passage("Need A", SectionKind::need, "Housing, housing and housing." + filler));
    const auto once_short = lib->add(passage("Need B", SectionKind::need, "Housing matters." + filler));
    const auto once_long = lib->add(passage("Need C", SectionKind::need, "Housing matters." + long_text));

    // Title over tags over text; in the text, more often first, then shorter.
    const auto hits = lib->search("housing");
    std::vector<std::int64_t> order;
    order.reserve(hits.size());
    for (const auto& h : hits) order.push_back(h.passage.id);
    // Comparing the whole list also checks that all five passages were found.
    EXPECT_EQ(order, (std::vector<std::int64_t>{in_title, in_tag, often, once_short, once_long}));
}

TEST(LibrarySearch, SnippetShowsTheBestWindowWithItsMatchesMarked) {
    auto lib = fresh_library();
    std::string lead;
    // Forty numbered words, word0 to word39, none of which is searched for. They push a match far
    // enough into the text that the snippet must be cut.
    for (int i = 0; i < 40; ++i) lead += "word" + std::to_string(i) + " ";
    const auto mark = [](const std::string& w) {
        return std::string(HIGHLIGHT_OPEN) + w + std::string(HIGHLIGHT_CLOSE);
    };
    const struct {
        const char* typed;
        std::string text;
        std::string title;
        // Pieces the snippet must contain, markers included. The two flags after it say whether an
        // ellipsis stands at the start and at the end.
        std::vector<std::string> has;  // in this order
        bool starts_cut;
        bool ends_cut;
    } cases[] = {
        // A short text is whole, its trailing stop kept.
        {"evaluate", "An evaluation each term.", "Plan", {"An " + mark("evaluation") + " each term."}, false, false},
        // A late match: the window starts just before it.
        {"mentors", lead + "Mentors meet youth weekly. " + lead, "Plan", {mark("Mentors") + " meet youth"}, true, true},
        // The window with both words wins over an earlier one with one.
        {"pantry volunteers",
         "The pantry opens. " + lead + lead + "Our pantry relies on volunteers every week." + lead,
         "Plan",
         {mark("pantry") + " relies on " + mark("volunteers")},
         true,
         true},
        // Found only in the title: the text's start, nothing marked.
        {"budget", lead, "Budget", {"word0 word1"}, false, true},
        // The word still being typed is marked whole.
        {"famil", "We feed families.", "Plan", {"We feed " + mark("families") + "."}, false, false},
    };
    for (const auto& c : cases) {
        const auto id = lib->add(passage(c.title, SectionKind::other, c.text));
        const auto hits = lib->search(c.typed);
        // The passage is found by its id, so the check does not depend on its rank.
        const auto hit = std::find_if(hits.begin(), hits.end(), [&](const auto& h) { return h.passage.id == id; });
        // Stops here if the passage is missing, because the iterator is dereferenced next.
        ASSERT_NE(hit, hits.end()) << c.typed;
        const std::string& snippet = hit->snippet;
        std::size_t at = 0;
        for (const auto& part : c.has) {
            // The search resumes where the previous piece was found, which enforces the order.
            // After a miss the position is npos, so later pieces fail as well.
            at = snippet.find(part, at);
            EXPECT_NE(at, std::string::npos) << c.typed << ": " << snippet;
        }
        EXPECT_EQ(snippet.starts_with("…"), c.starts_cut) << c.typed << ": " << snippet;
        EXPECT_EQ(snippet.ends_with("…"), c.ends_cut) << c.typed << ": " << snippet;
        if (c.title == std::string("Budget")) {
            EXPECT_EQ(snippet.find(HIGHLIGHT_OPEN), std::string::npos) << snippet;
        }
        // Removed so that the next case searches a library holding only its own passage.
        lib->remove(id);
    }
}

TEST(LibrarySearch, SeesChangesMadeHereAndThroughAnotherConnection) {
    auto lib = fresh_library();
    const auto id = lib->add(passage("Housing need", SectionKind::need, "Rents rose.", false, {"city"}));
    LibraryFilter approved;
    approved.approved_only = true;
    LibraryFilter city;
    city.tag = "city";
    EXPECT_TRUE(lib->search("rents", approved).empty());
    EXPECT_EQ(lib->search("rents", city).size(), 1u);

    // Edits here: approval, kind, tags and removal reach the next search.
    auto p = *lib->get(id);
    p.approved = true;
    // Replaces the whole tag list, so the passage must disappear from the filter on "city", even
    // though its text still matches.
    p.tags = {"county"};
    EXPECT_TRUE(lib->update(p));
    EXPECT_EQ(lib->search("rents", approved).size(), 1u);
    EXPECT_TRUE(lib->search("rents", city).empty());

    // An import runs on its own connection: its passages are found here.
    {
        // A second connection to the same file, closed at the end of this block while the first
        // stays open. The first must notice the new passage by itself; anything it remembers
        // between searches has to be renewed when the file changes.
        auto other = Library::open(lib->path());
        other->add(passage("Rents", SectionKind::need, "Rents rose again.", true, {"city"}));
    }
    EXPECT_EQ(lib->search("rents").size(), 2u);
    // Only the new passage has the tag, as the first one was moved to "county" above.
    EXPECT_EQ(lib->search("rents", city).size(), 1u);
    EXPECT_TRUE(lib->remove(id));
    EXPECT_EQ(lib->search("rents").size(), 1u);
}

TEST(LibraryStore, AddEditDuplicateRemove) {
    auto lib = fresh_library();
    const auto id = lib->add(passage("History", SectionKind::history, "Founded by neighbours.", true, {"a", "b"}));
    auto got = lib->get(id);
    ASSERT_TRUE(got);
    EXPECT_EQ(got->tags, (std::vector<std::string>{"a", "b"}));
    got->text = "Founded by neighbours in a church basement.";
    EXPECT_TRUE(lib->update(*got));
    // A word added by the edit can be found at once, and a word from before the edit still finds
    // one passage, not an old and a new version of it.
    EXPECT_EQ(lib->search("basement").size(), 1u);
    EXPECT_EQ(lib->search("neighbours").size(), 1u);

    const auto copy = lib->duplicate(id);
    ASSERT_NE(copy, 0);
    EXPECT_EQ(lib->get(copy)->title, "History (copy)");
    // The original is approved but its copy is not: a duplicate has to be approved on its own.
    EXPECT_FALSE(lib->get(copy)->approved);
    EXPECT_TRUE(lib->remove(id));
    // Removing the same id twice reports false the second time and changes nothing.
    EXPECT_FALSE(lib->remove(id));
    // The match left is the copy, which was made after the edit and so carries the new wording.
    EXPECT_EQ(lib->search("basement").size(), 1u);
    EXPECT_EQ(lib->count(), 1u);
    // Zero stands for "no passage", which is why the successful copy above is compared with it.
    EXPECT_EQ(lib->duplicate(9999), 0);
}

TEST(LibraryStale, FlagsOldReviewsOldYearsAndProfileFigures) {
    OrgProfile profile;
    // The number of staff is read out of this sentence, next to another figure, 2,000 families,
    // that must not be mistaken for it.
    profile.impact_stats = "A team of 15 staff served 2,000 families last year.";
    profile.years_serving = "12";
    profile.annual_budget = "$1,200,000";
    // The review dates in the table are set around this day: 2025-12-31 is exactly one year back
    // and still accepted, 2025-12-30 is one day older and flagged.
    const year_month_day today{2026y / December / 31d};
    const struct {
        const char* name;
        const char* reviewed;
        const char* text;
        // The exact number of reasons. Two old years in one text, 2023 and 2019, give one reason
        // between them, and an empty review date gives none.
        std::size_t reasons;
        const char* mention;
    } cases[] = {
        {"fresh", "2026-06-01", "Our 15 staff serve the valley.", 0, ""},
        {"old review", "2025-12-30", "Nothing dated.", 1, "more than a year ago"},
        {"a year ago to the day", "2025-12-31", "Nothing dated.", 0, ""},
        {"old year", "2026-06-01", "In 2023 we opened a second site; in 2019 the first.", 1, "2023"},
        {"last year is fine", "2026-06-01", "In 2025 we grew.", 0, ""},
        {"amounts are no years", "2026-06-01", "We raised $2019 and 2,019 meals.", 0, ""},
        {"staff differ", "2026-06-01", "Our 9 full-time staff serve the valley.", 1, "the profile says 15"},
        {"years differ", "2026-06-01", "We have been serving the valley for 10 years.", 1, "years of service"},
        {"budget differs", "2026-06-01", "Our annual budget of $900,000 covers it.", 1, "annual budget"},
        {"budget in millions", "2026-06-01", "Our annual budget is 1.2 million dollars.", 0, ""},
        {"never reviewed", "", "Plain text.", 0, ""},
    };
    for (const auto& c : cases) {
        Passage p = passage("x", SectionKind::other, c.text);
        p.last_reviewed = c.reviewed;
        const auto reasons = stale_reasons(p, profile, today);
        // Stops on a wrong count because front() is read below. The message checks for an empty
        // list first for the same reason.
        ASSERT_EQ(reasons.size(), c.reasons) << c.name << ": " << (reasons.empty() ? "" : reasons.front());
        if (c.reasons) {
            EXPECT_NE(reasons.front().find(c.mention), std::string::npos) << c.name << ": " << reasons.front();
        }
    }
}

TEST(LibraryImport, ReadsDocxPdfAndTextAndSkipsDamagedFiles) {
    const fs::path dir = testsupport::temp_home() / "proposals";
    fs::create_directories(dir);
    // Two headings with a paragraph each, so this one file should become two passages.
    DocxWriter docx;
    docx.add_heading("Need Statement");
    docx.add_paragraph("Rents in the county rose by a third while wages stayed flat.");
    docx.add_heading("Evaluation Plan");
    docx.add_paragraph("We evaluate housing stability at six months.");
    docx.save(dir / "housing.docx");
    {
        // Each stream is a temporary that closes at the end of its statement, so the files are
        // complete on disk before the import reads them.
        std::ofstream(dir / "history.pdf", std::ios::binary)
            << testsupport::make_pdf({{"Organization History", "Founded in a church basement by twelve neighbours."}});
        // Starts with the signature of a zip archive, the container of a docx, but nothing usable
        // follows. A check of the first bytes alone would accept it.
        std::ofstream(dir / "damaged.docx", std::ios::binary) << "PK\x03\x04 not really a zip";
        // In PDF syntax an opening parenthesis starts a string and may be nested; here 5000 are
        // opened and none is closed.
        std::ofstream(dir / "hostile.pdf", std::ios::binary) << "%PDF-1.4\n" << std::string(5000, '(');
        std::ofstream(dir / "plain.txt", std::ios::binary) << "Mission\nWe house families.\n";
    }
    auto lib = fresh_library();
    std::vector<std::string> seen;
    const auto outcome = import_files(
        *lib, {dir / "housing.docx", dir / "damaged.docx", dir / "history.pdf", dir / "hostile.pdf", dir / "plain.txt"},
        [&](std::size_t, std::size_t, const std::string& name) { seen.push_back(name); },
        std::make_shared<std::atomic_bool>(false));
    // Skipped files count as done too, so all five are included. The four passages are two from
    // the docx and one each from the readable PDF and the text file.
    EXPECT_EQ(outcome.files_done, 5u);
    ASSERT_EQ(outcome.skipped.size(), 2u);
    // Skipped files are reported in the order they were given.
    EXPECT_NE(outcome.skipped[0].find("damaged.docx"), std::string::npos);
    EXPECT_NE(outcome.skipped[1].find("hostile.pdf"), std::string::npos);
    EXPECT_EQ(outcome.passages_added, 4u);

    auto need = lib->search("rents");
    ASSERT_EQ(need.size(), 1u);
    EXPECT_EQ(need[0].passage.title, "Need Statement");
    EXPECT_EQ(need[0].passage.kind, SectionKind::need);
    // Imported text starts out unapproved, whatever file it came from.
    EXPECT_FALSE(need[0].passage.approved);
    EXPECT_EQ(need[0].passage.origin, PassageOrigin::imported);
    // The file's name alone, without the folder it was read from.
    EXPECT_EQ(need[0].passage.source, "housing.docx");
    auto history = lib->search("basement");
    ASSERT_EQ(history.size(), 1u);
    EXPECT_EQ(history[0].passage.kind, SectionKind::history);
    EXPECT_EQ(lib->search("evaluation").front().passage.kind, SectionKind::evaluation);

    // The flag is already set when the import starts, so the outcome must say it was cancelled. No
    // progress callback is given, which the import has to accept.
    auto cancelled = std::make_shared<std::atomic_bool>(true);
    EXPECT_TRUE(import_files(*lib, {dir / "plain.txt"}, {}, cancelled).cancelled);
}

TEST(LibraryFile, DamagedFileIsKeptAsideAndANewOneStarted) {
    const fs::path dir = testsupport::temp_home() / "damaged";
    fs::create_directories(dir);
    const fs::path file = dir / "library.sqlite3";
    // Far more than a database header and wholly unreadable as SQLite. The same bytes are expected
    // again in the file that was put aside.
    std::ofstream(file, std::ios::binary) << std::string(8192, 'Z');
    std::string notice;
    auto lib = Library::open(file, &notice);
    ASSERT_TRUE(lib);
    EXPECT_NE(notice.find("could not be read"), std::string::npos);
    EXPECT_EQ(lib->count(), 0u);
    lib->add(passage("Mission", SectionKind::mission, "Text."));
    int aside = 0;
    for (const auto& e : fs::directory_iterator(dir)) {
        // A match at position 0 tests the beginning of the name; what follows the dash is left
        // open.
        if (e.path().filename().u8string().find(u8"library.sqlite3.unreadable-") == 0) {
            ++aside;
            EXPECT_EQ(testsupport::slurp(e.path()), std::string(8192, 'Z'));
        }
    }
    // Exactly one copy is put aside, holding the user's original bytes.
    EXPECT_EQ(aside, 1);

    std::string again;
    // Closes the first connection before the file is opened again. Assigning directly would open
    // the new one while the old one still existed.
    lib.reset();
    lib = Library::open(file, &again);
    // The replacement is a proper library: reopening it gives no notice and finds the passage
    // added before.
    EXPECT_TRUE(again.empty());
    EXPECT_EQ(lib->count(), 1u);
}

TEST(LibraryFile, BackupAndRestoreRoundTrip) {
    auto lib = fresh_library();
    lib->add(passage("Mission", SectionKind::mission, "We feed families across the valley."));
    const fs::path copy = testsupport::temp_home() / "backup.library.sqlite3";
    std::string error;
    ASSERT_TRUE(lib->backup_to(copy, error)) << error;
    // Exists only after the copy was made, so the restore has to take it away again.
    lib->add(passage("Later", SectionKind::other, "Added after the backup."));
    EXPECT_EQ(lib->count(), 2u);
    ASSERT_TRUE(lib->restore_from(copy, error)) << error;
    EXPECT_EQ(lib->count(), 1u);
    EXPECT_EQ(lib->search("valley").size(), 1u);
    // The count alone could be right while the search index still held the later passage, so the
    // search is checked as well.
    EXPECT_TRUE(lib->search("later").empty());

    const fs::path junk = testsupport::temp_home() / "junk.sqlite3";
    std::ofstream(junk, std::ios::binary) << "not a database";
    // A file that is not a database is refused, and the current contents stay as they were.
    EXPECT_FALSE(lib->restore_from(junk, error));
    EXPECT_EQ(lib->count(), 1u);
}

TEST(LibraryDrafting, ChoosesRelevantApprovedPassagesWithinTheWordBudget) {
    auto lib = fresh_library();
    lib->add(passage("Mission", SectionKind::mission, "We feed families across the valley."));
    // Unapproved, though its words fit the request; it must stay out of both the chosen passages
    // and the best of its kind.
    lib->add(passage("Old mission", SectionKind::mission, "We fed families once.", false));
    std::string long_text;
    // 2000 words in one passage is more than the whole budget of 1500, so it has to be left out
    // however well it matches.
    for (int i = 0; i < 2000; ++i) long_text += "food ";
    lib->add(passage("Huge", SectionKind::need, long_text));
    lib->add(passage("Food need", SectionKind::need, "Food insecurity in the valley doubled."));
    const auto chosen = lib->relevant_approved("Food security for valley families", 1500);
    std::size_t words = 0;
    for (const auto& p : chosen) {
        words += word_count(p.text);
        EXPECT_TRUE(p.approved);
    }
    EXPECT_LE(words, 1500u);
    // Leaving out the huge passage must not end the selection: the mission and the food need both
    // still fit.
    EXPECT_EQ(chosen.size(), 2u);
    auto best = lib->best_of_kind(SectionKind::mission, "valley");
    ASSERT_TRUE(best);
    EXPECT_EQ(best->title, "Mission");
    // No passage of this kind exists, so the result is empty rather than the nearest match of
    // another kind.
    EXPECT_FALSE(lib->best_of_kind(SectionKind::equity, "valley"));
}

TEST(LibraryAssistant, AnswersWhetherWeHaveTextAboutATopic) {
    const struct {
        const char* question;
        // No value means the question is not about the library. The topic comes without the
        // question mark and without a closing "in our library", and a topic with no words in it
        // counts as none.
        std::optional<std::string> topic;
    } cases[] = {
        {"Do we have text about youth mentoring?", "youth mentoring"},
        {"do we have any passages on evaluation in the library", "evaluation"},
        {"Is there a paragraph about our board in our library?", "our board"},
        {"Do we have a deadline this week?", std::nullopt},
        {"How do I write a draft?", std::nullopt},
        {"Do we have text about ???", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(library_question_topic(c.question), c.topic) << c.question;

    auto lib = fresh_library();
    // Unapproved passages are reported too, and the answer has to say so next to the title and
    // kind.
    lib->add(passage("Mentoring program", SectionKind::program_design, "Youth mentors meet weekly.", false));
    const std::string yes = library_answer(*lib, "youth mentoring");
    EXPECT_NE(yes.find("Mentoring program (Program design, not yet approved)"), std::string::npos) << yes;
    // The answer is plain text, so this control character must not appear in it.
    EXPECT_EQ(yes.find('\x02'), std::string::npos);
    const std::string no = library_answer(*lib, "solar panels");
    // When nothing is found the answer repeats the topic in quotation marks.
    EXPECT_NE(no.find("no text about \"solar panels\""), std::string::npos) << no;
}
