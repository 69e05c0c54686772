#pragma once

// Registers the components of the characters popup and the album with the template registry.
void RegisterCollectionComponents();
