#pragma once

// Registers the story mode's and the first-run story's components by type name (for templates).
void RegisterStoryComponents();
