// Reading filter expressions and fields: a tokenizer, a recursive-descent parser, and the
// conversion of each comparison's value for its operand (see run_filter.h for the rules).
#include <cctype>
#include <charconv>
#include <cmath>
#include <ctime>

#include <fmt/format.h>

#include "common/time.h"
#include "store/filter_tree.h"

namespace ovk::store::detail {

namespace {

// Bounds the number of tokens and also the length of and/or chains, which kMaxDepth does not
// count.
constexpr size_t kMaxLength = 4096;
// Limits parser recursion: each "not" and each open parenthesis costs one level, and so does the
// term inside, so 63 parentheses around a word pass and 64 fail.
constexpr int kMaxDepth = 64;

struct Token {
  enum class Type { End, Open, Close, Op, Word, Quoted };
  Type type = Type::End;
  std::string text;   // the word or quoted text, or the operator
  bool plain = true;  // a word without backticks (keywords are plain words only)
  size_t pos = 0;     // 1-based byte position
};

Error syntaxError(size_t pos, std::string_view what) {
  return Error(fmt::format("at position {}: {}", pos, what), ErrorKind::Invalid);
}

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
// The cast matters where char is signed: without it bytes of UTF-8 text from 0x80 up would compare
// below 0x20 and be refused.
bool isControl(char c) { return (static_cast<unsigned char>(c) < 0x20 && !isSpace(c)) || c == 0x7f; }
bool isOpChar(char c) { return c == '=' || c == '!' || c == '<' || c == '>' || c == '~'; }
// Outside backticks these characters close a word, so "loss<=0.5" needs no spaces, while "-", "."
// and ":" stay inside, which keeps dates, times and "config.lr" whole.
bool endsWord(char c) { return isSpace(c) || isOpChar(c) || c == '(' || c == ')' || c == '"' || c == '\''; }

std::string describe(const Token& t) {
  switch (t.type) {
    case Token::Type::End: return "the end";
    case Token::Type::Open: return "\"(\"";
    case Token::Type::Close: return "\")\"";
    case Token::Type::Quoted: return fmt::format("\"{}\"", t.text);
    default: return fmt::format("\"{}\"", t.text);
  }
}

class Lexer {
 public:
  explicit Lexer(std::string_view text) : s_(text) {}

  Result<std::vector<Token>> all() {
    std::vector<Token> out;
    for (;;) {
      while (i_ < s_.size() && isSpace(s_[i_])) i_++;
      if (i_ == s_.size()) break;
      out.push_back(OVK_TRY(next()));
    }
    // The End token sits one past the last byte, so the error for the missing value in "a ="
    // points to position 4.
    out.push_back(Token{Token::Type::End, "", true, s_.size() + 1});
    return out;
  }

 private:
  Result<Token> next() {
    size_t at = i_ + 1;
    char c = s_[i_];
    if (isControl(c)) return fail(syntaxError(at, "unexpected control character"));
    if (c == '(' || c == ')') {
      i_++;
      return Token{c == '(' ? Token::Type::Open : Token::Type::Close, std::string(1, c), true, at};
    }
    if (isOpChar(c)) return op(at);
    if (c == '"' || c == '\'') return quoted(at, c);
    return word(at);
  }

  Result<Token> op(size_t at) {
    // Two-character operators come before their first characters; otherwise "<=" would be read as
    // "<" and then "=". "==" becomes "=", and a lone "!" matches none and ends in the error below.
    static constexpr std::string_view kOps[] = {"!=", "<=", ">=", "!~", "==", "=", "<", ">", "~"};
    for (auto o : kOps)
      if (s_.substr(i_).starts_with(o)) {
        i_ += o.size();
        return Token{Token::Type::Op, std::string(o == "==" ? "=" : o), true, at};
      }
    return fail(syntaxError(at, "expected an operator (= != < <= > >= ~ !~)"));
  }

  // Takes text up to the same kind of quote, so the other kind needs no escape: 'say "hi"' is one
  // token. A backslash makes the next character literal, so \n stands for the letter n, not a line
  // break.
  Result<Token> quoted(size_t at, char quote) {
    std::string text;
    for (i_++; i_ < s_.size(); i_++) {
      char c = s_[i_];
      if (isControl(c)) return fail(syntaxError(i_ + 1, "unexpected control character"));
      if (c == quote) {
        i_++;
        return Token{Token::Type::Quoted, std::move(text), false, at};
      }
      if (c == '\\' && i_ + 1 < s_.size()) c = s_[++i_];
      text += c;
    }
    return fail(syntaxError(at, fmt::format("expected a closing {}", quote)));
  }

