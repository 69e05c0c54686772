#pragma once

// Registers the components of the wallpaper packs, the exclusive photo series, the gallery popup
// and its carousel, the season pass and the grid list.
void RegisterWallsComponents();
