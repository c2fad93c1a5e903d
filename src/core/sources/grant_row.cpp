/*
 * Builds a result row as a JSON object from seven texts, taken by value and moved in, and reads
 * single values back through json_text. Readers must spell the keys exactly as they are set here.
 */
#include "core/sources/grant_row.h"

namespace mireldev {

GrantRow make_row(std::string source, std::string title, std::string funder, std::string status, std::string close_date,
                  std::string link, std::string notes) {
    GrantRow row = Json::object();
    row["Source"] = std::move(source);
    row["Title"] = std::move(title);
    row["Funder"] = std::move(funder);
    row["Status"] = std::move(status);
    row["Close Date"] = std::move(close_date);
    row["Link"] = std::move(link);
    row["Notes"] = std::move(notes);
    return row;
}

std::string row_text(const GrantRow& row, std::string_view key) { return json_text(row, key); }

}  // namespace mireldev
