// The part of a started thread's life that is the same on every OS.
#pragma once

#include <functional>
#include <string>

namespace platform {

// Runs `body` on the calling thread, which is known as `name` meanwhile (see
// current_thread_name), and releases it afterwards. True when an exception escaped it.
bool run_thread_body(const std::string& name, std::function<void()>& body);

}  // namespace platform