  // Joins bare and backticked pieces into one word: a`b c`d gives "ab cd". One backticked piece
  // makes the entire word not plain, so it is neither a keyword nor a number.
  Result<Token> word(size_t at) {
    Token t{Token::Type::Word, "", true, at};
    while (i_ < s_.size() && !endsWord(s_[i_])) {
      char c = s_[i_];
      if (isControl(c)) return fail(syntaxError(i_ + 1, "unexpected control character"));
      if (c != '`') {
        t.text += c;
        i_++;
        continue;
      }
      size_t close = s_.find('`', i_ + 1);
      if (close == std::string_view::npos) return fail(syntaxError(i_ + 1, "expected a closing backtick"));
      std::string_view inner = s_.substr(i_ + 1, close - i_ - 1);
      for (size_t k = 0; k < inner.size(); k++)
        if (isControl(inner[k])) return fail(syntaxError(i_ + 2 + k, "unexpected control character"));
      t.text += inner;
      t.plain = false;
      i_ = close + 1;
    }
    return t;
  }

  std::string_view s_;
  size_t i_ = 0;
};

// Accepts the text only if all of it is a number: "0.5", "1e-3" and "-2" pass, "5m" does not.
// from_chars ignores the locale but refuses a leading "+", which is stripped here; it also reads
// "inf" and "nan". An out-of-range value such as 1e999 gives nothing.
std::optional<double> parseNumber(std::string_view text) {
  if (text.empty()) return std::nullopt;
  std::string_view digits = text[0] == '+' ? text.substr(1) : text;
  double v = 0;
  auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), v);
  if (ec != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
  return v;
}

// Seconds of a duration: a number, or a number followed by s, m, h or d.
std::optional<double> parseDuration(std::string_view text) {
  // Tried first, so a bare "90" is 90 seconds. "1.5h" fails here, loses its "h" below and gives
  // 1.5 * 3600 = 5400.
  if (auto v = parseNumber(text)) return v;
  if (text.size() < 2) return std::nullopt;
  static constexpr std::pair<char, double> kUnits[] = {{'s', 1}, {'m', 60}, {'h', 3600}, {'d', 86400}};
  for (auto [unit, seconds] : kUnits)
    if (text.back() == unit)
      if (auto v = parseNumber(text.substr(0, text.size() - 1))) return *v * seconds;
  return std::nullopt;
}

// The local midnight starting a "YYYY-MM-DD" day, and the next one.
std::optional<std::pair<double, double>> parseDay(std::string_view text) {
  int y = 0, m = 0, d = 0;
  if (text.size() != 10 || text[4] != '-' || text[7] != '-') return std::nullopt;
  auto num = [&](size_t from, size_t n, int& out) {
    auto [end, ec] = std::from_chars(text.data() + from, text.data() + from + n, out);
    return ec == std::errc() && end == text.data() + from + n;
  };
  if (!num(0, 4, y) || !num(5, 2, m) || !num(8, 2, d) || m < 1 || m > 12 || d < 1 || d > 31) return std::nullopt;
  // Both ends go through mktime rather than adding 86400 seconds, since a day with a clock change
  // may have 23 or 25 hours; tm_isdst = -1 lets it find out which time applies. mktime also
  // carries an excess day: December 32 becomes January 1.
  auto midnight = [&](int day) {
    std::tm tm{};
    tm.tm_year = y - 1900;
    tm.tm_mon = m - 1;
    tm.tm_mday = day;
    tm.tm_isdst = -1;
    return double(std::mktime(&tm));
  };
  return std::pair{midnight(d), midnight(d + 1)};
}

// The instants a `started` value names: a local day or one second of an RFC 3339 time.
std::optional<std::pair<double, double>> parseInstant(std::string_view text) {
  // A day runs from midnight to midnight, a full time for the one second starting at it; in both
  // the second number is the excluded end.
  if (auto day = parseDay(text)) return day;
  auto t = Time::parse(text);
  if (!t) return std::nullopt;
  double at = double(t->unixSeconds());
  return std::pair{at, at + 1};
}

const char* opText(CompareOp op) {
  // Indexed by the enum's value, so the order must match CompareOp in filter_tree.h.
  static constexpr const char* kText[] = {"=", "!=", "<", "<=", ">", ">=", "~", "!~"};
  return kText[int(op)];
}

CompareOp toOp(std::string_view text) {
  static constexpr std::pair<std::string_view, CompareOp> kOps[] = {
      {"=", CompareOp::Eq}, {"!=", CompareOp::Ne}, {"<", CompareOp::Lt}, {"<=", CompareOp::Le},
      {">", CompareOp::Gt}, {">=", CompareOp::Ge}, {"~", CompareOp::Match}, {"!~", CompareOp::NoMatch}};
  for (auto [t, op] : kOps)
    if (t == text) return op;
  return CompareOp::Eq;
}

bool isMatch(CompareOp op) { return op == CompareOp::Match || op == CompareOp::NoMatch; }

Result<std::shared_ptr<const RE2>> compilePattern(const Token& t) {
  RE2::Options opts;
  opts.set_log_errors(false);
  // Bounds the memory of the compiled pattern and its matching; a pattern too big for it fails the
  // ok() test and is reported like a malformed one.
  opts.set_max_mem(8 << 20);
  auto re = std::make_shared<RE2>(t.text, opts);
  if (!re->ok()) return fail(syntaxError(t.pos, fmt::format("invalid regular expression: {}", re->error())));
  return std::shared_ptr<const RE2>(std::move(re));
}

// Converts the value of `operand op value` for the operand's kind.
Result<Value> convertValue(const Operand& operand, CompareOp op, const Token& t) {
  Value v;
  v.text = t.text;
  // Quotes or backticks make a value text: config.lr = 5 carries a number and the text "5",
  // config.lr = "5" the text alone.
  bool typedNumber = t.type == Token::Type::Word && t.plain;
  if (isMatch(op)) {
    if (operand.kind == FieldKind::Metric || operand.kind == FieldKind::Started || operand.kind == FieldKind::Duration)
      return fail(syntaxError(t.pos, fmt::format("expected = != < <= > >= (\"{}\" does not apply to numbers and times)",
                                                 opText(op))));
    v.pattern = OVK_TRY(compilePattern(t));
    return v;
  }
  switch (operand.kind) {
    case FieldKind::Metric:
      if (typedNumber) v.number = parseNumber(t.text);
      if (!v.number) return fail(syntaxError(t.pos, fmt::format("expected a number, found {}", describe(t))));
      break;
    case FieldKind::Duration:
      if (typedNumber) v.number = parseDuration(t.text);
      if (!v.number)
        return fail(syntaxError(t.pos, fmt::format("expected a duration (seconds, or a number with s, m, h or d), found {}",
                                                   describe(t))));
      break;
    case FieldKind::Started: {
      auto range = parseInstant(t.text);
      if (!range)
        return fail(syntaxError(t.pos, fmt::format("expected a date (2026-12-01) or an RFC 3339 time, found {}",
                                                   describe(t))));
      std::tie(v.lo, v.hi) = *range;
      break;
    }
    case FieldKind::Config:
      if (typedNumber) v.number = parseNumber(t.text);
      if (typedNumber && (t.text == "true" || t.text == "false")) v.boolean = t.text == "true";
      break;
    default:
      break;
  }
  return v;
}

// The operand a name stands for outside a function.
Result<Operand> resolveName(const Token& t) {
  static constexpr std::pair<std::string_view, FieldKind> kFields[] = {
      {"name", FieldKind::Name},       {"status", FieldKind::Status},   {"tag", FieldKind::Tag},
      {"id", FieldKind::Id},           {"project", FieldKind::Project}, {"started", FieldKind::Started},
      {"duration", FieldKind::Duration}};
  // Built-in names match in any case and win over metrics; a metric called "duration" is still
  // reachable as latest(duration), which skips this function.
  std::string lower = asciiLower(t.text);
  for (auto [text, kind] : kFields)
    if (lower == text) return Operand{kind, Aggregate::Latest, ""};
  // Unlike those names, the prefix is case-sensitive. "config.model.lr" gives the path "model.lr",
  // and "configs" falls through to a metric.
  constexpr std::string_view kConfig = "config.";
  if (t.text == "config" || t.text == kConfig)
    return fail(syntaxError(t.pos, "expected a configuration key after \"config.\""));
  if (t.text.starts_with(kConfig)) return Operand{FieldKind::Config, Aggregate::Latest, t.text.substr(kConfig.size())};
  return Operand{FieldKind::Metric, Aggregate::Latest, t.text};
}

// Recursive descent over the tokens, one method per precedence level: orExpr, then andExpr, then
// unary, then primary. "a or b and not c" becomes Or(a, And(b, Not(c))). The first error ends the
// parse. References from peek and take stay valid because toks_ changes only in field, before its
// operand is read. One Parser serves one call of expression or field.
class Parser {
 public:
  explicit Parser(std::vector<Token> tokens) : toks_(std::move(tokens)) {}

