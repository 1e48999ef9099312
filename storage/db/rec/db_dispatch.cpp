/*
 * db/rec/db_dispatch.cpp --
 *	The recovery dispatch table, __db_dispatch, and the recovery
 *	transaction table (db/rec/db_dispatch.h).  Used by the recovery driver
 *	(env/env_recover.cpp), the undo of an aborting transaction
 *	(txn/txn.cpp) and the recovery functions of the transaction records
 *	(txn/txn_recover_rec.cpp).
 */
#include "kdb_int.h"

static int
__lsn_cmp(const DB_LSN *a, const DB_LSN *b)
{
	if (a->file != b->file)
		return (a->file < b->file ? -1 : 1);
	if (a->offset != b->offset)
		return (a->offset < b->offset ? -1 : 1);
	return (0);
}

/*
 * __db_add_recovery_int --
 *	Enter fn as the handler of rectype, growing the table to rectype + 40
 *	slots when it is too short.  A later entry replaces an earlier one:
 *	that is how the handlers of older log versions go over the current.
 */
int
__db_add_recovery_int(ENV *env, DB_RECOVERY_TABLE *table, DB_RECOVER_FN fn,
    uint32_t rectype)
{
	DB_RECOVER_FN *dtab;
	size_t i, nsize;
	int ret;

	if (rectype > DB_RECTYPE_MAX) {
		__db_errx(env,
		    "Attempting to add internal record with invalid type %lu",
		    (unsigned long)rectype);
		return (EINVAL);
	}
	if (rectype >= table->dtab_size) {
		nsize = (size_t)rectype + 40;
		dtab = table->dtab;
		if ((ret = __os_realloc(env,
		    nsize * sizeof(DB_RECOVER_FN), &dtab)) != 0)
			return (ret);
		for (i = table->dtab_size; i < nsize; ++i)
			dtab[i] = NULL;
		table->dtab = dtab;
		table->dtab_size = nsize;
	}
	table->dtab[rectype] = fn;
	return (0);
}

/*
 * __db_add_recovery_list --
 *	Enter n recovery functions in order; the first failure stops.
 */
int
__db_add_recovery_list(ENV *env, DB_RECOVERY_TABLE *table,
    const DB_RECOVERY_ENTRY *list, size_t n)
{
	size_t i;
	int ret;

	for (i = 0; i < n; ++i)
		if ((ret = __db_add_recovery_int(env,
		    table, list[i].fn, list[i].type)) != 0)
			return (ret);
	return (0);
}

/*
 * __db_dispatch_status --
 *	The backward pass's rule for a record of transaction txnid: an
 *	unknown transaction is entered as ignored and its record is not
 *	undone; a committed one is not undone; an ignored one is undone only
 *	for the child record; anything else is undone, and a transaction
 *	with no outcome yet becomes aborted (prepared for its prepare
 *	record).  *callp keeps the caller's decision where the rule says so.
 */
static int
__db_dispatch_status(ENV *env, DB_RECTXN_TABLE *table, uint32_t rectype,
    uint32_t txnid, const DB_LSN *lsnp, int *callp)
{
	uint32_t status;
	int ret;

	if (txnid == 0)
		return (0);
	ret = __db_rectxn_find(env, table, txnid, &status);
	if (ret == DB_NOTFOUND) {
		*callp = 0;
		return (__db_rectxn_add(env, table, txnid, TXN_IGNORE, lsnp));
	}
	if (ret != 0)
		return (ret);
	switch (status) {
	case TXN_IGNORE:
		*callp = rectype == DB___txn_child;
		break;
	case TXN_COMMIT:
		break;
	case TXN_OK:
		*callp = 1;
		ret = __db_rectxn_update(env, table, txnid,
		    rectype == DB___txn_prepare ? TXN_PREPARE : TXN_ABORT,
		    NULL, &status, 0);
		break;
	default:
		*callp = 1;
		break;
	}
	return (ret);
}

/*
 * __db_dispatch --
 *	Hand one record to its type's handler when the operation and the
 *	transaction's fate call for it.
 */
