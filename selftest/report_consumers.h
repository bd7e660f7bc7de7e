// Reading report output the way its consumers do: JSON lines with nlohmann/json, JUnit documents
// with xmllint and the two JUnit schemas kept under selftest/oracles.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "selftest/child_run.h"
#include "selftest/test_support.h"

namespace selftest {

inline std::vector<std::string> split_lines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t end = text.find('\n'); end != std::string::npos;
         end = text.find('\n', start)) {
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    if (start < text.size()) lines.push_back(text.substr(start));
    return lines;
}

// The member names of one JSON object line, in the order written.
inline std::vector<std::string> member_names(const std::string& line) {
    const auto object = nlohmann::ordered_json::parse(line);
    std::vector<std::string> names;
    for (const auto& item : object.items()) names.push_back(item.key());
    return names;
}

inline bool xmllint_available() { return program_runs({"xmllint", "--version"}); }

struct ToolResult {
    bool ok = false;
    std::string output;  // standard output, then standard error
};

// Runs xmllint with `arguments` on a file holding `document`.
inline ToolResult run_xmllint(std::vector<std::string> arguments, const std::string& document) {
    const ScratchDir scratch;
    const std::string doc_path = scratch / "doc.xml";
    write_file(scratch.fs_path() / "doc.xml", document);
    arguments.insert(arguments.begin(), "xmllint");
    arguments.push_back(doc_path);
    const ChildResult child = run_child(std::move(arguments));
    return {child.status.success(), child.out + child.err};
}

inline const char* const junit_schemas[] = {"junit-10.xsd", "jenkins-junit-4.xsd"};

// Checks that the document validates against both JUnit schemas.
inline void verify_valid_junit(const std::string& document) {
    for (const char* schema : junit_schemas) {
        const std::string path = std::string(PFR_SOURCE_DIR) + "/selftest/oracles/" + schema;
        const ToolResult result = run_xmllint({"--noout", "--schema", path}, document);
        EXPECT_TRUE(result.ok) << schema << ":\n" << result.output << "\n" << document;
    }
}

}  // namespace selftest
