/*
 * dbreg/dbreg_rec.cpp --
 *	The registration record, log record type 2, which ties a log file
 *	id to a database file (layout in dbreg/dbreg.h): its field table,
 *	its writer and its reader.  The writer is given the transaction's
 *	bookkeeping (LOGREC_TXN) by the registry, not a transaction handle.
 */
#include "kdb_int.h"
#include "dbreg/dbreg_int.h"

LOGREC_FIELDS(__dbreg_register_fields, DBREG_REGISTER_ARGS,
    DBREG_REGISTER_FIELDS);

const LOGREC_DESC __dbreg_register_desc = LOGREC_DESC_OF(DB_DBREG_RECTYPE,
    "__dbreg_register", DBREG_REGISTER_ARGS, __dbreg_register_fields);

LOGREC_ENV_WRITER(__dbreg_register_write, LOGREC_TXN, DBREG_REGISTER_ARGS,
    DBREG_REGISTER_FIELDS, __logrec_write, __dbreg_register_desc)

LOGREC_READER(__dbreg_register_read, DBREG_REGISTER_ARGS,
    __dbreg_register_desc)
