#pragma once
// Reads back the first worksheet of an .xlsx file written by the program:
// rows of cell texts (shared and inline strings, numbers as written).
#include <string>
#include <vector>

namespace testsupport {

std::vector<std::vector<std::string>> read_xlsx_rows(const std::string& path);

}  // namespace testsupport
