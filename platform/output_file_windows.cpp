/*
 * Opens a file and writes to it through the Win32 API, in bounded pieces, returning failures as
 * IoError values.
 */
#include <windows.h>

#include "platform/output_file.h"
#include "platform/wide_windows.h"

namespace platform {

Expected<OutputFile> OutputFile::create(const std::string& path) {
    const Expected<std::wstring> name = system_path(path);
    if (!name) return Unexpected(name.error());
    // The sharing flags let others open the file for reading or writing while it is held here, but
    // not delete it.
    Handle file(CreateFileW(name.value().c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                            nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.valid()) return Unexpected(last_os_error());
    return OutputFile(std::move(file));
}

Expected<void> OutputFile::write_all(std::string_view bytes) {
    while (!bytes.empty()) {
        // WriteFile takes a 32-bit length, so a piece is at most 1 GiB: 2.5 GiB goes out in three
        // calls if each is written in full.
        const DWORD chunk =
            bytes.size() > 0x40000000 ? 0x40000000 : static_cast<DWORD>(bytes.size());
        DWORD written = 0;
        if (!WriteFile(handle_.get(), bytes.data(), chunk, &written, nullptr))
            return Unexpected(last_os_error());
        if (written == 0)
            return Unexpected(
                IoError::with_message(ErrorKind::WriteZero, "failed to write whole buffer"));
        bytes.remove_prefix(written);
    }
    return {};
}

}  // namespace platform
