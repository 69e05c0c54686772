#pragma once
#include "content-server/ArtCanvas.h"

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace qg {

// The content server's own photos and videos, generated into its media folder at the first
// start and reused afterwards: per picture a large and a small JPEG, per video an MP4 and a large
// and a small JPEG poster (file names: PhotoCatalog); besides them the MP3 sounds that the
// configuration names, made from the game's built-in sounds of the same name, and the PNG reward
// pictures it names, drawn from the game's built-in sprites. Each file is written under a temporary name
// and renamed when complete, so a second server starting at the same time, or a crash, never
// leaves a torn file. Files of an older art version are made again.
class MediaLibrary {
public:
    static constexpr int kLargeWidth = 1080;
    static constexpr int kLargeHeight = 1920;
    static constexpr int kSmallWidth = 360;
    static constexpr int kSmallHeight = 640;
    static constexpr int kVideoWidth = 720;
    static constexpr int kVideoHeight = 1280;
    static constexpr int kVideoFps = 24;
    static constexpr int kIconSide = 128;
    // Bump when the art changes, so that existing folders are generated again.
    static constexpr int kArtVersion = 1;

    struct Plan {
        int pictures = 12;
        int videos = 15;
        double videoSeconds = 3.0;
        // MP3 files to make: path under the media folder and the built-in WAV to make it from.
        std::vector<std::pair<std::string, std::filesystem::path>> sounds;
        // PNG files to make: path under the media folder and the built-in SVG sprite to draw,
        // fitted into kIconSide x kIconSide on a transparent ground.
        std::vector<std::pair<std::string, std::filesystem::path>> icons;
        // PNG tile faces to make: path under the media folder and the tile kind, each a gem of
        // its own shape and colour, kIconSide x kIconSide on a transparent ground.
        std::vector<std::pair<std::string, int>> tileFaces;
    };

    MediaLibrary() = delete;

    // Makes what is missing under `mediaDir`, on several threads. Returns how many files were
    // written, or -1 when one could not be made (logged).
    static int Ensure(const std::filesystem::path& mediaDir, const Plan& plan);

    // The art itself. `number` counts from 1 and is written on the picture.
    static ArtCanvas DrawPicture(int number, bool poster, int width, int height, bool fullRange);
    // The SVG text of the downloadable face of a tile kind.
    static std::string TileFaceSvg(int kind);
    static bool WriteVideo(const std::filesystem::path& path, int number, double seconds, std::string& error);
};

} // namespace qg
