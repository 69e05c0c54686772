#pragma once

// Registers the tutorial overlay's components with the template loader.
void RegisterGuideComponents();
