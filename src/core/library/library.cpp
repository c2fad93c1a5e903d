/*
 * Keeps text passages in one SQLite file and finds, ranks, copies and imports them. Adding,
 * updating and removing run in a transaction and mark the in-memory Ranking stale, while triggers
 * carry the change into the full-text index. A typed search opens a read transaction, refreshes
 * Ranking, has rank_function collect the scores inside SQLite, then reads the best rows and cuts
 * their snippets; with nothing typed it lists by title. The free functions at the end build
 * prompts, templates, answers and imports on top of search and add_all. One connection serves it
 * all, without SQLite's own locking, so one thread may use it at a time.
 */
#include "core/library/library.h"

#include "core/documents/document_text.h"
#include "core/platform/platform.h"
#include "core/storage/storage.h"
#include "core/util/dates.h"
#include "core/util/utf8.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdio>
#include <ctime>
#include <sqlite3.h>
#include <system_error>

namespace fs = std::filesystem;

namespace mireldev {

fs::path LIBRARY_PATH() { return CONFIG_DIR() / "library.sqlite3"; }

namespace {

// The full-text table keeps no copy of the text: `content='passages'` makes it an index over the
// table, and the three triggers keep the two in step. A 'delete' row must carry the old values
// just as they were indexed, or stale words stay behind, so an update deletes the old row and
// inserts the new one. IF NOT EXISTS throughout lets the script run on a library that already has
// the schema.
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
CREATE INDEX IF NOT EXISTS passages_filter_fields ON passages(kind, approved, tags);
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

// read_passage reads these by position, so the two must change together. They take positions 0 to
// 8, which leaves 9 for the extra column that search appends.
constexpr const char* kColumns = "p.id, p.title, p.kind, p.tags, p.body, p.reviewed, p.approved, p.origin, p.source";

// Tags are stored one a line, so a tag filter matches whole tags.
std::string stored_tags(const std::vector<std::string>& tags) { return join(tags, "\n"); }

// One prepared statement, finalized when it goes out of scope. Parameters count from 1 and result
// columns from 0, as in SQLite's own calls.
class Statement {
public:
    Statement(sqlite3* db, const char* sql) : m_db(db) {
        // A failed prepare leaves m_stmt null, so throwing from here, where the destructor will
        // not run, leaks nothing.
        if (sqlite3_prepare_v2(db, sql, -1, &m_stmt, nullptr) != SQLITE_OK) {
            throw LibraryError(sqlite3_errmsg(db));
        }
    }
    ~Statement() { sqlite3_finalize(m_stmt); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    Statement& bind(int i, std::string_view text) {
        // SQLITE_TRANSIENT makes SQLite copy the text at once, so a temporary, such as the string
        // from stored_tags, can be bound.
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
        // Anything but a row or the end throws, a file still locked after the busy time-out
        // included, so callers never mistake a failure for an empty result.
        throw LibraryError(sqlite3_errmsg(m_db));
    }
    std::string text(int col) const {
        const auto* p = sqlite3_column_text(m_stmt, col);
        // The length is asked for after the text was fetched, so it counts UTF-8 bytes, and a zero
        // byte inside does not cut the string. A NULL column gives an empty string.
        return p ? std::string(reinterpret_cast<const char*>(p),
                               static_cast<std::size_t>(sqlite3_column_bytes(m_stmt, col)))
                 : std::string();
    }
    std::int64_t integer(int col) const { return sqlite3_column_int64(m_stmt, col); }
    // Ends the run but keeps the bindings. SQLite refuses new bindings on a statement that was
    // stepped and not reset.
    void reset() { sqlite3_reset(m_stmt); }
    sqlite3_stmt* handle() const { return m_stmt; }

private:
    sqlite3* m_db;
    sqlite3_stmt* m_stmt = nullptr;
};

// Fills ?1 to ?8, which the INSERT and the UPDATE use in the same order. The id is left out: an
// insert is given a new one, and update binds it as ?9.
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
    // A number outside the known kinds becomes `other`, so the cast never makes a value that has
    // no name in SECTION_KIND_NAMES.
    p.kind = kind >= 0 && kind < static_cast<std::int64_t>(SECTION_KIND_NAMES.size()) ? static_cast<SectionKind>(kind)
                                                                                      : SectionKind::other;
    p.tags = parse_tags(s.text(3));
    p.text = s.text(4);
    p.last_reviewed = s.text(5);
    p.approved = s.integer(6) != 0;
    const auto origin = s.integer(7);
    // The same guard for the origin: 0 to 2 are kept, and a stored 7 would be read as `typed`.
    p.origin = origin >= 0 && origin < 3 ? static_cast<PassageOrigin>(origin) : PassageOrigin::typed;
    p.source = s.text(8);
    return p;
}

// One transaction around `work`: committed when it returns, rolled back when it throws.
template <class F>
auto in_transaction(sqlite3* db, F&& work) {
    // IMMEDIATE takes the write lock now, so the wait for another writer happens here, under the
    // busy time-out, and not halfway through `work`. BEGIN fails inside an open transaction, so
    // these calls cannot be nested.
    if (sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK)
        throw LibraryError(sqlite3_errmsg(db));
    try {
        // `work` has to return a value, which reaches the caller only after the commit. A COMMIT
        // that fails throws into the handler below and is rolled back like an error in `work`.
        auto result = work();
        if (sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK) throw LibraryError(sqlite3_errmsg(db));
        return result;
    } catch (...) {
        sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
        throw;
    }
}

}  // namespace

// ---- ranking and snippets ----

struct Library::Ranking {
    // What filtering and scoring need to know of a passage, held in memory so that rank_function
    // needs no query for each match.
    struct Row {
        std::int64_t id = 0;
        std::uint32_t tokens = 0;  // in title, tags and text together
        std::int64_t kind = -1;
        bool approved = false;
        std::string tags;  // one a line, as stored
    };

