/*
 * Finds a board's darkening plan when the BoardLink is also a GuardedBoard; otherwise returns an
 * empty plan.
 */
#include "board/guarded_board.h"

#include "signal/board_link.h"

namespace meridan {

DarkeningPlan darkeningPlanOf(const BoardLink &board)
{
    if (const auto *guarded = dynamic_cast<const GuardedBoard *>(&board))
        return guarded->darkeningPlan();
    return {};
}

} // namespace meridan
