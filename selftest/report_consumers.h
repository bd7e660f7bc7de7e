// Reading report output the way its consumers do: JSON lines with nlohmann/json, JUnit documents
// with xmllint and the two JUnit schemas kept under selftest/oracles.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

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

// A fresh file path under the temporary directory; removed by the caller when it matters.
inline std::filesystem::path scratch_path(const std::string& stem) {
    static std::atomic<int> counter{0};
    static const auto run_id = std::chrono::steady_clock::now().time_since_epoch().count();
    return std::filesystem::temp_directory_path() /
           ("pfr_selftest_" + stem + "_" + std::to_string(run_id) + "_" +
            std::to_string(counter++));
}

inline std::string read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void write_file(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

inline bool xmllint_available() { return std::system("xmllint --version >/dev/null 2>&1") == 0; }

struct ToolResult {
    bool ok = false;
    std::string output;
};

// Runs xmllint with `arguments` on a file holding `document`.
inline ToolResult run_xmllint(const std::string& arguments, const std::string& document) {
    const auto doc_path = scratch_path("doc");
    const auto out_path = scratch_path("xmllint_out");
    write_file(doc_path, document);
    const std::string command =
        "xmllint " + arguments + " '" + doc_path.string() + "' >'" + out_path.string() + "' 2>&1";
    ToolResult result;
    result.ok = std::system(command.c_str()) == 0;
    result.output = read_file(out_path);
    std::filesystem::remove(doc_path);
    std::filesystem::remove(out_path);
    return result;
}

inline const char* const junit_schemas[] = {"junit-10.xsd", "jenkins-junit-4.xsd"};

// Checks that the document validates against both JUnit schemas.
inline void verify_valid_junit(const std::string& document) {
    for (const char* schema : junit_schemas) {
        const std::string path = std::string(PFR_SOURCE_DIR) + "/selftest/oracles/" + schema;
        const ToolResult result = run_xmllint("--noout --schema '" + path + "'", document);
        EXPECT_TRUE(result.ok) << schema << ":\n" << result.output << "\n" << document;
    }
}

}  // namespace selftest
