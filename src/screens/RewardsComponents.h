#pragma once

// Registers the components of the lobby's reward popups (daily check-in, piggy bank, prize
// wheel, level history) by type name, for their templates.
void RegisterRewardsComponents();
