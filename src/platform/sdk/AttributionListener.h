#pragma once
#include <string>

namespace qg::sdk {

// What the attribution SDK tells the game. Every notice arrives on the main loop, in a later
// frame than the call that caused it. A listener handed to AttributionSdk must outlive it or be
// detached with AttributionSdk::SetListener(nullptr) before it goes.
class AttributionListener {
public:
    virtual ~AttributionListener() = default;
    // The install's attribution data as a JSON object text, e.g.
    // {"media_source":"x","af_status":"Non-organic","is_first_launch":true}.
    virtual void OnConversionDataSuccess(const std::string& conversionData) = 0;
    virtual void OnConversionDataFail(const std::string& error) = 0;
    // Attribution of an app open through a link, as a JSON object text.
    virtual void OnAppOpenAttribution(const std::string& attributionData) = 0;
    virtual void OnAppOpenAttributionFailure(const std::string& error) = 0;
};

} // namespace qg::sdk
