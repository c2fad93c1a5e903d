#include "core/library/library.h"

#include "core/documents/document_text.h"
#include "core/platform/platform.h"
#include "core/storage/storage.h"
#include "core/util/dates.h"
#include "core/util/utf8.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <ctime>
#include <sqlite3.h>
#include <system_error>

namespace fs = std::filesystem;

namespace mireldev {

fs::path LIBRARY_PATH() { return CONFIG_DIR() / "library.sqlite3"; }

namespace {

constexpr const char* kSchema = R"sql(
CREATE TABLE IF NOT EXISTS passages(
  id INTEGER PRIMARY KEY,
  title TEXT NOT NULL,
  kind INTEGER NOT NULL,
  tags TEXT NOT NULL,
  body TEXT NOT NULL,
  reviewed TEXT NOT NULL,
  approved INTEGER NOT NULL,
  origin INTEGER NOT NULL,
  source TEXT NOT NULL);
CREATE INDEX IF NOT EXISTS passages_by_title ON passages(title COLLATE NOCASE, id);
CREATE VIRTUAL TABLE IF NOT EXISTS passages_fts USING fts5(
  title, tags, body, content='passages', content_rowid='id', tokenize='porter unicode61');
CREATE TRIGGER IF NOT EXISTS passages_ai AFTER INSERT ON passages BEGIN
  INSERT INTO passages_fts(rowid, title, tags, body) VALUES (new.id, new.title, new.tags, new.body);
END;
CREATE TRIGGER IF NOT EXISTS passages_ad AFTER DELETE ON passages BEGIN
  INSERT INTO passages_fts(passages_fts, rowid, title, tags, body) VALUES ('delete', old.id, old.title, old.tags, old.body);
END;
CREATE TRIGGER IF NOT EXISTS passages_au AFTER UPDATE ON passages BEGIN
  INSERT INTO passages_fts(passages_fts, rowid, title, tags, body) VALUES ('delete', old.id, old.title, old.tags, old.body);
  INSERT INTO passages_fts(rowid, title, tags, body) VALUES (new.id, new.title, new.tags, new.body);
END;
)sql";

constexpr const char* kColumns = "p.id, p.title, p.kind, p.tags, p.body, p.reviewed, p.approved, p.origin, p.source";

// Tags are stored one a line, so a tag filter matches whole tags.
std::string stored_tags(const std::vector<std::string>& tags) { return join(tags, "\n"); }

class Statement {
public:
    Statement(sqlite3* db, const char* sql) : m_db(db) {
        if (sqlite3_prepare_v2(db, sql, -1, &m_stmt, nullptr) != SQLITE_OK) {
            throw LibraryError(sqlite3_errmsg(db));
        }
    }
    ~Statement() { sqlite3_finalize(m_stmt); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    Statement& bind(int i, std::string_view text) {
        sqlite3_bind_text(m_stmt, i, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
        return *this;
    }
    Statement& bind(int i, std::int64_t value) {
        sqlite3_bind_int64(m_stmt, i, value);
        return *this;
    }
    // True while there is a row.
    bool step() {
        const int rc = sqlite3_step(m_stmt);
        if (rc == SQLITE_ROW) return true;
        if (rc == SQLITE_DONE) return false;
        throw LibraryError(sqlite3_errmsg(m_db));
    }
    std::string text(int col) const {
        const auto* p = sqlite3_column_text(m_stmt, col);
        return p ? std::string(reinterpret_cast<const char*>(p),
                               static_cast<std::size_t>(sqlite3_column_bytes(m_stmt, col)))
                 : std::string();
    }
    std::int64_t integer(int col) const { return sqlite3_column_int64(m_stmt, col); }
    void reset() { sqlite3_reset(m_stmt); }

private:
    sqlite3* m_db;
    sqlite3_stmt* m_stmt = nullptr;
};

void bind_passage(Statement& s, const Passage& p) {
    s.bind(1, p.title)
        .bind(2, static_cast<std::int64_t>(p.kind))
        .bind(3, stored_tags(p.tags))
        .bind(4, p.text)
        .bind(5, p.last_reviewed)
        .bind(6, static_cast<std::int64_t>(p.approved ? 1 : 0))
        .bind(7, static_cast<std::int64_t>(p.origin))
        .bind(8, p.source);
}

Passage read_passage(const Statement& s) {
    Passage p;
    p.id = s.integer(0);
    p.title = s.text(1);
    const auto kind = s.integer(2);
    p.kind = kind >= 0 && kind < static_cast<std::int64_t>(SECTION_KIND_NAMES.size()) ? static_cast<SectionKind>(kind)
                                                                                      : SectionKind::other;
    p.tags = parse_tags(s.text(3));
    p.text = s.text(4);
    p.last_reviewed = s.text(5);
    p.approved = s.integer(6) != 0;
    const auto origin = s.integer(7);
    p.origin = origin >= 0 && origin < 3 ? static_cast<PassageOrigin>(origin) : PassageOrigin::typed;
    p.source = s.text(8);
    return p;
}

// One transaction around `work`: committed when it returns, rolled back when it throws.
template <class F>
auto in_transaction(sqlite3* db, F&& work) {
    if (sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK)
        throw LibraryError(sqlite3_errmsg(db));
    try {
        auto result = work();
        if (sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK) throw LibraryError(sqlite3_errmsg(db));
        return result;
    } catch (...) {
        sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
        throw;
    }
}

std::string stamp_now() {
    const std::tm tm = platform::local_time(std::time(nullptr));
    char stamp[32];
    std::snprintf(stamp, sizeof stamp, "%04d%02d%02d-%02d%02d%02d", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
                  tm.tm_hour, tm.tm_min, tm.tm_sec);
    return stamp;
}

// Opens `path` and makes sure it holds the schema; nullptr with `error` when
// the file is not a usable library.
sqlite3* open_checked(const fs::path& path, std::string& error, bool create) {
    sqlite3* db = nullptr;
    const int flags = SQLITE_OPEN_READWRITE | (create ? SQLITE_OPEN_CREATE : 0) | SQLITE_OPEN_NOMUTEX;
    if (sqlite3_open_v2(utf8_path(path).c_str(), &db, flags, nullptr) != SQLITE_OK) {
        error = db ? sqlite3_errmsg(db) : "out of memory";
        sqlite3_close_v2(db);
        return nullptr;
    }
    sqlite3_busy_timeout(db, 5000);
    char* message = nullptr;
    const bool ok =
        sqlite3_exec(db, "PRAGMA journal_mode=WAL; PRAGMA foreign_keys=ON;", nullptr, nullptr, &message) == SQLITE_OK &&
        sqlite3_exec(db, kSchema, nullptr, nullptr, &message) == SQLITE_OK &&
        sqlite3_exec(db,
                     "SELECT count(*) FROM passages; SELECT count(*) FROM passages_fts WHERE passages_fts MATCH 'a';",
                     nullptr, nullptr, &message) == SQLITE_OK;
    if (!ok) {
        error = message ? message : sqlite3_errmsg(db);
        sqlite3_free(message);
        sqlite3_close_v2(db);
        return nullptr;
    }
    return db;
}

}  // namespace

Library::Library(sqlite3* db, fs::path path) : m_db(db), m_path(std::move(path)) {}

Library::~Library() { sqlite3_close_v2(m_db); }

std::unique_ptr<Library> Library::open(const fs::path& path, std::string* notice) {
    std::error_code ec;
    fs::create_directories(path.parent_path(), ec);
    std::string error;
    if (sqlite3* db = open_checked(path, error, true)) return std::unique_ptr<Library>(new Library(db, path));

    // Not a library: keep it aside, as the document is kept, and start anew.
    fs::path aside = path;
    aside += ".unreadable-" + stamp_now();
    for (int n = 2; fs::exists(aside, ec) && n < 1000; ++n) {
        aside = path;
        aside += ".unreadable-" + stamp_now() + "-" + std::to_string(n);
    }
    fs::rename(path, aside, ec);
    if (ec) throw LibraryError("The library " + utf8_path(path) + " cannot be opened: " + error);
    for (const char* suffix : {"-wal", "-shm"}) {
        fs::path side = path;
        side += suffix;
        fs::path side_aside = aside;
        side_aside += suffix;
        fs::rename(side, side_aside, ec);
    }
    std::string second_error;
    sqlite3* db = open_checked(path, second_error, true);
    if (!db) throw LibraryError("The library " + utf8_path(path) + " cannot be opened: " + second_error);
    if (notice)
        *notice = "The library file could not be read; it was kept as " + utf8_path(aside.filename()) +
                  " and a new, empty library was started.";
    return std::unique_ptr<Library>(new Library(db, path));
}

void Library::exec(const char* sql) const {
    char* message = nullptr;
    if (sqlite3_exec(m_db, sql, nullptr, nullptr, &message) != SQLITE_OK) {
        std::string text = message ? message : sqlite3_errmsg(m_db);
        sqlite3_free(message);
        throw LibraryError(text);
    }
}

std::int64_t Library::add(const Passage& passage) { return add_all({passage}).front(); }

std::vector<std::int64_t> Library::add_all(const std::vector<Passage>& passages) {
    return in_transaction(m_db, [&] {
        std::vector<std::int64_t> ids;
        for (const Passage& p : passages) {
            Statement one(m_db,
                          "INSERT INTO passages(title, kind, tags, body, reviewed, approved, origin, source) "
                          "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)");
            bind_passage(one, p);
            one.step();
            ids.push_back(sqlite3_last_insert_rowid(m_db));
        }
        return ids;
    });
}

bool Library::update(const Passage& passage) {
    return in_transaction(m_db, [&] {
        Statement s(m_db,
                    "UPDATE passages SET title=?1, kind=?2, tags=?3, body=?4, reviewed=?5, approved=?6, origin=?7, "
                    "source=?8 WHERE id=?9");
        bind_passage(s, passage);
        s.bind(9, passage.id);
        s.step();
        return sqlite3_changes(m_db) > 0;
    });
}

bool Library::remove(std::int64_t id) {
    return in_transaction(m_db, [&] {
        Statement s(m_db, "DELETE FROM passages WHERE id=?1");
        s.bind(1, id);
        s.step();
        return sqlite3_changes(m_db) > 0;
    });
}

std::int64_t Library::duplicate(std::int64_t id) {
    auto original = get(id);
    if (!original) return 0;
    Passage copy = *original;
    copy.id = 0;
    copy.title += " (copy)";
    copy.approved = false;
    return add(copy);
}

std::optional<Passage> Library::get(std::int64_t id) const {
    Statement s(m_db, (std::string("SELECT ") + kColumns + " FROM passages p WHERE p.id=?1").c_str());
    s.bind(1, id);
    if (!s.step()) return std::nullopt;
    return read_passage(s);
}

std::size_t Library::count() const {
    Statement s(m_db, "SELECT count(*) FROM passages");
    s.step();
    return static_cast<std::size_t>(s.integer(0));
}

std::vector<std::string> Library::tags() const {
    // Few distinct tag lists even in a large library.
    Statement s(m_db, "SELECT DISTINCT tags FROM passages WHERE tags <> ''");
    std::vector<std::string> all;
    while (s.step())
        for (auto& t : parse_tags(s.text(0)))
            if (std::find(all.begin(), all.end(), t) == all.end()) all.push_back(std::move(t));
    std::sort(all.begin(), all.end());
    return all;
}

std::vector<LibraryHit> Library::search(std::string_view typed, const LibraryFilter& filter) const {
    const std::string query = fts_query(typed);
    const std::string filters =
        " AND (?2 < 0 OR p.kind = ?2) AND (?3 = '' OR instr(char(10) || p.tags || char(10), char(10) || ?3 || "
        "char(10)) > 0) AND (?4 = 0 OR p.approved = 1) ";
    // Ordered by the title index, or by FTS5's own rank: either way rows come
    // out in order, so only the rows of the page are read and given a
    // snippet, however large the library.
    std::string sql;
    if (query.empty()) {
        sql = std::string("SELECT ") + kColumns + ", substr(p.body, 1, 240) FROM passages p WHERE ?1 = ''" + filters +
              "ORDER BY p.title COLLATE NOCASE, p.id LIMIT ?5";
    } else {
        // Title matches weigh most, then tags, then the text.
        sql = std::string("SELECT ") + kColumns +
              ", snippet(passages_fts, 2, char(2), char(3), '…', 28) FROM passages_fts JOIN passages p ON p.id = "
              "passages_fts.rowid WHERE passages_fts MATCH ?1 AND passages_fts.rank MATCH 'bm25(10.0, 5.0, 1.0)'" +
              filters + "ORDER BY passages_fts.rank LIMIT ?5";
    }
    Statement s(m_db, sql.c_str());
    s.bind(1, query)
        .bind(2, filter.kind ? static_cast<std::int64_t>(*filter.kind) : std::int64_t{-1})
        .bind(3, filter.tag)
        .bind(4, static_cast<std::int64_t>(filter.approved_only ? 1 : 0))
        .bind(5, static_cast<std::int64_t>(filter.limit));
    std::vector<LibraryHit> hits;
    while (s.step()) hits.push_back({read_passage(s), s.text(9)});
    return hits;
}

std::optional<Passage> Library::best_of_kind(SectionKind kind, std::string_view context) const {
    LibraryFilter filter;
    filter.kind = kind;
    filter.approved_only = true;
    filter.limit = 1;
    // The first of the context's words that finds one.
    for (const auto& w : query_words(context)) {
        auto hits = search(w, filter);
        if (!hits.empty()) return hits.front().passage;
    }
    auto hits = search("", filter);
    if (hits.empty()) return std::nullopt;
    return hits.front().passage;
}

std::vector<Passage> Library::relevant_approved(std::string_view context, std::size_t max_words) const {
    LibraryFilter filter;
    filter.approved_only = true;
    filter.limit = 20;
    std::vector<Passage> chosen;
    std::size_t words = 0;
    auto take = [&](std::vector<LibraryHit> hits) {
        for (auto& h : hits) {
            if (std::any_of(chosen.begin(), chosen.end(), [&](const Passage& p) { return p.id == h.passage.id; }))
                continue;
            const std::size_t n = word_count(h.passage.text);
            if (words + n > max_words) continue;
            words += n;
            chosen.push_back(std::move(h.passage));
        }
    };
    // Each of the context's words on its own: all of them together would
    // rarely match one passage.
    for (const auto& w : query_words(context)) {
        if (w.size() < 4) continue;
        take(search(w, filter));
    }
    return chosen;
}

bool Library::backup_to(const fs::path& target, std::string& error) const {
    std::error_code ec;
    fs::remove(target, ec);
    sqlite3* out = nullptr;
    if (sqlite3_open_v2(utf8_path(target).c_str(), &out, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) !=
        SQLITE_OK) {
        error = out ? sqlite3_errmsg(out) : "out of memory";
        sqlite3_close_v2(out);
        return false;
    }
    sqlite3_backup* b = sqlite3_backup_init(out, "main", m_db, "main");
    bool ok = b != nullptr;
    if (b) {
        ok = sqlite3_backup_step(b, -1) == SQLITE_DONE;
        sqlite3_backup_finish(b);
    }
    if (!ok) error = sqlite3_errmsg(out);
    // The copy is one file: a backup carries no -wal beside it.
    if (ok) sqlite3_exec(out, "PRAGMA journal_mode=DELETE", nullptr, nullptr, nullptr);
    sqlite3_close_v2(out);
    return ok;
}

bool Library::restore_from(const fs::path& source, std::string& error) {
    std::error_code ec;
    if (!fs::exists(source, ec)) {
        error = "No library file at " + utf8_path(source);
        return false;
    }
    sqlite3* in = nullptr;
    if (sqlite3_open_v2(utf8_path(source).c_str(), &in, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        error = in ? sqlite3_errmsg(in) : "out of memory";
        sqlite3_close_v2(in);
        return false;
    }
    // Check it is a library before anything here changes.
    const bool readable = sqlite3_exec(in, "SELECT count(*) FROM passages; SELECT count(*) FROM passages_fts", nullptr,
                                       nullptr, nullptr) == SQLITE_OK;
    if (!readable) {
        error = "Not a library file: " + utf8_path(source);
        sqlite3_close_v2(in);
        return false;
    }
    sqlite3_backup* b = sqlite3_backup_init(m_db, "main", in, "main");
    bool ok = b != nullptr;
    if (b) {
        ok = sqlite3_backup_step(b, -1) == SQLITE_DONE;
        sqlite3_backup_finish(b);
    }
    if (!ok) error = sqlite3_errmsg(m_db);
    sqlite3_close_v2(in);
    if (ok) sqlite3_exec(m_db, "PRAGMA journal_mode=WAL", nullptr, nullptr, nullptr);
    return ok;
}

std::string library_prompt_block(const std::vector<Passage>& passages) {
    if (passages.empty()) return {};
    std::string block =
        "\n\n=== APPROVED LIBRARY PASSAGES (the organization's own text) ===\n"
        "Reuse these passages where they fit, adapting them to this funder. Never invent facts beyond them and the "
        "profile; leave a [bracketed] blank instead.\n";
    for (const Passage& p : passages)
        block += "\n--- " + p.title + " (" + std::string(section_kind_name(p.kind)) + ") ---\n" + p.text + "\n";
    return block;
}

std::string library_prompt_block(const Library& library, std::string_view context) {
    return library_prompt_block(library.relevant_approved(context, PROMPT_LIBRARY_WORDS));
}

std::size_t fill_template_from_library(TemplateDraft& draft, const Library& library, std::string_view context) {
    static const std::array<std::pair<std::string_view, SectionKind>, 9> headings{{
        {"statement of need", SectionKind::need},
        {"project description", SectionKind::program_design},
        {"goals & measurable outcomes", SectionKind::evaluation},
        {"evaluation plan", SectionKind::evaluation},
        {"organizational background", SectionKind::history},
        {"budget summary", SectionKind::budget},
        {"justification", SectionKind::budget},
        {"sustainability", SectionKind::sustainability},
        {"equity statement", SectionKind::equity},
    }};
    std::size_t filled = 0;
    std::vector<std::int64_t> used;
    for (auto& [heading, body] : draft.sections) {
        const std::string lower = ascii_lower(heading);
        for (const auto& [name, kind] : headings) {
            if (lower != name) continue;
            if (auto best = library.best_of_kind(kind, context);
                best && std::find(used.begin(), used.end(), best->id) == used.end()) {
                body = best->text;
                used.push_back(best->id);
                ++filled;
            }
            break;
        }
    }
    return filled;
}

std::string library_answer(const Library& library, std::string_view topic) {
    const auto hits = library.search(topic, {.kind = {}, .tag = {}, .approved_only = false, .limit = 5});
    if (hits.empty()) {
        return "The passage library has no text about \"" + std::string(topic) +
               "\" yet. Add a passage, or import past proposals, in Drafts > Passage library.";
    }
    std::string answer = "Yes. The passage library has " + std::to_string(hits.size()) +
                         (hits.size() == 1 ? " passage" : " passages") + " about \"" + std::string(topic) + "\":\n";
    for (const auto& hit : hits) {
        std::string snippet;
        for (const char c : hit.snippet)
            if (c != HIGHLIGHT_OPEN[0] && c != HIGHLIGHT_CLOSE[0]) snippet += c == '\n' ? ' ' : c;
        answer += "- " + hit.passage.title + " (" + std::string(section_kind_name(hit.passage.kind)) +
                  (hit.passage.approved ? ", approved" : ", not yet approved") + "): " + snippet + "\n";
    }
    answer += "\nOpen them in Drafts > Passage library.";
    return answer;
}

std::vector<Passage> passages_from_text(std::string_view text, std::string_view file_label) {
    std::vector<Passage> out;
    for (auto& section : split_at_headings(text)) {
        Passage p;
        p.title = section.heading.empty() ? std::string(file_label) : section.heading;
        p.kind = guess_section_kind(section.heading);
        p.text = std::move(section.text);
        p.approved = false;
        p.origin = PassageOrigin::imported;
        p.source = std::string(file_label);
        out.push_back(std::move(p));
    }
    return out;
}

ImportOutcome import_files(Library& library, const std::vector<fs::path>& files,
                           const std::function<void(std::size_t, std::size_t, const std::string&)>& progress,
                           const std::shared_ptr<std::atomic_bool>& cancel) {
    ImportOutcome outcome;
    for (std::size_t i = 0; i < files.size(); ++i) {
        if (cancel && cancel->load()) {
            outcome.cancelled = true;
            break;
        }
        const std::string name = utf8_path(files[i].filename());
        if (progress) progress(i, files.size(), name);
        try {
            const std::string text = read_text_from_file(files[i]);
            auto passages = passages_from_text(text, name);
            if (passages.empty()) {
                outcome.skipped.push_back("Skipped " + name + ": no text found.");
            } else {
                outcome.passages_added += library.add_all(passages).size();
            }
        } catch (const std::exception& e) {
            outcome.skipped.push_back("Skipped " + name + ": " + e.what());
        }
        ++outcome.files_done;
    }
    if (progress && !outcome.cancelled) progress(files.size(), files.size(), {});
    return outcome;
}

}  // namespace mireldev
