#pragma once
// Projection files (".prj" beside a shapefile): a small WKT tokenizer and parser, and the
// projection they give: the identity for geographic systems, the inverse UTM of one zone for a
// projected system whose name holds a UTM zone.
#include <cstdio>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

class CharacterStream {
 public:
  virtual ~CharacterStream();
  // The next character as 0..255, or -1 at the end of the input.
  virtual int get() = 0;
  // Gives one character back; a second one before the next get throws.
  virtual void unget(int c) = 0;
  virtual bool isEof() = 0;
};

class CharacterStreamFromFile : public CharacterStream {
 public:
  // A file that cannot be opened reads as an empty input.
  explicit CharacterStreamFromFile(const std::string& path);
  ~CharacterStreamFromFile() override;
  int get() override;
  void unget(int c) override;
  bool isEof() override;

 private:
  FILE* file_ = nullptr;
  bool hasUnget_ = false;
  int ungetChar_ = 0;
};

class WKTTokenizer {
 public:
  enum Kind { None, EndOfInput, Word, OpenBracket, CloseBracket, Comma };
  explicit WKTTokenizer(std::unique_ptr<CharacterStream> stream);

  // Reads the next token into kind() and text().
  void next();
  // Pushes the current token back; a second one before the next `next` throws.
  void unget();
  Kind kind() const { return kind_; }
  const std::string& text() const { return text_; }

 private:
  std::unique_ptr<CharacterStream> stream_;
  Kind kind_ = None;
  std::string text_;
  bool hasUnget_ = false;
  Kind ungetKind_ = None;
  std::string ungetText_;
};

class WKTParser {
 public:
  // Nodes nest at most this deep; deeper WKT is refused rather than overflowing the stack.
  static constexpr int maxDepth = 64;

  struct WKTNode {
    bool isValue = false;
    std::string value;
    bool isNode = false;
    std::string nodeName;
    std::string firstArgument;
    std::vector<WKTNode> arguments;
  };

  class ParseException : public std::logic_error {
   public:
    using std::logic_error::logic_error;
  };

  explicit WKTParser(std::unique_ptr<WKTTokenizer> tokenizer);
  ~WKTParser();

  // The root node, kept by the parser.
  WKTNode* parse();
  static void deleteWKTNodeTree_r(WKTNode* node);

 private:
  WKTNode parseNode(const std::string& nodeName, int depth);
  WKTNode parseArgument(int depth);

  std::unique_ptr<WKTTokenizer> tokenizer_;
  WKTNode* root_ = nullptr;
};

class ProjectionFile {
 public:
  class IProjection {
   public:
    virtual ~IProjection();
    // From the file's coordinates to longitude and latitude in degrees.
    virtual void project(double x, double y, double& lon, double& lat) const = 0;
  };
  class IdentityProjection : public IProjection {
   public:
    void project(double x, double y, double& lon, double& lat) const override;
  };
  class UTMProjection : public IProjection {
   public:
    UTMProjection(int zone, bool northernHemisphere) : zone_(zone), northernHemisphere_(northernHemisphere) {}
    void project(double x, double y, double& lon, double& lat) const override;
    int zone_;
    bool northernHemisphere_;
  };

  explicit ProjectionFile(std::unique_ptr<IProjection> projection) : projection_(std::move(projection)) {}
  const IProjection& projection() const { return *projection_; }

  std::unique_ptr<IProjection> projection_;
};