    // Borrowed from the Library, which closes it only after this object is gone.
    sqlite3* db = nullptr;
    fts5_api* api = nullptr;
    fts5_tokenizer tokenizer{};
    Fts5Tokenizer* porter = nullptr;

    std::vector<Row> rows;  // by id
    static constexpr std::uint32_t kNoRow = 0xffffffffu;
    // Left empty when the ids lie too far apart; index_of then searches `rows`, which is why those
    // must stay sorted by id.
    std::vector<std::uint32_t> slots;  // id - first_id → index into rows
    std::int64_t first_id = 0;
    double average_tokens = 1;
    bool loaded = false;
    // SQLite's mark of changes by other connections, as of the last reload.
    std::int64_t data_version = -1;
    // The search being ranked: its filter, and each passing match's score
    // with the words (as bits) found in its text, gathered by rank_function.
    struct Scored {
        double score;
        std::int64_t id;
        std::uint32_t text_words;
    };
    // This and `scored` point at data of one ranked_search call and are set only while its scoring
    // query runs. With `scored` null, rank_function records nothing.
    const LibraryFilter* filter = nullptr;
    std::vector<Scored>* scored = nullptr;

    ~Ranking() {
        if (porter) tokenizer.xDelete(porter);
    }

    // Ids are nearly dense: a table from id to row when it is small, a
    // binary search otherwise.
    std::optional<std::size_t> index_of(std::int64_t id) const {
        if (!slots.empty()) {
            // The range check comes first because an id below first_id would give a negative
            // index. Inside the table, kNoRow marks an id that no passage has.
            if (id < first_id || id - first_id >= static_cast<std::int64_t>(slots.size())) return std::nullopt;
            const std::uint32_t at = slots[static_cast<std::size_t>(id - first_id)];
            return at == kNoRow ? std::nullopt : std::optional<std::size_t>(at);
        }
        const auto at =
            std::lower_bound(rows.begin(), rows.end(), id, [](const Row& r, std::int64_t v) { return r.id < v; });
        if (at == rows.end() || at->id != id) return std::nullopt;
        return static_cast<std::size_t>(at - rows.begin());
    }

    const Row* find(std::int64_t id) const {
        const auto at = index_of(id);
        return at ? &rows[*at] : nullptr;
    }

    bool passes(const Row* row) const {
        if (!filter) return true;
        // A match without a loaded row offers nothing to check, so it passes only if the filter
        // asks for nothing.
        if (!row) return !filter->kind && filter->tag.empty() && !filter->approved_only;
        if (filter->kind && row->kind != static_cast<std::int64_t>(*filter->kind)) return false;
        if (filter->approved_only && !row->approved) return false;
        if (!filter->tag.empty()) {
            // Tags are stored one a line: a whole line must be the tag.
            std::string_view rest = row->tags;
            // The tag "art" is found in "youth\nart" but not in "youth\narts". At the last line
            // there is no newline, `nl` is npos, and the comparison takes all that is left before
            // the loop gives up.
            for (;;) {
                const auto nl = rest.find('\n');
                if (rest.substr(0, nl) == filter->tag) return true;
                if (nl == std::string_view::npos) return false;
                rest.remove_prefix(nl + 1);
            }
        }
        return true;
    }

    std::int64_t current_data_version() const {
        Statement s(db, "PRAGMA data_version");
        return s.step() ? s.integer(0) : -1;
    }