int
__db_dispatch(ENV *env, DB_RECOVERY_TABLE *table, DBT *rec, DB_LSN *lsnp,
    db_recops op, void *info)
{
	DB_ENV *dbenv;
	DB_LSN prev_lsn;
	DB_RECTXN_TABLE *txtab;
	const uint8_t *bp;
	uint32_t rectype, txnid, type;
	int call, ret;

	dbenv = env->dbenv;
	txtab = (DB_RECTXN_TABLE *)info;
	if (rec->size < LOGREC_HDR_SIZE) {
		__db_errx(env, "log record at [%lu][%lu] is too short",
		    (unsigned long)lsnp->file, (unsigned long)lsnp->offset);
		return (EINVAL);
	}
	bp = (const uint8_t *)rec->data;
	rectype = __logrec_get32(bp);
	txnid = __logrec_get32(bp + 4);
	prev_lsn.file = __logrec_get32(bp + 8);
	prev_lsn.offset = __logrec_get32(bp + 12);
	type = rectype & ~DB_RECTYPE_DEBUG_FLAG;
	call = 0;
	ret = 0;

	switch (op) {
	case DB_TXN_ABORT:
	case DB_TXN_APPLY:
	case DB_TXN_PRINT:
		call = 1;
		break;
	case DB_TXN_OPENFILES:
		if (txnid != 0 && prev_lsn.file == 0 && (ret =
		    __db_rectxn_add(env, txtab, txnid, TXN_OK, NULL)) != 0)
			return (ret);
		/* FALLTHROUGH */
	case DB_TXN_POPENFILES:
		if (type == DB___dbreg_register || type == DB___txn_ckp ||
		    type == DB___txn_child || type == DB___txn_recycle)
			call = 1;
		break;
	case DB_TXN_BACKWARD:
		switch (type) {
		case DB___txn_regop:
		case DB___txn_ckp:
		case DB___txn_recycle:
			call = 1;
			break;
		case DB___dbreg_register:
		case DB___txn_child:
		case DB___db_noop:
		case DB___fop_file_remove:
			call = 1;
			/* FALLTHROUGH */
		default:
			if ((ret = __db_dispatch_status(env,
			    txtab, type, txnid, lsnp, &call)) != 0)
				return (ret);
			break;
		}
		break;
	case DB_TXN_FORWARD:
		if (type == DB___dbreg_register || type == DB___txn_ckp ||
		    type == DB___txn_recycle || type == DB___db_noop) {
			call = 1;
			break;
		}
		if (txnid == 0)
			break;
		{
			uint32_t status;

			ret = __db_rectxn_find(env, txtab, txnid, &status);
			if (ret == DB_NOTFOUND)
				return (0);
			if (ret != 0)
				return (ret);
			call = status == TXN_COMMIT;
		}
		break;
	default:
		return (__db_flag_unexpected(env, "__db_dispatch",
		    (uint32_t)op));
	}
	if (!call)
		return (0);

	/* The logged copy of a not-durable change is only ever printed. */
	if ((rectype & DB_RECTYPE_DEBUG_FLAG) && op != DB_TXN_PRINT) {
		*lsnp = prev_lsn;
		return (0);
	}

	if (type < DB_RECTYPE_USER_BEGIN) {
		if (type < table->dtab_size && table->dtab[type] != NULL)
			return (table->dtab[type](env, rec, lsnp, op, info));
		__db_errx(env, "Illegal record type %lu in log",
		    (unsigned long)type);
		return (EINVAL);
	}
	if (dbenv->app_dispatch != NULL)
		return (dbenv->app_dispatch(dbenv, rec, lsnp, op));
	__db_errx(env, "Illegal application-specific record type %lu in log",
	    (unsigned long)type);
	return (EINVAL);
}

/* -------------------------------------------------------------------------
 * The recovery transaction table.
 */

/* Ids are 0x80000000..0xffffffff; a span above half of it has wrapped. */
#define	RECTXN_HALF_SPACE	0x3FFFFFFFU

