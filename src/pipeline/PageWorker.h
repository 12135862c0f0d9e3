// The serial page worker: one thread that runs page jobs one after another in
// the order they were posted. A page that arrives while another runs waits
// its turn; two page jobs never run at once. Ending it drops the jobs not yet
// started and asks the running one to stop (its stop token).
#pragma once

#include "base/SerialWorker.h"

namespace pagora {

using PageWorker = SerialWorker;

}  // namespace pagora
