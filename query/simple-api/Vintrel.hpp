// Vintrel: the entry class of the query engine. Here: the language flags
// that select what a context parses and which namespaces it binds.
#ifndef VINTREL_SIMPLEAPI_VINTREL_HPP
#define VINTREL_SIMPLEAPI_VINTREL_HPP

class Vintrel
{
public:
  // A bit set; XQuery is neither XPATH2 nor XSLT2.
  enum Language {
    XQUERY = 0x00,
    XPATH2 = 0x01,
    FULLTEXT = 0x02,
    UPDATE = 0x04,
    EXTENSIONS = 0x08,
    XSLT2 = 0x10
  };

  static bool isXQuery(Language l) { return (l & (XPATH2 | XSLT2)) == 0; }
  static bool isXPath(Language l) { return (l & XPATH2) != 0; }
  static bool isXSLT(Language l) { return (l & XSLT2) != 0; }
  static bool isUpdate(Language l) { return (l & UPDATE) != 0; }
};

#endif
