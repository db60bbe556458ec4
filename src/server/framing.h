#pragma once
// Where a request ends. The framing of the request at the front of a connection's unread
// bytes is decided before any of it is parsed or answered, and the next request begins
// exactly where this one ends, whatever the handler reads of it.
//
// Rules, in the order they apply:
//  - The head is the request line and the header lines up to the first empty line. A line
//    ends with LF; a header line that does not end with CR LF is no header line (the
//    parser skips it as well). A head longer than kMaxHeadBytes is refused: 414 while the
//    request line has not ended, 431 otherwise.
//  - A header's name is what precedes its first ":", matched without regard to case; its
//    value loses spaces and tabs at both ends.
//  - Refused with 400: Content-Length and Transfer-Encoding together, either of them more
//    than once, a Content-Length other than decimal digits, a Transfer-Encoding other
//    than "chunked".
//  - Content-Length: that many body bytes follow; above kMaxBodyBytes the request is
//    refused with 413 before any of them is read.
//  - Transfer-Encoding chunked: chunks follow, each a size in hex digits (an extension
//    after ";" is allowed), CR LF, the data and CR LF; size 0 ends them and CR LF follows
//    (no trailer fields). Anything else is refused with 400; chunked bytes beyond
//    kMaxBodyBytes are refused with 413.
//  - Neither: no body.
// Every method follows the same rules: the body of a GET is read and ignored, never taken
// for the next request. A refused request ends its connection, since where it ends is
// unknown.
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace ovk::server {

inline constexpr size_t kMaxHeadBytes = 64 << 10;
inline constexpr size_t kMaxBodyBytes = 4 << 20;

class RequestFraming {
 public:
  enum class Verdict { NeedMore, Complete, Refused };

  // Looks at a connection's unread bytes, which begin with the request. Each call sees the
  // bytes of the call before it and perhaps more; what was examined is not examined again.
  Verdict advance(std::string_view bytes);
  // Once Complete: the request's length in bytes, head and body.
  size_t length() const { return end_; }
  // Once Refused: the status of the answer (400, 413, 414 or 431).
  int refusal() const { return refusal_; }
  // True while the head is in, its body is not, and the client asked with
  // "Expect: 100-continue" to be told to send it.
  bool awaitsContinue() const;

 private:
  enum class Stage { RequestLine, Headers, Body, ChunkSize, ChunkData, LastChunkEnd, Done, Refused };

  bool nextLine(std::string_view bytes, std::string_view& line);
  Verdict head(std::string_view bytes);
  void header(std::string_view line);
  Verdict endHead();
  Verdict chunkSize(std::string_view bytes);
  Verdict refuse(int status);

  Stage stage_ = Stage::RequestLine;
  size_t pos_ = 0;       // where the first line or chunk not yet taken begins
  size_t searched_ = 0;  // how far a line end was looked for
  size_t headEnd_ = 0;
  size_t end_ = 0;
  uint64_t remaining_ = 0;  // of the body or of the current chunk's data
  int contentLengths_ = 0, transferEncodings_ = 0;
  bool lengthValid_ = true, chunked_ = false, expectsContinue_ = false;
  int refusal_ = 0;
};

}  // namespace ovk::server
