// The map in ARCHITECTURE.md holds: every file and folder it names exists, and every include of
// the project's own headers keeps to the layers it describes.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "selftest/test_support.h"

namespace selftest {
namespace {

namespace fs = std::filesystem;

bool starts_with_any(const std::string& text, const std::vector<std::string>& prefixes) {
    for (const std::string& prefix : prefixes) {
        if (text.starts_with(prefix)) return true;
    }
    return false;
}

TEST(Architecture, EveryPathTheMapNamesExists) {
    const std::string map = read_file(fs::path(SOURCE_DIR) / "ARCHITECTURE.md");
    ASSERT_FALSE(map.empty());
    // A path is a span in backquotes made of path characters with at least one '/'.
    const std::regex quoted("`([A-Za-z0-9_.][A-Za-z0-9_./-]*/[A-Za-z0-9_./-]*)`");
    int paths = 0;
    for (std::sregex_iterator m(map.begin(), map.end(), quoted), end; m != end; ++m) {
        const std::string path = (*m)[1];
        ++paths;
        EXPECT_TRUE(fs::exists(fs::path(SOURCE_DIR) / path)) << path;
    }
    EXPECT_GT(paths, 0);
}

// One rule of the layers: the project's own headers that files under `folder` may include (a
// prefix each), and those they may not even so.
struct LayerRule {
    std::string folder;
    std::vector<std::string> allowed;
    std::vector<std::string> refused;
};

const std::vector<LayerRule> LAYERS = {
    {"platform/", {"platform/"}, {}},
    {"runner/", {"platform/", "runner/"}, {"platform/detail/"}},
    {"runner/term/",
     {"platform/", "runner/term/", "runner/byte_sink.h", "runner/env_lookup.h"},
     {"platform/detail/"}},
    {"runner/report/",
     {"platform/", "runner/"},
     {"platform/detail/", "runner/options.h", "runner/settings_table.h", "runner/entry.h",
      "runner/execution.h", "runner/settings_resolution.h", "runner/term/terminal.h"}},
    {"runner/settings.h",
     {"runner/"},
     {"runner/options.h", "runner/engine.h", "runner/panic.h", "runner/term/"}},
    {"tests/", {"platform/", "runner/", "tests/"}, {"platform/detail/"}},
    {"standin/", {"platform/"}, {"platform/detail/"}},
};

TEST(Architecture, IncludesKeepToTheLayers) {
    const std::regex include("^\\s*#\\s*include\\s+\"([^\"]+)\"", std::regex::multiline);
    int files = 0;
    for (const char* top : {"platform", "runner", "tests", "standin"}) {
        for (const auto& entry : fs::recursive_directory_iterator(fs::path(SOURCE_DIR) / top)) {
            const std::string extension = entry.path().extension().string();
            if (!entry.is_regular_file() || (extension != ".cpp" && extension != ".h")) continue;
            ++files;
            const std::string file = fs::relative(entry.path(), SOURCE_DIR).generic_string();
            const std::string text = read_file(entry.path());
            for (std::sregex_iterator m(text.begin(), text.end(), include), end; m != end; ++m) {
                const std::string header = (*m)[1];
                for (const LayerRule& rule : LAYERS) {
                    if (!file.starts_with(rule.folder)) continue;
                    EXPECT_TRUE(starts_with_any(header, rule.allowed))
                        << file << " includes " << header;
                    EXPECT_FALSE(starts_with_any(header, rule.refused))
                        << file << " includes " << header;
                }
            }
        }
    }
    EXPECT_GT(files, 0);
}

}  // namespace
}  // namespace selftest
