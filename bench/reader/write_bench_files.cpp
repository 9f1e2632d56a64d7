// Writes the benchmark picture as PNG and as ZARP containers in the three pixel formats, for the
// Java-side comparison: write_bench_files <folder>.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "picture_fixture.h"

namespace {

bool writeFile(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
    if (bytes.empty()) return false;
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: write_bench_files <folder>\n");
        return 2;
    }
    const std::filesystem::path folder(argv[1]);
    std::filesystem::create_directories(folder);
    const auto picture = zarp::bench::makePhotoLikePicture(1024, 768);
    bool ok = writeFile(folder / "picture.png", zarp::bench::encodePng(picture));
    ok = writeFile(folder / "picture-565.zrp", zarp::bench::encodeContainer(picture, "565 ")) && ok;
    ok = writeFile(folder / "picture-55X5.zrp", zarp::bench::encodeContainer(picture, "55X5")) && ok;
    ok = writeFile(folder / "picture-ARGB.zrp", zarp::bench::encodeContainer(picture, "ARGB")) && ok;
    return ok ? 0 : 1;
}
