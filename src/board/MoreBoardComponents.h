#pragma once

// Registers with the template loader the board's popups that no screen opens yet: the tutorial
// overlay's components, the older revival popups and the older level result.
void RegisterMoreBoardComponents();
