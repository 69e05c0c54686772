#pragma once

// Registers the screens' scene components by type name, so templates can create them.
void RegisterScreensComponents();
