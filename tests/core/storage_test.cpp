#include "core/storage/storage.h"

#include "core/storage/org_profile.h"
#include "core/storage/secret_store.h"
#include "core/util/utf8.h"
#include "temp_home.h"
#include "test_files.h"

#include <csignal>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

using namespace mireldev;
namespace fs = std::filesystem;

using testsupport::slurp;

namespace {

void spit(const fs::path& p, const std::string& bytes) {
    fs::create_directories(p.parent_path());
    std::ofstream out(p, std::ios::binary);
    out << bytes;
}

std::vector<fs::path> unreadable_copies() {
    std::vector<fs::path> found;
    if (!fs::exists(CONFIG_DIR())) return found;
    for (const auto& e : fs::directory_iterator(CONFIG_DIR())) {
        if (utf8_path(e.path().filename()).rfind("config.json.unreadable-", 0) == 0) found.push_back(e.path());
    }
    return found;
}

class StorageTest : public ::testing::Test {
protected:
    void SetUp() override { set_secret_store(std::make_shared<MemorySecretStore>()); }
    void TearDown() override { set_secret_store(nullptr); }
};

}  // namespace

TEST_F(StorageTest, PathsFollowTheHomeFolder) {
    EXPECT_EQ(CONFIG_DIR(), testsupport::temp_home() / ".corvell_grant_finder");
    EXPECT_EQ(CONFIG_PATH(), CONFIG_DIR() / "config.json");
}

TEST_F(StorageTest, FirstSaveCreatesFolderAndFile) {
    ASSERT_FALSE(fs::exists(CONFIG_DIR()));
    Json doc = Json::object();
    doc["dark"] = true;
    ASSERT_TRUE(save_config(doc));
    EXPECT_EQ(slurp(CONFIG_PATH()), "{\n  \"dark\": true\n}");
    EXPECT_EQ(load_config(), doc);
}

TEST_F(StorageTest, KeyOrderEscapesAndUnknownKeysSurvive) {
    // Keys deliberately out of any sorted order, text outside ASCII (including
    // a character beyond the basic plane) and a key the program never reads.
    const std::string original =
        "{\n"
        "  \"zeta_unknown\": {\n    \"b\": 1,\n    \"a\": [\n      \"x\"\n    ]\n  },\n"
        "  \"profile\": {\n    \"org\": \"Corvell M\\u00fcnchen \\u2014 caf\\u00e9 \\ud83c\\udf89\",\n"
        "    \"amount_value\": 25000\n  },\n"
        "  \"dark\": false,\n"
        "  \"pipeline\": []\n"
        "}";
    spit(CONFIG_PATH(), original);
    Json doc = load_config();
    ASSERT_TRUE(doc.is_object());
    EXPECT_EQ(doc["profile"]["org"].get<std::string>(),
              "Corvell M\xc3\xbcnchen \xe2\x80\x94 caf\xc3\xa9 \xf0\x9f\x8e\x89");
    ASSERT_TRUE(save_config(doc));
    EXPECT_EQ(slurp(CONFIG_PATH()), original);
}

struct BadFileCase {
    const char* name;
    std::string bytes;
    bool kept_aside;
};

// Keeps the discovered test names stable (and readable).
void PrintTo(const BadFileCase& c, std::ostream* os) { *os << c.name; }

class UnreadableDocument : public StorageTest, public ::testing::WithParamInterface<BadFileCase> {};

TEST_P(UnreadableDocument, LoadsEmptyAndIsKeptAfterTheNextSave) {
    const BadFileCase& c = GetParam();
    spit(CONFIG_PATH(), c.bytes);
    EXPECT_EQ(load_config(), Json::object());
    Json doc = Json::object();
    doc["onboarded"] = true;
    ASSERT_TRUE(save_config(doc));
    const auto copies = unreadable_copies();
    if (c.kept_aside) {
        ASSERT_EQ(copies.size(), 1u);
        EXPECT_EQ(slurp(copies[0]), c.bytes);
    }
    EXPECT_EQ(load_config(), doc);
}

