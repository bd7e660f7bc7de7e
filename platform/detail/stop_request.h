// The stop handlers' side of the early end (see early_end.h): the output turn and the steps before
// a stop, shared by the OS files of the early end.
#pragma once

#include <string>

namespace platform {

// Takes the output turn for a stop request: waits a short while for the piece of report under
// way, then keeps the turn (or goes on without it, should the output be stuck), and from then on
// every other writer or end of the process waits for the stop to end the process.
void take_output_turn_for_stop();

// Runs the steps before a stop (see StepBeforeStop), each given `stop`, and returns once they are
// all done or the stop's wait for them has passed. No step is taken after this.
void run_steps_before_stop(const std::string& stop);

}  // namespace platform
