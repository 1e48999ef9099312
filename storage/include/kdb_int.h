/*
 * kdb_int.h --
 *	The storage engine's cross-module header.  Every internal source
 *	file includes it first. It pulls in the public interface, the
 *	system headers the engine relies on, the internal type names that the
 *	subsystems share, and each subsystem's shared declarations (its
 *	module header), in the order in which they depend on each other.
 *
 *	What only one module's files use lives in that module's private
 *	header (env/env_int.h, log/log_int.h, mp/mp_int.h, ...), which those
 *	files include after this one.
 */
#ifndef KDB_INT_H
#define KDB_INT_H

#include "kestrel48d.h"

#include <sys/types.h>
#include <errno.h>
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

/* Internal handles that every subsystem passes around by pointer. */
typedef struct __env ENV;
typedef struct __db_fh DB_FH;
typedef struct __db_reginfo_t REGINFO;
typedef struct __db_thread_info DB_THREAD_INFO;

#include "os/os.h"
#include "common/common.h"
#include "mutex/mutex.h"
#include "crypto/crypto.h"
#include "env/env.h"

/* What the environment needs of the subsystems above it. */
#include "lock/lock.h"
#include "log/log.h"
#include "txn/txn.h"
#include "mp/mp.h"
#include "rep/rep.h"
/* The database layer: its own header, then its parts (db/db_int.h). */
#include "db/db_int.h"
#include "db/page/db_meta.h"
#include "db/page/db_page.h"
#include "db/cursor/db_cursor.h"
#include "db/handle/db_handle.h"
#include "db/rec/db_dispatch.h"
#include "db/rec/db_rec.h"
#include "db/rec/crdel.h"
#include "db/ops/db_ops.h"
#include "db/ops/partition.h"
#include "fileops/fop.h"
#include "btree/btree.h"
#include "hash/hash.h"
#include "qam/qam.h"

#endif /* !KDB_INT_H */
