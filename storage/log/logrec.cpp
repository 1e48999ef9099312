/*
 * log/logrec.cpp --
 *	The common writer and reader of log-record bodies, driven by a
 *	record type's field table (log/logrec.h).  The writer sizes the body
 *	exactly, encodes the head and the fields, takes the transaction's
 *	bookkeeping (previous LSN, the family's begin LSN, not-durable
 *	records kept in memory) and hands the body to __log_write_record;
 *	the reader decodes a body into the type's argument structure,
 *	checking every length against the bytes it was given.
 */
#include "kdb_int.h"
#include "log/log_int.h"

namespace {

/*
 * A thread's block for encoding bodies too big for the stack (a split's
 * page image): a fresh library block is filled on allocation and again
 * on free, three times the bytes of the copy itself.  Busy while a body
 * is in it, so a nested writer on the same thread allocates its own.
 */
struct LogrecScratch {
	uint8_t *data = nullptr;
	uint32_t size = 0;
	bool busy = false;
	~LogrecScratch() { __os_free(NULL, data); }
};
thread_local LogrecScratch logrec_scratch;

/* Largest body kept in the thread's block: a split of a 64 KB page. */
const uint32_t LOGREC_SCRATCH_MAX = 128 * 1024;

} // namespace

/* Bytes a field takes in the body; for items, without their bytes. */
static uint32_t
__logrec_field_fixed(logrec_kind_t kind)
{
	switch (kind) {
	case LOGREC_LSN:
	case LOGREC_PGLSN:
		return (8);
	default:
		return (4);
	}
}

/*
 * __logrec_fixed_offset --
 *	The body offset of the field stored at member in the argument
 *	structure, for fields that only fixed-size fields precede; 0 when
 *	the table has no such field.
 */
uint32_t
__logrec_fixed_offset(const LOGREC_DESC *desc, size_t member)
{
	const LOGREC_FIELD *f;
	uint32_t i, off;

	off = LOGREC_HDR_SIZE;
	for (i = 0; i < desc->nfields; ++i) {
		f = &desc->fields[i];
		if (f->offset == member)
			return (off);
		if (f->kind == LOGREC_DBT || f->kind == LOGREC_PGDBT)
			break;
		off += __logrec_field_fixed(f->kind);
	}
	return (0);
}

/*
 * __logrec_size --
 *	The body length of a record: head, fields, item bytes and, in an
 *	encrypted environment, the cipher's pad.  A type with its own field
 *	writer gives the length of its fields itself.
 */
uint32_t
__logrec_size(ENV *env, const LOGREC_DESC *desc, const void *args)
{
	const LOGREC_FIELD *f;
	const DBT *dbt;
	uint32_t i, size;

	if (desc->codec != NULL) {
		size = desc->codec->size(args);
		goto pad;
	}
	size = LOGREC_HDR_SIZE;
	for (i = 0; i < desc->nfields; ++i) {
		f = &desc->fields[i];
		size += __logrec_field_fixed(f->kind);
		if (f->kind == LOGREC_DBT || f->kind == LOGREC_PGDBT) {
			dbt = (const DBT *)((const uint8_t *)args + f->offset);
			if (dbt->data != NULL)
				size += dbt->size;
		}
	}
pad:	if (env != NULL && env->crypto_handle != NULL)
		size += env->crypto_handle->adj_size(size);
	return (size);
}

/*
 * __logrec_encode --
 *	Encode the head (type, transaction id, previous LSN from the
 *	argument structure's head) and the fields into buf.  Bytes after the
 *	last field, up to size, are zeroed (the cipher pad).  EINVAL when the
 *	fields do not fit in size bytes.
 */
