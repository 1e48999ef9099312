// LocationInfo: the query file, line and column of an expression, a lazy
// result or an error. A null file and 0 line or column mean unknown. The file
// pointer is shared, never copied.
#ifndef VINTREL_EXCEPTIONS_LOCATIONINFO_HPP
#define VINTREL_EXCEPTIONS_LOCATIONINFO_HPP

#include <xercesc/util/XercesDefs.hpp>

#include "utils/VintrelExport.h"

class VINTREL_EXPORT LocationInfo
{
public:
  LocationInfo() : file_(0), line_(0), column_(0) {}
  LocationInfo(const XMLCh *file, unsigned int line, unsigned int column)
    : file_(file), line_(line), column_(column) {}

  const XMLCh *getFile() const { return file_; }
  unsigned int getLine() const { return line_; }
  unsigned int getColumn() const { return column_; }

  void setLocationInfo(const XMLCh *file, unsigned int line, unsigned int column)
  {
    file_ = file;
    line_ = line;
    column_ = column;
  }

  // Copies the three fields; a null pointer changes nothing.
  void setLocationInfo(const LocationInfo *o)
  {
    if(o != 0) setLocationInfo(o->file_, o->line_, o->column_);
  }

private:
  const XMLCh *file_;
  unsigned int line_;
  unsigned int column_;
};

#endif
