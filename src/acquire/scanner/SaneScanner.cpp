#include "acquire/scanner/SaneScanner.h"

#include <pthread.h>
#include <signal.h>

#include <algorithm>
#include <cstdlib>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "acquire/scanner/PageAssembler.h"
#include "acquire/scanner/ScanOptions.h"
#include "base/Log.h"

namespace {
const pagora::LogCategory lcScanner{"pagora.scanner"};
}

namespace pagora::scanner {

using Clock = std::chrono::steady_clock;

// How long the scanner thread has to answer a cancel itself before the
// watchdog ends the request for it.
constexpr std::chrono::milliseconds kCancelGrace{250};
constexpr std::chrono::milliseconds kWatchdogTick{50};
// How long a backend's reader thread gets to end by itself before
// sane_cancel (see the end of DoScan).
constexpr std::chrono::milliseconds kReaderGrace{30};

struct Request {
  enum Kind { List, Scan, Quit } kind = List;
  int id = 0;
  ScanRequest scan;
};

struct SaneScanner::Core {
  std::mutex mutex;
  std::condition_variable requestsChanged;
  std::condition_variable eventsChanged;
  std::condition_variable watchdogWake;
  std::deque<Request> requests;
  std::deque<ScanEvent> events;
  std::function<void()> notify;
  int nextId = 1;
  bool quitting = false;

  std::atomic<bool> available{true};
  std::atomic<int> state{int(ScanState::Idle)};

  // The running request, as the watchdog sees it (under MUTEX).
  int running = 0;
  bool runningScan = false;  // a listing cannot be cancelled
  bool finished = false;     // the thread has left SANE (sane_exit done)
  bool reading = false;  // inside the read loop of a page
  Clock::time_point lastData{};
  std::chrono::milliseconds stallTimeout{10000};
  std::optional<Clock::time_point> cancelAsked;
  int abandoned = 0;          // the request the watchdog ended for the thread
  bool backendStuck = false;  // the abandoned request's backend call has not returned
  SANE_Handle handle = nullptr;
  std::thread canceller;  // the helper that cancels a stuck backend

  std::atomic<bool> cancelFlag{false};

  void Push(ScanEvent e) {
    std::function<void()> tell;
    {
      std::lock_guard lock(mutex);
      events.push_back(std::move(e));
      tell = notify;
    }
    eventsChanged.notify_all();
    if (tell) tell();
  }

  // An event of request ID, unless the watchdog has already ended it.
  void Emit(int id, ScanEvent e) {
    {
      std::lock_guard lock(mutex);
      if (abandoned == id) return;
    }
    e.request = id;
    Push(std::move(e));
  }

  void SetState(int id, ScanState s) {
    state.store(int(s));
    ScanEvent e;
    e.kind = ScanEvent::Kind::State;
    e.state = s;
    Emit(id, std::move(e));
  }

  void Finish(int id, ScanStatus status, std::string detail, int pages) {
    ScanEvent e;
    e.kind = ScanEvent::Kind::Finished;
    e.status = status;
    e.detail = std::move(detail);
    e.page = pages;
    Emit(id, std::move(e));
  }

  bool Abandoned(int id) {
    std::lock_guard lock(mutex);
    return abandoned == id;
  }