int
__db_rectxn_create(ENV *env, DB_THREAD_INFO *ip, uint32_t low, uint32_t high,
    const DB_LSN *trunc_lsnp, DB_RECTXN_TABLE **tablep)
{
	DB_RECTXN_TABLE *t;
	uint32_t nslots, span, tmp;
	int ret;

	*tablep = NULL;
	if (low == 0)
		nslots = 1;
	else {
		if (low > high) {
			tmp = low;
			low = high;
			high = tmp;
		}
		span = high - low;
		if (span > RECTXN_HALF_SPACE)
			span = (low - TXN_MINIMUM) + (TXN_MAXIMUM - high);
		nslots = span / 5;
		if (nslots < 100)
			nslots = 100;
	}
	if ((ret = __os_calloc(env, 1, sizeof(DB_RECTXN_TABLE) +
	    (size_t)(nslots - 1) * sizeof(DB_RECTXN_ENTRY *), &t)) != 0)
		return (ret);
	t->thread_info = ip;
	t->maxid = high;
	t->nslots = nslots;
	t->gen_alloc = 8;
	if ((ret = __os_calloc(env,
	    t->gen_alloc, sizeof(DB_RECTXN_GEN), &t->gen_array)) != 0) {
		__os_free(env, t);
		return (ret);
	}
	t->gen_array[0].generation = 0;
	t->gen_array[0].txn_min = TXN_MINIMUM;
	t->gen_array[0].txn_max = TXN_MAXIMUM;
	if (trunc_lsnp != NULL) {
		t->trunc_lsn = *trunc_lsnp;
		t->maxlsn = *trunc_lsnp;
	}
	*tablep = t;
	return (0);
}

void
__db_rectxn_destroy(ENV *env, DB_RECTXN_TABLE *table)
{
	DB_RECTXN_ENTRY *e, *next;
	uint32_t i;

	if (table == NULL)
		return;
	for (i = 0; i < table->nslots; i++)
		for (e = table->buckets[i]; e != NULL; e = next) {
			next = e->next;
			if (e->lsn_array != NULL)
				__os_free(env, e->lsn_array);
			__os_free(env, e);
		}
	if (table->gen_array != NULL)
		__os_free(env, table->gen_array);
	__os_free(env, table);
}

static void
__rectxn_link_head(DB_RECTXN_ENTRY **headp, DB_RECTXN_ENTRY *e)
{
	e->next = *headp;
	if (e->next != NULL)
		e->next->prevp = &e->next;
	e->prevp = headp;
	*headp = e;
}

static void
__rectxn_unlink(DB_RECTXN_ENTRY *e)
{
	*e->prevp = e->next;
	if (e->next != NULL)
		e->next->prevp = e->prevp;
}

/*
 * __rectxn_gen_of --
 *	The generation of txnid: the newest whose range holds it.  Ids that
 *	no generation holds cannot be produced by the recycle records; they
 *	are reported as an error rather than trusted.
 */
static int
__rectxn_gen_of(ENV *env, DB_RECTXN_TABLE *t, uint32_t txnid, uint32_t *genp)
{
	DB_RECTXN_GEN *g;
	uint32_t i;

	for (i = 0; i <= t->generation; i++) {
		g = &t->gen_array[i];
		if (g->txn_min < g->txn_max ?
		    (txnid >= g->txn_min && txnid <= g->txn_max) :
		    (txnid >= g->txn_min || txnid <= g->txn_max)) {
			*genp = g->generation;
			return (0);
		}
	}
	__db_errx(env, "transaction id %lx lies in no id generation",
	    (unsigned long)txnid);
	return (EINVAL);
}

int
__db_rectxn_add(ENV *env, DB_RECTXN_TABLE *table, uint32_t txnid,
    uint32_t status, const DB_LSN *lsnp)
{
	DB_RECTXN_ENTRY *e;
	uint32_t gen;
	int ret;

	if ((ret = __rectxn_gen_of(env, table, txnid, &gen)) != 0)
		return (ret);
	if ((ret = __os_calloc(env, 1, sizeof(*e), &e)) != 0)
		return (ret);
	e->kind = RECTXN_TXNID;
	e->txnid = txnid;
	e->generation = gen;
	e->status = status;
	__rectxn_link_head(&table->buckets[txnid % table->nslots], e);
	if (txnid > table->maxid)
		table->maxid = txnid;
	if (lsnp != NULL && status == TXN_COMMIT && IS_ZERO_LSN(table->maxlsn))
		table->maxlsn = *lsnp;
	return (0);
}

