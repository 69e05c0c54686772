#pragma once
#include "platform/core/Task.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace qg {

// The player's photo gallery: albums are folders under the user's pictures folder.
//
// Pictures arrive already encoded (PNG or JPEG bytes); this layer does not encode pixels; a
// caller holding a texture or RGBA pixels encodes them to PNG first (the render layer can).
//
// Album and file names come from outside data and are made safe (Files::SafeFileName), so a
// file can never land outside its album folder. The extension follows the content: ".png",
// ".jpg" or ".mp4" is appended, or replaces a picture or video extension that does not match.
// A file name that is empty becomes the local time ("yyyyMMddHHmmss"). The user's files are
// never replaced: when the name is taken, " (2)", " (3)"... is added before the extension.
// A file appears complete or not at all: it is written to a hidden temporary file in the
// album, flushed, and then given its name (without ever replacing a file that took that name
// meanwhile).
//
// The work runs on the file thread; `done` receives the outcome on the main loop, never
// inside the call. Failures report false and a log line; nothing throws. Without a main loop
// nothing is saved and `done` is never called (an error is logged).
class Gallery {
public:
    Gallery() = delete;

    using Done = std::function<void(bool)>;

    // PNG or JPEG bytes (anything else reports false).
    static void SavePicture(std::vector<std::uint8_t> encodedPicture, std::string album, std::string fileName, Done done);
    // Copies a picture or an MP4 video from a file (a cached download). The kind is taken from
    // the file's content; other files report false.
    static void SaveFile(std::filesystem::path sourcePath, std::string album, std::string fileName, Done done);

    // The same as tasks completing on the main loop with the path the file was saved at (empty
    // on failure). Without a main loop the task has completed already with an empty path.
    static Task<std::filesystem::path> SavePictureAsync(std::vector<std::uint8_t> encodedPicture, std::string album,
                                                        std::string fileName);
    static Task<std::filesystem::path> SaveFileAsync(std::filesystem::path sourcePath, std::string album,
                                                     std::string fileName);

    // The folder albums go in: the app setting "gallery_dir" when not empty; else
    // $XDG_PICTURES_DIR when it is absolute; else the XDG_PICTURES_DIR line of
    // $XDG_CONFIG_HOME/user-dirs.dirs (~/.config/user-dirs.dirs), where only $HOME is expanded;
    // else ~/Pictures. Main loop (it reads the app settings).
    static std::filesystem::path PicturesFolder();
    // The folder of an album under PicturesFolder(); an empty album is the pictures folder itself.
    static std::filesystem::path AlbumFolder(std::string_view album);
    // The file name a save would start from (before any " (2)"), for a content kind's
    // extension (".png", ".jpg", ".mp4").
    static std::string GalleryFileName(std::string_view fileName, std::string_view extension);
};

} // namespace qg
