// The local path of a file:// URL path.
#include <gtest/gtest.h>

#include <string>

#include "animhost/url/url_path.h"

using namespace zarp::animhost;

namespace {

struct PathCase {
    const char* urlPath;
    const char* localPath;
};

class UrlPathTest : public ::testing::TestWithParam<PathCase> {};

TEST_P(UrlPathTest, ConvertsToALocalPath) {
    const auto converted = urlPathToLocalPath(GetParam().urlPath);
    ASSERT_TRUE(converted.has_value());
    EXPECT_EQ(*converted, GetParam().localPath);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, UrlPathTest,
    ::testing::Values(PathCase{"/C|/my%20files/a.txt", "C:/my files/a.txt"},
                      PathCase{"/c:/dir", "c:/dir"},
                      PathCase{"C|/x", "C:/x"},
                      PathCase{"/tmp/x%20y.txt", "/tmp/x y.txt"},
                      PathCase{"/1:/x", "/1:/x"},  // not a drive letter: the slash stays
                      PathCase{"/a%2Fb%2fc", "/a/b/c"},
                      PathCase{"%41%42%43", "ABC"},
                      PathCase{"/100%", "/100%"},    // "%" at the end
                      PathCase{"/x%4", "/x%4"},      // one digit left
                      PathCase{"/%zz%4G%%41", "/%zz%4G%A"},
                      PathCase{"back\\slash", "back\\slash"},
                      // A drive is a letter, ':' or '|', then a separator or the end. Anything
                      // longer is a name in an absolute path, and its slash stays.
                      PathCase{"/a:b/x", "/a:b/x"},
                      PathCase{"/a|b/x", "/a:b/x"},
                      PathCase{"/ab:/x", "/ab:/x"},
                      PathCase{"/C:", "C:"},
                      PathCase{"/C|", "C:"},
                      PathCase{"/d|\\x", "d:\\x"}));

TEST(UrlPathRefusals, AnEncodedZeroByteNamesNoFile) {
    EXPECT_FALSE(urlPathToLocalPath("/tmp/a%00.txt").has_value());
    EXPECT_EQ(percentDecode("a%00b"), std::string("a\0b", 3));
}

}  // namespace
