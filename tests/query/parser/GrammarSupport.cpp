// The tree's kind names, from the debug printer's output.
#include "GrammarSupport.hpp"

#include <vector>

#include "debug/PrintAST.hpp"

namespace grammartest {

std::string shape(const ASTNode *node, const DynamicContext *context)
{
  const std::string printed = PrintAST::print(node, context, 0);
  std::string out;
  // Per open element: whether it has had a child yet.
  std::vector<bool> open;
  for(size_t i = printed.find('<'); i != std::string::npos; i = printed.find('<', i)) {
    if(printed.compare(i, 2, "</") == 0) {
      if(open.back()) out += ')';
      open.pop_back();
      i = printed.find('>', i);
      continue;
    }
    size_t nameEnd = printed.find_first_of(" />", i + 1);
    if(!open.empty()) {
      out += open.back() ? "," : "(";
      open.back() = true;
    }
    out += printed.substr(i + 1, nameEnd - i - 1);
    // The end of the tag, outside attribute values.
    bool quoted = false;
    size_t j = nameEnd;
    for(; j < printed.size(); ++j) {
      if(printed[j] == '"') quoted = !quoted;
      else if(printed[j] == '>' && !quoted) break;
    }
    if(printed[j - 1] != '/') open.push_back(false);
    i = j;
  }
  return out;
}

}  // namespace grammartest
