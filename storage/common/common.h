#ifndef KDB_COMMON_COMMON_H
#define KDB_COMMON_COMMON_H

#endif
