// The pages of a `pagora read` run recognised several at a time, one per
// core, while the next page is prepared, and handed back in page order.
//
// Each page is recognised whole, on an engine of its own created for it, as
// a single run recognises it (the same text to the byte), on a thread with a
// 32 MB stack and one OpenMP thread.
#pragma once

#include <deque>
#include <functional>
#include <future>
#include <string>
#include <vector>

#include "enhance/WorkImages.h"

namespace pagora {

// What one page's recognition gave.
struct PageText {
  bool ran = false;             // the engine loaded its data and ran
  std::string latin1;           // as the recognised text buffer would hold it
  std::vector<std::string> installed;  // when not ran: the languages found
};

// The page's text as a run leaves it in the recognised text buffer: UTF8
// cleaned, narrowed and cut to fit, and a line feed when not empty.
std::string BufferTextOf(const std::string& utf8);

class ParallelPageRecognition {
 public:
  // At most IN_FLIGHT pages are recognised at once (at least one).
  explicit ParallelPageRecognition(int inFlight);
  // Waits for the pages still being recognised (without handing them back).
  ~ParallelPageRecognition();
  ParallelPageRecognition(const ParallelPageRecognition&) = delete;
  ParallelPageRecognition& operator=(const ParallelPageRecognition&) = delete;

  // Starts recognising IMAGE with the trained data of CODE in FOLDER. When
  // as many pages are in flight already, first waits for the oldest and hands
  // it to its DONE (on the calling thread, in the order the pages were given).
  void Submit(PixPtr image, const std::string& code, const std::string& folder,
              std::function<void(const PageText&)> done);
  // Hands back every page still in flight, in order.
  void Finish();

  // The cores this process may run on.
  static int UsableCores();

 private:
  struct Pending {
    std::future<PageText> result;
    std::function<void(const PageText&)> done;
  };
  void HandBackOldest();

  int inFlight_;
  std::deque<Pending> pending_;
};

}  // namespace pagora
