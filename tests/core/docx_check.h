/*
 * Unpacks the package into a map from part name to bytes, parses the XML parts into a second map,
 * and runs the checks against these two maps. Order matters: style ids and relationship ids are
 * gathered first, and the later checks on paragraphs, tables and pictures look them up. An
 * unreadable archive or a missing required part ends the run early. Other problems are recorded
 * and the run goes on, so one call can report several of them.
 */
#pragma once
// Structural checks of a .docx package, standing in for "opens in Word
// without repair": the parts Word needs, well-formed XML everywhere, every
// relationship target present, every style used defined, every table cell
// holding a paragraph, unique drawing ids.
#include <gtest/gtest.h>
#include <map>
#include <pugixml.hpp>
#include <set>
#include <string>
#include <vector>
#include <zip.h>

namespace docxcheck {

// Returns an empty map and records a failure when the archive can't be opened. If two entries
// share a name, the later one wins.
inline std::map<std::string, std::string> unzip(const std::string& bytes) {
    std::map<std::string, std::string> parts;
    zip_error_t err;
    zip_error_init(&err);
    // The 0 leaves the buffer with the caller and libzip reads it in place, so bytes must outlive
    // za. Once opened, the archive owns the source, which is why only the failure path frees it.
    zip_source_t* src = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &err);
    zip_t* za = src ? zip_open_from_source(src, ZIP_RDONLY | ZIP_CHECKCONS, &err) : nullptr;
    zip_error_fini(&err);
    if (!za) {
        if (src) zip_source_free(src);
        ADD_FAILURE() << "not a zip archive";
        return parts;
    }
    const zip_int64_t n = zip_get_num_entries(za, 0);
    for (zip_int64_t i = 0; i < n; ++i) {
        zip_stat_t st;
        zip_stat_index(za, static_cast<zip_uint64_t>(i), 0, &st);
        zip_file_t* f = zip_fopen_index(za, static_cast<zip_uint64_t>(i), 0);
        std::string data(static_cast<std::size_t>(st.size), '\0');
        // An entry that can't be opened gives -1, which can't equal its size, so the comparison
        // below reports it.
        const zip_int64_t got = f ? zip_fread(f, data.data(), st.size) : -1;
        if (f) zip_fclose(f);
        EXPECT_EQ(got, static_cast<zip_int64_t>(st.size)) << st.name;
        parts[st.name] = data;
    }
    zip_discard(za);
    return parts;
}

// The leading // searches from the document root whichever node is passed. Matches are appended
// and out isn't cleared, so several calls can pool different element names in one list.
inline void collect(const pugi::xml_node& node, const char* name, std::vector<pugi::xml_node>& out) {
    for (auto n : node.select_nodes((std::string("//") + name).c_str())) out.push_back(n.node());
}

