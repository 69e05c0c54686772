#pragma once

// Registers the ad components with qg::ComponentRegistry under their type names, so that
// templates can create them. Safe to call more than once.
void RegisterAdsComponents();
