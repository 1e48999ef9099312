#ifndef KDB_MUTEX_MUTEX_H
#define KDB_MUTEX_MUTEX_H

#endif