INSTANTIATE_TEST_SUITE_P(
    Storage, UnreadableDocument,
    ::testing::Values(BadFileCase{"array", "[1, 2, 3]", true}, BadFileCase{"number", "42", true},
                      BadFileCase{"invalid_json", "{\"profile\": {", true},
                      BadFileCase{"invalid_utf8", std::string("{\"org\": \"caf\xe9\"}"), true},
                      BadFileCase{"empty_file", "", true}, BadFileCase{"text_string", "\"hello\"", true},
                      // A whole document followed by more bytes used to load as if whole.
                      BadFileCase{"nul_then_garbage", std::string("{\"dark\": true}\0\x01garbage", 23), true},
                      BadFileCase{"second_value", "{\"dark\": true} {\"dark\": false}", true},
                      // Used to load, then overflow the stack at the first save.
                      BadFileCase{"nested_100000_deep",
                                  "{\"pipeline\": " + std::string(100000, '[') + std::string(100000, ']') + "}",
                                  true}));

// The file text is built one top-level member at a time rather than from a
// copy of the whole document; it must be exactly the document's own print.
TEST_F(StorageTest, SerialisedTextIsTheDocumentsOwnPrint) {
    const Json docs[] = {
        Json::object(),
        Json{{"dark", true}},
        Json::parse(R"({"a": {}, "b": [], "c": [{}, []], "d": {"e": {"f": [1, "x\ny", null]}},
                        "caf\u00e9": "\u2014", "providers": {"ollama": {"api_key": "", "model": "m"}},
                        "api_key": "", "n": 1.5})"),
    };
    for (const Json& doc : docs) EXPECT_EQ(serialise_document(doc), dump_document(doc)) << doc.dump();
}

// Every save killed before its rename leaves a temporary file behind. A load
// removes ours once they are a minute old; a younger one may be a save in
// progress, and other files are not ours to touch.
TEST_F(StorageTest, LoadRemovesStaleTemporaryFilesOfOurOwnNaming) {
    Json doc = Json::object();
    doc["dark"] = true;
    ASSERT_TRUE(save_config(doc));
    const auto old_time = fs::file_time_type::clock::now() - std::chrono::minutes(5);
    const struct {
        const char* name;
        bool old;
        bool kept;
    } files[] = {{"config.json.tmp-1234-0", true, false},   {"config.json.tmp-99-7", true, false},
                 {"config.json.tmp-5678-1", false, true},   {"config.json.unreadable-20260101-000000", true, true},
                 {"grant_backup.json.tmp-1-1", true, true}, {"notes.txt", true, true}};
    for (const auto& f : files) {
        spit(CONFIG_DIR() / f.name, "{\"partial\": ");
        if (f.old) fs::last_write_time(CONFIG_DIR() / f.name, old_time);
    }
    EXPECT_EQ(load_config(), doc);
    for (const auto& f : files) EXPECT_EQ(fs::exists(CONFIG_DIR() / f.name), f.kept) << f.name;
}

TEST_F(StorageTest, MissingFileLoadsEmptyWithoutSideFiles) {
    EXPECT_EQ(load_config(), Json::object());
    EXPECT_TRUE(unreadable_copies().empty());
}

TEST_F(StorageTest, WrongTypedKnownKeysReadAsAbsentAndTheRestIsKept) {
    spit(CONFIG_PATH(), R"({"profile": "not an object", "dark": "yes", "pipeline": [{"Title": "A"}]})");
    Json doc = load_config();
    const OrgProfile p = profile_from_document(doc);
    EXPECT_EQ(p.org, "");
    EXPECT_EQ(p.amount_value, 0);
    EXPECT_FALSE(json_bool(doc, "dark"));
    EXPECT_EQ(json_array(doc, "pipeline").size(), 1u);
}