    // Reloads what ranking reads when this library, or another connection
    // to its file, has changed it since.
    void refresh() {
        // Read before the rows: should a change slip in between, the stored version is the older
        // one and the next search reloads once more.
        const std::int64_t version = current_data_version();
        if (loaded && version == data_version) return;
        rows.clear();
        {
            Statement s(db, "SELECT id, kind, approved, tags FROM passages");
            while (s.step()) {
                Row r;
                r.id = s.integer(0);
                r.kind = s.integer(1);
                r.approved = s.integer(2) != 0;
                r.tags = s.text(3);
                rows.push_back(std::move(r));
            }
        }
        std::sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) { return a.id < b.id; });
        slots.clear();
        if (!rows.empty()) {
            first_id = rows.front().id;
            const auto span = static_cast<std::uint64_t>(rows.back().id - first_id) + 1;
            // Up to four slots a row plus 1024 are allowed, so a few ids far apart cannot make the
            // table huge. With 100 rows the limit is 1424: ids 1 to 1400 get a table, ids 1 to
            // 5000 do not.
            if (span <= 4 * rows.size() + 1024) {
                slots.assign(static_cast<std::size_t>(span), kNoRow);
                for (std::size_t i = 0; i < rows.size(); ++i)
                    slots[static_cast<std::size_t>(rows[i].id - first_id)] = static_cast<std::uint32_t>(i);
            }
        }
        double total = 0;
        {
            // FTS5 keeps each row's token count per column as varints.
            Statement s(db, "SELECT id, sz FROM passages_fts_docsize");
            while (s.step()) {
                const std::string sz = s.text(1);
                std::uint64_t tokens = 0;
                // Each byte gives seven bits, the high ones first, and a set top bit says that
                // another byte follows: 0x82 0x2C is 2 * 128 + 44 = 300 tokens. The counts of all
                // columns are added up, and the tests on `i` end a value cut short at the end of
                // the blob.
                for (std::size_t i = 0; i < sz.size();) {
                    std::uint64_t v = 0;
                    for (int n = 0; i < sz.size() && n < 9; ++n) {
                        const auto byte = static_cast<unsigned char>(sz[i++]);
                        v = (v << 7) | (byte & 0x7f);
                        if (!(byte & 0x80)) break;
                    }
                    tokens += v;
                }
                // The cap makes the sum fit the 32-bit field whatever the blob holds.
                const auto capped = static_cast<std::uint32_t>(std::min<std::uint64_t>(tokens, 1u << 30));
                total += capped;
                if (const auto at = index_of(s.integer(0))) rows[*at].tokens = capped;
            }
        }
        // Never below 1, because rank_function divides by it.
        average_tokens = rows.empty() ? 1 : std::max(1.0, total / static_cast<double>(rows.size()));
        // Noted only after all the reading, so an exception above leaves the next search to
        // reload.
        data_version = version;
        loaded = true;
    }

    // The query's tokens as the index makes them, each with the number of
    // the typed word it came from; the last word's last token is a prefix.
    struct QueryToken {
        // Stored as the tokenizer gives it, that is folded and stemmed, not as typed.
        std::string token;
        std::size_t word = 0;
        bool prefix = false;
    };

    // Runs the typed words through the index's kind of tokenizer, so they can be compared with the
    // tokens that snippet reads from the text. One word may give several tokens, as "on-site"
    // gives two, and both carry that word's number. Without a tokenizer the list is empty.
    std::vector<QueryToken> query_tokens(const std::vector<std::string>& words) const {
        std::vector<QueryToken> out;
        if (!porter) return out;
        for (std::size_t w = 0; w < words.size(); ++w) {
            const bool last = w + 1 == words.size();
            struct Sink {
                std::vector<QueryToken>* out;
                std::size_t word;
            } sink{&out, w};
            const int flags = FTS5_TOKENIZE_QUERY | (last ? FTS5_TOKENIZE_PREFIX : 0);
            tokenizer.xTokenize(
                porter, &sink, flags, words[w].data(), static_cast<int>(words[w].size()),
                [](void* ctx, int, const char* token, int n, int, int) {
                    auto* k = static_cast<Sink*>(ctx);
                    // Copied, because the token's bytes belong to the tokenizer and last only for
                    // this call.
                    k->out->push_back({std::string(token, static_cast<std::size_t>(n)), k->word, false});
                    return SQLITE_OK;
                });
            // The test on `word` matters when the last word gives no token at all, as "&" would:
            // the token at the back then belongs to an earlier word and must stay an exact match.
            if (last && !out.empty() && out.back().word == w) out.back().prefix = true;
        }
        return out;
    }

    std::string snippet(const std::vector<QueryToken>& query, std::uint32_t text_words, std::string_view text) const;
};

