/*
 * Both functions ask the targets front to back and stop at the first answer, so an earlier target
 * hides the ones behind it.
 */
#include "base/CommandRouting.h"

namespace pagora {

bool RouteCommand(std::span<CommandTarget* const> chain, int id) {
  for (CommandTarget* target : chain)
    if (target && target->onCommand(id)) return true;
  return false;
}

CommandState QueryCommandState(std::span<CommandTarget* const> chain, int id) {
  for (CommandTarget* target : chain)
    if (target)
      if (auto state = target->commandState(id)) return *state;
  return CommandState{false, false};
}

}  // namespace pagora
