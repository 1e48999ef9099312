#ifndef KDB_OS_OS_H
#define KDB_OS_OS_H

#endif
