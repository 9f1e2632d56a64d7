// Resolving the URLs scripts load against the movie's URL, and keeping local loads in its folder.
#include "player/display/data_urls.h"

#include <gtest/gtest.h>

namespace {

using player::mayLoad;
using player::resolveDataUrl;
using player::urlPath;

// Runs tables of URLs through three functions. resolveDataUrl joins a script's URL to the movie's
// folder and removes dot segments, mayLoad decides from both URLs whether a load may go ahead, and
// urlPath extracts the path.
constexpr const char* MOVIE = "file:///tmp/case/movie.swf";

TEST(DataUrls, RelativeUrlsResolveAgainstTheMovie) {
    const struct {
        const char* url;
        const char* want;
    } cases[] = {
        {"lv.txt", "file:///tmp/case/lv.txt"},
        {"sub/data.txt", "file:///tmp/case/sub/data.txt"},
        {"./a/./b.txt", "file:///tmp/case/a/b.txt"},
        {"sub/../c.txt", "file:///tmp/case/c.txt"},
        {"../../../../x", "file:///x"},
        {"/etc/hosts", "file:///etc/hosts"},
        {"file:///tmp/case/abs.txt", "file:///tmp/case/abs.txt"},
        {"FILE:///tmp/case/../up.txt", "FILE:///tmp/up.txt"},
        {"http://example.com/a/../b?q=1", "http://example.com/b?q=1"},
        {"d.txt?x=1", "file:///tmp/case/d.txt?x=1"},
    };
    // Climbing stops at the root: "../../../../x" goes up four levels from a folder two deep and
    // still gives "/x". Absolute URLs keep their scheme as written but lose their dot segments
    // too.
    for (const auto& c : cases) EXPECT_EQ(resolveDataUrl(MOVIE, c.url), c.want) << c.url;
    EXPECT_EQ(resolveDataUrl("http://host/dir/m.swf", "x.txt"), "http://host/dir/x.txt");
    EXPECT_EQ(resolveDataUrl("http://host/dir/m.swf", "/x.txt"), "http://host/x.txt");
    EXPECT_EQ(resolveDataUrl("file://m.swf", "x.txt"), "file://x.txt");
}

TEST(DataUrls, LocalMoviesLoadLocalFilesAndOthersDoNot) {
    const struct {
        const char* movie;
        const char* url;
        bool allowed;
    } cases[] = {
        {MOVIE, "file:///tmp/case/lv.txt", true},
        {MOVIE, "file:///tmp/other/x.txt", true},       // the host serves what it serves
        {MOVIE, "file:///tmp/case/my%20file.txt", true},
        {MOVIE, "file:///tmp/case/a%00b", false},       // a NUL would cut the host's path short
        {MOVIE, "http://example.com/x", true},          // left to the host, which refuses it
        {"http://example.com/m.swf", "file:///tmp/x", false},
        {"file://m.swf", "file://x.txt", true},
    };
    for (const auto& c : cases) EXPECT_EQ(mayLoad(c.movie, c.url), c.allowed) << c.movie << " " << c.url;
}

TEST(DataUrls, PathOfAUrl) {
    EXPECT_EQ(urlPath(MOVIE), "/tmp/case/movie.swf");
    // The host, the query and the fragment are all dropped.
    EXPECT_EQ(urlPath("http://host/a/b.swf?x#y"), "/a/b.swf");
    EXPECT_EQ(urlPath("file://rel.swf"), "rel.swf");
}

}  // namespace