/* Find txnid's entry of its current generation; NULL when absent. */
static int
__rectxn_lookup(ENV *env, DB_RECTXN_TABLE *t, uint32_t txnid,
    DB_RECTXN_ENTRY **ep)
{
	DB_RECTXN_ENTRY *e, **headp;
	uint32_t gen;
	int ret;

	*ep = NULL;
	if (t == NULL)
		return (DB_NOTFOUND);
	if ((ret = __rectxn_gen_of(env, t, txnid, &gen)) != 0)
		return (ret);
	headp = &t->buckets[txnid % t->nslots];
	for (e = *headp; e != NULL; e = e->next)
		if (e->kind == RECTXN_TXNID &&
		    e->txnid == txnid && e->generation == gen) {
			*ep = e;
			return (0);
		}
	return (DB_NOTFOUND);
}

/* Move a found entry to the front, so that the next lookup finds it first. */
static void
__rectxn_to_front(DB_RECTXN_TABLE *t, DB_RECTXN_ENTRY *e)
{
	DB_RECTXN_ENTRY **headp;

	headp = &t->buckets[e->txnid % t->nslots];
	if (*headp == e)
		return;
	__rectxn_unlink(e);
	__rectxn_link_head(headp, e);
}

int
__db_rectxn_find(ENV *env, DB_RECTXN_TABLE *table, uint32_t txnid,
    uint32_t *statusp)
{
	DB_RECTXN_ENTRY *e;
	int ret;

	if (txnid == 0)
		return (DB_NOTFOUND);
	if ((ret = __rectxn_lookup(env, table, txnid, &e)) != 0)
		return (ret);
	*statusp = e->status;
	__rectxn_to_front(table, e);
	return (0);
}

int
__db_rectxn_update(ENV *env, DB_RECTXN_TABLE *table, uint32_t txnid,
    uint32_t status, const DB_LSN *lsnp, uint32_t *prev_statusp, int add_ok)
{
	DB_RECTXN_ENTRY *e;
	int ret;

	if (txnid == 0)
		return (DB_NOTFOUND);
	ret = __rectxn_lookup(env, table, txnid, &e);
	if (ret == DB_NOTFOUND && add_ok && table != NULL) {
		*prev_statusp = status;
		return (__db_rectxn_add(env, table, txnid, status, lsnp));
	}
	if (ret != 0)
		return (ret);
	*prev_statusp = e->status;
	__rectxn_to_front(table, e);
	if (e->status == TXN_IGNORE)
		return (0);
	e->status = status;
	if (lsnp != NULL && status == TXN_COMMIT && IS_ZERO_LSN(table->maxlsn))
		table->maxlsn = *lsnp;
	return (0);
}

int
__db_rectxn_remove(ENV *env, DB_RECTXN_TABLE *table, uint32_t txnid)
{
	DB_RECTXN_ENTRY *e;
	int ret;

	if ((ret = __rectxn_lookup(env, table, txnid, &e)) != 0)
		return (ret);
	__rectxn_unlink(e);
	__os_free(env, e);
	return (0);
}

/*
 * __db_rectxn_note_ckp --
 *	Keep the first checkpoint met below the highest commit (the backward
 *	pass meets checkpoints newest first).
 */
void
__db_rectxn_note_ckp(ENV *env, DB_RECTXN_TABLE *table, const DB_LSN *ckp_lsnp)
{
	(void)env;
	if (table == NULL || !IS_ZERO_LSN(table->ckplsn) ||
	    IS_ZERO_LSN(table->maxlsn))
		return;
	if (__lsn_cmp(&table->maxlsn, ckp_lsnp) >= 0)
		table->ckplsn = *ckp_lsnp;
}

