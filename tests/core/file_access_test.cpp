// Who may read the files we write: the data document stays private, files the
// user asked for get the permissions any program would give them.
#ifndef _WIN32
#include "core/documents/draft_writers.h"
#include "core/platform/platform.h"
#include "core/storage/storage.h"
#include "temp_home.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace mireldev;
namespace fs = std::filesystem;

namespace {

// Sets the process umask for one test and puts the old one back.
class ScopedUmask {
public:
    explicit ScopedUmask(mode_t mask) : m_old(::umask(mask)) {}
    ~ScopedUmask() { ::umask(m_old); }

private:
    mode_t m_old;
};

unsigned mode_of(const fs::path& p) {
    struct stat st {};
    EXPECT_EQ(::stat(p.c_str(), &st), 0) << p;
    return st.st_mode & 0777;
}

}  // namespace

TEST(FileAccess, UserFilesFollowTheUmaskAndTheDocumentStaysPrivate) {
    const fs::path dir = testsupport::temp_home();
    const DraftMeta meta{"USDA", "Community Food Security", "N/A", "", "Letter of Inquiry"};
    const TemplateDraft draft = build_template_draft(OrgProfile{}, Json{{"Title", "T"}});
    const struct {
        mode_t umask;
        unsigned user_mode;
    } cases[] = {{022, 0644}, {027, 0640}, {077, 0600}, {002, 0664}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.umask);
        const ScopedUmask mask(c.umask);
        const fs::path txt = dir / "draft.txt";
        const fs::path docx = dir / "draft.docx";
        const fs::path report = dir / "report.html";
        save_ai_txt(txt, meta, "Body");
        save_template_docx(docx, draft);
        std::string error;
        ASSERT_TRUE(platform::write_user_file(report, "<html></html>", error)) << error;
        EXPECT_EQ(mode_of(txt), c.user_mode);
        EXPECT_EQ(mode_of(docx), c.user_mode);
        EXPECT_EQ(mode_of(report), c.user_mode);

        // Replacing an existing private file gives it the usual mode too.
        fs::permissions(report, fs::perms::owner_read | fs::perms::owner_write);
        ASSERT_TRUE(platform::write_user_file(report, "<html>2</html>", error)) << error;
        EXPECT_EQ(mode_of(report), c.user_mode);

        // The document and anything written the default way stay 0600.
        ASSERT_TRUE(save_config(Json{{"dark", true}}));
        EXPECT_EQ(mode_of(CONFIG_PATH()), 0600u);
        const fs::path backup = dir / "backup.json";
        ASSERT_TRUE(platform::atomic_write(backup, "{}", error)) << error;
        EXPECT_EQ(mode_of(backup), 0600u);
    }
}

#endif  // Windows files take their folder's permissions
