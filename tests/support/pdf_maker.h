#pragma once
// Builds small, valid PDF files in memory for tests and benchmarks: each page
// shows its lines in Helvetica, one line below the other. The cross-reference
// table carries exact byte offsets, so readers need no repair.
#include <string>
#include <vector>

namespace testsupport {

inline std::string pdf_escape(const std::string& text) {
    std::string out;
    for (char ch : text) {
        if (ch == '(' || ch == ')' || ch == '\\') out += '\\';
        out += ch;
    }
    return out;
}

// `pages[i]` holds the lines of page i (ASCII; up to 70 lines of about 120
// characters fit on a page). A page without lines has an
// empty content stream, like a scanned page without a text layer.
inline std::string make_pdf(const std::vector<std::vector<std::string>>& pages) {
    std::string pdf = "%PDF-1.4\n%\xE2\xE3\xCF\xD3\n";
    std::vector<std::size_t> offsets;  // object n at offsets[n - 1]
    auto add_object = [&](const std::string& body) {
        offsets.push_back(pdf.size());
        pdf += std::to_string(offsets.size()) + " 0 obj\n" + body + "\nendobj\n";
    };
    const std::size_t n = pages.size();
    // 1 catalog, 2 page tree, 3 font, then a page and its content per page.
    std::string kids;
    for (std::size_t i = 0; i < n; ++i) kids += std::to_string(4 + 2 * i) + " 0 R ";
    add_object("<< /Type /Catalog /Pages 2 0 R >>");
    add_object("<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(n) + " >>");
    add_object("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>");
    for (std::size_t i = 0; i < n; ++i) {
        add_object(
            "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 3 0 R >> >> "
            "/Contents " +
            std::to_string(5 + 2 * i) + " 0 R >>");
        std::string stream;
        if (!pages[i].empty()) {
            stream = "BT /F1 8 Tf 10 TL 40 760 Td\n";
            for (const auto& line : pages[i]) {
                stream += '(';
                stream += pdf_escape(line);
                stream += ") Tj T*\n";
            }
            stream += "ET";
        }
        add_object("<< /Length " + std::to_string(stream.size()) + " >>\nstream\n" + stream + "\nendstream");
    }
    const std::size_t xref = pdf.size();
    pdf += "xref\n0 " + std::to_string(offsets.size() + 1) + "\n0000000000 65535 f \n";
    for (std::size_t off : offsets) {
        std::string num = std::to_string(off);
        pdf += std::string(10 - num.size(), '0') + num + " 00000 n \n";
    }
    pdf += "trailer\n<< /Size " + std::to_string(offsets.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
           std::to_string(xref) + "\n%%EOF\n";
    return pdf;
}

// A PDF of one page per text, each text split into lines of at most `width`
// characters at blanks.
inline std::string make_pdf_of_texts(const std::vector<std::string>& texts, std::size_t width = 90) {
    std::vector<std::vector<std::string>> pages;
    for (const auto& text : texts) {
        std::vector<std::string> lines;
        std::string line;
        std::size_t i = 0;
        while (i < text.size()) {
            auto sp = text.find(' ', i);
            if (sp == std::string::npos) sp = text.size();
            const std::string word = text.substr(i, sp - i);
            if (!line.empty() && line.size() + 1 + word.size() > width) {
                lines.push_back(line);
                line.clear();
            }
            if (!line.empty()) line += ' ';
            line += word;
            i = sp + 1;
        }
        if (!line.empty()) lines.push_back(line);
        pages.push_back(std::move(lines));
    }
    return make_pdf(pages);
}

}  // namespace testsupport