  Result<std::shared_ptr<const FilterNode>> expression() {
    auto root = OVK_TRY(orExpr());
    if (peek().type != Token::Type::End)
      return fail(syntaxError(peek().pos, fmt::format("expected \"and\", \"or\" or the end, found {}", describe(peek()))));
    return root;
  }

  Result<ParsedField> field(bool allowDescending) {
    ParsedField f;
    // "-loss" is loss descending, and "-max(loss)" works too, since the "-" belongs to the word
    // "-max". "-5" parses as a number and keeps its sign, and a lone "-" remains a name.
    if (allowDescending && peek().type == Token::Type::Word && peek().plain && peek().text.starts_with('-') &&
        peek().text.size() > 1 && !parseNumber(peek().text)) {
      f.descending = true;
      toks_[at_].text.erase(0, 1);
      toks_[at_].pos++;
    }
    f.operand = OVK_TRY(operand());
    if (peek().type != Token::Type::End)
      return fail(syntaxError(peek().pos, fmt::format("expected the end, found {}", describe(peek()))));
    return f;
  }

 private:
  using Node = std::shared_ptr<const FilterNode>;

  const Token& peek() const { return toks_[at_]; }
  // Stays on the End token instead of passing it, so peek is valid after any number of calls.
  const Token& take() { return toks_[at_ < toks_.size() - 1 ? at_++ : at_]; }
  bool keyword(std::string_view k) const {
    return peek().type == Token::Type::Word && peek().plain && asciiLower(peek().text) == k;
  }