int
__logrec_encode(const LOGREC_DESC *desc, const void *args, uint8_t *buf,
    uint32_t size)
{
	const LOGREC_HEAD *head;
	const LOGREC_FIELD *f;
	const uint8_t *ap;
	const DBT *dbt;
	const DB_LSN *lsn;
	uint32_t i, n, off;
	int ret;

	ret = 0;
	ap = (const uint8_t *)args;
	head = (const LOGREC_HEAD *)args;
	if (size < LOGREC_HDR_SIZE) {
		ret = EINVAL;
		goto err;
	}
	__logrec_put32(buf, head->type);
	__logrec_put32(buf + 4,
	    head->txnp == NULL ? 0 : head->txnp->txnid);
	__logrec_put32(buf + 8, head->prev_lsn.file);
	__logrec_put32(buf + 12, head->prev_lsn.offset);
	off = LOGREC_HDR_SIZE;

	for (i = 0; i < desc->nfields; ++i) {
		f = &desc->fields[i];
		if (size - off < __logrec_field_fixed(f->kind)) {
			ret = EINVAL;
			goto err;
		}
		switch (f->kind) {
		case LOGREC_U32:
		case LOGREC_I32:
			__logrec_put32(buf + off,
			    *(const uint32_t *)(ap + f->offset));
			off += 4;
			break;
		case LOGREC_LSN:
		case LOGREC_PGLSN:
			lsn = (const DB_LSN *)(ap + f->offset);
			__logrec_put32(buf + off, lsn->file);
			__logrec_put32(buf + off + 4, lsn->offset);
			off += 8;
			break;
		case LOGREC_DBT:
		case LOGREC_PGDBT:
			dbt = (const DBT *)(ap + f->offset);
			n = dbt->data == NULL ? 0 : dbt->size;
			__logrec_put32(buf + off, n);
			off += 4;
			if (size - off < n) {
				ret = EINVAL;
				goto err;
			}
			if (n != 0)
				memcpy(buf + off, dbt->data, n);
			off += n;
			break;
		}
	}
	memset(buf + off, 0, size - off);

err:	return (ret);
}

/*
 * __logrec_encode_sized --
 *	__logrec_encode for a buffer of size bytes that __logrec_size gave
 *	for the same arguments, so that every field fits: one pass with no
 *	bound to check, the writer's for every record.  *late is set to the
 *	highest page LSN field at or past end (NULL for none; end NULL: no
 *	field is looked at), for the writer's check of a transaction's
 *	records: the end only grows, so the others pass where it passes.
 *	A type with its own field writer (desc->codec) is encoded by it.
 */
static void
__logrec_encode_sized(const LOGREC_DESC *desc, const void *args,
    const DB_LSN *end, uint8_t *buf, uint32_t size, const DB_LSN **late)
{
	const LOGREC_HEAD *head;
	const LOGREC_FIELD *f, *fend;
	const uint8_t *ap;
	const DBT *dbt;
	const DB_LSN *lsn;
	uint32_t n;
	uint8_t *p;

	ap = (const uint8_t *)args;
	head = (const LOGREC_HEAD *)args;
	*late = NULL;
	__logrec_put32(buf, head->type);
	__logrec_put32(buf + 4,
	    head->txnp == NULL ? 0 : head->txnp->txnid);
	__logrec_put32(buf + 8, head->prev_lsn.file);
	__logrec_put32(buf + 12, head->prev_lsn.offset);
	p = buf + LOGREC_HDR_SIZE;
	if (desc->codec != NULL) {
		p = desc->codec->encode(args, p, end, late);
		goto pad;
	}
	for (f = desc->fields, fend = f + desc->nfields; f < fend; ++f)
		switch (f->kind) {
		case LOGREC_U32:
		case LOGREC_I32:
			__logrec_put32(p, *(const uint32_t *)(ap + f->offset));
			p += 4;
			break;
		case LOGREC_PGLSN:
			lsn = (const DB_LSN *)(ap + f->offset);
			if (end != NULL &&
			    (lsn->file != 0 || lsn->offset != 0) &&
			    log_compare(lsn, end) >= 0 &&
			    (*late == NULL || log_compare(lsn, *late) > 0))
				*late = lsn;
			/* FALLTHROUGH */
		case LOGREC_LSN:
			lsn = (const DB_LSN *)(ap + f->offset);
			__logrec_put32(p, lsn->file);
			__logrec_put32(p + 4, lsn->offset);
			p += 8;
			break;
		case LOGREC_DBT:
		case LOGREC_PGDBT:
			dbt = (const DBT *)(ap + f->offset);
			n = dbt->data == NULL ? 0 : dbt->size;
			__logrec_put32(p, n);
			p += 4;
			if (n != 0)
				memcpy(p, dbt->data, n);
			p += n;
			break;
		}
	/* The cipher's pad. */
pad:	if (p < buf + size)
		memset(p, 0, (size_t)(buf + size - p));
}

