/*
 * Reads WKT text one character at a time from a file, splits it into words, brackets and commas,
 * and builds a tree of named nodes whose arguments are plain values or further nodes. The parser
 * pulls tokens from the tokenizer, which pulls characters from the stream; each layer has one
 * pushback slot for when it has read one item too far. The parser keeps the last tree it built
 * until it parses again or is destroyed. The projection classes turn file coordinates into
 * longitude and latitude, either unchanged or through the inverse UTM of one zone.
 */
#include "geodata/ProjectionFile.h"

#include "loading/Utm.h"

CharacterStream::~CharacterStream() = default;

// When fopen fails, file_ stays null, and get and isEof treat that as the end of the input.
CharacterStreamFromFile::CharacterStreamFromFile(const std::string& path) : file_(std::fopen(path.c_str(), "rb")) {}

CharacterStreamFromFile::~CharacterStreamFromFile() {
  if (file_) std::fclose(file_);
}

int CharacterStreamFromFile::get() {
  // A pushed-back character is returned before the file is read.
  if (hasUnget_) {
    hasUnget_ = false;
    return ungetChar_;
  }
  if (!file_) return -1;
  const int c = std::fgetc(file_);
  // EOF is mapped to -1, which callers test with c < 0.
  return c == EOF ? -1 : c;
}

void CharacterStreamFromFile::unget(int c) {
  if (hasUnget_) throw std::logic_error("there already is an unget character");
  hasUnget_ = true;
  ungetChar_ = c;
}

bool CharacterStreamFromFile::isEof() { return !file_ || std::feof(file_); }

WKTTokenizer::WKTTokenizer(std::unique_ptr<CharacterStream> stream) : stream_(std::move(stream)) {}

void WKTTokenizer::next() {
  if (hasUnget_) {
    hasUnget_ = false;
    kind_ = ungetKind_;
    text_ = ungetText_;
    return;
  }
  // The kind and text are reset so no earlier token leaks into this one.
  kind_ = None;
  text_.clear();
  int c = stream_->get();
  while (c == ' ' || c == '\t' || c == '\n' || c == '\r') c = stream_->get();
  if (c < 0) {
    kind_ = EndOfInput;
    return;
  }
  if (c == '[' || c == ']' || c == ',') {
    kind_ = c == '[' ? OpenBracket : c == ']' ? CloseBracket : Comma;
    text_ = char(c);
    return;
  }
  // A quoted word keeps its spaces and drops its quotes, with no escapes: "WGS 84" gives the word
  // WGS 84. An unclosed quote ends as EndOfInput.
  if (c == '"') {
    for (c = stream_->get(); c >= 0 && c != '"'; c = stream_->get()) text_ += char(c);
    kind_ = c < 0 ? EndOfInput : Word;
    return;
  }
  // A bare word runs to whitespace or a delimiter; the delimiter is pushed back so the next call
  // returns it, e.g. 6378137, gives the word 6378137 and then a Comma.
  for (;;) {
    text_ += char(c);
    c = stream_->get();
    // A word that runs to the end of the input is reported as EndOfInput, not Word.
    if (c < 0) {
      kind_ = EndOfInput;
      return;
    }
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r') break;
    if (c == '[' || c == ']' || c == ',') {
      stream_->unget(c);
      break;
    }
  }
  kind_ = Word;
}

void WKTTokenizer::unget() {
  if (hasUnget_) throw std::logic_error("there is already an unget");
  hasUnget_ = true;
  ungetKind_ = kind_;
  ungetText_ = text_;
}

WKTParser::WKTParser(std::unique_ptr<WKTTokenizer> tokenizer) : tokenizer_(std::move(tokenizer)) {}

WKTParser::~WKTParser() {
  // Deleting a null root_ does nothing.
  deleteWKTNodeTree_r(root_);
  tokenizer_.reset();
}

// The children live in the node's vector, so deleting the node frees the whole tree.
void WKTParser::deleteWKTNodeTree_r(WKTNode* node) { delete node; }

WKTParser::WKTNode* WKTParser::parse() {
  tokenizer_->next();
  if (tokenizer_->kind() != WKTTokenizer::Word) throw ParseException("expected word as node name");
  const std::string name = tokenizer_->text();
  tokenizer_->next();
  if (tokenizer_->kind() != WKTTokenizer::OpenBracket) throw ParseException("expected '[' as node start");
  // The new tree is built before the old one is freed, so a parse that throws leaves the previous
  // root in place.
  auto root = std::make_unique<WKTNode>(parseNode(name, 1));
  deleteWKTNodeTree_r(root_);
  root_ = root.release();
  return root_;
}

WKTParser::WKTNode WKTParser::parseNode(const std::string& nodeName, int depth) {
  // The root is depth 1, and each nested node adds one.
  if (depth > maxDepth) throw ParseException("WKT nested too deeply");
  WKTNode node;
  node.nodeName = nodeName;
  tokenizer_->next();
  // A node with no arguments, such as X[], is refused.
  if (tokenizer_->kind() != WKTTokenizer::Word) throw ParseException("expected word as first argument");
  node.firstArgument = tokenizer_->text();
  for (;;) {
    tokenizer_->next();
    if (tokenizer_->kind() == WKTTokenizer::CloseBracket) {
      node.isNode = true;
      return node;
    }
    if (tokenizer_->kind() != WKTTokenizer::Comma) throw ParseException("expected ',' before next argument");
    node.arguments.push_back(parseArgument(depth));
  }
}

WKTParser::WKTNode WKTParser::parseArgument(int depth) {
  tokenizer_->next();
  if (tokenizer_->kind() != WKTTokenizer::Word) throw ParseException("expected word");
  const std::string word = tokenizer_->text();
  tokenizer_->next();
  // A word followed by '[' opens a nested node; otherwise the token is pushed back for parseNode's
  // loop to read as a comma or a closing bracket.
  if (tokenizer_->kind() == WKTTokenizer::OpenBracket) return parseNode(word, depth + 1);
  tokenizer_->unget();
  WKTNode leaf;
  leaf.isValue = true;
  leaf.value = word;
  return leaf;
}

ProjectionFile::IProjection::~IProjection() = default;

void ProjectionFile::IdentityProjection::project(double x, double y, double& lon, double& lat) const {
  lon = x;
  lat = y;
}

void ProjectionFile::UTMProjection::project(double x, double y, double& lon, double& lat) const {
  ProjectionUTM::projectToLonLat(zone_, northernHemisphere_, x, y, lon, lat);
}
