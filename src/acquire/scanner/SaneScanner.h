// The scanner room: SANE on a thread of its own.
//
// Requests (list the scanners, scan) go in by a queue and are worked one at
// a time on the scanner thread, which alone calls SANE (sane_init at its
// start, sane_exit at its end). Results come out as ScanEvents on a second
// queue; NOTIFY tells the owner that events wait, so a window takes them on
// its own thread and never waits for a device. Nothing here blocks its
// caller except WaitEvent.
//
// Listing gives the local devices first (at once) and then the full list,
// which may take seconds while network backends probe. A scan opens its
// device by name without a listing; only a scan without a device name lists
// to find the first scanner.
//
// A watchdog thread gives up a device that has sent nothing for the
// request's stall timeout while reading, and a cancel that the scanner thread
// has not answered within a quarter of a second: it reports the end at once
// and asks the backend to cancel from a helper thread (SANE allows
// sane_cancel at any time), so neither the owner nor the watchdog ever waits
// on a hung backend. Until that backend call returns, new requests end at
// once as DeviceBusy.
#pragma once

#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <optional>

#include "acquire/scanner/ScanTypes.h"

namespace pagora::scanner {

class SaneScanner {
 public:
  // NOTIFY is called on the room's threads after events were queued; it may
  // only hand the news on (a queued call), never take the events itself.
  explicit SaneScanner(std::function<void()> notify = {});
  // Cancels what runs, ends the thread and waits for its sane_exit. A
  // backend stuck in a call is left behind after two seconds (its thread
  // detached) rather than waited for without end.
  ~SaneScanner();
  SaneScanner(const SaneScanner&) = delete;
  SaneScanner& operator=(const SaneScanner&) = delete;

  // Queue a request; the returned id is in each of its events.
  int List();
  int Scan(const ScanRequest& request);
  // Ends the running request (and drops none of the waiting ones). Any thread.
  void Cancel();

  // The events so far, oldest first, and WaitEvent's one at a time.
  std::deque<ScanEvent> TakeEvents();
  std::optional<ScanEvent> WaitEvent(std::chrono::milliseconds timeout);

  // False once the SANE library failed to start (no scanner can be used).
  bool Available() const;
  ScanState State() const;

  struct Core;

 private:
  std::shared_ptr<Core> core_;
};

}  // namespace pagora::scanner
