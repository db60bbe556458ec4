// Where one request ends and the next begins: bodies on every method are read before the
// answer, and ambiguous lengths are refused before anything else is read.

#include <cstdio>

#include <gtest/gtest.h>

#include "support.h"
#include "support/system.h"

namespace ovk::server::testing {
namespace {

// Connection: close makes the server end the conversation after this answer, and the empty run_id
// in its body shows that the last answer belongs to this request.
const std::string kLast = "GET /api/v1/active-run HTTP/1.1\r\nHost: localhost\r\nConnection: close\r\n\r\n";
// A complete request that is sent as a body. Were it ever parsed as a request, the config answer
// would give it away by its "version" field.
const std::string kSmuggled = "GET /api/v1/config HTTP/1.1\r\nHost: localhost\r\n\r\n";

// Reads from `fd` until `end` has arrived (or 20 s passed).
std::string readUntil(int fd, const std::string& end) {
  // Reading one byte at a time leaves whatever follows `end` in the socket for the next reader.
  // The short wait in each receive lets the loop look at its time limit again.
  std::string data;
  char c;
  for (auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
       !data.ends_with(end) && std::chrono::steady_clock::now() < limit;) {
    if (ovk::testing::receiveSome(fd, &c, 1, std::chrono::milliseconds(100)) == 1) data += c;
  }
  return data;
}

// Counts the status-line prefix wherever it stands, bodies included, so it suits only
// conversations whose bodies do not contain that text.
size_t countResponses(const std::string& conversation) {
  size_t n = 0;
  for (size_t at = conversation.find("HTTP/1.1 "); at != std::string::npos; at = conversation.find("HTTP/1.1 ", at + 1))
    n++;
  return n;
}

class Framing : public ::testing::Test {
 protected:
  // The directory is declared before the server because the server is built from its path;
  // destruction runs in reverse, so the server goes first.
  LogDir dir;
  RunningServer srv{dir.str()};
  int port() { return srv.port(); }
};

TEST_F(Framing, BodiesOfEveryMethodAreReadNotAnswered) {
  char size[16];
  // Chunk sizes are hexadecimal: the 48 bytes of kSmuggled are announced as "30".
  std::snprintf(size, sizeof size, "%zx", kSmuggled.size());
  std::string chunked = size + ("\r\n" + kSmuggled) + "\r\n0\r\n\r\n";
  for (const char* method : {"GET", "HEAD", "OPTIONS", "DELETE"}) {
    for (const auto& [framing, body] : std::vector<std::pair<std::string, std::string>>{
             {"Content-Length: " + std::to_string(kSmuggled.size()), kSmuggled},
             {"Transfer-Encoding: chunked", chunked}}) {
      std::string first = std::string(method) + " /health HTTP/1.1\r\nHost: localhost\r\n" + framing + "\r\n\r\n" + body;
      std::string all = rawConversation(port(), first + kLast);
      // Two answers are due, one to the first request and one to kLast. A third would mean that
      // the body was taken for a request.
      EXPECT_EQ(countResponses(all), 2u) << method << " " << framing << "\n" << all;
      EXPECT_EQ(all.find("\"version\""), std::string::npos) << method << " " << framing;
      EXPECT_TRUE(all.ends_with("{\"run_id\":\"\"}\n")) << method << " " << framing << "\n" << all;
    }
  }
}

TEST_F(Framing, AmbiguousLengthsAreRefusedAndTheConnectionClosed) {
  for (const char* headers : {
           "Content-Length: 5\r\nTransfer-Encoding: chunked",
           "Transfer-Encoding: chunked\r\nContent-Length: 5",
           "Content-Length: 5\r\nContent-Length: 5",
           "Content-Length: 5\r\nContent-Length: 47",
           "Content-Length: 5, 5",
           "Content-Length: +5",
           "Content-Length: 0x5",
           "Transfer-Encoding: chunked\r\nTransfer-Encoding: chunked",
           "Transfer-Encoding: gzip",
       }) {
    // The "0\r\n\r\n" is both a finished chunked body and exactly five bytes long. Under either
    // reading the next request would start at kSmuggled, so only a refusal based on the headers
    // keeps it from being answered.
    std::string req = std::string("POST /api/v1/active-run HTTP/1.1\r\nHost: localhost\r\n") + headers +
                      "\r\n\r\n0\r\n\r\n" + kSmuggled + kLast;
    std::string all = rawConversation(port(), req);
    // A single answer shows that neither kSmuggled nor kLast was handled after the refusal.
    EXPECT_EQ(countResponses(all), 1u) << headers << "\n" << all;
    EXPECT_TRUE(all.starts_with("HTTP/1.1 400 Bad Request\r\n")) << headers << "\n" << all;
    EXPECT_NE(all.find("\r\nConnection: close\r\n"), std::string::npos) << headers << "\n" << all;
  }
}

TEST_F(Framing, MalformedChunksAreRefused) {
  // In turn: a size that is not hexadecimal, five bytes of data followed by "!!" where the line
  // end belongs, and a size line ended by a bare line feed.
  for (const char* body : {"z\r\nhello\r\n0\r\n\r\n", "5\r\nhello!!0\r\n\r\n", "5\nhello\r\n0\r\n\r\n"}) {
    std::string req = std::string("POST /api/v1/active-run HTTP/1.1\r\nHost: localhost\r\nTransfer-Encoding: chunked\r\n\r\n") +
                      body + kLast;
    std::string all = rawConversation(port(), req);
    EXPECT_EQ(countResponses(all), 1u) << body << "\n" << all;
    EXPECT_TRUE(all.starts_with("HTTP/1.1 400 Bad Request\r\n")) << body << "\n" << all;
  }
}

TEST_F(Framing, ChunkedAndAnnouncedBodiesReachTheHandler) {
  // The chunks hold 5 and 0xb = 11 bytes, and their split falls inside the key, so the handler
  // sees valid JSON only if they are joined without their framing. The extension ";x=y" is
  // skipped.
  auto r = rawExchange(port(), "POST /api/v1/active-run HTTP/1.1\r\nHost: localhost\r\nTransfer-Encoding: chunked\r\n"
                               "Connection: close\r\n\r\n5;x=y\r\n{\"run\r\nb\r\n_id\":\"abc\"}\r\n0\r\n\r\n");
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(r.body, "{\"run_id\":\"abc\"}\n");

  // A client that announces its body waits for the interim answer before sending it.
  int fd = openConnection(port());
  // Only the head goes out here. A server that waited for the 16 bytes before saying anything
  // would leave both sides waiting.
  ASSERT_TRUE(sendAll(fd, "POST /api/v1/active-run HTTP/1.1\r\nHost: localhost\r\nExpect: 100-continue\r\n"
                          "Content-Length: 16\r\nConnection: close\r\n\r\n"));
  EXPECT_EQ(readUntil(fd, "\r\n\r\n"), "HTTP/1.1 100 Continue\r\n\r\n");
  ASSERT_TRUE(sendAll(fd, "{\"run_id\":\"def\"}"));
  EXPECT_EQ(readResponse(fd).body, "{\"run_id\":\"def\"}\n");
  closeConnection(fd);
}

TEST_F(Framing, OversizedBodiesAreRefusedOnEveryMethod) {
  // No body byte is sent, so the 413 has to come from the announced length alone.
  std::string all = rawConversation(port(), "GET /health HTTP/1.1\r\nHost: localhost\r\nContent-Length: 5242880\r\n\r\n");
  EXPECT_TRUE(all.starts_with("HTTP/1.1 413 Payload Too Large\r\n")) << all;
  EXPECT_EQ(countResponses(all), 1u) << all;
}

}  // namespace
}  // namespace ovk::server::testing