namespace {

// Tokens a snippet shows, and how many lead up to its first match.
constexpr std::size_t kSnippetTokens = 28;
// Counted within the kSnippetTokens, so a window reaches 24 tokens past its first match.
constexpr std::size_t kSnippetLead = 3;

// BM25 as FTS5's bm25() has it (k1 1.2, b 0.75, title, tags and text weighed
// 10, 5 and 1), every typed word weighing alike: a search holds all of them,
// so their rarity barely orders the results, and counting it would mean a
// pass over the index per word.
void rank_function(const Fts5ExtensionApi* api, Fts5Context* fts, sqlite3_context* out, int, sqlite3_value**) {
    // The SQL result is only a placeholder; what counts is the entry appended to `scored` at the
    // end.
    sqlite3_result_null(out);
    const auto* ranking = static_cast<const Library::Ranking*>(api->xUserData(fts));
    const std::int64_t id = api->xRowid(fts);
    const auto* row = ranking->find(id);
    // A match the filter rejects is left out before any scoring, so `scored` holds only hits that
    // may be shown and the limit can be applied to it directly.
    if (!ranking->scored || !ranking->passes(row)) return;
    constexpr double kWeights[] = {10.0, 5.0, 1.0};
    constexpr double k1 = 1.2;
    constexpr double b = 0.75;
    std::array<double, QUERY_MAX_WORDS + 4> frequency{};
    std::uint32_t text_words = 0;
    int instances = 0;
    api->xInstCount(fts, &instances);
    for (int i = 0; i < instances; ++i) {
        int phrase = 0;
        int column = 0;
        int offset = 0;
        if (api->xInst(fts, i, &phrase, &column, &offset) != SQLITE_OK) break;
        // Keeps both indexes inside their arrays: the phrase within `frequency`, the column within
        // the three weights, which follow the column order of passages_fts.
        if (phrase < 0 || static_cast<std::size_t>(phrase) >= frequency.size() || column < 0 || column > 2) continue;
        frequency[static_cast<std::size_t>(phrase)] += kWeights[column];
        if (column == 2) text_words |= 1u << static_cast<unsigned>(phrase);
    }
    // A passage whose length is not known counts as average, so length neither helps nor harms it.
    const double tokens = row && row->tokens ? row->tokens : ranking->average_tokens;
    // At the average length `norm` is 1.2, at twice that 2.1. So one match in the title of an
    // average passage scores 10 * 2.2 / 11.2 = 1.96, one in its text 2.2 / 2.2 = 1, and one in the
    // text of a passage twice as long 2.2 / 3.1 = 0.71. A word adds less than 2.2 however often it
    // occurs, so repeating it soon stops paying.
    const double norm = k1 * (1 - b + b * tokens / ranking->average_tokens);
    double score = 0;
    for (const double f : frequency)
        if (f > 0) score += f * (k1 + 1) / (f + norm);
    ranking->scored->push_back({score, id, text_words});
}
}  // namespace

