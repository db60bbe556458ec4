// The embedded dashboard tree and the status page, through a real server.
#include <gtest/gtest.h>

#include "server/web_ui.h"
#include "support.h"

namespace ovk::server::testing {
namespace {

// A valid name is a relative path of plain segments. The single dot for the root is the one
// exception; empty segments, leading or trailing slashes and dot segments anywhere are refused.
TEST(AssetTree, Names) {
  struct Case {
    const char* name;
    bool valid;
  };
  const Case cases[] = {{".", true},          {"index.html", true}, {"assets/a.js", true}, {"", false},
                        {"/index.html", false}, {"assets/", false},  {"a//b", false},       {"./a", false},
                        {"a/./b", false},       {"..", false},       {"a/../b", false},     {"a/..", false}};
  for (const auto& c : cases) EXPECT_EQ(AssetTree::validName(c.name), c.valid) << c.name;

  const AssetTree* t = testWebAssets();
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->stat("assets"), AssetTree::Kind::Folder);
  EXPECT_EQ(t->stat("."), AssetTree::Kind::Folder);
  // asset is only the beginning of the folder name assets, so a lookup by bare prefix would
  // wrongly report a folder here.
  EXPECT_EQ(t->stat("asset"), AssetTree::Kind::Missing);
  EXPECT_EQ(t->stat("assets/index-t3st.js"), AssetTree::Kind::File);
  // The length of 17 is given because the bytes include a NUL, at which a plain C string would
  // end. The literal is split because the b of binary is a hex digit and would otherwise be read
  // as part of the \x01 escape.
  EXPECT_EQ(t->read("assets/logo.png").value_or(""), std::string("\x89PNG\r\n\x1a\n\x00\x01" "binary\xff", 17));
}

// Only the last ending counts, so x.js.map is not JavaScript, and html without a dot has no ending
// at all. Everything unlisted falls back to application/octet-stream.
TEST(ContentTypes, ByNameEnding) {
  struct Case {
    const char* name;
    const char* type;
  };
  const Case cases[] = {{"index.html", "text/html; charset=utf-8"},
                        {"assets/x.js", "application/javascript"},
                        {"assets/x.css", "text/css"},
                        {"icon.svg", "image/svg+xml"},
                        {"a.png", "image/png"},
                        {"m.json", "application/json"},
                        {"notes.txt", "application/octet-stream"},
                        {"x.js.map", "application/octet-stream"},
                        {"html", "application/octet-stream"}};
  for (const auto& c : cases) EXPECT_EQ(contentTypeFor(c.name), c.type) << c.name;
}

class WebUi : public ::testing::Test {
 protected:
  // Declared before srv on purpose: members are destroyed in reverse order, so the server has
  // stopped before its log directory is deleted.
  LogDir dir;
  RunningServer srv{dir.str(), testWebAssets()};
  // Dereferences the lookup directly, so the test tree must contain index.html.
  std::string index() { return std::string(*testWebAssets()->read("index.html")); }
};

TEST_F(WebUi, ServesFilesAndFallsBackToIndex) {
  struct Case {
    const char* path;
    const char* file;  // nullptr: index.html
    const char* type;
  };
  const Case cases[] = {
      {"/", nullptr, "text/html; charset=utf-8"},
      {"/index.html", nullptr, "text/html; charset=utf-8"},
      {"/projects/alpha", nullptr, "text/html; charset=utf-8"},
      {"/runs/11111111-1111-1111-1111-111111111111", nullptr, "text/html; charset=utf-8"},
      {"/sweeps/s1?x=1", nullptr, "text/html; charset=utf-8"},
      {"/assets", nullptr, "text/html; charset=utf-8"},
      {"/assets/", nullptr, "text/html; charset=utf-8"},
      {"/assets/../../etc/passwd", nullptr, "text/html; charset=utf-8"},
      {"/assets/%2E%2E/%2E%2E/etc/passwd", nullptr, "text/html; charset=utf-8"},
      {"/..%2F..%2Fetc%2Fpasswd", nullptr, "text/html; charset=utf-8"},
      {"//favicon.svg", nullptr, "text/html; charset=utf-8"},
      {"/assets/index-t3st.js", "assets/index-t3st.js", "application/javascript"},
      {"/assets/index-t3st.css", "assets/index-t3st.css", "text/css"},
      {"/favicon.svg", "favicon.svg", "image/svg+xml"},
      {"/manifest.json", "manifest.json", "application/json"},
      {"/assets/logo.png", "assets/logo.png", "image/png"},
      {"/assets/notes.txt", "assets/notes.txt", "application/octet-stream"},
      {"/assets%2Fnotes.txt", "assets/notes.txt", "application/octet-stream"},
  };
  for (const auto& c : cases) {
    auto r = get(srv.port(), c.path);
    EXPECT_EQ(r.status, 200) << c.path;
    EXPECT_EQ(r.header("content-type"), c.type) << c.path;
    // The body is compared with the tree's own bytes, so a file served under the right type but
    // with the wrong content still fails.
    std::string want = c.file ? std::string(*testWebAssets()->read(c.file)) : index();
    EXPECT_EQ(r.body, want) << c.path;
    // header() returns an empty string for a missing header, so these two lines expect that
    // neither header is sent.
    EXPECT_EQ(r.header("content-encoding"), "") << c.path;
    EXPECT_EQ(r.header("cache-control"), "") << c.path;
  }
}

// A Range header is ignored: the answer is 200 with the entire file, not 206 with its first four
// bytes. Offering gzip and br changes nothing either.
TEST_F(WebUi, NoRangesNoCompression) {
  auto r = get(srv.port(), "/assets/index-t3st.js", {"Range: bytes=0-3", "Accept-Encoding: gzip, br"});
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(r.body, std::string(*testWebAssets()->read("assets/index-t3st.js")));
  EXPECT_EQ(r.header("content-encoding"), "");
}

// An unknown API path gets the plain-text 404, so an API client never mistakes the index page for
// an answer. Other methods on dashboard paths give 405.
TEST_F(WebUi, ApiPathsAreNotTheDashboard) {
  auto r = get(srv.port(), "/api/v1/nothing");
  EXPECT_EQ(r.status, 404);
  EXPECT_EQ(r.body, "404 page not found\n");
  EXPECT_EQ(r.header("content-type"), "text/plain; charset=utf-8");
  EXPECT_EQ(request(srv.port(), "POST", "/projects/x").status, 405);
}

// The base climbs one level for every slash after the first. /runs/abc has one such slash and
// gives ../, while /runs/abc/ has two and gives ../../. With none the result is ./, and an encoded
// slash does not count, being part of its segment.
TEST(WebUiBase, RelativeToTheRequestedPath) {
  struct Case {
    const char* path;
    const char* base;
  };
  const Case cases[] = {{"/", "./"},           {"/projects", "./"},     {"/runs/abc", "../"},
                        {"/runs/abc/", "../../"}, {"/projects/a%2Fb", "../"}, {"/projects/vision/compare", "../../"}};
  for (const auto& c : cases) EXPECT_EQ(relativeBase(c.path), c.base) << c.path;
}

// A page with the placeholder gets the way back to the dashboard's root, under a proxy's
// prefix or --base-path alike; other files are served as they are.
TEST(WebUiBase, WrittenIntoThePage) {
  // The server is handed a pointer to the tree, and a static object outlives it. Both files
  // contain the same base tag, so the test can tell the page from the script.
  static const AssetTree tree(std::vector<AssetFile>{
      {"assets/a.js", R"(<base href="/" />)"}, {"index.html", R"(<head><base href="/" /><script src="./assets/a.js">)"}});
  LogDir dir;
  ServerOptions o;
  o.basePath = "/ovk";
  RunningServer srv(dir.str(), &tree, "", "", o);
  EXPECT_EQ(get(srv.port(), "/ovk/").body, R"(<head><base href="./" /><script src="./assets/a.js">)");
  // Depth is counted below the base path: /ovk/runs/x gives ../ like /runs/x would. The query does
  // not count.
  EXPECT_EQ(get(srv.port(), "/ovk/runs/x?q=1").body, R"(<head><base href="../" /><script src="./assets/a.js">)");
  EXPECT_EQ(get(srv.port(), "/ovk/projects/a%2Fb/compare").body,
            R"(<head><base href="../../" /><script src="./assets/a.js">)");
  // The script keeps its tag unchanged even though it contains the same text.
  EXPECT_EQ(get(srv.port(), "/ovk/assets/a.js").body, R"(<base href="/" />)");
}

// Without index.html there is nothing to fall back to, so the root is a 404 while existing files
// are still served.
TEST(WebUiWithoutIndex, Answers404) {
  static const AssetTree noIndex(std::vector<AssetFile>{{"assets/a.js", "x"}});
  LogDir dir;
  RunningServer srv(dir.str(), &noIndex);
  EXPECT_EQ(get(srv.port(), "/assets/a.js").body, "x");
  auto r = get(srv.port(), "/");
  EXPECT_EQ(r.status, 404);
  EXPECT_EQ(r.body, "404 page not found\n");
}

TEST(StatusPage, WithoutTree) {
  LogDir dir;
  // The folder name holds characters that are special in HTML, so the page has to escape the path
  // it shows.
  fs::path odd = dir.path() / "<logs & more>";
  std::error_code ec;
  // create_directory also returns false for a folder that already exists, so only a set error code
  // leads to a skip.
  if (!fs::create_directory(odd, ec) && ec) GTEST_SKIP() << "this system's file names cannot hold < and >";
  RunningServer srv(odd.string());
  auto r = get(srv.port(), "/");
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(r.header("content-type"), "text/html");
  // The page must match the generator's output for the same path. The fixed texts below check the
  // generator itself, which this comparison cannot do.
  EXPECT_EQ(r.body, statusPageHtml(odd.string()));
  for (const char* text : {"<title>orvik Local Viewer</title>", "<h1>orvik Local Viewer</h1>", "Server is running.",
                           "The web UI is not embedded in this build. You can:", "Run the web UI separately with",
                           "Or use the API directly at <code>/api/v1</code>", "<h2>API Endpoints</h2>",
                           "GET /api/v1/runs/:id/metrics/:name    Get metric series", "<h2>Log Directory</h2>",
                           "&lt;logs &amp; more&gt;"})
    EXPECT_NE(r.body.find(text), std::string::npos) << text;
  EXPECT_EQ(r.body.find("<logs"), std::string::npos);
  // Without a tree there is no fallback page, so only the root path answers.
  EXPECT_EQ(get(srv.port(), "/projects").status, 404);
  EXPECT_EQ(get(srv.port(), "/index.html").status, 404);
}

}  // namespace
}  // namespace ovk::server::testing
