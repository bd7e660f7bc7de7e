// The stop handlers' side of the output turn (see early_end.h): shared by the OS files of the
// early end.
#pragma once

namespace platform {

// Takes the output turn for a stop request: waits a short while for the piece of report under
// way, then keeps the turn (or goes on without it, should the output be stuck), and from then on
// every other writer or end of the process waits for the stop to end the process.
void take_output_turn_for_stop();

}  // namespace platform