// Runs every check; failures are reported as test failures.
inline void check_structure(const std::string& bytes) {
    auto parts = unzip(bytes);
    ASSERT_FALSE(parts.empty());
    for (const char* required : {"[Content_Types].xml", "_rels/.rels", "word/document.xml", "word/styles.xml",
                                 "word/_rels/document.xml.rels"}) {
        ASSERT_TRUE(parts.count(required)) << "missing part " << required;
    }
    std::map<std::string, pugi::xml_document> xml;
    for (const auto& [name, data] : parts) {
        // The length test keeps both substr offsets from wrapping below zero: a name that passes
        // has at least five characters, so size - 5 is 0 or more.
        if (name.size() > 4 && (name.substr(name.size() - 4) == ".xml" || name.substr(name.size() - 5) == ".rels")) {
            const auto r = xml[name].load_buffer(data.data(), data.size());
            EXPECT_TRUE(r) << name << ": " << r.description();
        }
    }

    // Content types: every XML part has an override or a default.
    std::set<std::string> overrides;
    std::set<std::string> defaults;
    for (auto o : xml["[Content_Types].xml"].document_element().children("Override")) {
        overrides.insert(o.attribute("PartName").value());
    }
    for (auto d : xml["[Content_Types].xml"].document_element().children("Default")) {
        defaults.insert(d.attribute("Extension").value());
    }
    EXPECT_TRUE(overrides.count("/word/document.xml"));
    EXPECT_TRUE(overrides.count("/word/styles.xml"));
    for (const auto& [name, data] : parts) {
        // For word/media/image1.png this gives png. Without a dot, rfind returns npos, adding 1
        // wraps to 0 and the whole name is looked up as an extension.
        const auto ext = name.substr(name.rfind('.') + 1);
        EXPECT_TRUE(overrides.count("/" + name) || defaults.count(ext)) << "no content type for " << name;
    }
    for (const auto& o : overrides) EXPECT_TRUE(parts.count(o.substr(1))) << "override for missing part " << o;

    // Relationships: targets exist.
    std::string main_part;
    for (auto r : xml["_rels/.rels"].document_element().children("Relationship")) {
        EXPECT_TRUE(parts.count(r.attribute("Target").value())) << r.attribute("Target").value();
        if (std::string(r.attribute("Type").value()).ends_with("/officeDocument"))
            main_part = r.attribute("Target").value();
    }
    EXPECT_EQ(main_part, "word/document.xml");
    std::set<std::string> rel_ids;
    for (auto r : xml["word/_rels/document.xml.rels"].document_element().children("Relationship")) {
        // Targets in this part are relative to word/, so media/image1.png is looked up as
        // word/media/image1.png. Those in _rels/.rels above start at the package root.
        EXPECT_TRUE(parts.count(std::string("word/") + r.attribute("Target").value())) << r.attribute("Target").value();
        EXPECT_TRUE(rel_ids.insert(r.attribute("Id").value()).second) << "duplicate rel id";
    }

    // Styles used are defined; the three the drafts rely on are always there.
    std::set<std::string> style_ids;
    for (auto s : xml["word/styles.xml"].document_element().children("w:style")) {
        style_ids.insert(s.attribute("w:styleId").value());
    }
    for (const char* s : {"Normal", "Title", "Heading1"}) EXPECT_TRUE(style_ids.count(s)) << s;
    const auto& doc = xml["word/document.xml"];
    EXPECT_STREQ(doc.document_element().name(), "w:document");
    EXPECT_TRUE(doc.document_element().child("w:body").last_child().name() == std::string("w:sectPr"));
    std::vector<pugi::xml_node> nodes;
    collect(doc, "w:pStyle", nodes);
    collect(doc, "w:tblStyle", nodes);
    // Paragraph and table styles are checked together, since both calls above added to the same
    // list and both elements keep the style id in w:val.
    for (auto n : nodes) EXPECT_TRUE(style_ids.count(n.attribute("w:val").value())) << n.attribute("w:val").value();

    // Table cells hold a paragraph; a table is never the body's last block.
    std::vector<pugi::xml_node> cells;
    collect(doc, "w:tc", cells);
    for (auto c : cells) EXPECT_TRUE(c.child("w:p")) << "cell without paragraph";
    auto sect = doc.document_element().child("w:body").child("w:sectPr");
    // The section properties close the body, so the element before them is the last block. An
    // empty body has none and passes.
    if (sect.previous_sibling()) {
        EXPECT_STRNE(sect.previous_sibling().name(), "w:tbl");
    }

    // Pictures: embedded ids resolve, drawing ids unique.
    std::vector<pugi::xml_node> blips;
    collect(doc, "a:blip", blips);
    for (auto b : blips) EXPECT_TRUE(rel_ids.count(b.attribute("r:embed").value()));
    std::vector<pugi::xml_node> doc_prs;
    collect(doc, "wp:docPr", doc_prs);
    std::set<std::string> ids;
    for (auto d : doc_prs) EXPECT_TRUE(ids.insert(d.attribute("id").value()).second) << "duplicate docPr id";
}

}  // namespace docxcheck
