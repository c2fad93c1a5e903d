// The .xlsx export writer: a file the user asked for, read back as it lies
// on disk.
#include "core/documents/xlsx_writer.h"

#include "temp_home.h"
#include "xlsx_cells.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <zip.h>

using namespace mireldev;
namespace fs = std::filesystem;

// Writes two rows to a workbook in the test's home, then checks the result from three sides: the
// raw sheet XML for column widths and the frozen header, the cells as read back, and the file's
// mode bits. The raw XML is needed because widths and panes are not cell values.
TEST(XlsxWriter, SizesColumnsAndFreezesTheHeader) {
    const fs::path target = testsupport::temp_home() / "rows.xlsx";
    const std::string long_title(120, 'T');
    const Json rows =
        Json::array({{{"Win", "72%"}, {"Title", long_title}, {"Funder", "USDA Rural Development"}},
                     {{"Win", "9%"}, {"Title", "Short"}, {"Funder", "Caf\xc3\xa9 \xc3\xa9l\xc3\xa9gant"}}});
    const std::string_view columns[] = {"Win", "Title", "Funder"};
    // With mask 022 a file created as 0666 ends up 0644, whatever mask the test run inherited. The
    // old mask goes back before the first ASSERT, which returns on failure and would otherwise
    // leave it changed for later tests.
    const mode_t old_mask = ::umask(022);
    const auto written = write_rows_xlsx(target, rows, columns);
    ::umask(old_mask);
    ASSERT_TRUE(written.ok) << written.error;

    int err = 0;
    zip_t* z = zip_open(target.c_str(), ZIP_RDONLY, &err);
    ASSERT_NE(z, nullptr);
    zip_file_t* f = zip_fopen(z, "xl/worksheets/sheet1.xml", 0);
    ASSERT_NE(f, nullptr);
    std::string xml;
    char buf[4096];
    for (zip_int64_t n = 0; (n = zip_fread(f, buf, sizeof buf)) > 0;) xml.append(buf, static_cast<std::size_t>(n));
    zip_fclose(f);
    zip_close(z);
    // "Win" is short (the minimum), the title is capped, the funder fits its
    // longest text, counted in characters, not bytes.
    EXPECT_NE(xml.find(R"(<col min="1" max="1" width="8.7109375")"), std::string::npos) << xml.substr(0, 800);
    EXPECT_NE(xml.find(R"(<col min="2" max="2" width="60.7109375")"), std::string::npos);
    EXPECT_NE(xml.find(R"(<col min="3" max="3" width="24.7109375")"), std::string::npos);
    EXPECT_NE(xml.find(R"(<pane ySplit="1" topLeftCell="A2" activePane="bottomLeft" state="frozen"/>)"),
              std::string::npos);
    // The 60-wide cap limits only the column: all 120 characters must still be in the cell.
    EXPECT_EQ(testsupport::read_xlsx_rows(target.native())[1][1], long_title);

    struct stat st {};
    ASSERT_EQ(::stat(target.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0644u) << "a file the user asked for has the usual permissions";
}
