// Command routing: a command goes to the active view, then its document, then
// the main frame, then the application; the first that handles it runs it.
// Menus ask the same chain for the enable and check state of each item.
#pragma once

#include <optional>
#include <span>

namespace pagora {

struct CommandState {
  bool enabled = true;
  bool checked = false;
  bool operator==(const CommandState&) const = default;
};

class CommandTarget {
 public:
  virtual ~CommandTarget() = default;
  // Runs ID and returns true, or returns false when this target has no
  // handler for it (the router then asks the next one).
  virtual bool onCommand(int id) = 0;
  // The state of ID when this target handles it, nothing otherwise.
  virtual std::optional<CommandState> commandState(int id) const = 0;
};

// Targets in routing order; null entries (no active view) are skipped.
bool RouteCommand(std::span<CommandTarget* const> chain, int id);

// The state from the first target that handles ID; a command nobody handles
// is disabled.
CommandState QueryCommandState(std::span<CommandTarget* const> chain, int id);

}  // namespace pagora