// The text around the best place of `text`: the window of kSnippetTokens
// tokens holding the most of the typed words (then the most matches, the
// earliest first), its matches marked. Tokenizing stops once every word the
// index found in the text has been seen and the best window so far has been
// read: that window is nearly always the one a full reading would choose, at
// a fraction of the cost.
std::string Library::Ranking::snippet(const std::vector<QueryToken>& query, std::uint32_t text_words,
                                      std::string_view text) const {
    struct Token {
        int start;
        int end;
        int word;  // -1 when no typed word matches it
    };
    // What the tokenizer's callback works on. As a plain C function pointer the callback can
    // capture nothing, so it reaches this through `ctx`.
    struct Scan {
        const std::vector<QueryToken>* query = nullptr;
        std::uint32_t wanted = 0;  // the words the index found in the text
        std::vector<Token> tokens;
        std::vector<std::size_t> matches;  // indexes into tokens
        std::uint32_t seen = 0;            // words matched anywhere
        std::optional<std::size_t> best_from;
        std::size_t best_words = 0;
        std::size_t best_count = 0;
        bool stopped = false;
    } scan;
    scan.query = &query;
    scan.wanted = text_words;
    scan.tokens.reserve(256);

    if (porter && !text.empty()) {
        tokenizer.xTokenize(porter, &scan, FTS5_TOKENIZE_DOCUMENT, text.data(), static_cast<int>(text.size()),
                            [](void* ctx, int, const char* token, int n, int start, int end) {
                                auto* k = static_cast<Scan*>(ctx);
                                // A result other than SQLITE_OK ends the tokenizing. If the index
                                // matched only the title or the tags, `wanted` is 0 and the first
                                // 28 tokens are enough. The token at hand is not stored, so
                                // `stopped` also tells that text follows the last stored one.
                                if ((k->seen & k->wanted) == k->wanted &&
                                    k->tokens.size() >= k->best_from.value_or(0) + kSnippetTokens) {
                                    k->stopped = true;
                                    return SQLITE_DONE;
                                }
                                const std::string_view t(token, static_cast<std::size_t>(n));
                                int word = -1;
                                for (const auto& q : *k->query) {
                                    // The first query token that fits decides, so a token of the
                                    // text counts for one typed word only.
                                    if (q.prefix ? t.starts_with(q.token) : t == q.token) {
                                        word = static_cast<int>(q.word);
                                        break;
                                    }
                                }
                                const std::size_t index = k->tokens.size();
                                k->tokens.push_back({start, end, word});
                                if (word < 0) return SQLITE_OK;
                                // The mask keeps the shift inside 32 bits.
                                k->seen |= 1u << (static_cast<unsigned>(word) & 31u);
                                k->matches.push_back(index);
                                // The window whose last match is this one.
                                std::uint32_t words = 0;
                                std::size_t count = 0;
                                std::size_t first = index;
                                // Walks back over earlier matches as long as they fit one window
                                // with its lead. With matches at tokens 40, 52 and 70, 70 - 52 + 3
                                // = 21 fits and 70 - 40 + 3 = 33 does not, so this window has two
                                // matches and starts at 52 - 3 = 49.
                                for (auto m = k->matches.rbegin();
                                     m != k->matches.rend() && index - *m + kSnippetLead < kSnippetTokens;
                                     ++m, ++count) {
                                    words |= 1u << (static_cast<unsigned>(k->tokens[*m].word) & 31u);
                                    first = *m;
                                }
                                const auto n_words = static_cast<std::size_t>(std::popcount(words));
                                // Only a strictly better window replaces the best, which is how
                                // the earliest of equals wins.
                                if (n_words > k->best_words || (n_words == k->best_words && count > k->best_count)) {
                                    k->best_words = n_words;
                                    k->best_count = count;
                                    k->best_from = first >= kSnippetLead ? first - kSnippetLead : 0;
                                }
                                return SQLITE_OK;
                            });
    }
    const auto& tokens = scan.tokens;
    // Reached without a tokenizer, with an empty text, or with one that holds nothing the
    // tokenizer takes for a word; the start is shown unmarked.
    if (tokens.empty()) return std::string(text.substr(0, 240));

    // Zero when no typed word was met in the text. The move below turns a window from token 20 of
    // 30 into one from token 2, and shows a text of 20 tokens from its start.
    std::size_t from = scan.best_from.value_or(0);
    // Near the end, show a whole window rather than a short one.
    if (!scan.stopped && from + kSnippetTokens > tokens.size())
        from = tokens.size() > kSnippetTokens ? tokens.size() - kSnippetTokens : 0;
    const std::size_t to = std::min(tokens.size(), from + kSnippetTokens);
    std::string out;
    if (from > 0) out += "…";
    for (std::size_t i = from; i < to; ++i) {
        const auto start = static_cast<std::size_t>(tokens[i].start);
        const auto end = static_cast<std::size_t>(tokens[i].end);
        // Spaces and punctuation between two tokens are copied as they stand. The comparison keeps
        // the unsigned length from wrapping if one token starts before the last one ends.
        if (i > from) {
            const auto gap = static_cast<std::size_t>(tokens[i - 1].end);
            if (start > gap) out.append(text.substr(gap, start - gap));
        }
        if (tokens[i].word >= 0) out += HIGHLIGHT_OPEN;
        out.append(text.substr(start, end - start));
        if (tokens[i].word >= 0) out += HIGHLIGHT_CLOSE;
    }
    // At the real end of the text, what follows the last token, such as a full stop, is kept.
    // Otherwise more text follows, and the ellipsis says so.
    if (to == tokens.size() && !scan.stopped) {
        out.append(text.substr(static_cast<std::size_t>(tokens[to - 1].end)));
    } else {
        out += "…";
    }
    return out;
}

