/*
 * Sends HTTP requests and returns the reply text, trying again after a failure. The public calls
 * describe their request in a plan and hand it to SendRequestWithRetry, which builds a fresh
 * request from it for each attempt. SendRequest carries out a single attempt and reports failure
 * by throwing, which is what drives the loop. The awaiting caller gets either the text or, once
 * the attempts are used up, a RequestError carrying the last failure.
 */
#include "content/HttpRequestManager.h"

#include "app/GameDataManager.h"
#include "platform/core/Log.h"
#include "platform/device/AppSettings.h"
#include "platform/net/HttpClient.h"
#include "platform/net/HttpResponse.h"
#include "platform/storage/JsonRecord.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string_view>
#include <utility>

using qg::HttpRequest;
using qg::HttpResponse;
using qg::Task;

namespace {

constexpr std::string_view kContentType = "Content-Type";
constexpr std::string_view kJsonType = "application/json";

std::vector<std::uint8_t> Utf8Bytes(std::string_view text) { return {text.begin(), text.end()}; }

bool SameHeaderName(std::string_view a, std::string_view b) {
    // Header names are case-insensitive in HTTP; folding ASCII letters by hand keeps the result
    // independent of the locale. Sizes are compared first because this form of std::equal assumes
    // the second range is at least as long as the first.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
               return lower(x) == lower(y);
           });
}

// Sets the header the way a later value of the same name replaces an earlier one: the old entry
// goes, the new one is appended.
void SetHeader(HttpRequest::Headers& headers, std::string_view name, std::string_view value) {
    std::erase_if(headers, [&](const auto& h) { return SameHeaderName(h.first, name); });
    headers.emplace_back(std::string(name), std::string(value));
}

} // namespace

HttpRequestManager::RequestError::RequestError(const std::string& message, std::exception_ptr inner, std::string innerMessage)
    : std::runtime_error(message), inner_(std::move(inner)), innerMessage_(std::move(innerMessage)) {}

int HttpRequestManager::TimeoutSeconds(float timeout) {
    // Written as a negation so that NaN, which is not greater than 0, also gives 0.
    if (!(timeout > 0)) return 0;
    // Rounds up, so 0.4 becomes 1 rather than 0, and 2.5 becomes 3.
    double seconds = std::ceil(static_cast<double>(timeout));
    // Converting a double beyond the range of int is undefined behaviour, so infinity and huge
    // values stop at the largest int.
    if (seconds >= static_cast<double>(std::numeric_limits<int>::max())) return std::numeric_limits<int>::max();
    return static_cast<int>(seconds);
}

Task<std::string> HttpRequestManager::PostEncryptedSimple(std::string url, std::string encryptedData, float timeout) {
    RequestPlan plan;
    plan.method = "POST";
    plan.url = std::move(url);
    plan.body = Utf8Bytes(encryptedData);
    plan.headers = {{std::string(kContentType), std::string(kJsonType)}, {"Product", GameDataManager::SetRequestHeaderValue()}};
    plan.timeout = timeout;
    return SendRequestWithRetry(std::move(plan));
}

Task<std::string> HttpRequestManager::Get(std::string url, float timeout) {
    RequestPlan plan;
    plan.method = "GET";
    plan.url = std::move(url);
    plan.timeout = timeout;
    return SendRequestWithRetry(std::move(plan));
}

Task<std::string> HttpRequestManager::Post(std::string url, std::optional<HeaderMap> headerData,
                                           qg::OrderedMap<std::string, qg::Json> postData, float timeout) {
    RequestPlan plan;
    plan.method = "POST";
    plan.url = std::move(url);
    plan.body = Utf8Bytes(qg::WriteJson(postData));
    if (headerData) AddHeaders(plan.headers, *headerData);
    // Set after the caller's headers, so a Content-Type among them, in whatever letter case, is
    // replaced by the JSON one.
    SetHeader(plan.headers, kContentType, kJsonType);
    plan.timeout = timeout;
    return SendRequestWithRetry(std::move(plan));
}

Task<std::string> HttpRequestManager::Put(std::string url, HeaderMap putData, float timeout) {
    RequestPlan plan;
    plan.method = "PUT";
    plan.url = std::move(url);
    plan.body = Utf8Bytes(qg::WriteJson(putData));
    SetHeader(plan.headers, kContentType, kJsonType);
    plan.timeout = timeout;
    return SendRequestWithRetry(std::move(plan));
}

void HttpRequestManager::AddHeaders(HttpRequest::Headers& headers, const HeaderMap& entries) {
    for (const auto& [name, value] : entries) SetHeader(headers, name, value);
}

Task<std::string> HttpRequestManager::SendRequestWithRetry(RequestPlan plan) {
    int retryCount = 0;
    std::exception_ptr lastError;
    std::string lastMessage;
    while (true) {
        // MaxRetryCount counts all attempts, the first included. If it were 3, the sequence would
        // be send, pause, send, pause, send, then this throw with the third failure.
        if (retryCount >= MaxRetryCount) {
            throw RequestError("请求失败，已重试 " + std::to_string(MaxRetryCount) + " 次仍未成功", lastError, lastMessage);
        }
        ++retryCount;
        try {
            // A request is sent only once: every attempt gets a new one.
            HttpRequest request;
            // The fields are copied, not moved, out of the plan, which must stay whole for the
            // next attempt.
            request.method = plan.method;
            request.url = plan.url;
            request.headers = plan.headers;
            request.body = plan.body;
            Task<std::string> attempt = SendRequest(std::move(request), plan.timeout);
            std::string text = co_await attempt;
            co_return text;
        } catch (const std::exception& e) {
            lastError = std::current_exception();
            lastMessage = e.what();
        } catch (...) {
            lastError = std::current_exception();
            lastMessage = "unknown error";
        }
        qg::Log::Warn("[HttpRequestManager] 请求失败 (第 " + std::to_string(retryCount) + " 次): " + lastMessage);
        // The pause stands outside the handlers because C++ does not allow co_await inside a catch
        // block. It is skipped after the last attempt, so the final error comes without delay.
        if (retryCount < MaxRetryCount) {
            Task<void> pause = qg::Delay(1.0);
            co_await pause;
        }
    }
}

Task<std::string> HttpRequestManager::SendRequest(HttpRequest request, float timeout) {
    request.timeoutSeconds = TimeoutSeconds(timeout);
    request.bodyLimitBytes = qg::AppSettings::ApiBodyLimitBytes();
    Task<HttpResponse> transfer = qg::HttpClient::Main().Send(std::move(request));
    HttpResponse response = co_await transfer;
    // Any result but Success becomes an exception and so counts as a failed attempt, whatever the
    // method; a POST may therefore reach the server more than once.
    if (response.result != HttpResponse::Result::Success) {
        std::string error = response.error.empty() ? std::string(qg::ToString(response.result)) : response.error;
        throw std::runtime_error("Http Error: " + error);
    }
    co_return response.Text();
}
