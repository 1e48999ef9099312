// InputParser: the character-by-character split of a command line.
#include "debug/InputParser.hpp"

// Splits a command in one pass over buffer_, with position_ as the index of the character at hand.
// The handlers mark where an argument starts and whether it is enclosed; endOfArg cuts it out, and
// addArgument decodes its escapes.
InputParser::InputParser() { reset(); }

void InputParser::reset()
{
  argStart_ = 0;
  position_ = 0;
  quoteChar_ = 0;
  braceDepth_ = 0;
  inArg_ = false;
  stripEnclosing_ = false;
}

int InputParser::parse(std::istream &input, Args &args)
{
  reset();
  args.clear();
  buffer_.clear();
  std::getline(input, buffer_);
  int lines = 1;
  bool more = true;
  while(position_ < buffer_.size()) {
    const char c = buffer_[position_];
    switch(c) {
    case '\t':
    case '\n':
    case '\r':
    case ' ': whitespace(args); break;
    case '"':
    case '\'': quote(c); break;
    case '#':
      if(!inQuotes()) {
        // Must come before position_ moves, since the argument ends where position_ stands.
        endOfArg(args);
        position_ = buffer_.size();
        continue;
      }
      character();
      break;
    case '\\':
      if(position_ + 1 == buffer_.size()) {
        if(more && nextLine(input, args)) ++lines;
        else more = false;
      }
      else escapedCharacter();
      break;
    case '{': openCurly(); break;
    case '}': closeCurly(); break;
    default: character(); break;
    }
    // Reads on before the loop can run out of characters, so an open quote or brace spans lines.
    if(inQuotes() && position_ + 1 == buffer_.size()) {
      if(more && nextLine(input, args)) ++lines;
      else more = false;
    }
    ++position_;
  }
  endOfArg(args);
  buffer_.clear();
  return lines;
}

bool InputParser::nextLine(std::istream &input, Args &args)
{
  std::string line;
  if(!std::getline(input, line)) return false;
  buffer_ += '\n';
  buffer_ += line;
  whitespace(args);
  return true;
}

void InputParser::character()
{
  if(!inArg_) argStart_ = position_;
  // Text outside the quotes cancels the stripping: "ab"c keeps its quotes.
  if(!inQuotes()) stripEnclosing_ = false;
  inArg_ = true;
}

void InputParser::escapedCharacter()
{
  character();
  ++position_;
}

void InputParser::whitespace(Args &args)
{
  if(inQuotes()) character();
  else endOfArg(args);
}

void InputParser::quote(char q)
{
  if(!inQuotes()) {
    quoteChar_ = q;
    stripEnclosing_ = !inArg_;
    character();
  }
  else if(q == quoteChar_) {
    // Called while the quote is still open; afterwards it would clear stripEnclosing_.
    character();
    quoteChar_ = 0;
  }
  else character();
}

void InputParser::openCurly()
{
  // Braces inside quotes are plain text and do not nest.
  if(quoteChar_ == 0) {
    if(braceDepth_ == 0) stripEnclosing_ = !inArg_;
    ++braceDepth_;
  }
  character();
}

void InputParser::closeCurly()
{
  character();
  if(braceDepth_ != 0) --braceDepth_;
}

void InputParser::endOfArg(Args &args)
{
  if(!inArg_) return;
  const size_t end = position_ < buffer_.size() ? position_ : buffer_.size();
  // For "a b" from 0 to 5, the range 1 to 4 is kept.
  if(stripEnclosing_) {
    // The closing quote or brace is missing when the input ended inside it.
    const size_t last = inQuotes() ? end : end - 1;
    addArgument(args, argStart_ + 1, last > argStart_ + 1 ? last : argStart_ + 1);
    stripEnclosing_ = false;
  }
  else addArgument(args, argStart_, end);
  inArg_ = false;
}

void InputParser::addArgument(Args &args, size_t from, size_t to) const
{
  std::string arg;
  for(size_t i = from; i < to; ++i) {
    char c = buffer_[i];
    // Any other escaped character stands for itself; a lone final backslash is kept.
    if(c == '\\' && i + 1 < to) {
      c = buffer_[++i];
      if(c == 'n') c = '\n';
      else if(c == 'r') c = '\r';
      else if(c == 't') c = '\t';
    }
    arg += c;
  }
  args.push_back(arg);
}
