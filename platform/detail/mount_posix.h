// Which mount a folder is on, for the walks that must stay on one (a copy, a removal): the
// device alone does not tell a bind mount of a folder of the same file system from the folder
// that holds it, the mount's own id does.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>

#include <cstdint>
#include <optional>

namespace platform::detail {

struct MountId {
    std::uint64_t device = 0;
    std::uint64_t mount = 0;  // 0 where the system does not say
    bool operator==(const MountId&) const = default;
};

// The mount of what `descriptor` is open on; nothing when it cannot be looked at.
inline std::optional<MountId> mount_of(int descriptor) {
    struct statx info {};
    if (::statx(descriptor, "", AT_EMPTY_PATH, STATX_MNT_ID, &info) != 0) return std::nullopt;
    const std::uint64_t device = (std::uint64_t{info.stx_dev_major} << 32) | info.stx_dev_minor;
    return MountId{device, (info.stx_mask & STATX_MNT_ID) != 0 ? info.stx_mnt_id : 0};
}

}  // namespace platform::detail