  static Node join(FilterNode::Type type, std::vector<Node> kids) {
    auto n = std::make_shared<FilterNode>();
    n->type = type;
    n->kids = std::move(kids);
    return n;
  }

  Result<Node> orExpr() {
    Node left = OVK_TRY(andExpr());
    // Groups to the left: "a or b or c" is Or(Or(a, b), c). A chain deepens the tree but not
    // depth_.
    while (keyword("or")) {
      take();
      // OVK_TRY stays out of the braced list below: returning from inside a braced list skips
      // destroying the elements built so far, and the nodes would leak.
      Node right = OVK_TRY(andExpr());
      left = join(FilterNode::Type::Or, {left, right});
    }
    return left;
  }

  Result<Node> andExpr() {
    Node left = OVK_TRY(unary());
    while (keyword("and")) {
      take();
      Node right = OVK_TRY(unary());
      left = join(FilterNode::Type::And, {left, right});
    }
    return left;
  }

  Result<Node> unary() {
    // Nested "not" and parentheses both recurse through here, so one counter covers them. This
    // early return skips the decrement below, but its error already ends the parse.
    if (++depth_ > kMaxDepth) return fail(syntaxError(peek().pos, fmt::format("nested deeper than {}", kMaxDepth)));
    Result<Node> n;
    // "not" binds tighter than "and": "not a and b" is (not a) and b.
    if (keyword("not")) {
      take();
      auto inner = unary();
      n = inner ? Result<Node>(join(FilterNode::Type::Not, {*inner})) : inner;
    } else {
      n = primary();
    }
    depth_--;
    return n;
  }

  Result<Node> primary() {
    const Token& t = peek();
    switch (t.type) {
      case Token::Type::Open: {
        take();
        Node inner = OVK_TRY(orExpr());
        if (peek().type != Token::Type::Close)
          return fail(syntaxError(peek().pos, fmt::format("expected \")\", found {}", describe(peek()))));
        take();
        return inner;
      }
      case Token::Type::Word:
      case Token::Type::Quoted:
        // Sends "or b" or "a and and b" to the error below instead of searching for the keyword;
        // quoted, the same word is searched for.
        if (keyword("and") || keyword("or")) break;
        return term();
      default:
        break;
    }
    return fail(syntaxError(t.pos, fmt::format("expected a comparison, a word or \"(\", found {}", describe(t))));
  }