  void Run();
  void Watch();
  void DoList(int id);
  void DoScan(int id, const ScanRequest& r);
  // Ends the running request from the watchdog with STATUS and has the
  // backend cancelled from a helper thread. Called under MUTEX.
  void AbandonLocked(ScanStatus status, const std::string& detail);
};

const char* StateName(ScanState s) {
  switch (s) {
    case ScanState::Idle: return "idle";
    case ScanState::Listing: return "listing";
    case ScanState::Opening: return "opening";
    case ScanState::Open: return "open";
    case ScanState::SettingOptions: return "setting options";
    case ScanState::Starting: return "starting";
    case ScanState::GettingParameters: return "getting parameters";
    case ScanState::Reading: return "reading";
    case ScanState::PageComplete: return "page complete";
    case ScanState::Cancelled: return "cancelled";
  }
  return "?";
}

const char* StatusName(ScanStatus s) {
  switch (s) {
    case ScanStatus::Ok: return "ok";
    case ScanStatus::Cancelled: return "cancelled";
    case ScanStatus::NoScannerFound: return "no scanner found";
    case ScanStatus::DeviceBusy: return "device busy";
    case ScanStatus::Jammed: return "jammed";
    case ScanStatus::NoDocuments: return "no documents";
    case ScanStatus::CoverOpen: return "cover open";
    case ScanStatus::IoError: return "I/O error";
    case ScanStatus::Invalid: return "invalid";
    case ScanStatus::NoMemory: return "out of memory";
    case ScanStatus::AccessDenied: return "access denied";
    case ScanStatus::Unsupported: return "unsupported";
    case ScanStatus::PageIncomplete: return "page incomplete";
    case ScanStatus::Stalled: return "stalled";
    case ScanStatus::Failed: return "failed";
  }
  return "?";
}

ScanStatus FromSaneStatus(SANE_Status status) {
  switch (status) {
    case SANE_STATUS_GOOD:
    case SANE_STATUS_EOF: return ScanStatus::Ok;
    case SANE_STATUS_CANCELLED: return ScanStatus::Cancelled;
    case SANE_STATUS_DEVICE_BUSY: return ScanStatus::DeviceBusy;
    case SANE_STATUS_JAMMED: return ScanStatus::Jammed;
    case SANE_STATUS_NO_DOCS: return ScanStatus::NoDocuments;
    case SANE_STATUS_COVER_OPEN: return ScanStatus::CoverOpen;
    case SANE_STATUS_IO_ERROR: return ScanStatus::IoError;
    case SANE_STATUS_INVAL: return ScanStatus::Invalid;
    case SANE_STATUS_NO_MEM: return ScanStatus::NoMemory;
    case SANE_STATUS_ACCESS_DENIED: return ScanStatus::AccessDenied;
    case SANE_STATUS_UNSUPPORTED: return ScanStatus::Unsupported;
    default: return ScanStatus::Failed;
  }
}

// ---- Options ---------------------------------------------------------------

namespace {

// The option named NAME, looked up afresh (a reload may renumber them).
std::optional<std::pair<SANE_Int, const SANE_Option_Descriptor*>> FindOption(SANE_Handle h, const char* name) {
  SANE_Int count = 0;
  const SANE_Option_Descriptor* first = sane_get_option_descriptor(h, 0);
  if (first == nullptr || sane_control_option(h, 0, SANE_ACTION_GET_VALUE, &count, nullptr) != SANE_STATUS_GOOD)
    return std::nullopt;
  for (SANE_Int i = 1; i < count; ++i) {
    const SANE_Option_Descriptor* d = sane_get_option_descriptor(h, i);
    if (d != nullptr && d->name != nullptr && std::strcmp(d->name, name) == 0) return std::make_pair(i, d);
  }
  return std::nullopt;
}

bool Settable(const SANE_Option_Descriptor* d) {
  return SANE_OPTION_IS_ACTIVE(d->cap) && SANE_OPTION_IS_SETTABLE(d->cap);
}

bool SetWordOption(SANE_Handle h, const char* name, double wanted, double* actual = nullptr) {
  auto o = FindOption(h, name);
  if (!o || !Settable(o->second) || o->second->size < SANE_Int(sizeof(SANE_Word))) return false;
  std::optional<SANE_Word> word = NearestOptionValue(*o->second, wanted);
  if (!word) return false;
  // An array option (one value per colour, say) takes the value in each slot.
  std::vector<SANE_Word> values(std::size_t(o->second->size) / sizeof(SANE_Word), *word);
  SANE_Int info = 0;
  const SANE_Status st = sane_control_option(h, o->first, SANE_ACTION_SET_VALUE, values.data(), &info);
  if (st != SANE_STATUS_GOOD) {
    LogWarning(lcScanner) << "option" << name << "refused:" << sane_strstatus(st);
    return false;
  }
  if (actual) {
    // The device may have taken another value (SANE_INFO_INEXACT), or its
    // options may have been reloaded: read back what holds now.
    auto again = FindOption(h, name);
    SANE_Word now = *word;
    if (again && again->second->size >= SANE_Int(sizeof(SANE_Word))) {
      std::vector<SANE_Word> back(std::size_t(again->second->size) / sizeof(SANE_Word));
      if (sane_control_option(h, again->first, SANE_ACTION_GET_VALUE, back.data(), nullptr) == SANE_STATUS_GOOD)
        now = back[0];
      *actual = OptionWordValue(*again->second, now);
    } else {
      *actual = OptionWordValue(*o->second, now);
    }
  }
  return true;
}

bool SetStringOption(SANE_Handle h, const char* name, const std::string& value) {
  auto o = FindOption(h, name);
  if (!o || !Settable(o->second) || o->second->type != SANE_TYPE_STRING) return false;
  std::vector<char> buffer(std::size_t(std::max<SANE_Int>(o->second->size, SANE_Int(value.size() + 1))), 0);
  std::memcpy(buffer.data(), value.c_str(), value.size());
  SANE_Int info = 0;
  const SANE_Status st = sane_control_option(h, o->first, SANE_ACTION_SET_VALUE, buffer.data(), &info);
  if (st != SANE_STATUS_GOOD) {
    LogWarning(lcScanner) << "option" << name << "=" << value << "refused:" << sane_strstatus(st);
    return false;
  }
  return true;
}

std::string GetStringOption(SANE_Handle h, const char* name) {
  auto o = FindOption(h, name);
  if (!o || o->second->type != SANE_TYPE_STRING || !SANE_OPTION_IS_ACTIVE(o->second->cap) || o->second->size <= 0)
    return {};
  std::vector<char> buffer(std::size_t(o->second->size) + 1, 0);
  if (sane_control_option(h, o->first, SANE_ACTION_GET_VALUE, buffer.data(), nullptr) != SANE_STATUS_GOOD) return {};
  return buffer.data();
}

// An option set from its value text by the option's type: a boolean from
// yes/no/true/false/1/0, a number (nearest allowed), a string as it stands.
bool SetOptionFromText(SANE_Handle h, const std::string& name, const std::string& text) {
  auto o = FindOption(h, name.c_str());
  if (!o || !Settable(o->second)) return false;
  switch (o->second->type) {
    case SANE_TYPE_BOOL: {
      const bool on = text == "yes" || text == "true" || text == "1" || text == "on";
      const bool off = text == "no" || text == "false" || text == "0" || text == "off";
      if (!on && !off) return false;
      SANE_Word w = on ? SANE_TRUE : SANE_FALSE;
      return sane_control_option(h, o->first, SANE_ACTION_SET_VALUE, &w, nullptr) == SANE_STATUS_GOOD;
    }
    case SANE_TYPE_INT:
    case SANE_TYPE_FIXED: {
      char* end = nullptr;
      const double v = std::strtod(text.c_str(), &end);
      if (end == text.c_str() || *end != '\0') return false;
      return SetWordOption(h, name.c_str(), v);
    }
    case SANE_TYPE_STRING:
      return SetStringOption(h, name.c_str(), text);
    case SANE_TYPE_BUTTON:
      return sane_control_option(h, o->first, SANE_ACTION_SET_VALUE, nullptr, nullptr) == SANE_STATUS_GOOD;
    default:
      return false;
  }
}

// The axis range of a geometry option pair in millimetres.
std::optional<AxisRange> GeometryRange(SANE_Handle h, const char* low, const char* high, double dpi) {
  auto a = FindOption(h, low), b = FindOption(h, high);
  if (!a || !b) return std::nullopt;
  auto rangeOf = [dpi](const SANE_Option_Descriptor* d) -> std::optional<AxisRange> {
    if (d->constraint_type != SANE_CONSTRAINT_RANGE || d->constraint.range == nullptr) return std::nullopt;
    return AxisRange{OptionUnitToMm(OptionWordValue(*d, d->constraint.range->min), d->unit, dpi),
                     OptionUnitToMm(OptionWordValue(*d, d->constraint.range->max), d->unit, dpi)};
  };
  auto ra = rangeOf(a->second), rb = rangeOf(b->second);
  if (!ra || !rb) return std::nullopt;
  return AxisRange{std::min(ra->min, rb->min), std::max(ra->max, rb->max)};
}

SANE_Unit GeometryUnit(SANE_Handle h, const char* name) {
  auto o = FindOption(h, name);
  return o ? o->second->unit : SANE_UNIT_MM;
}

// The program's scan settings on an open device, in the order that keeps
// later options valid: the source and the mode first (they may change the
// resolutions and the area on offer), then the resolution (a pixel-unit
// area depends on it), then the area, top-left corner before bottom-right.
// Returns the resolution the device took (0 when it has none to set).
double ApplyScanSettings(SANE_Handle h, const ScanRequest& r) {
  for (const auto& [name, value] : r.deviceOptions)
    if (!SetOptionFromText(h, name, value))
      LogWarning(lcScanner) << "the device option" << name << "=" << value << "cannot be set";
  if (!r.source.empty() && !SetStringOption(h, SANE_NAME_SCAN_SOURCE, r.source))
    LogWarning(lcScanner) << "the source" << r.source << "cannot be chosen; the device's own is used";
  if (auto mode = FindOption(h, SANE_NAME_SCAN_MODE)) {
    SANE_Option_Descriptor d = *mode->second;
    std::optional<std::string> choice;
    if (r.preferGrey) {
      choice = ChooseScanMode(d);
    } else if (d.constraint_type == SANE_CONSTRAINT_STRING_LIST && d.constraint.string_list) {
      for (const SANE_String_Const* s = d.constraint.string_list; *s; ++s)
        if (std::strcmp(*s, SANE_VALUE_SCAN_MODE_COLOR) == 0) choice = *s;
    }
    if (choice) SetStringOption(h, SANE_NAME_SCAN_MODE, *choice);
  }
  double dpi = 0;
  if (!SetWordOption(h, SANE_NAME_SCAN_RESOLUTION, r.dpi, &dpi)) {
    double x = 0, y = 0;
    if (SetWordOption(h, SANE_NAME_SCAN_X_RESOLUTION, r.dpi, &x)) dpi = x;
    if (SetWordOption(h, SANE_NAME_SCAN_Y_RESOLUTION, r.dpi, &y) && dpi == 0) dpi = y;
  }
  const double unitDpi = dpi > 0 ? dpi : r.dpi;
  auto x = GeometryRange(h, SANE_NAME_SCAN_TL_X, SANE_NAME_SCAN_BR_X, unitDpi);
  auto y = GeometryRange(h, SANE_NAME_SCAN_TL_Y, SANE_NAME_SCAN_BR_Y, unitDpi);
  if (x && y) {
    const AreaMm a = ClampArea(LetterAreaMm(), *x, *y);
    const SANE_Unit unit = GeometryUnit(h, SANE_NAME_SCAN_TL_X);
    SetWordOption(h, SANE_NAME_SCAN_TL_X, MmToOptionUnit(a.left, unit, unitDpi));
    SetWordOption(h, SANE_NAME_SCAN_TL_Y, MmToOptionUnit(a.top, unit, unitDpi));
    SetWordOption(h, SANE_NAME_SCAN_BR_X, MmToOptionUnit(a.right, unit, unitDpi));
    SetWordOption(h, SANE_NAME_SCAN_BR_Y, MmToOptionUnit(a.bottom, unit, unitDpi));
  }
  return dpi;
}

std::vector<DeviceInfo> Devices(const SANE_Device** list) {
  std::vector<DeviceInfo> out;
  for (int i = 0; list && list[i]; ++i) {
    auto text = [](SANE_String_Const s) { return s ? std::string(s) : std::string(); };
    out.push_back({text(list[i]->name), text(list[i]->vendor), text(list[i]->model), text(list[i]->type)});
  }
  return out;
}

}  // namespace

// ---- The scanner thread ------------------------------------------------------

namespace {
// A backend that writes to a device or server that went away must get an
// error back, not end the program: SIGPIPE is held back on the threads that
// call SANE (it then stays pending on them, unseen).
void HoldBackBrokenPipes() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

// SANE is one library per process: one room at a time has it started.
std::mutex& SaneLifetime() {
  static std::mutex m;
  return m;
}
}  // namespace

void SaneScanner::Core::Run() {
  HoldBackBrokenPipes();
  std::lock_guard life(SaneLifetime());
  SANE_Int version = 0;
  const SANE_Status init = sane_init(&version, nullptr);
  if (init != SANE_STATUS_GOOD) {
    LogWarning(lcScanner) << "the SANE library did not start:" << sane_strstatus(init);
    available.store(false);
  }
  for (;;) {
    Request r;
    {
      std::unique_lock lock(mutex);
      requestsChanged.wait(lock, [&] { return !requests.empty(); });
      r = std::move(requests.front());
      requests.pop_front();
      if (r.kind == Request::Quit) break;
      running = r.id;
      runningScan = r.kind == Request::Scan;
      reading = false;
      cancelAsked.reset();
      stallTimeout = r.scan.stallTimeout;
      cancelFlag.store(false);
    }
    if (!available.load()) {
      Finish(r.id, ScanStatus::Failed, "the SANE library did not start", 0);
    } else if (r.kind == Request::List) {
      DoList(r.id);
    } else {
      DoScan(r.id, r.scan);
    }
    std::thread helper;
    {
      std::lock_guard lock(mutex);
      running = 0;
      reading = false;
      backendStuck = false;
      handle = nullptr;
      helper = std::move(canceller);
    }
    // The helper's sane_cancel has returned or returns now: the backend
    // call it waited on is over.
    if (helper.joinable()) helper.join();
    state.store(int(ScanState::Idle));
    ScanEvent idle;
    idle.kind = ScanEvent::Kind::State;
    idle.state = ScanState::Idle;
    idle.request = r.id;
    Push(std::move(idle));
  }
  if (available.load()) sane_exit();
  {
    std::lock_guard lock(mutex);
    finished = true;
  }
  eventsChanged.notify_all();
}

void SaneScanner::Core::DoList(int id) {
  SetState(id, ScanState::Listing);
  const SANE_Device** list = nullptr;
  // Local devices answer at once; the network backends take seconds.
  if (sane_get_devices(&list, SANE_TRUE) == SANE_STATUS_GOOD) {
    ScanEvent e;
    e.kind = ScanEvent::Kind::Devices;
    e.devices = Devices(list);
    Emit(id, std::move(e));
  }
  const SANE_Status st = sane_get_devices(&list, SANE_FALSE);
  ScanEvent e;
  e.kind = ScanEvent::Kind::Devices;
  e.listComplete = true;
  if (st == SANE_STATUS_GOOD) e.devices = Devices(list);
  const int count = int(e.devices.size());
  Emit(id, std::move(e));
  if (st != SANE_STATUS_GOOD)
    Finish(id, FromSaneStatus(st), sane_strstatus(st), 0);
  else
    Finish(id, count ? ScanStatus::Ok : ScanStatus::NoScannerFound, "", 0);
}

void SaneScanner::Core::DoScan(int id, const ScanRequest& r) {
  SetState(id, ScanState::Opening);
  std::string name = r.device;
  if (name.empty()) {
    const SANE_Device** list = nullptr;
    if (sane_get_devices(&list, SANE_TRUE) == SANE_STATUS_GOOD && list && list[0]) {
      name = list[0]->name;
    } else if (sane_get_devices(&list, SANE_FALSE) == SANE_STATUS_GOOD && list && list[0]) {
      name = list[0]->name;
    } else {
      Finish(id, ScanStatus::NoScannerFound, "", 0);
      return;
    }
  }
  SANE_Handle h = nullptr;
  SANE_Status st = sane_open(name.c_str(), &h);
  if (st != SANE_STATUS_GOOD || h == nullptr) {
    // A name no backend knows comes back as invalid: the scanner is not there.
    Finish(id, st == SANE_STATUS_INVAL ? ScanStatus::NoScannerFound : FromSaneStatus(st),
           sane_strstatus(st), 0);
    return;
  }
  {
    std::lock_guard lock(mutex);
    handle = h;
  }
  SetState(id, ScanState::Open);
  SetState(id, ScanState::SettingOptions);
  const double dpi = ApplyScanSettings(h, r);
  const bool feeder = IsFeederSource(GetStringOption(h, SANE_NAME_SCAN_SOURCE));

  int pages = 0;
  ScanStatus end = ScanStatus::Ok;
  std::string detail;
  std::vector<std::uint8_t> buffer(64 * 1024);
  auto cancelled = [&] { return cancelFlag.load(); };
  for (bool more = true; more && end == ScanStatus::Ok;) {
    PageAssembler page;
    bool firstFrame = true;
    while (end == ScanStatus::Ok && !page.PageComplete()) {
      if (cancelled()) {
        end = ScanStatus::Cancelled;
        break;
      }
      SetState(id, ScanState::Starting);
      st = sane_start(h);
      if (st != SANE_STATUS_GOOD) {
        // An empty feeder after its pages is the normal end of the run.
        if (st == SANE_STATUS_NO_DOCS && firstFrame && pages > 0) {
          more = false;
        } else {
          end = cancelled() ? ScanStatus::Cancelled : FromSaneStatus(st);
          detail = sane_strstatus(st);
        }
        break;
      }
      firstFrame = false;
      SetState(id, ScanState::GettingParameters);
      SANE_Parameters p{};
      st = sane_get_parameters(h, &p);
      if (st != SANE_STATUS_GOOD) {
        end = FromSaneStatus(st);
        detail = sane_strstatus(st);
        break;
      }
      if (!page.BeginFrame(p)) {
        end = ScanStatus::Unsupported;
        detail = page.Error();
        break;
      }
      SetState(id, ScanState::Reading);
      {
        std::lock_guard lock(mutex);
        reading = true;
        lastData = Clock::now();
      }
      int lastPercent = -1;
      for (;;) {
        SANE_Int got = 0;
        st = sane_read(h, buffer.data(), SANE_Int(buffer.size()), &got);
        if (Abandoned(id)) break;
        if (got > 0) {
          page.Add(buffer.data(), std::size_t(got));
          std::lock_guard lock(mutex);
          lastData = Clock::now();
        }
        if (cancelled()) {
          end = ScanStatus::Cancelled;
          break;
        }
        if (st == SANE_STATUS_EOF) break;
        if (st != SANE_STATUS_GOOD) {
          end = FromSaneStatus(st);
          detail = sane_strstatus(st);
          break;
        }
        const int percent = page.Percent();
        if (percent != lastPercent) {
          lastPercent = percent;
          ScanEvent e;
          e.kind = ScanEvent::Kind::Progress;
          e.page = pages + 1;
          e.percent = percent;
          Emit(id, std::move(e));
        }
        // Non-blocking backends answer "no data yet" with 0 bytes.
        if (got == 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
      }
      {
        std::lock_guard lock(mutex);
        reading = false;
      }
      if (Abandoned(id)) break;
      if (end == ScanStatus::Ok && !page.EndFrame()) {
        end = ScanStatus::PageIncomplete;
        detail = page.Error();
      }
    }
    if (Abandoned(id)) break;
    if (end != ScanStatus::Ok || !page.PageComplete()) break;
    SetState(id, ScanState::PageComplete);
    ++pages;
    ScanEvent e;
    e.kind = ScanEvent::Kind::Page;
    e.page = pages;
    e.image = page.TakePage(int(dpi + 0.5));
    if (!e.image) {
      end = ScanStatus::NoMemory;
      detail = "the page image could not be made";
      break;
    }
    Emit(id, std::move(e));
    if (!feeder) more = false;
  }
  if (end == ScanStatus::Cancelled) SetState(id, ScanState::Cancelled);
  // Ends the scan (after the last page too, as SANE asks), then the device.
  // When the watchdog's helper cancels already, its call is the one: two
  // cancels at once can wait on each other inside a backend.
  std::thread helper;
  {
    std::lock_guard lock(mutex);
    handle = nullptr;
    helper = std::move(canceller);
  }
  if (helper.joinable()) {
    helper.join();
  } else {
    // Backends built on SANE's reader threads cancel them asynchronously in
    // sane_cancel; one caught while it is leaving (inside the dynamic
    // loader) leaves the loader locked for good, and the program hangs at its
    // next library load or at exit. After a page or a failure the reader is
    // already leaving on its own: a moment's grace lets it go first. A
    // cancel the user asked for goes at once.
    if (end != ScanStatus::Cancelled) std::this_thread::sleep_for(kReaderGrace);
    sane_cancel(h);
  }
  sane_close(h);
  Finish(id, end, detail, pages);
}

// ---- The watchdog --------------------------------------------------------------

void SaneScanner::Core::AbandonLocked(ScanStatus status, const std::string& detail) {
  const int id = running;
  abandoned = id;
  backendStuck = true;
  if (handle != nullptr && !canceller.joinable()) {
    SANE_Handle h = handle;
    canceller = std::thread([h] {
      HoldBackBrokenPipes();
      sane_cancel(h);
    });
  }
  ScanEvent e;
  e.kind = ScanEvent::Kind::Finished;
  e.request = id;
  e.status = status;
  e.detail = detail;
  events.push_back(std::move(e));
}

void SaneScanner::Core::Watch() {
  std::unique_lock lock(mutex);
  while (!quitting) {
    watchdogWake.wait_for(lock, kWatchdogTick);
    if (quitting) break;
    if (running == 0 || abandoned == running) continue;
    const Clock::time_point now = Clock::now();
    bool ended = false;
    if (cancelAsked && now - *cancelAsked >= kCancelGrace) {
      AbandonLocked(ScanStatus::Cancelled, "");
      ended = true;
    } else if (reading && now - lastData >= stallTimeout) {
      AbandonLocked(ScanStatus::Stalled, "no data for " +
                                             std::to_string(std::chrono::duration_cast<std::chrono::seconds>(
                                                                stallTimeout)
                                                                .count()) +
                                             " s");
      ended = true;
    }
    if (ended) {
      std::function<void()> tell = notify;
      lock.unlock();
      eventsChanged.notify_all();
      if (tell) tell();
      lock.lock();
    }
  }
}

// ---- The door ------------------------------------------------------------------

SaneScanner::SaneScanner(std::function<void()> notify) : core_(std::make_shared<Core>()) {
  core_->notify = std::move(notify);
  std::thread([core = core_] { core->Run(); }).detach();
  std::thread([core = core_] { core->Watch(); }).detach();
}

SaneScanner::~SaneScanner() {
  Cancel();
  {
    std::lock_guard lock(core_->mutex);
    core_->notify = nullptr;
    core_->quitting = true;
    core_->requests.clear();
    Request quit;
    quit.kind = Request::Quit;
    core_->requests.push_back(quit);
  }
  core_->requestsChanged.notify_all();
  core_->watchdogWake.notify_all();
  // The thread's sane_exit must be over before the program ends (unloading
  // the backends while the program unloads its libraries deadlocks in the
  // loader), so it is waited for. Only a thread still inside a backend that
  // stopped answering is left behind, after two seconds: it holds the core
  // itself and finishes on its own.
  std::unique_lock lock(core_->mutex);
  const auto giveUp = Clock::now() + std::chrono::seconds(2);
  while (!core_->finished && !(core_->backendStuck && Clock::now() >= giveUp))
    core_->eventsChanged.wait_for(lock, std::chrono::milliseconds(100));
}

int SaneScanner::List() {
  Request r;
  r.kind = Request::List;
  std::unique_lock lock(core_->mutex);
  r.id = core_->nextId++;
  core_->requests.push_back(r);
  lock.unlock();
  core_->requestsChanged.notify_all();
  return r.id;
}

int SaneScanner::Scan(const ScanRequest& request) {
  Request r;
  r.kind = Request::Scan;
  r.scan = request;
  std::unique_lock lock(core_->mutex);
  r.id = core_->nextId++;
  if (core_->backendStuck) {
    // The device of the last scan has not come back from the backend yet.
    ScanEvent e;
    e.kind = ScanEvent::Kind::Finished;
    e.request = r.id;
    e.status = ScanStatus::DeviceBusy;
    e.detail = "the scanner has not answered since it was given up";
    core_->events.push_back(std::move(e));
    std::function<void()> tell = core_->notify;
    lock.unlock();
    core_->eventsChanged.notify_all();
    if (tell) tell();
    return r.id;
  }
  core_->requests.push_back(r);
  lock.unlock();
  core_->requestsChanged.notify_all();
  return r.id;
}

void SaneScanner::Cancel() {
  std::lock_guard lock(core_->mutex);
  if (core_->running == 0 || !core_->runningScan) return;
  core_->cancelFlag.store(true);
  if (!core_->cancelAsked) core_->cancelAsked = Clock::now();
  core_->watchdogWake.notify_all();
}

std::deque<ScanEvent> SaneScanner::TakeEvents() {
  std::lock_guard lock(core_->mutex);
  std::deque<ScanEvent> out;
  out.swap(core_->events);
  return out;
}

std::optional<ScanEvent> SaneScanner::WaitEvent(std::chrono::milliseconds timeout) {
  std::unique_lock lock(core_->mutex);
  if (!core_->eventsChanged.wait_for(lock, timeout, [&] { return !core_->events.empty(); })) return std::nullopt;
  ScanEvent e = std::move(core_->events.front());
  core_->events.pop_front();
  return e;
}

bool SaneScanner::Available() const { return core_->available.load(); }

ScanState SaneScanner::State() const { return ScanState(core_->state.load()); }

}  // namespace pagora::scanner