/*
 * __logrec_check_no_active_child --
 *	A transaction with an active child may log only the child-commit
 *	record (type 12).
 */
int
__logrec_check_no_active_child(ENV *env, uint32_t type, const LOGREC_TXN *txn)
{
	if (txn == NULL || !txn->has_active_child || type == 12)
		return (0);
	__db_errx(env, "Child transaction is active");
	return (EPERM);
}

/*
 * __logrec_write --
 *	Write one record of the type desc describes, with the field values in
 *	args (whose head's type, txnp and prev_lsn are filled here).
 *
 *	Without a transaction the record carries transaction id 0 and a
 *	previous LSN of 0/0, and its LSN goes to *ret_lsnp; a not-durable
 *	record (LOG_PUT_NOT_DURABLE) without a transaction is not written at
 *	all.  With one, the previous LSN is the transaction's last LSN, the
 *	family's first logged record also sets the outermost begin LSN, and a
 *	not-durable record is kept in the transaction's in-memory list while
 *	the log receives a copy marked LOGREC_DIAGNOSTIC; the caller then gets
 *	the LSN 0/1.
 */
int
__logrec_write(ENV *env, LOGREC_TXN *txn, DB_LSN *ret_lsnp, uint32_t flags,
    const LOGREC_DESC *desc, void *args)
{
	LOGREC_HEAD *head;
	LOGREC_LR *lr;
	DB_TXN stub;
	DB_LSN *lsnp, local_lsn;
	DB_LOG *dblp;
	const DB_LSN *flsn;
	DBT logrec;
	uint32_t size;
	int durable, ret;
	uint8_t small[LOGREC_STACK_SIZE];
	LogrecScratch *scratch;

	head = (LOGREC_HEAD *)args;
	lr = NULL;
	scratch = NULL;
	logrec.data = NULL;
	dblp = env->lg_handle;
	durable = !(flags & LOG_PUT_NOT_DURABLE);
	ret = 0;

	if (dblp == NULL) {
		ret = __env_subsystem_missing_error(env, desc->name,
		    DB_INIT_LOG);
		goto err;
	}
	if (!durable && txn == NULL)
		goto err;
	if ((ret = __logrec_check_no_active_child(env, desc->type, txn)) != 0)
		goto err;

	/* The body takes only the id from the head's transaction. */
	head->type = desc->type;
	head->txnp = NULL;
	lsnp = ret_lsnp;
	if (txn == NULL) {
		head->prev_lsn.file = head->prev_lsn.offset = 0;
	} else {
		stub.txnid = txn->txnid;
		head->txnp = &stub;
		head->prev_lsn = *txn->last_lsnp;
		if (txn->begin_lsnp != NULL && txn->begin_lsnp->file == 0 &&
		    txn->begin_lsnp->offset == 0)
			lsnp = txn->begin_lsnp;
	}
	if (!durable && lsnp == ret_lsnp)
		lsnp = &local_lsn;

	size = __logrec_size(env, desc, args);
	memset(&logrec, 0, sizeof(logrec));
	if (!durable && (ret = __os_malloc(env,
	    sizeof(LOGREC_LR) + size, &lr)) != 0)
		goto err;
	/*
	 * Item records (most of a load's log) are encoded on the stack: a
	 * library block is filled on allocation and on free, twice the
	 * record's own bytes.  The log copies the body into its buffer.
	 */
	if (size <= sizeof(small))
		logrec.data = small;
	else if (size <= LOGREC_SCRATCH_MAX && !logrec_scratch.busy) {
		scratch = &logrec_scratch;
		if (scratch->size < size) {
			__os_free(env, scratch->data);
			scratch->data = NULL;
			scratch->size = 0;
			if ((ret = __os_malloc(env, size, &scratch->data)) != 0)
				goto err;
			scratch->size = size;
		}
		scratch->busy = true;
		logrec.data = scratch->data;
	} else if ((ret = __os_malloc(env, size, &logrec.data)) != 0)
		goto err;
	logrec.size = size;
	/*
	 * Page LSNs written in a transaction must lie before the end: the
	 * encoding finds the highest that seemed not to, checked here.
	 */
	__logrec_encode_sized(desc, args,
	    txn != NULL ? &LOG_PRIMARY(dblp)->lsn : NULL,
	    (uint8_t *)logrec.data, size, &flsn);
	if (flsn != NULL &&
	    (ret = __log_verify_page_lsn(env, NULL, flsn)) != 0)
		goto err;

	if (durable) {
		if ((ret = __log_write_record(env, lsnp, &logrec,
		    flags | LOG_PUT_NOCOPY)) != 0)
			goto err;
		if (txn != NULL) {
			*txn->last_lsnp = *lsnp;
			if (lsnp != ret_lsnp)
				*ret_lsnp = *lsnp;
		}
	} else {
		lr->size = size;
		memcpy(lr + 1, logrec.data, size);
		__logrec_put32((uint8_t *)logrec.data,
		    desc->type | LOGREC_DIAGNOSTIC);
		if (!IS_REP_CLIENT(env))
			ret = __log_write_record(env, lsnp, &logrec,
			    flags | LOG_PUT_NOCOPY);
		lr->next = *txn->inmem_headp;
		*txn->inmem_headp = lr;
		lr = NULL;
		if (txn->td_flagsp != NULL)
			*txn->td_flagsp |= LOGREC_TXN_INMEMORY;
		NOT_LOGGED_LSN_SET(ret_lsnp);
	}

err:	if (lr != NULL)
		__os_free(env, lr);
	if (scratch != NULL)
		scratch->busy = false;
	else if (logrec.data != NULL && logrec.data != small)
		__os_free(env, logrec.data);
	head->txnp = NULL;
	return (ret);
}

