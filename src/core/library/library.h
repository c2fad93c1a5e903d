#pragma once
// The passage library: one SQLite file (`library.sqlite3` beside the
// document) in WAL mode with an FTS5 index (porter stemming over unicode61,
// so "evaluate" finds "evaluation"). Every change is one transaction. Typed
// text reaches SQLite only as bound parameters, and FTS5 only as a query of
// sanitised plain words (passage.h). A connection is used by one thread at a
// time; a worker opens its own.
//
// Search ranks with BM25 (title, tags and text weighted 10, 5 and 1) computed
// by a ranking function of our own over sizes and filter fields held in
// memory, and makes its snippets with the index's own tokenizer: FTS5's bm25()
// and snippet() read each match's row from disk, which made a common word in
// a large library cost ten times as much.
#include "core/documents/draft_writers.h"
#include "core/library/passage.h"

#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

struct sqlite3;

namespace mireldev {

// `library.sqlite3` inside CONFIG_DIR().
std::filesystem::path LIBRARY_PATH();

class LibraryError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Marks around the matched words in a search snippet.
inline constexpr std::string_view HIGHLIGHT_OPEN = "\x02";
inline constexpr std::string_view HIGHLIGHT_CLOSE = "\x03";

struct LibraryFilter {
    std::optional<SectionKind> kind;
    std::string tag;  // "" for any
    bool approved_only = false;
    std::size_t limit = 100;
};

struct LibraryHit {
    Passage passage;
    // Text around the matches, the matched words between HIGHLIGHT_OPEN and
    // HIGHLIGHT_CLOSE; the text's start when nothing was searched.
    std::string snippet;
};

class Library final {
public:
    // Opens or creates the library at `path`. A file that is not a readable
    // library is renamed aside as `NAME.unreadable-YYYYMMDD-HHMMSS` and a new
    // one started; `notice` then says so in one sentence for the user.
    // Throws LibraryError when no library can be opened at all.
    static std::unique_ptr<Library> open(const std::filesystem::path& path, std::string* notice = nullptr);
    ~Library();
    Library(const Library&) = delete;
    Library& operator=(const Library&) = delete;

    const std::filesystem::path& path() const { return m_path; }

    // Stores a new passage; returns its id.
    std::int64_t add(const Passage& passage);
    // Stores many in one transaction; returns their ids.
    std::vector<std::int64_t> add_all(const std::vector<Passage>& passages);
    // False when there is no passage with that id.
    bool update(const Passage& passage);
    bool remove(std::int64_t id);
    // A copy titled "TITLE (copy)", unapproved; its id, or 0 when `id` is unknown.
    std::int64_t duplicate(std::int64_t id);

    std::optional<Passage> get(std::int64_t id) const;
    std::size_t count() const;
    // Every tag in use, sorted.
    std::vector<std::string> tags() const;

    // Passages matching `typed` across title, tags and text, most relevant
    // first; every passage (by title) when `typed` has no word. Any text may be
    // typed: it never reaches SQL, nor FTS5 as syntax.
    std::vector<LibraryHit> search(std::string_view typed, const LibraryFilter& filter = {}) const;

    // The best approved passage of `kind` for `context` words (any passage of
    // the kind when the words find none).
    std::optional<Passage> best_of_kind(SectionKind kind, std::string_view context) const;
    // Approved passages most relevant to `context`, at most `max_words`
    // words in all.
    std::vector<Passage> relevant_approved(std::string_view context, std::size_t max_words) const;

    // SQLite's online backup of this library into a new file at `target`.
    // False with `error` when it fails.
    bool backup_to(const std::filesystem::path& target, std::string& error) const;
    // Replaces the contents with the library file at `source` (online backup
    // in the other direction). False with `error`, contents unchanged, when
    // `source` is not a readable library.
    bool restore_from(const std::filesystem::path& source, std::string& error);

    // What search keeps in memory about every passage (library.cpp).
    struct Ranking;

private:
    Library(sqlite3* db, std::filesystem::path path);
    void exec(const char* sql) const;
    std::vector<LibraryHit> ranked_search(std::string_view typed, const LibraryFilter& filter) const;

    sqlite3* m_db;
    std::filesystem::path m_path;
    std::unique_ptr<Ranking> m_ranking;
};

// Words of approved passages a model draft's prompt carries at most.
inline constexpr std::size_t PROMPT_LIBRARY_WORDS = 1500;

// The prompt section of approved library passages, with the rule to reuse
// them where they fit and never invent facts; "" when there are none.
std::string library_prompt_block(const std::vector<Passage>& passages);

// The block for a draft about `context` (the opportunity's title, the
// agent's goal): the most relevant approved passages, within
// PROMPT_LIBRARY_WORDS.
std::string library_prompt_block(const Library& library, std::string_view context);

// Fills each section of a template draft whose heading names a kind with
// the best approved passage of that kind for `context`; returns how many.
std::size_t fill_template_from_library(TemplateDraft& draft, const Library& library, std::string_view context);

// The assistant's offline answer to a question about the library's text on
// `topic`: the best passages with their kind and whether they are approved,
// or that there is none yet, and where the library is.
std::string library_answer(const Library& library, std::string_view topic);

// Import of past proposals: each file read with the document readers, split
// at its headings, every section a passage named by its heading (the file's
// name for text before the first), kind guessed from the heading, unapproved.
struct ImportOutcome {
    std::size_t files_done = 0;
    std::size_t passages_added = 0;
    std::vector<std::string> skipped;  // one line per file that could not be read
    bool cancelled = false;
};

// Passages of one file's text; `file_label` names the file.
std::vector<Passage> passages_from_text(std::string_view text, std::string_view file_label);

// Imports `files` one by one, each in its own transaction; a damaged or
// hostile file is skipped with a line naming it, and the rest go on.
// `progress(done, total, name)` runs before each file; `cancel` is checked
// between files.
ImportOutcome import_files(Library& library, const std::vector<std::filesystem::path>& files,
                           const std::function<void(std::size_t, std::size_t, const std::string&)>& progress,
                           const std::shared_ptr<std::atomic_bool>& cancel);

}  // namespace mireldev
