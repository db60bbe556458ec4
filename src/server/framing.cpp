/*
 * Finds the end of one HTTP request in a growing buffer without copying it. advance runs a state
 * machine: the head's lines pick a body stage, and sized or chunked data then moves the position
 * on to the end. Between calls only offsets and counters are kept, so the caller must pass the
 * same bytes from the same start, with new ones appended. An object serves one request; once done
 * or refused it repeats that verdict.
 */
#include "server/framing.h"

#include <algorithm>
#include <charconv>

#include "server/text.h"

namespace ovk::server {

RequestFraming::Verdict RequestFraming::advance(std::string_view bytes) {
  while (true) {
    switch (stage_) {
      case Stage::RequestLine:
      case Stage::Headers:
        // Complete from head or chunkSize means only that the stage has moved on, so the loop
        // continues with the new stage.
        if (auto v = head(bytes); v != Verdict::Complete) return v;
        break;
      case Stage::Body:
        if (bytes.size() - pos_ < remaining_) return Verdict::NeedMore;
        end_ = pos_ + remaining_;
        stage_ = Stage::Done;
        break;
      case Stage::ChunkSize:
        if (auto v = chunkSize(bytes); v != Verdict::Complete) return v;
        break;
      case Stage::ChunkData:
      case Stage::LastChunkEnd:
        // The 2 is the CR LF after the data. In LastChunkEnd remaining_ is 0, so just the closing
        // CR LF is awaited.
        if (bytes.size() - pos_ < remaining_ + 2) return Verdict::NeedMore;
        if (bytes.substr(pos_ + remaining_, 2) != "\r\n") return refuse(400);
        pos_ = searched_ = pos_ + remaining_ + 2;
        if (stage_ == Stage::LastChunkEnd) {
          end_ = pos_;
          stage_ = Stage::Done;
        } else {
          stage_ = Stage::ChunkSize;
        }
        break;
      case Stage::Done:
        return Verdict::Complete;
      case Stage::Refused:
        return Verdict::Refused;
    }
  }
}

bool RequestFraming::awaitsContinue() const {
  return expectsContinue_ && stage_ != Stage::RequestLine && stage_ != Stage::Headers && stage_ != Stage::Done &&
         stage_ != Stage::Refused;
}

// Takes the next whole line (LF included) after pos_.
bool RequestFraming::nextLine(std::string_view bytes, std::string_view& line) {
  // Starts where the last search gave up, so a line arriving in small pieces is not scanned again
  // from its beginning.
  size_t lf = bytes.find('\n', std::max(pos_, searched_));
  if (lf == std::string_view::npos) {
    searched_ = bytes.size();
    return false;
  }
  line = bytes.substr(pos_, lf + 1 - pos_);
  pos_ = searched_ = lf + 1;
  return true;
}

// Takes the lines of the head; Complete once it has ended and the body's stage is set.
RequestFraming::Verdict RequestFraming::head(std::string_view bytes) {
  std::string_view line;
  while (nextLine(bytes, line)) {
    if (pos_ > kMaxHeadBytes) return refuse(stage_ == Stage::RequestLine ? 414 : 431);
    if (stage_ == Stage::RequestLine) {
      stage_ = Stage::Headers;
    } else if (line == "\r\n") {
      return endHead();
    } else {
      header(line);
    }
  }
  // An unfinished line counts too; without this check a line that never ends could grow the buffer
  // without limit.
  if (bytes.size() > kMaxHeadBytes) return refuse(stage_ == Stage::RequestLine ? 414 : 431);
  return Verdict::NeedMore;
}

void RequestFraming::header(std::string_view line) {
  if (!line.ends_with("\r\n")) return;
  size_t colon = line.find(':');
  if (colon == std::string_view::npos) return;
  std::string_view name = line.substr(0, colon);
  // The 3 stands for the colon and CR LF: "Expect: x" with its line end has 11 bytes and the colon
  // at 6, leaving 2, " x", which trims to "x".
  std::string_view value = trimBlanks(line.substr(colon + 1, line.size() - colon - 3));
  if (equalFold(name, "Content-Length")) {
    contentLengths_++;
    auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), remaining_);
    // An overflowing number still counts as well formed, so it gets 413 from endHead rather than
    // 400. from_chars leaves remaining_ untouched on overflow, hence the explicit maximum below.
    lengthValid_ = ec != std::errc::invalid_argument && end == value.data() + value.size();
    if (ec == std::errc::result_out_of_range) remaining_ = UINT64_MAX;  // refused as too large
  } else if (equalFold(name, "Transfer-Encoding")) {
    transferEncodings_++;
    chunked_ = equalFold(value, "chunked");
  } else if (equalFold(name, "Expect")) {
    expectsContinue_ = equalFold(value, "100-continue");
  }
}

RequestFraming::Verdict RequestFraming::endHead() {
  headEnd_ = pos_;
  // The sum catches a repeated header as well as the two kinds together.
  if (contentLengths_ + transferEncodings_ > 1 || !lengthValid_ || (transferEncodings_ && !chunked_))
    return refuse(400);
  // remaining_ still holds the parsed Content-Length; with 0 the Body stage completes at once.
  if (contentLengths_) {
    if (remaining_ > kMaxBodyBytes) return refuse(413);
    stage_ = Stage::Body;
  } else if (chunked_) {
    stage_ = Stage::ChunkSize;
  } else {
    end_ = pos_;
    stage_ = Stage::Done;
  }
  return Verdict::Complete;
}

// Takes one chunk-size line; Complete once the chunk's data (or the end) is the next stage.
RequestFraming::Verdict RequestFraming::chunkSize(std::string_view bytes) {
  std::string_view line;
  if (!nextLine(bytes, line)) return bytes.size() - headEnd_ > kMaxBodyBytes ? refuse(413) : Verdict::NeedMore;
  uint64_t size = 0;
  // Parsing stops at the first character that is not a hex digit: "1a;x" gives 26 and leaves ";x"
  // with the line end. "0x1" gives 0 and leaves "x1", which is refused.
  auto [end, ec] = std::from_chars(line.data(), line.data() + line.size(), size, 16);
  // Bounding size first keeps the sum below from wrapping.
  if (ec == std::errc::result_out_of_range || size > kMaxBodyBytes) return refuse(413);
  std::string_view rest = line.substr(size_t(end - line.data()));
  if (ec != std::errc() || !(rest == "\r\n" || (rest.starts_with(';') && rest.ends_with("\r\n")))) return refuse(400);
  // The limit covers size lines and line ends, not just data: a first chunk "5" with its CR LF,
  // five bytes and CR LF uses 3 + 5 + 2 = 10.
  if (pos_ + size + 2 - headEnd_ > kMaxBodyBytes) return refuse(413);
  remaining_ = size;
  stage_ = size == 0 ? Stage::LastChunkEnd : Stage::ChunkData;
  return Verdict::Complete;
}

RequestFraming::Verdict RequestFraming::refuse(int status) {
  refusal_ = status;
  stage_ = Stage::Refused;
  return Verdict::Refused;
}

}  // namespace ovk::server
