// What the running process knows about itself on Windows.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <io.h>
#include <windows.h>

#include <cstdio>

#include "platform/self.h"
#include "platform/wide_windows.h"

namespace {

TEST(SelfWindows, ExecutablePathAndSuffix) {
    const auto path = platform::current_executable_path();
    ASSERT_TRUE(path.has_value());
    EXPECT_EQ(path->substr(1, 2), ":\\") << *path;
    EXPECT_EQ(path->substr(path->size() - 17), "\\pfr_selftest.exe") << *path;
    EXPECT_STREQ(platform::executable_suffix(), ".exe");

    const auto args = platform::process_arguments(0, nullptr);
    ASSERT_FALSE(args.empty());
    EXPECT_NE(args[0].find("pfr_selftest"), std::string::npos) << args[0];
}

TEST(SelfWindows, StandardStreamsAreBinary) {
    // Text mode would turn every "\n" written into "\r\n" and back on reading.
    for (std::FILE* stream : {stdin, stdout, stderr}) {
        EXPECT_EQ(_setmode(_fileno(stream), _O_BINARY), _O_BINARY);
    }
}

// The suite and the stand-in (and every other program of the project) carry the manifest that
// lets them use paths past MAX_PATH.
TEST(SelfWindows, ProgramsDeclareThemselvesLongPathAware) {
    for (const char* program : {"primer_first_run.exe", "vorn.exe", "pfr_selftest.exe"}) {
        SCOPED_TRACE(program);
        const std::string path = std::string(PFR_BINARY_DIR) + "/" + program;
        const HMODULE module =
            LoadLibraryExW(platform::system_path(path).value().c_str(), nullptr,
                           LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
        ASSERT_NE(module, nullptr) << GetLastError();
        const HRSRC found = FindResourceW(module, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24));
        ASSERT_NE(found, nullptr);
        const auto* text = static_cast<const char*>(LockResource(LoadResource(module, found)));
        const std::string manifest(text, SizeofResource(module, found));
        EXPECT_NE(manifest.find("<longPathAware xmlns=\"http://schemas.microsoft.com/SMI/2016/"
                                "WindowsSettings\">true</longPathAware>"),
                  std::string::npos)
            << manifest;
        FreeLibrary(module);
    }
}

}  // namespace
