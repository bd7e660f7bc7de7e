/*
 * Makes temporary directories under randomly drawn names and removes them again, telling the
 * live-resource records about both. create_temp_dir resolves the base, takes the creation lock and
 * hands the real OS steps to create_temp_dir_in, which draws names until one can be made or an
 * error other than a taken name ends the loop. Removal runs remove_tree between begin_removal and
 * end_removal. The random state belongs to the thread, so drawing a name needs no lock.
 */
#include "platform/tempdir.h"

#include <chrono>
#include <thread>

#include "platform/detail/live_resources.h"
#include "platform/fs.h"

namespace platform {

namespace {

constexpr std::string_view NAME_ALPHABET =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
constexpr std::string_view NAME_PREFIX = ".tmp";
constexpr int NAME_RANDOM_LENGTH = 6;
constexpr int ATTEMPTS_BEFORE_RESEED = 3;

// A fast generator of the process (xorshift64*), seeded from the clock and the thread, and
// reseeded from the OS random source after repeated collisions.
class FastRandom {
  public:
    FastRandom() {
        const auto now = std::chrono::steady_clock::now().time_since_epoch().count();
        const auto thread = std::hash<std::thread::id>{}(std::this_thread::get_id());
        seed(static_cast<std::uint64_t>(now) ^ (static_cast<std::uint64_t>(thread) << 1));
    }
    std::uint64_t next() {
        state_ ^= state_ >> 12;
        state_ ^= state_ << 25;
        state_ ^= state_ >> 27;
        return state_ * 0x2545F4914F6CDD1DULL;
    }
    void reseed_from_os() {
        std::uint64_t value = 0;
        // When the OS gives no bytes, the old state stays and the sequence simply goes on.
        if (os_random_bytes(&value, sizeof value)) seed(value);
    }

  private:
    // A state of zero would stay zero through every shift and xor, so it is replaced by a nonzero
    // constant.
    void seed(std::uint64_t value) { state_ = value != 0 ? value : 0x9E3779B97F4A7C15ULL; }
    std::uint64_t state_ = 1;
};

thread_local FastRandom fast_random;

// Six characters drawn uniformly from the 62: a random byte's low six bits are used when they
// name a character and drawn again otherwise.
std::string random_name(const std::function<std::uint64_t()>& next_random) {
    std::string name(NAME_PREFIX);
    std::uint64_t bits = 0;
    int bytes_left = 0;
    while (name.size() < NAME_PREFIX.size() + NAME_RANDOM_LENGTH) {
        if (bytes_left == 0) {
            bits = next_random();
            bytes_left = 8;
        }
        // Byte 0x41 gives index 1, 'B'; byte 0x7F gives 63, past the last index 61, and is
        // dropped. Wrapping it round instead would favour the first letters.
        const auto index = static_cast<std::size_t>(bits & 63);
        bits >>= 8;
        --bytes_left;
        if (index < NAME_ALPHABET.size()) name += NAME_ALPHABET[index];
    }
    return name;
}

}  // namespace

Expected<std::string> temp_directory() { return absolute_path(os_temp_directory()); }

Expected<std::string> create_temp_dir_in(const std::string& base, const TempDirSteps& steps) {
    for (int attempt = 0; attempt < TEMP_DIR_ATTEMPTS; ++attempt) {
        if (attempt == ATTEMPTS_BEFORE_RESEED) steps.reseed();
        const std::string path = join_path(base, random_name(steps.next_random));
        const Expected<void> made = steps.make_dir(path);
        if (made) return path;
        // Only a taken name is worth another draw; a missing or unwritable base would fail the
        // same way each time.
        const ErrorKind kind = made.error().kind;
        if (kind == ErrorKind::AlreadyExists || kind == ErrorKind::AddrInUse) continue;
        return Unexpected(IoError::with_path(path, made.error()));
    }
    return Unexpected(IoError::with_path(
        base, IoError::custom(ErrorKind::AlreadyExists, "too many temporary files exist")));
}

Expected<std::string> create_temp_dir() {
    Expected<std::string> base = temp_directory();
    if (!base) return Unexpected(base.error());
    // Made and recorded under one lock, so that an early end of the process finds it.
    live::CreationLock creation;
    if (creation.ending())
        return Unexpected(IoError::with_path(base.value(), live::ending_error()));
    const TempDirSteps steps{make_private_dir, [] { return fast_random.next(); },
                             [] { fast_random.reseed_from_os(); }};
    Expected<std::string> made = create_temp_dir_in(base.value(), steps);
    if (made) creation.add_directory(made.value());
    return made;
}

Expected<void> remove_dir_all(const std::string& path, Handle held) noexcept {
    // On false, success is returned with nothing removed by this call.
    if (!live::begin_removal(path)) return {};
    // remove_tree is noexcept and returns its errors, so end_removal is reached whatever happens.
    Expected<void> removed = remove_tree(path, std::move(held));
    live::end_removal();
    return removed;
}

}  // namespace platform
