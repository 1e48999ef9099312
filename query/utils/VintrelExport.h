/* VINTREL_EXPORT: what the shared library vintrel22d exports. The library
 * is built with every symbol hidden; the classes of its installed headers
 * (with their members, virtual tables and type information) and the
 * functions those headers declare are marked with this macro, and the build
 * reads the marks to write the library's version script (query/CMakeLists.txt).
 * A header for C and C++ alike. */
#ifndef VINTREL_UTILS_VINTRELEXPORT_H
#define VINTREL_UTILS_VINTRELEXPORT_H

#define VINTREL_EXPORT __attribute__((visibility("default")))

#endif
