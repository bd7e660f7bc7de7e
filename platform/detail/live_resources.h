// What the process has made that must not outlive an early end: running children and temporary
// directories. The child-process and temporary-directory code records them here while they live.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "platform/process.h"

namespace platform::live {

// Held while one resource is made and recorded, so that an early end never misses one that was
// made just before it; after an early end has begun nothing new may be made. Held too while the
// children of this process are told from the processes that came back to it (see process.h).
class CreationLock {
  public:
    CreationLock();
    bool ending() const;
    // Whether `id` is that of a started child that is recorded here.
    bool is_child(std::uint32_t id) const;
    void add_child(std::shared_ptr<ChildProcess::State> child);
    void add_directory(const std::string& path);

  private:
    std::unique_lock<std::mutex> lock_;
};

// The error for what is refused once the process is ending.
IoError ending_error();

void remove_child(const ChildProcess::State* child);

// A removal of a directory by its owner, between begin_removal and end_removal: the directory is
// no longer the early end's to remove, and an early end that comes meanwhile waits for the
// removal to end (for a short while at most) before the process ends, so that a home is never
// left half removed by two removals at once or by an end that came in the middle of one. False
// when an early end has begun and took the directory with it: the early end removes it, and the
// owner must not.
bool begin_removal(const std::string& path);
void end_removal();

}  // namespace platform::live
