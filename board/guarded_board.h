#pragma once

#include "system/darkening_plan.h"

namespace meridan {

class BoardLink;

// A board whose lamps can be darkened without the panel, by a guardian that holds copies of the
// board's descriptors (system/guardian.h), should the panel die without darkening them itself.
class GuardedBoard
{
public:
    virtual ~GuardedBoard() = default;
    // What darkens both lamps as the board stands; empty where there is nothing real to darken
    // (a board not attached, the simulated board without a record).
    virtual DarkeningPlan darkeningPlan() const = 0;
};

// The plan of `board`, if it is a GuardedBoard; an empty one otherwise.
DarkeningPlan darkeningPlanOf(const BoardLink &board);

} // namespace meridan
