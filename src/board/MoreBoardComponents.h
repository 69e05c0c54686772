#pragma once

// Registers the tutorial overlay's components and the older revival popups with the template
// loader.
void RegisterMoreBoardComponents();
