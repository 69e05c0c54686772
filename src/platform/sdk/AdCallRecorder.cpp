/*
 * Stamps each recorded call or notice with the loop's current frame and unscaled time and renders
 * such entries as single lines of text. Calls and notices pass through the same two helpers but
 * land in separate lists, each in the order of recording.
 */
#include "platform/sdk/AdCallRecorder.h"

#include "platform/core/Time.h"

#include <algorithm>
#include <utility>

namespace qg::sdk {
namespace {

AdCallRecorder::Entry MakeEntry(std::string name, std::vector<std::string> args, std::string result) {
    AdCallRecorder::Entry e;
    e.name = std::move(name);
    e.args = std::move(args);
    e.result = std::move(result);
    e.frame = Time::frameCount;
    e.time = Time::unscaledTime;
    return e;
}

std::vector<std::string> Texts(const std::vector<AdCallRecorder::Entry>& entries) {
    std::vector<std::string> out;
    out.reserve(entries.size());
    for (auto& e : entries) out.push_back(e.Text());
    return out;
}

} // namespace

// An entry named IsRewardedAdReady with the argument u1 and the result true reads
// "IsRewardedAdReady(u1) -> true". Without arguments the brackets stay, as in "InitializeSdk()".
std::string AdCallRecorder::Entry::Text() const {
    std::string text = name + "(";
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (i) text += ", ";
        text += args[i];
    }
    text += ")";
    if (!result.empty()) text += " -> " + result;
    return text;
}

void AdCallRecorder::RecordCall(std::string name, std::vector<std::string> args, std::string result) {
    calls_.push_back(MakeEntry(std::move(name), std::move(args), std::move(result)));
}

// A notice has no answer, so its result stays empty and Text() leaves out the arrow.
void AdCallRecorder::RecordNotice(std::string name, std::vector<std::string> args) {
    notices_.push_back(MakeEntry(std::move(name), std::move(args), {}));
}

std::vector<std::string> AdCallRecorder::CallTexts() const { return Texts(calls_); }

std::vector<std::string> AdCallRecorder::NoticeTexts() const { return Texts(notices_); }

std::size_t AdCallRecorder::CountCalls(std::string_view name) const {
    return static_cast<std::size_t>(
        std::count_if(calls_.begin(), calls_.end(), [name](const Entry& e) { return e.name == name; }));
}

} // namespace qg::sdk