namespace {

// SQLite's online backup of all of `from` into `to`, in one step.
bool copy_database(sqlite3* to, sqlite3* from) {
    sqlite3_backup* b = sqlite3_backup_init(to, "main", from, "main");
    if (!b) return false;
    const bool done = sqlite3_backup_step(b, -1) == SQLITE_DONE;
    // Finishing comes first in the test so that it runs even when the step failed: it frees the
    // backup and leaves the error in `to`, where the callers read their message.
    return sqlite3_backup_finish(b) == SQLITE_OK && done;
}

std::string stamp_now() {
    const std::tm tm = platform::local_time(std::time(nullptr));
    char stamp[32];
    // tm_year counts from 1900 and tm_mon from 0, hence the additions. Fixed widths make the
    // stamps sort by time, and the characters used are allowed in file names on every platform.
    std::snprintf(stamp, sizeof stamp, "%04d%02d%02d-%02d%02d%02d", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
                  tm.tm_hour, tm.tm_min, tm.tm_sec);
    return stamp;
}

// Opens `path` and makes sure it holds the schema; nullptr with `error` when
// the file is not a usable library.
sqlite3* open_checked(const fs::path& path, std::string& error, bool create) {
    sqlite3* db = nullptr;
    // NOMUTEX switches off SQLite's locking of the connection, so calls from two threads at once
    // are not allowed.
    const int flags = SQLITE_OPEN_READWRITE | (create ? SQLITE_OPEN_CREATE : 0) | SQLITE_OPEN_NOMUTEX;
    if (sqlite3_open_v2(utf8_path(path).c_str(), &db, flags, nullptr) != SQLITE_OK) {
        error = db ? sqlite3_errmsg(db) : "out of memory";
        // A failed open may still hand back a connection that has to be closed; closing null does
        // nothing.
        sqlite3_close_v2(db);
        return nullptr;
    }
    sqlite3_busy_timeout(db, 5000);
    char* message = nullptr;
    // Opening alone does not prove the file is a database, so a foreign file shows itself only
    // here. The counts and the MATCH make SQLite use both the table and the full-text index. The
    // chain stops at the first failure, so `message` holds one text at most.
    const bool ok =
        sqlite3_exec(db, "PRAGMA journal_mode=WAL; PRAGMA foreign_keys=ON;", nullptr, nullptr, &message) == SQLITE_OK &&
        sqlite3_exec(db, kSchema, nullptr, nullptr, &message) == SQLITE_OK &&
        sqlite3_exec(db,
                     "SELECT count(*) FROM passages; SELECT count(*) FROM passages_fts WHERE passages_fts MATCH 'a';",
                     nullptr, nullptr, &message) == SQLITE_OK;
    if (!ok) {
        // Copied before the next two calls, since both texts belong to SQLite and go with them.
        error = message ? message : sqlite3_errmsg(db);
        sqlite3_free(message);
        sqlite3_close_v2(db);
        return nullptr;
    }
    return db;
}

}  // namespace

Library::Library(sqlite3* db, fs::path path) : m_db(db), m_path(std::move(path)), m_ranking(new Ranking) {
    m_ranking->db = db;
    {
        // FTS5 hands out its interface by writing it through the bound pointer; `api` stays null
        // if it does not. The block finalizes the statement before the connection is used further
        // or closed.
        Statement s(db, "SELECT fts5(?1)");
        sqlite3_bind_pointer(s.handle(), 1, static_cast<void*>(&m_ranking->api), "fts5_api_ptr", nullptr);
        s.step();
    }
    fts5_api* api = m_ranking->api;
    // Makes rank_function callable from SQL on this connection, with the Ranking as its user data.
    // SQLite does not own that object, so it must stay at the same address for as long as searches
    // run.
    if (!api || api->iVersion < 2 ||
        api->xCreateFunction(api, "passage_rank", m_ranking.get(), &rank_function, nullptr) != SQLITE_OK) {
        sqlite3_close_v2(db);
        throw LibraryError("This SQLite has no usable full-text search.");
    }
    void* user = nullptr;
    // Together with "porter" below, the same chain as the table's tokenize option. If the two
    // differed, snippets would mark other words than the index matched.
    const char* args[] = {"unicode61"};
    if (api->xFindTokenizer(api, "porter", &user, &m_ranking->tokenizer) != SQLITE_OK ||
        m_ranking->tokenizer.xCreate(user, args, 1, &m_ranking->porter) != SQLITE_OK)
        m_ranking->porter = nullptr;  // snippets then show the text's start
}

Library::~Library() {
    // The tokenizer belongs to the connection's FTS5: free it first.
    m_ranking.reset();
    sqlite3_close_v2(m_db);
}

std::unique_ptr<Library> Library::open(const fs::path& path, std::string* notice) {
    std::error_code ec;
    // An error is not looked at here, because opening the file in a missing folder then fails and
    // is reported.
    fs::create_directories(path.parent_path(), ec);
    std::string error;
    if (sqlite3* db = open_checked(path, error, true)) return std::unique_ptr<Library>(new Library(db, path));

    // Not a library: keep it aside, as the document is kept, and start anew.
    fs::path aside = path;
    aside += ".unreadable-" + stamp_now();
    // The stamp counts whole seconds, so a second file set aside within one gets "-2", the next
    // "-3", and so on.
    for (int n = 2; fs::exists(aside, ec) && n < 1000; ++n) {
        aside = path;
        aside += ".unreadable-" + stamp_now() + "-" + std::to_string(n);
    }
    fs::rename(path, aside, ec);
    if (ec) throw LibraryError("The library " + utf8_path(path) + " cannot be opened: " + error);
    // The write-ahead files have to move along, or SQLite would take them for those of the new
    // library of the same name. If one does not exist, the error it leaves in `ec` is ignored.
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
        // Copied first, because the message is freed before the throw.
        std::string text = message ? message : sqlite3_errmsg(m_db);
        sqlite3_free(message);
        throw LibraryError(text);
    }
}

