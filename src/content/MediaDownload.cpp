/*
 * Downloads media files, judges whether they are usable, and reads, writes and removes them on
 * disk. MediaFileCheck decides both for a fresh body and for a stored file, so the two are held to
 * the same test. The asynchronous functions wrap the plain file helpers in work for the file
 * thread; check and follow-up action sit in one job, so no other queued job comes between them.
 */
#include "content/MediaDownload.h"

#include "content/MediaFileCheck.h"
#include "platform/core/Log.h"
#include "platform/core/Loop.h"
#include "platform/device/AppSettings.h"
#include "platform/net/HttpClient.h"
#include "platform/net/HttpRequest.h"
#include "platform/net/HttpResponse.h"
#include "platform/storage/Files.h"

#include <fstream>
#include <iterator>
#include <stdexcept>
#include <system_error>
#include <utility>

using qg::Files;
using qg::HttpResponse;
using qg::Log;
using qg::Task;
namespace fs = std::filesystem;

using Bytes = MediaDownload::Bytes;

Task<Bytes> MediaDownload::FetchAsync(std::string url, std::string extension, std::string emptyBody) {
    if (url.empty()) throw std::invalid_argument(std::string(NoUrl));
    // The client's connect time-out and stall limit end a dead transfer, the media time-out a
    // slow one, and the media body limit an oversized one.
    Task<HttpResponse> transfer = qg::HttpClient::Main().Send(
        qg::HttpRequest::Get(url, qg::AppSettings::MediaTimeoutSeconds(), qg::AppSettings::MediaBodyLimitBytes()));
    HttpResponse response = co_await transfer;
    if (response.result != HttpResponse::Result::Success) {
        // The transport may give no text, in which case the name of the result stands in for it.
        std::string error = response.error.empty() ? std::string(qg::ToString(response.result)) : response.error;
        throw std::runtime_error("下载失败: " + error + ", URL: " + url);
    }
    // Tested before usability, so that an empty body gets the caller's own text and not the
    // general one.
    if (response.body.empty()) throw std::runtime_error(emptyBody);
    if (!MediaFileCheck::IsUsable(response.body, extension)) throw std::runtime_error("下载的数据无法使用, URL: " + url);
    // The body is a member of `response`, which a plain co_return would copy; the move avoids
    // that.
    co_return std::move(response.body);
}

std::optional<Bytes> MediaDownload::ReadHead(const fs::path& path, std::size_t limit) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    Bytes out;
    if (limit == 0) {
        out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    } else {
        out.resize(limit);
        in.read(reinterpret_cast<char*>(out.data()), static_cast<std::streamsize>(limit));
        // Cuts the buffer to what was really read: a file of 10 bytes read with a limit of 64
        // gives 10 bytes.
        out.resize(static_cast<std::size_t>(in.gcount()));
    }
    // Only a real read error counts. Reaching the end before the limit sets the eof and fail bits
    // but not bad, so short files pass.
    if (in.bad()) return std::nullopt;
    return out;
}

bool MediaDownload::IsUsableFile(const fs::path& path, std::string_view extension) {
    std::error_code ec;
    if (!fs::is_regular_file(path, ec)) return false;
    // A limit of 0 reads the whole file; only a video is judged by its first VideoHeadSize bytes,
    // which spares loading it in full.
    std::optional<Bytes> head = ReadHead(path, extension == "mp4" ? MediaFileCheck::VideoHeadSize : 0);
    return head && MediaFileCheck::IsUsable(*head, extension);
}

bool MediaDownload::DropDamaged(const fs::path& path) {
    // A file already gone is a success without a warning, so dropping the same file twice does no
    // harm.
    if (!Files::Exists(path)) return true;
    Log::Warn("[MediaDownload] stored file is not usable, removed to be downloaded again: " + path.filename().string());
    return Files::DeleteFile(path);
}

Task<std::optional<Bytes>> MediaDownload::ReadUsableFileAsync(fs::path path, std::string extension) {
    return qg::RunOnFileIo([path = std::move(path), extension = std::move(extension)]() -> std::optional<Bytes> {
        if (!Files::Exists(path)) return std::nullopt;
        std::optional<Bytes> bytes = ReadHead(path, 0);
        if (!bytes) {
            Log::Warn("[MediaDownload] cannot read stored file " + path.filename().string());
            // A file that cannot be read is left in place, since its content was never judged;
            // only one read and found unusable is dropped below.
            return std::nullopt;
        }
        if (!MediaFileCheck::IsUsable(*bytes, extension)) {
            DropDamaged(path);
            return std::nullopt;
        }
        return bytes;
    });
}

Task<bool> MediaDownload::CheckUsableFileAsync(fs::path path, std::string extension) {
    return qg::RunOnFileIo([path = std::move(path), extension = std::move(extension)] {
        if (!Files::Exists(path)) return false;
        // This is also false for a file that cannot be opened, which is therefore dropped as well.
        if (IsUsableFile(path, extension)) return true;
        DropDamaged(path);
        return false;
    });
}

Task<MediaDownload::StoreOutcome> MediaDownload::StoreAsync(fs::path path, Bytes bytes, std::string extension, bool keepUsable) {
    // The check and the write run together on the file thread, after any write queued before.
    return qg::RunOnFileIo([path = std::move(path), bytes = std::move(bytes), extension = std::move(extension), keepUsable] {
        // Without `keepUsable` the existing file is not even looked at and is simply replaced.
        if (keepUsable && IsUsableFile(path, extension)) return StoreOutcome::Kept;
        if (Files::WriteAllBytes(path, bytes)) return StoreOutcome::Written;
        Log::Warn("[MediaDownload] could not store " + path.filename().string());
        return StoreOutcome::Failed;
    });
}

void MediaDownload::Discard(fs::path path) {
    OnFileThread([path = std::move(path)] { DropDamaged(path); });
}

void MediaDownload::OnFileThread(std::function<void()> fn) {
    // Nobody waits for the queued work, so callers learn neither when it ends nor whether it
    // succeeded.
    if (qg::Loop::Current()) qg::RunOnFileIo(std::move(fn)).Forget();
    else fn();
}
