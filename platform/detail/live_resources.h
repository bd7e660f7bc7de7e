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
void remove_directory(const std::string& path);

}  // namespace platform::live
