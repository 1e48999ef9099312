#ifndef KDB_ENV_ENV_H
#define KDB_ENV_ENV_H

#endif
