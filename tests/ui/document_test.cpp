// The one save path: a burst of changes is one write, made once the event
// loop has handled what was queued; a failed write is said once and tried
// again with the next change; an operation touches only what it names.
#include "ui/document/document.h"

#include "core/storage/storage.h"
#include "ui_support.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

using namespace mireldev;

namespace {

// The lambda holds a pointer to this struct, so a writer has to be declared before the Document
// that uses it, as each test here does; the Document is then destroyed first.
struct CountingWriter {
    int writes = 0;
    bool fail = false;
    ui::Document::Writer writer() {
        return [this](const Json&) {
            // Failed calls are counted too, so a test can wait for an attempt even when nothing
            // was stored.
            ++writes;
            return !fail;
        };
    }
};

// The zz_ keys and x_kept stand for data the program does not name, and there is no "funders" key,
// so a later test can see where a new section lands.
Json three_entries() {
    return Json::parse(R"({"zz_first": 1, "pipeline": [{"Title": "A", "Stage": "Interested", "x_kept": [1]},
                           {"Title": "B"}, {"Title": "C"}], "profile": {"org": "O"}, "zz_last": {"k": true}})");
}

}  // namespace

TEST(DocumentTest, ABurstOfChangesIsOneWriteBeforeTheLoopWaits) {
    CountingWriter w;
    ui::Document doc(three_entries(), w.writer());
    doc.set_field(Section::pipeline, 0, "Stage", "Applying");
    EXPECT_EQ(w.writes, 0) << "not during the change itself";
    ASSERT_TRUE(uitest::wait_until([&] { return w.writes > 0; }));
    EXPECT_EQ(w.writes, 1) << "one pipeline edit, one write";

    // Three kinds of change made without returning to the event loop; the count may go from 1 to 2
    // and no further.
    doc.set_field(Section::pipeline, 1, "Notes", "n");
    doc.remove_record(Section::pipeline, 2);
    doc.set_value("dark", true);
    ASSERT_TRUE(uitest::wait_until([&] { return w.writes > 1; }));
    // The condition never holds, so this runs to its timeout and gives a stray third write the
    // chance to show itself.
    uitest::wait_until([] { return false; }, 100);
    EXPECT_EQ(w.writes, 2);
    EXPECT_FALSE(doc.unsaved());
}

TEST(DocumentTest, AFailedWriteIsSaidOnceAndTriedAgainWithTheNextChange) {
    CountingWriter w;
    w.fail = true;
    ui::Document doc(three_entries(), w.writer());
    QSignalSpy said(&doc, &ui::Document::save_failed);
    for (int i = 0; i < 3; ++i) {
        doc.set_field(Section::pipeline, 0, "Notes", std::to_string(i));
        // Waiting inside the loop keeps the changes from merging: three changes give three
        // attempts, yet one signal.
        ASSERT_TRUE(uitest::wait_until([&] { return w.writes == i + 1; }));
    }
    EXPECT_EQ(said.count(), 1);
    EXPECT_TRUE(doc.unsaved());
    EXPECT_FALSE(doc.flush());

    w.fail = false;
    doc.set_value("dark", true);
    ASSERT_TRUE(uitest::wait_until([&] { return !doc.unsaved(); }));
    // A failure after a success is news again.
    w.fail = true;
    doc.set_value("dark", false);
    ASSERT_TRUE(uitest::wait_until([&] { return said.count() == 2; }));
}

TEST(DocumentTest, OperationsTouchOnlyWhatTheyNameAndTheFileKeepsItsOrder) {
    ui::Document doc(three_entries(), [](const Json& d) { return save_config(d); });
    doc.set_field(Section::pipeline, 0, "Stage", "Applying");
    doc.add_record(Section::funders, Json{{"Funder", "New"}});
    // The section has three entries, so index 9 is refused through the return value.
    EXPECT_FALSE(doc.set_field(Section::pipeline, 9, "Stage", "x")) << "no such entry: nothing changes";
    ASSERT_TRUE(doc.flush());
    const Json saved = load_config();
    std::vector<std::string> keys;
    // Iteration gives the stored key order. "funders" was absent at the start and so comes last.
    for (auto it = saved.begin(); it != saved.end(); ++it) keys.push_back(it.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"zz_first", "pipeline", "profile", "zz_last", "funders"}));
    EXPECT_EQ(saved["pipeline"][0]["x_kept"], Json::array({1}));
    EXPECT_EQ(saved["pipeline"][0]["Stage"], "Applying");
    EXPECT_EQ(saved["zz_last"], Json::parse(R"({"k": true})"));
}

TEST(DocumentTest, ATypedCapitalLeverWaitsButAnyOtherChangeWritesItAtOnce) {
    CountingWriter w;
    ui::Document doc(three_entries(), w.writer());
    doc.edit_capital(Json{{"new_donors", 1.0}});
    uitest::wait_until([] { return false; }, 100);
    EXPECT_EQ(w.writes, 0) << "a lever being typed waits";
    doc.set_value("dark", true);
    ASSERT_TRUE(uitest::wait_until([&] { return w.writes == 1; }));
    // A longer wait than before, so that a separate delayed write for the lever would be counted.
    uitest::wait_until([] { return false; }, 700);
    EXPECT_EQ(w.writes, 1) << "the waiting write went with it";
}
