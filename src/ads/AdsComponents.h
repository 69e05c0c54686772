#pragma once

// Registers the ad components with qg::ComponentRegistry under their type names, so that
// templates can create them, and plugs the ad facade into the first network's hooks. Safe to
// call more than once.
void RegisterAdsComponents();
