/*
 * dbreg/dbreg_rec.cpp --
 *	The registration record, log record type 2, which ties a log file
 *	id to a database file.  Its body (little-endian, after the common
 *	16-byte head of log/logrec.h):
 *
 *	off	 size field	 content
 *	16	 4    opcode	 DBREG_OP_*
 *	20	 4+N  name	 the file name with its NUL (database name for
 *				 an in-memory database); N = 0 for none
 *	24+N	 4+U  uid	 the 20-byte unique file id
 *	28+N+U	 4    fileid	 log file id (signed)
 *	32+N+U	 4    ftype	 DBTYPE
 *	36+N+U	 4    meta_pgno	 metadata page (0 for a whole file)
 *	40+N+U	 4    create_txn creating transaction, 0 when not known
 *
 *	44 + N + U bytes in all (plus the cipher pad).
 */
#include "kdb_int.h"
#include "dbreg/dbreg_int.h"

static const LOGREC_FIELD __dbreg_register_fields[] = {
	{ LOGREC_U32, "opcode", offsetof(DBREG_REGISTER_ARGS, opcode) },
	{ LOGREC_DBT, "name", offsetof(DBREG_REGISTER_ARGS, name) },
	{ LOGREC_DBT, "uid", offsetof(DBREG_REGISTER_ARGS, uid) },
	{ LOGREC_I32, "fileid", offsetof(DBREG_REGISTER_ARGS, fileid) },
	{ LOGREC_U32, "ftype", offsetof(DBREG_REGISTER_ARGS, ftype) },
	{ LOGREC_U32, "meta_pgno", offsetof(DBREG_REGISTER_ARGS, meta_pgno) },
	{ LOGREC_U32, "create_txn",
	    offsetof(DBREG_REGISTER_ARGS, create_txn) },
};

const LOGREC_DESC __dbreg_register_desc = {
	DB_DBREG_RECTYPE, "__dbreg_register", sizeof(DBREG_REGISTER_ARGS),
	__dbreg_register_fields,
	sizeof(__dbreg_register_fields) / sizeof(__dbreg_register_fields[0])
};

int
__dbreg_register_write(ENV *env, LOGREC_TXN *txn, DB_LSN *ret_lsnp,
    uint32_t flags, uint32_t opcode, const DBT *name, const DBT *uid,
    int32_t fileid, uint32_t ftype, uint32_t meta_pgno, uint32_t create_txn)
{
	DBREG_REGISTER_ARGS args;

	memset(&args, 0, sizeof(args));
	args.opcode = opcode;
	if (name != NULL)
		args.name = *name;
	if (uid != NULL)
		args.uid = *uid;
	args.fileid = fileid;
	args.ftype = ftype;
	args.meta_pgno = meta_pgno;
	args.create_txn = create_txn;
	return (__logrec_write(env, txn, ret_lsnp, flags,
	    &__dbreg_register_desc, &args));
}

int
__dbreg_register_read(ENV *env, const void *recbuf, uint32_t size,
    DBREG_REGISTER_ARGS **argpp)
{
	return (__logrec_read(env, &__dbreg_register_desc, recbuf, size,
	    argpp));
}
