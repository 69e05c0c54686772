#pragma once

// Plugs the app-open managers of both ad networks into the networks' start-up: each network
// then creates its app-open manager after its SDK's first successful start.
class OpenAdManagers {
public:
    static void Register();
};