std::int64_t Library::add(const Passage& passage) { return add_all({passage}).front(); }

// Adds all the passages or none, since a failing one rolls back those before it. The ids come back
// in the order of `passages`, which add relies on when it takes the first. Ids already set in the
// passages are ignored.
std::vector<std::int64_t> Library::add_all(const std::vector<Passage>& passages) {
    m_ranking->loaded = false;  // this connection's commits leave the data version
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
    m_ranking->loaded = false;  // this connection's commits leave the data version
    return in_transaction(m_db, [&] {
        Statement s(m_db,
                    "UPDATE passages SET title=?1, kind=?2, tags=?3, body=?4, reviewed=?5, approved=?6, origin=?7, "
                    "source=?8 WHERE id=?9");
        bind_passage(s, passage);
        s.bind(9, passage.id);
        s.step();
        // Rows written by the triggers are not counted, so 0 means that no passage has this id.
        return sqlite3_changes(m_db) > 0;
    });
}

bool Library::remove(std::int64_t id) {
    m_ranking->loaded = false;  // this connection's commits leave the data version
    return in_transaction(m_db, [&] {
        Statement s(m_db, "DELETE FROM passages WHERE id=?1");
        s.bind(1, id);
        s.step();
        return sqlite3_changes(m_db) > 0;
    });
}

// Returns the new id, or 0 when there is no such passage. The copy starts unapproved, so
// best_of_kind and relevant_approved pass over it until it is approved.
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
    // DISTINCT compares whole lists, so "art" and "art\nyouth" both come back and the repeated tag
    // is dropped here.
    std::vector<std::string> all;
    while (s.step())
        for (auto& t : parse_tags(s.text(0)))
            if (std::find(all.begin(), all.end(), t) == all.end()) all.push_back(std::move(t));
    std::sort(all.begin(), all.end());
    return all;
}

std::vector<LibraryHit> Library::search(std::string_view typed, const LibraryFilter& filter) const {
    if (filter.limit == 0) return {};
    if (!fts_query(typed).empty()) return ranked_search(typed, filter);
    // Nothing typed: every passage by title, read from the title index, so
    // only the rows of the page are read however large the library.
    Statement s(m_db, (std::string("SELECT ") + kColumns +
                       ", substr(p.body, 1, 240) FROM passages p WHERE (?1 < 0 OR p.kind = ?1) AND (?2 = '' OR "
                       "instr(char(10) || p.tags || char(10), char(10) || ?2 || char(10)) > 0) AND (?3 = 0 OR "
                       "p.approved = 1) ORDER BY p.title COLLATE NOCASE, p.id LIMIT ?4")
                          .c_str());
    // -1 stands for any kind, an empty tag for any tag, and 0 for approved or not. The query puts
    // newlines round both the stored list and the tag, so only a whole line can match, as in
    // Ranking::passes.
    s.bind(1, filter.kind ? static_cast<std::int64_t>(*filter.kind) : std::int64_t{-1})
        .bind(2, filter.tag)
        .bind(3, static_cast<std::int64_t>(filter.approved_only ? 1 : 0))
        .bind(4, static_cast<std::int64_t>(filter.limit));
    std::vector<LibraryHit> hits;
    while (s.step()) hits.push_back({read_passage(s), s.text(9)});
    return hits;
}

