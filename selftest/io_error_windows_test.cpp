// Win32 error codes as input/output errors: the kind by code, the system's message in UTF-8.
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

TEST(ResultWindows, CodeWithoutSystemMessage) {
    const platform::IoError error = platform::IoError::from_os(0x2FFFFFFF);
    EXPECT_EQ(error.kind, platform::ErrorKind::Uncategorized);
    EXPECT_FALSE(error.text.empty());
}

}  // namespace
