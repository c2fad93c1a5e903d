#pragma once
// A strict iCalendar (RFC 5545) reader for tests: it accepts only what the
// grammar allows and returns every deviation it finds, where the readers in
// calendar programs silently tolerate most of them.
//
// Checked: UTF-8; every content line ends with CR LF (the last one too);
// no bare CR or LF; physical lines of at most 75 octets, each whole UTF-8
// (folding never splits a character); continuation lines start with a blank;
// the content-line grammar (name, parameters, ":" value) with no control
// character but the tab in a value; TEXT values escape "\", ";" and "," and
// use no other backslash sequence than \\ \; \, \n \N; BEGIN/END pairs nest;
// one VCALENDAR with VERSION:2.0 and PRODID; every VEVENT has exactly one UID
// and one DTSTAMP, which is a UTC DATE-TIME; DATE values are DATE; every
// VALARM has ACTION, TRIGGER and, when displayed, DESCRIPTION.
#include <map>
#include <regex>
#include <string>
#include <string_view>
#include <vector>

namespace testsupport {

struct IcsProperty {
    std::string name;
    std::map<std::string, std::string> params;
    std::string value;
};

struct IcsComponent {
    std::string name;
    std::vector<IcsProperty> properties;
    std::vector<IcsComponent> children;
    int count(const std::string& property) const {
        int n = 0;
        for (const auto& p : properties) n += p.name == property ? 1 : 0;
        return n;
    }
};

namespace ics_detail {

inline bool whole_utf8(std::string_view s) {
    std::size_t i = 0;
    while (i < s.size()) {
        const auto c = static_cast<unsigned char>(s[i]);
        std::size_t len = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
        if (len == 0 || i + len > s.size()) return false;
        for (std::size_t k = 1; k < len; ++k) {
            if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
        }
        i += len;
    }
    return true;
}

inline bool control(char c) {
    const auto u = static_cast<unsigned char>(c);
    return (u < 0x20 && c != '\t') || u == 0x7F;
}

inline bool name_char(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-';
}

// One unfolded content line: name *(";" param) ":" value.
inline bool parse_line(const std::string& line, IcsProperty& out, std::string& why) {
    std::size_t i = 0;
    while (i < line.size() && name_char(line[i])) ++i;
    if (i == 0) return (why = "no property name"), false;
    out.name = line.substr(0, i);
    while (i < line.size() && line[i] == ';') {
        const std::size_t start = ++i;
        while (i < line.size() && name_char(line[i])) ++i;
        if (i == start || i >= line.size() || line[i] != '=') return (why = "bad parameter"), false;
        const std::string pname = line.substr(start, i - start);
        ++i;
        std::string pvalue;
        if (i < line.size() && line[i] == '"') {
            const auto close = line.find('"', i + 1);
            if (close == std::string::npos) return (why = "unclosed quoted parameter"), false;
            pvalue = line.substr(i + 1, close - i - 1);
            i = close + 1;
        } else {
            const std::size_t vstart = i;
            while (i < line.size() && line[i] != ';' && line[i] != ':' && line[i] != ',' && line[i] != '"') ++i;
            pvalue = line.substr(vstart, i - vstart);
        }
        for (const char c : pvalue) {
            if (control(c)) return (why = "control character in a parameter"), false;
        }
        out.params[pname] = pvalue;
    }
    if (i >= line.size() || line[i] != ':') return (why = "no ':' after the name"), false;
    out.value = line.substr(i + 1);
    for (const char c : out.value) {
        if (control(c)) return (why = "control character in the value"), false;
    }
    return true;
}

inline bool text_escaping_ok(const std::string& value) {
    for (std::size_t i = 0; i < value.size(); ++i) {
        if (value[i] == ';' || value[i] == ',') return false;
        if (value[i] == '\\') {
            if (i + 1 >= value.size()) return false;
            const char n = value[i + 1];
            if (n != '\\' && n != ';' && n != ',' && n != 'n' && n != 'N') return false;
            ++i;
        }
    }
    return true;
}

}  // namespace ics_detail

// The calendar's problems, empty when it is valid. `root` receives the
// parsed VCALENDAR.
inline std::vector<std::string> ics_strict_problems(std::string_view text, IcsComponent* root = nullptr) {
    using namespace ics_detail;
    std::vector<std::string> problems;
    if (!whole_utf8(text)) problems.push_back("not UTF-8");
    if (text.size() < 2 || text.substr(text.size() - 2) != "\r\n") problems.push_back("last line lacks CR LF");

    // Physical lines, then unfolded content lines.
    std::vector<std::string> content;
    std::size_t start = 0;
    int number = 0;
    while (start < text.size()) {
        ++number;
        const auto end = text.find("\r\n", start);
        const std::string_view line =
            text.substr(start, end == std::string_view::npos ? text.size() - start : end - start);
        const std::string where = "line " + std::to_string(number) + ": ";
        if (line.find('\r') != std::string_view::npos || line.find('\n') != std::string_view::npos)
            problems.push_back(where + "bare CR or LF");
        if (line.size() > 75) problems.push_back(where + std::to_string(line.size()) + " octets");
        if (!whole_utf8(line)) problems.push_back(where + "folded inside a UTF-8 character");
        if (!line.empty() && (line[0] == ' ' || line[0] == '\t')) {
            if (content.empty()) {
                problems.push_back(where + "continuation without a line");
            } else {
                content.back() += std::string(line.substr(1));
            }
        } else {
            content.emplace_back(line);
        }
        if (end == std::string_view::npos) break;
        start = end + 2;
    }

    std::vector<IcsComponent> stack;
    std::vector<IcsComponent> top;
    const std::regex utc_date_time("^\\d{8}T\\d{6}Z$");
    const std::regex date("^\\d{8}$");
    const std::regex duration("^[+-]?P(\\d+W|(\\d+D)?(T(\\d+H)?(\\d+M)?(\\d+S)?)?)$");
    for (const std::string& line : content) {
        IcsProperty p;
        std::string why;
        if (!parse_line(line, p, why)) {
            problems.push_back(why + ": " + line);
            continue;
        }
        if (p.name == "BEGIN") {
            stack.push_back(IcsComponent{p.value, {}, {}});
        } else if (p.name == "END") {
            if (stack.empty() || stack.back().name != p.value) {
                problems.push_back("END without its BEGIN: " + line);
                continue;
            }
            IcsComponent done = std::move(stack.back());
            stack.pop_back();
            (stack.empty() ? top : stack.back().children).push_back(std::move(done));
        } else if (stack.empty()) {
            problems.push_back("property outside any component: " + line);
        } else {
            const bool is_date = p.params.count("VALUE") && p.params.at("VALUE") == "DATE";
            if (p.name == "DTSTAMP" && !std::regex_match(p.value, utc_date_time))
                problems.push_back("DTSTAMP is not a UTC date-time: " + p.value);
            if ((p.name == "DTSTART" || p.name == "DTEND") && is_date && !std::regex_match(p.value, date))
                problems.push_back(p.name + " is not a DATE: " + p.value);
            if (p.name == "TRIGGER" && !std::regex_match(p.value, duration))
                problems.push_back("TRIGGER is not a duration: " + p.value);
            if ((p.name == "SUMMARY" || p.name == "DESCRIPTION") && !text_escaping_ok(p.value))
                problems.push_back(p.name + " is not an escaped TEXT value: " + p.value);
            stack.back().properties.push_back(std::move(p));
        }
    }
    if (!stack.empty()) problems.push_back("BEGIN:" + stack.back().name + " never ends");
    if (top.size() != 1 || top[0].name != "VCALENDAR") {
        problems.push_back("not exactly one VCALENDAR");
        return problems;
    }
    const IcsComponent& cal = top[0];
    if (cal.count("PRODID") != 1 || cal.count("VERSION") != 1) problems.push_back("VCALENDAR lacks PRODID or VERSION");
    for (const auto& p : cal.properties) {
        if (p.name == "VERSION" && p.value != "2.0") problems.push_back("VERSION is not 2.0");
    }
    for (const IcsComponent& event : cal.children) {
        if (event.name != "VEVENT") continue;
        if (event.count("UID") != 1 || event.count("DTSTAMP") != 1)
            problems.push_back("VEVENT without exactly one UID and DTSTAMP");
        for (const IcsComponent& alarm : event.children) {
            if (alarm.name != "VALARM") continue;
            if (alarm.count("ACTION") != 1 || alarm.count("TRIGGER") != 1)
                problems.push_back("VALARM without exactly one ACTION and TRIGGER");
            for (const auto& p : alarm.properties) {
                if (p.name == "ACTION" && p.value == "DISPLAY" && alarm.count("DESCRIPTION") != 1)
                    problems.push_back("DISPLAY alarm without DESCRIPTION");
            }
        }
    }
    if (root) *root = cal;
    return problems;
}

}  // namespace testsupport