std::vector<LibraryHit> Library::ranked_search(std::string_view typed, const LibraryFilter& filter) const {
    // One read transaction for the whole search: ranking and rows agree,
    // and the file's locks are taken once instead of once a row.
    struct Reading {
        sqlite3* db;
        // False when BEGIN fails, as it does inside a transaction that is already open; the COMMIT
        // is then left to whoever began that one. `reading` is created first and so destroyed
        // last, after the statements below are finalized.
        bool began;
        explicit Reading(sqlite3* d) : db(d), began(sqlite3_exec(d, "BEGIN", nullptr, nullptr, nullptr) == SQLITE_OK) {}
        ~Reading() {
            if (began) sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
        }
    } reading(m_db);
    Ranking& ranking = *m_ranking;
    ranking.refresh();

    // Every match scored in one pass over the index.
    std::vector<Ranking::Scored> scored;
    {
        ranking.filter = &filter;
        ranking.scored = &scored;
        // Resets the pointers even if a step throws; left set, they would point at data that is
        // gone.
        struct Clear {
            Ranking& r;
            ~Clear() {
                r.filter = nullptr;
                r.scored = nullptr;
            }
        } clear{ranking};
        Statement s(m_db, "SELECT passage_rank(passages_fts) FROM passages_fts WHERE passages_fts MATCH ?1");
        s.bind(1, fts_query(typed));
        // Each step makes SQLite call rank_function for one match, which does the collecting, so
        // the body has nothing to do.
        while (s.step()) {
        }
    }
    const auto better = [](const Ranking::Scored& a, const Ranking::Scored& b) {
        // Equal scores go by id, so the same search on the same library gives the same order.
        return a.score != b.score ? a.score > b.score : a.id < b.id;
    };
    // With 5000 matches and a limit of 20, only the best 20 are put in order, and only their texts
    // are read below.
    const std::size_t n = std::min(filter.limit, scored.size());
    std::partial_sort(scored.begin(), scored.begin() + static_cast<std::ptrdiff_t>(n), scored.end(), better);

    // Phrase i of the query is its word i.
    const auto tokens = ranking.query_tokens(query_words(typed));
    std::vector<LibraryHit> hits;
    hits.reserve(n);
    Statement row(m_db, (std::string("SELECT ") + kColumns + " FROM passages p WHERE p.id = ?1").c_str());
    for (std::size_t i = 0; i < n; ++i) {
        row.reset();
        row.bind(1, scored[i].id);
        if (!row.step()) continue;
        Passage p = read_passage(row);
        std::string snippet = ranking.snippet(tokens, scored[i].text_words, p.text);
        hits.push_back({std::move(p), std::move(snippet)});
    }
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
    // When no word helps, the first approved passage of this kind by title is taken.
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
            // Several words may find the same passage, which is taken and counted once.
            if (std::any_of(chosen.begin(), chosen.end(), [&](const Passage& p) { return p.id == h.passage.id; }))
                continue;
            const std::size_t n = word_count(h.passage.text);
            // A passage too long for what is left is passed over, and a shorter one after it may
            // still fit: with a limit of 100, lengths of 60, 50 and 40 give the first and the
            // third.
            if (words + n > max_words) continue;
            words += n;
            chosen.push_back(std::move(h.passage));
        }
    };
    // Each of the context's words on its own: all of them together would
    // rarely match one passage.
    for (const auto& w : query_words(context)) {
        // The size is in bytes, so "for" and "aid" are both left out.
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
    const bool ok = copy_database(out, m_db);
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
    // Read-only, and without the create flag, so checking the source neither changes it nor makes
    // a new file.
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
    // Replaces the contents of the open database, so m_db stays valid and every Statement made
    // later sees the restored passages.
    const bool ok = copy_database(m_db, in);
    if (!ok) error = sqlite3_errmsg(m_db);
    sqlite3_close_v2(in);
    if (ok) {
        sqlite3_exec(m_db, "PRAGMA journal_mode=WAL", nullptr, nullptr, nullptr);
        // A library from an older version may lack an index search reads.
        sqlite3_exec(m_db, kSchema, nullptr, nullptr, nullptr);
    }
    // Cleared whether or not the copy worked, so the next search reads its rows afresh.
    m_ranking->loaded = false;
    return ok;
}

std::string library_prompt_block(const std::vector<Passage>& passages) {
    // Without passages the prompt gets no heading either.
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
    // The names are in lower case because the draft's heading is lowered before the comparison,
    // and the whole heading has to match.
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
            // A passage fills one section at most. The goals and the evaluation plan ask for the
            // same kind with the same context and so get the same passage; whichever comes first
            // in the draft takes it, and the other keeps its text.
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
        // Drops the highlight marks and turns line breaks into spaces, so each passage stays on
        // one line of the answer.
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
        // Imported text starts unapproved, which keeps it out of prompts and filled templates.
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
        // Looked at between files, so the file at hand is finished and whatever was added before
        // stays in the library.
        if (cancel && cancel->load()) {
            outcome.cancelled = true;
            break;
        }
        const std::string name = utf8_path(files[i].filename());
        if (progress) progress(i, files.size(), name);
        // A file that cannot be read or stored is noted and the next one follows. add_all is one
        // transaction, so such a file leaves none of its passages behind.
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
        // Skipped files count too; only those not reached before a cancel are left out.
        ++outcome.files_done;
    }
    // The calls in the loop give the number of files finished before the current one, so this one,
    // with an empty name, is what reports the full count.
    if (progress && !outcome.cancelled) progress(files.size(), files.size(), {});
    return outcome;
}

}  // namespace mireldev