/*
 * __logrec_read --
 *	Decode a body of size bytes into a new argument record.  Every field
 *	is checked against the end of the body first: a short or hostile
 *	body gives EINVAL with nothing handed back.
 */
int
__logrec_read(ENV *env, const LOGREC_DESC *desc, const void *rec,
    uint32_t size, void *argpp)
{
	LOGREC_HEAD *head;
	DB_TXN *stub;
	const LOGREC_FIELD *f;
	const uint8_t *bp;
	uint8_t *args;
	size_t asize;
	uint32_t i, n, off;
	int ret;

	args = NULL;
	bp = (const uint8_t *)rec;
	*(void **)argpp = NULL;
	asize = (desc->args_size + 7) & ~(size_t)7;
	if ((ret = __os_calloc(env, 1, asize + sizeof(DB_TXN), &args)) != 0)
		goto err;
	head = (LOGREC_HEAD *)args;
	stub = (DB_TXN *)(args + asize);

	if (bp == NULL || size < LOGREC_HDR_SIZE)
		goto short_body;
	head->type = __logrec_get32(bp);
	stub->txnid = __logrec_get32(bp + 4);
	head->txnp = stub;
	head->prev_lsn.file = __logrec_get32(bp + 8);
	head->prev_lsn.offset = __logrec_get32(bp + 12);
	off = LOGREC_HDR_SIZE;

	for (i = 0; i < desc->nfields; ++i) {
		f = &desc->fields[i];
		if (size - off < __logrec_field_fixed(f->kind))
			goto short_body;
		switch (f->kind) {
		case LOGREC_U32:
		case LOGREC_I32:
			*(uint32_t *)(args + f->offset) =
			    __logrec_get32(bp + off);
			off += 4;
			break;
		case LOGREC_LSN:
		case LOGREC_PGLSN:
			((DB_LSN *)(args + f->offset))->file =
			    __logrec_get32(bp + off);
			((DB_LSN *)(args + f->offset))->offset =
			    __logrec_get32(bp + off + 4);
			off += 8;
			break;
		case LOGREC_DBT:
		case LOGREC_PGDBT:
			n = __logrec_get32(bp + off);
			off += 4;
			if (size - off < n)
				goto short_body;
			((DBT *)(args + f->offset))->size = n;
			((DBT *)(args + f->offset))->data =
			    (void *)(bp + off);
			off += n;
			break;
		}
	}
	*(void **)argpp = args;
	args = NULL;
	goto err;

short_body:
	__db_errx(env, "%s: log record body of %lu bytes is damaged",
	    desc->name, (unsigned long)size);
	ret = EINVAL;
err:	if (args != NULL)
		__os_free(env, args);
	return (ret);
}