int
__db_rectxn_generation(ENV *env, DB_RECTXN_TABLE *table, int dir,
    uint32_t low, uint32_t high)
{
	DB_RECTXN_GEN *ga;
	uint32_t nalloc;
	int ret;

	if (dir < 0) {
		if (table->generation == 0)
			return (0);
		memmove(&table->gen_array[0], &table->gen_array[1],
		    table->generation * sizeof(DB_RECTXN_GEN));
		table->generation--;
		return (0);
	}
	if (table->generation + 1 >= table->gen_alloc) {
		nalloc = table->gen_alloc * 2;
		ga = table->gen_array;
		if ((ret = __os_realloc(env,
		    nalloc * sizeof(DB_RECTXN_GEN), &ga)) != 0)
			return (ret);
		table->gen_array = ga;
		table->gen_alloc = nalloc;
	}
	table->generation++;
	memmove(&table->gen_array[1], &table->gen_array[0],
	    table->generation * sizeof(DB_RECTXN_GEN));
	table->gen_array[0].generation = table->generation;
	table->gen_array[0].txn_min = low;
	table->gen_array[0].txn_max = high;
	return (0);
}

static DB_RECTXN_ENTRY *
__rectxn_lsn_list(DB_RECTXN_TABLE *table)
{
	DB_RECTXN_ENTRY *e;

	for (e = table->buckets[0]; e != NULL; e = e->next)
		if (e->kind == RECTXN_LSN_LIST)
			return (e);
	return (NULL);
}

/*
 * __db_rectxn_lsn_push --
 *	Push an LSN (a zero one is ignored).  Creating the list reports
 *	DB_NEW_LSN_LIST so that the undo knows to follow the list.  A
 *	failed allocation leaves the table as it was.
 */
int
__db_rectxn_lsn_push(ENV *env, DB_RECTXN_TABLE *table, const DB_LSN *lsnp)
{
	DB_RECTXN_ENTRY *e;
	DB_LSN *arr;
	uint32_t ncap;
	int ret;

	if (IS_ZERO_LSN(*lsnp))
		return (0);
	if ((e = __rectxn_lsn_list(table)) == NULL) {
		if ((ret = __os_calloc(env, 1, sizeof(*e), &e)) != 0)
			return (ret);
		if ((ret = __os_malloc(env,
		    4 * sizeof(DB_LSN), &e->lsn_array)) != 0) {
			__os_free(env, e);
			return (ret);
		}
		e->kind = RECTXN_LSN_LIST;
		e->lsn_capacity = 4;
		e->lsn_count = 1;
		e->lsn_array[0] = *lsnp;
		__rectxn_link_head(&table->buckets[0], e);
		return (DB_NEW_LSN_LIST);
	}
	if (e->lsn_count == e->lsn_capacity) {
		ncap = e->lsn_capacity * 2;
		arr = e->lsn_array;
		if ((ret = __os_realloc(env, ncap * sizeof(DB_LSN), &arr)) != 0)
			return (ret);
		e->lsn_array = arr;
		e->lsn_capacity = ncap;
	}
	e->lsn_array[e->lsn_count++] = *lsnp;
	return (0);
}

/* The most recently pushed LSN, 0/0 when the list is empty. */
int
__db_rectxn_lsn_pop(ENV *env, DB_RECTXN_TABLE *table, DB_LSN *lsnp)
{
	DB_RECTXN_ENTRY *e;

	(void)env;
	ZERO_LSN(*lsnp);
	if ((e = __rectxn_lsn_list(table)) != NULL && e->lsn_count > 0)
		*lsnp = e->lsn_array[--e->lsn_count];
	return (0);
}

static const char *const __rectxn_status_names[] = {
	"OK", "commit", "prepare", "abort", "ignore", "expected", "unexpected"
};

void
__db_rectxn_print(DB_RECTXN_TABLE *table)
{
	DB_RECTXN_ENTRY *e;
	uint32_t i;

	printf("Maxid: %lu Generation: %lu\n",
	    (unsigned long)table->maxid, (unsigned long)table->generation);
	for (i = 0; i < table->nslots; i++)
		for (e = table->buckets[i]; e != NULL; e = e->next)
			if (e->kind == RECTXN_TXNID)
				printf("TXNID: %lx(%lu): %s\n",
				    (unsigned long)e->txnid,
				    (unsigned long)e->generation,
				    e->status < 7 ?
				    __rectxn_status_names[e->status] :
				    "UNKNOWN");
			else
				printf("Unrecognized type: %d\n",
				    (int)e->kind);
}