TEST_F(StorageTest, SaveFailureReturnsFalseAndLeavesNoTemporaryFiles) {
    // The document's name is taken by a folder: the final rename must fail.
    fs::create_directories(CONFIG_PATH() / "occupied");
    Json doc = Json::object();
    doc["dark"] = true;
    EXPECT_FALSE(save_config(doc));
    for (const auto& e : fs::directory_iterator(CONFIG_DIR())) {
        EXPECT_EQ(utf8_path(e.path().filename()).find(".tmp-"), std::string::npos) << e.path();
    }
}

TEST_F(StorageTest, SaveWhereTheFolderCannotBeCreatedReturnsFalse) {
    // A plain file where the folder should be: even root cannot create it.
    spit(CONFIG_DIR(), "not a folder");
    EXPECT_FALSE(save_config(Json::object()));
}

TEST_F(StorageTest, AnInterruptedSaveLeavesTheOldOrTheNewDocument) {
    auto big_doc = [](int generation) {
        Json doc = Json::object();
        doc["generation"] = generation;
        Json pipeline = Json::array();
        for (int i = 0; i < 3000; ++i) {
            pipeline.push_back({{"Title", "Grant " + std::to_string(i)}, {"Notes", std::string(200, 'x')}});
        }
        doc["pipeline"] = pipeline;
        return doc;
    };
    ASSERT_TRUE(save_config(big_doc(0)));
    for (int round = 0; round < 8; ++round) {
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            for (int g = 1;; ++g) save_config(big_doc(g));
        }
        ::usleep(static_cast<useconds_t>(20000 + round * 15000));
        ::kill(child, SIGKILL);
        int status = 0;
        ::waitpid(child, &status, 0);
        const std::string text = slurp(CONFIG_PATH());
        std::string error;
        auto parsed = parse_document(text, error);
        ASSERT_TRUE(parsed.has_value()) << "round " << round << ": " << error;
        ASSERT_TRUE(parsed->is_object());
        EXPECT_EQ((*parsed)["pipeline"].size(), 3000u);
    }
}

TEST_F(StorageTest, ProviderKeysNeverReachTheFile) {
    Json doc = Json::object();
    doc["provider"] = "groq";
    doc["providers"] = {{"groq", {{"api_key", "gsk_SECRET_GROQ_123"}, {"model", "m"}, {"base_url", ""}}},
                        {"anthropic", {{"api_key", "sk-ant-SECRET_456"}, {"model", "claude"}, {"base_url", ""}}}};
    doc["api_key"] = "sk-ant-SECRET_456";
    doc["model"] = "claude";
    // A save is a file write only: the store learns nothing from it.
    ASSERT_TRUE(save_config(doc));
    const std::string text = slurp(CONFIG_PATH());
    EXPECT_EQ(text.find("SECRET"), std::string::npos) << text;
    EXPECT_FALSE(secret_store().read("groq").has_value());
    EXPECT_TRUE(keys_pending(doc));
    ASSERT_TRUE(store_changed_keys(doc));
    EXPECT_FALSE(keys_pending(doc));
    EXPECT_EQ(secret_store().read("groq").value_or(""), "gsk_SECRET_GROQ_123");
    EXPECT_EQ(secret_store().read("anthropic").value_or(""), "sk-ant-SECRET_456");
    // The reader puts the keys back where they were.
    EXPECT_EQ(load_config(), doc);
}

TEST_F(StorageTest, ClearTextKeyInFileIsUsedAndMovesToTheStore) {
    spit(CONFIG_PATH(), R"({"api_key": "sk-ant-OLD_CLEAR", "model": "claude-x"})");
    Json doc = load_config();
    EXPECT_EQ(json_text(doc, "api_key"), "sk-ant-OLD_CLEAR");
    EXPECT_TRUE(keys_pending(doc));
    ASSERT_TRUE(store_changed_keys(doc));
    ASSERT_TRUE(save_config(doc));
    EXPECT_EQ(slurp(CONFIG_PATH()).find("OLD_CLEAR"), std::string::npos);
    EXPECT_EQ(secret_store().read("anthropic").value_or(""), "sk-ant-OLD_CLEAR");
    EXPECT_EQ(json_text(load_config(), "api_key"), "sk-ant-OLD_CLEAR");
}

