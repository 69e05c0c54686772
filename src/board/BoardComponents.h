#pragma once

// Registers the board's scene components by type name, so templates can create them.
void RegisterBoardComponents();