  // A comparison, or a word or quoted text standing alone.
  Result<Node> term() {
    const Token& first = peek();
    // In range: `first` is a word or quoted text, never the End token, so at least one token
    // follows.
    const Token& second = toks_[at_ + 1];
    // The next token decides: "foo" before "and", ")" or the end is a search, "foo =" starts a
    // comparison and "max(" a function.
    bool alone = second.type != Token::Type::Op && second.type != Token::Type::Open;
    if (first.type == Token::Type::Quoted && !alone)
      return fail(syntaxError(first.pos, "expected a name before the operator (names with spaces go in backticks)"));
    if (alone) {
      auto n = std::make_shared<FilterNode>();
      n->type = FilterNode::Type::Search;
      n->needle = asciiLower(take().text);
      return Node(n);
    }
    auto n = std::make_shared<FilterNode>();
    n->type = FilterNode::Type::Compare;
    n->operand = OVK_TRY(operand());
    if (peek().type != Token::Type::Op)
      return fail(syntaxError(peek().pos, fmt::format("expected an operator (= != < <= > >= ~ !~), found {}",
                                                      describe(peek()))));
    n->op = toOp(take().text);
    const Token& v = peek();
    // Keywords are not special here: in "tag = or" the value is "or".
    if (v.type != Token::Type::Word && v.type != Token::Type::Quoted)
      return fail(syntaxError(v.pos, fmt::format("expected a value after \"{}\", found {}", opText(n->op), describe(v))));
    // The operand must be parsed first, because its kind decides how the value is read: "1h" is
    // 3600 for duration and an error for a metric.
    n->value = OVK_TRY(convertValue(n->operand, n->op, take()));
    return Node(n);
  }

  // A name, or a function of a metric name.
  Result<Operand> operand() {
    const Token& name = peek();
    if (name.type != Token::Type::Word)
      return fail(syntaxError(name.pos, fmt::format("expected a name, found {}", describe(name))));
    take();
    if (peek().type != Token::Type::Open) return resolveName(name);
    static constexpr std::pair<std::string_view, Aggregate> kFunctions[] = {
        {"latest", Aggregate::Latest}, {"min", Aggregate::Min}, {"max", Aggregate::Max}, {"count", Aggregate::Count}};
    std::optional<Aggregate> agg;
    for (auto [text, a] : kFunctions)
      if (name.plain && asciiLower(name.text) == text) agg = a;
    if (!agg)
      return fail(syntaxError(name.pos, fmt::format("unknown function \"{}\" (expected latest, min, max or count)",
                                                    name.text)));
    take();
    const Token& metric = peek();
    if (metric.type != Token::Type::Word)
      return fail(syntaxError(metric.pos, fmt::format("expected a metric name, found {}", describe(metric))));
    // The name is taken as it stands, so max(config.lr) asks for a metric of that name, not for
    // the configuration.
    Operand o{FieldKind::Metric, *agg, take().text};
    if (peek().type != Token::Type::Close)
      return fail(syntaxError(peek().pos, fmt::format("expected \")\", found {}", describe(peek()))));
    take();
    return o;
  }

  std::vector<Token> toks_;
  size_t at_ = 0;
  int depth_ = 0;
};

Result<std::vector<Token>> tokens(std::string_view text) {
  if (text.size() > kMaxLength)
    return fail(Error(fmt::format("expression longer than {} bytes", kMaxLength), ErrorKind::Invalid));
  return Lexer(text).all();
}

}  // namespace

std::string asciiLower(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  return out;
}

Result<std::shared_ptr<const FilterNode>> parseFilter(std::string_view text) {
  auto toks = OVK_TRY(tokens(text));
  // Blank text has the End token alone, and gives a null tree with no error.
  if (toks.size() == 1) return std::shared_ptr<const FilterNode>();
  return Parser(std::move(toks)).expression();
}

Result<ParsedField> parseField(std::string_view text, bool allowDescending) {
  auto toks = OVK_TRY(tokens(text));
  // Unlike in parseFilter, blank text is an error here, as operand finds no name; a comparison
  // such as "loss > 3" fails at the ">".
  return Parser(std::move(toks)).field(allowDescending);
}

}  // namespace ovk::store::detail
