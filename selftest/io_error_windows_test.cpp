// Win32 error codes as input/output errors: the kind by code, the system's message in UTF-8.
#include "platform/io_error_windows.h"

#include <gtest/gtest.h>
#include <windows.h>

#include "platform/io_error.h"
#include "platform/utf8.h"

namespace {

TEST(ResultWindows, OsErrorsCarryCodeKindAndSystemMessage) {
    using platform::ErrorKind;
    struct Case {
        DWORD code;
        ErrorKind kind;
    };
    const Case cases[] = {
        {ERROR_FILE_NOT_FOUND, ErrorKind::NotFound},
        {ERROR_PATH_NOT_FOUND, ErrorKind::NotFound},
        {ERROR_ACCESS_DENIED, ErrorKind::PermissionDenied},
        {ERROR_ALREADY_EXISTS, ErrorKind::AlreadyExists},
        {ERROR_FILE_EXISTS, ErrorKind::AlreadyExists},
        {ERROR_BROKEN_PIPE, ErrorKind::BrokenPipe},
        {ERROR_NO_DATA, ErrorKind::BrokenPipe},
        {ERROR_INVALID_PARAMETER, ErrorKind::InvalidInput},
        {ERROR_DIR_NOT_EMPTY, ErrorKind::DirectoryNotEmpty},
        {ERROR_NOT_ENOUGH_MEMORY, ErrorKind::OutOfMemory},
        {ERROR_MAX_THRDS_REACHED, ErrorKind::WouldBlock},
        {ERROR_INVALID_NAME, ErrorKind::InvalidFilename},
        {ERROR_GEN_FAILURE, ErrorKind::Uncategorized},
    };
    for (const Case& c : cases) {
        SetLastError(c.code);
        const platform::IoError error = platform::last_os_error();
        EXPECT_EQ(error.shape, platform::IoError::Shape::os);
        EXPECT_EQ(error.code, static_cast<int>(c.code));
        EXPECT_EQ(error.kind, c.kind) << c.code;
        EXPECT_FALSE(error.text.empty()) << c.code;
        EXPECT_TRUE(platform::is_valid_utf8(error.text));
        // The system's trailing line break is not part of the message.
        EXPECT_EQ(error.text.find_last_of("\r\n"), std::string::npos) << error.text;
    }
}

// A message kept for later formatting, formatted: inserts filled, escapes turned into what they
// stand for.
TEST(ResultWindows, SystemMessagesAreFormattedWithTheirInsertsFilled) {
    struct Case {
        std::wstring message, formatted;
    };
    const Case cases[] = {
        {L"Bad EXE format for %1.", L"Bad EXE format for C:\\x.exe."},
        {L"%1 is not a valid Win32 application.", L"C:\\x.exe is not a valid Win32 application."},
        {L"%1 and %2!d! and %12", L"C:\\x.exe and C:\\x.exe and C:\\x.exe"},
        {L"100%% sure%. %!%bx%ty", L"100% sure. ! x\ty"},
        {L"line%nnext%rend%0 never", L"line\r\nnext\rend"},
        {L"plain", L"plain"},
        {L"trailing %", L"trailing %"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(platform::format_system_message(c.message, L"C:\\x.exe"), c.formatted);
    }
    // An error about a path names it in the message; one about nothing in particular shows that
    // the subject is unknown.
    const platform::IoError about = platform::os_error_about("C:\\Пример\\vorn.exe", 193);
    EXPECT_EQ(about.shape, platform::IoError::Shape::custom_path);
    EXPECT_EQ(about.text, "C:\\Пример\\vorn.exe");
    EXPECT_EQ(about.kind, platform::ErrorKind::InvalidData);
    EXPECT_NE(about.inner->text.find("C:\\Пример\\vorn.exe"), std::string::npos)
        << about.inner->text;
    const platform::IoError bare = platform::IoError::from_os(193);
    EXPECT_EQ(bare.text.find('%'), std::string::npos) << bare.text;
}

TEST(ResultWindows, CodeWithoutSystemMessage) {
    const platform::IoError error = platform::IoError::from_os(0x2FFFFFFF);
    EXPECT_EQ(error.kind, platform::ErrorKind::Uncategorized);
    EXPECT_FALSE(error.text.empty());
}

}  // namespace
