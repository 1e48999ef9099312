// InputParser: splits one debugger command into its arguments. Blanks
// separate arguments; quoted runs and brace blocks keep theirs, and lose
// their quotes or braces when they make up the whole argument; backslash
// escapes are decoded; "#" outside quotes and braces starts a comment; an
// open quote or brace, or a backslash at the end of a line, continues the
// command on the next line.
#ifndef VINTREL_DEBUG_INPUTPARSER_HPP
#define VINTREL_DEBUG_INPUTPARSER_HPP

#include <cstdint>
#include <istream>
#include <string>
#include <vector>

class InputParser
{
public:
  typedef std::vector<std::string> Args;

  InputParser();

  // Reads one command into `args` (cleared first) and answers the number of
  // input lines it took. At the end of the input the command ends with what
  // has been read, also inside a quote, a brace or after a continuation.
  int parse(std::istream &input, Args &args);
  void reset();

private:
  bool inQuotes() const { return quoteChar_ != 0 || braceDepth_ != 0; }
  // False at the end of the input.
  bool nextLine(std::istream &input, Args &args);
  void whitespace(Args &args);
  void endOfArg(Args &args);
  void character();
  void escapedCharacter();
  void quote(char q);
  void openCurly();
  void closeCurly();
  void addArgument(Args &args, size_t from, size_t to) const;

  std::string buffer_;
  uint64_t argStart_;
  uint64_t position_;
  char quoteChar_;
  int braceDepth_;
  bool inArg_;
  bool stripEnclosing_;
};

#endif