TEST_F(StorageTest, ClearedKeyIsForgotten) {
    Json doc = Json::object();
    doc["providers"] = {{"openai", {{"api_key", "sk-FIRST"}, {"model", ""}, {"base_url", ""}}}};
    ASSERT_TRUE(store_changed_keys(doc));
    ASSERT_TRUE(save_config(doc));
    doc["providers"]["openai"]["api_key"] = "";
    EXPECT_TRUE(keys_pending(doc));
    ASSERT_TRUE(store_changed_keys(doc));
    ASSERT_TRUE(save_config(doc));
    EXPECT_FALSE(secret_store().read("openai").has_value());
    EXPECT_EQ(json_text(load_config()["providers"]["openai"], "api_key"), "");
}

TEST(Money, FormatsWholeDollarsWithGroupsAndEvenHalves) {
    const struct {
        double value;
        const char* text;
    } cases[] = {{0, "$0"},
                 {5, "$5"},
                 {999, "$999"},
                 {1000, "$1,000"},
                 {25000, "$25,000"},
                 {1234567, "$1,234,567"},
                 {0.5, "$0"},
                 {1.5, "$2"},
                 {2.5, "$2"},
                 {1000.49, "$1,000"},
                 {100000000, "$100,000,000"},
                 {std::nan(""), "$0"},
                 {INFINITY, "$0"}};
    for (const auto& c : cases) EXPECT_EQ(format_money(c.value), c.text) << c.value;
    EXPECT_EQ(amount_text(0), "");
    EXPECT_EQ(amount_text(25000), "$25,000");
}

TEST(Profile, IsWrittenWholeInFixedOrder) {
    OrgProfile p;
    p.org = "Corvell";
    p.amount_value = 25000;
    p.amount = amount_text(p.amount_value);
    const Json j = p;
    std::vector<std::string> keys;
    for (const auto& [k, v] : j.items()) keys.push_back(k);
    EXPECT_EQ(keys, (std::vector<std::string>{"org", "ein", "location", "contact", "mission", "program", "amount",
                                              "amount_value", "years_serving", "annual_budget", "impact_stats",
                                              "background"}));
    EXPECT_EQ(j["amount"], "$25,000");
    EXPECT_EQ(j.get<OrgProfile>().amount_value, 25000);
}

namespace {
// A store whose write changes the document it is given keys from, as a
// handler run by a nested event loop might.
class GrowingStore final : public SecretStore {
public:
    explicit GrowingStore(Json& doc) : m_doc(doc) {}
    bool persistent() const override { return true; }
    std::optional<std::string> read(const std::string& id) override { return m_keys.read(id); }
    bool write(const std::string& id, const std::string& secret) override {
        written.push_back(id);
        for (int i = 0; i < 40; ++i)
            m_doc["providers"]["late" + std::to_string(written.size()) + "_" + std::to_string(i)] = {{"api_key", ""}};
        m_doc["zz_moved"] = Json::array({1, 2, 3});
        return m_keys.write(id, secret);
    }
    void remove(const std::string& id) override { m_keys.remove(id); }
    std::vector<std::string> written;

private:
    Json& m_doc;
    MemorySecretStore m_keys;
};
}  // namespace

// The pairs are copied before the first write: the walk does not run over a
// document the writes change. Run under ASan.
TEST_F(StorageTest, AKeyWriteThatChangesTheDocumentHarmsNothing) {
    Json doc = Json::parse(R"({"providers": {"groq": {"api_key": "gsk_1"}, "openai": {"api_key": "sk_2"}}})");
    auto store = std::make_shared<GrowingStore>(doc);
    set_secret_store(store);
    EXPECT_TRUE(store_changed_keys(doc));
    EXPECT_EQ(store->written, (std::vector<std::string>{"groq", "openai"}));
    EXPECT_EQ(store->read("openai").value_or(""), "sk_2");
}
