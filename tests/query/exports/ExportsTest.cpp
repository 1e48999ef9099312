// The shared library exports its installed headers' interface and nothing
// else: every symbol that `nm -D --defined-only -C` lists is a member,
// virtual table or type information of a class an installed header marks
// VINTREL_EXPORT (the exception classes of ExceptionClasses.hpp's list among
// them), a function of a namespace whose functions a header marks, or a C
// function a header marks. The names are read from the installed headers
// themselves (the build's list of them), not from the version script.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct PublicNames {
  std::set<std::string> classes;   // classes and namespaces: "Name::" members
  std::set<std::string> functions; // C functions
};

std::string readFile(const std::string &path)
{
  std::ifstream in(path);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

PublicNames publicNames()
{
  PublicNames names;
  std::ifstream list(KV_PUBLIC_HEADER_LIST);
  std::string path;
  static const std::regex classRe(R"(class VINTREL_EXPORT (\w+))");
  static const std::regex rowRe(R"(\n  X\((\w+)\))");
  static const std::regex namespaceRe(R"(\nnamespace (\w+) \{)");
  static const std::regex functionRe(R"(\nVINTREL_EXPORT [^;(]*?(\w+)\s*\()");
  while(std::getline(list, path)) {
    if(path.empty()) continue;
    std::string text = readFile(path);
    for(std::sregex_iterator i(text.begin(), text.end(), classRe), end; i != end; ++i) {
      if((*i)[1] != "Name") {
        names.classes.insert((*i)[1]);
        continue;
      }
      // The exception classes, declared by one macro from their list.
      for(std::sregex_iterator r(text.begin(), text.end(), rowRe); r != end; ++r) names.classes.insert((*r)[1]);
    }
    if(text.find("\nVINTREL_EXPORT ") == std::string::npos) continue;
    std::smatch m;
    if(std::regex_search(text, m, namespaceRe)) {
      names.classes.insert(m[1]);
      continue;
    }
    for(std::sregex_iterator i(text.begin(), text.end(), functionRe), end; i != end; ++i)
      names.functions.insert((*i)[1]);
  }
  return names;
}

// The demangled names of the library's defined dynamic symbols.
std::vector<std::string> exportedSymbols()
{
  std::vector<std::string> syms;
  std::string cmd = std::string("nm -D --defined-only -C '") + KV_SHARED_LIBRARY + "'";
  FILE *p = popen(cmd.c_str(), "r");
  if(p == nullptr) return syms;
  char buf[4096];
  while(fgets(buf, sizeof(buf), p) != nullptr) {
    std::string line(buf);
    if(!line.empty() && line.back() == '\n') line.pop_back();
    // "<address> <type> <name>", the name with its spaces.
    size_t first = line.find(' ');
    size_t second = first == std::string::npos ? first : line.find(' ', first + 1);
    if(second != std::string::npos) syms.push_back(line.substr(second + 1));
  }
  pclose(p);
  return syms;
}

bool isPublic(const std::string &sym, const PublicNames &names)
{
  if(names.functions.count(sym)) return true;
  for(const char *lead : {"vtable for ", "VTT for ", "typeinfo for ", "typeinfo name for "}) {
    std::string l(lead);
    if(sym.compare(0, l.size(), l) == 0) return names.classes.count(sym.substr(l.size())) != 0;
  }
  // A member: the leading name before "::", past a return type of a
  // template's instance ("Class::f() const", "RefCountPointer<...>").
  size_t colons = sym.find("::");
  if(colons == std::string::npos) return false;
  std::string owner = sym.substr(0, colons);
  size_t space = owner.rfind(' ');
  if(space != std::string::npos) owner = owner.substr(space + 1);
  return names.classes.count(owner) != 0;
}

TEST(SharedLibraryExports, OnlyTheInstalledHeadersInterface)
{
  PublicNames names = publicNames();
  ASSERT_GT(names.classes.size(), 50u) << "no marked classes read from " << KV_PUBLIC_HEADER_LIST;
  std::vector<std::string> syms = exportedSymbols();
  ASSERT_FALSE(syms.empty()) << "nm listed nothing for " << KV_SHARED_LIBRARY;
  std::vector<std::string> stray;
  for(const std::string &sym : syms)
    if(!isPublic(sym, names)) stray.push_back(sym);
  std::string list;
  for(size_t i = 0; i < stray.size() && i < 40; ++i) list += "  " + stray[i] + "\n";
  EXPECT_TRUE(stray.empty()) << stray.size() << " exported symbols are not of the installed headers:\n" << list;
}

TEST(SharedLibraryExports, TheInterfaceApplicationsNeedIsThere)
{
  std::set<std::string> syms;
  for(const std::string &sym : exportedSymbols()) syms.insert(sym);
  PublicNames names = publicNames();
  // The C entry point, and the type information that lets an application
  // catch the engine's exceptions by their classes.
  for(const std::string &fn : names.functions) EXPECT_TRUE(syms.count(fn)) << fn;
  EXPECT_TRUE(names.functions.count("createXQCImplementation"));
  for(const char *cls : {"XQException", "XPath2ErrorException", "StaticErrorException", "DynamicErrorException"})
    EXPECT_TRUE(syms.count(std::string("typeinfo for ") + cls)) << cls;
  for(const char *sym : {"vtable for DebugListener", "Vintrel::parse", "XQQuery::execute"}) {
    bool found = false;
    for(const std::string &s : syms) found = found || s.find(sym) != std::string::npos;
    EXPECT_TRUE(found) << sym;
  }
}

} // namespace
