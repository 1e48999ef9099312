/*
 * db/db_dispatch.cpp --
 *	The recovery dispatch table and the recovery transaction table's LSN
 *	stack (db/db_dispatch.h).
 */
#include "kdb_int.h"

/*
 * __db_add_recovery_int --
 *	Enter fn as the handler of rectype, growing the table to rectype + 40
 *	slots when it is too short.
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
 * __db_dispatch --
 *	Hand one record to its type's handler.  The logged copy of a
 *	not-durable record (type bit 0x80000000) is skipped except for
 *	printing: the LSN moves to its previous record.  A type with no
 *	handler is an error naming the LSN.
 */
int
__db_dispatch(ENV *env, DB_RECOVERY_TABLE *table, DBT *rec, DB_LSN *lsnp,
    db_recops op, void *info)
{
	const uint8_t *bp;
	uint32_t rectype;

	if (rec->size < LOGREC_HDR_SIZE) {
		__db_errx(env, "log record at %lu/%lu is too short",
		    (unsigned long)lsnp->file, (unsigned long)lsnp->offset);
		return (EINVAL);
	}
	bp = (const uint8_t *)rec->data;
	rectype = __logrec_get32(bp);
	if ((rectype & LOGREC_DIAGNOSTIC) && op != DB_TXN_PRINT) {
		lsnp->file = __logrec_get32(bp + 8);
		lsnp->offset = __logrec_get32(bp + 12);
		return (0);
	}
	rectype &= ~LOGREC_DIAGNOSTIC;
	if (rectype >= table->dtab_size || table->dtab[rectype] == NULL) {
		__db_errx(env,
		    "no recovery function for log record type %lu at %lu/%lu",
		    (unsigned long)rectype, (unsigned long)lsnp->file,
		    (unsigned long)lsnp->offset);
		return (EINVAL);
	}
	return (table->dtab[rectype](env, rec, lsnp, op, info));
}

int
__db_rectxn_create(ENV *env, DB_THREAD_INFO *ip, uint32_t low, uint32_t high,
    DB_RECTXN_TABLE **tablep)
{
	DB_RECTXN_TABLE *t;
	int ret;

	(void)low;
	(void)high;
	if ((ret = __os_calloc(env, 1, sizeof(*t), &t)) != 0)
		return (ret);
	t->thread_info = ip;
	*tablep = t;
	return (0);
}

void
__db_rectxn_destroy(ENV *env, DB_RECTXN_TABLE *table)
{
	if (table == NULL)
		return;
	if (table->lsn_list != NULL)
		__os_free(env, table->lsn_list);
	__os_free(env, table);
}

/*
 * __db_rectxn_lsn_push --
 *	Push an LSN (a zero one is ignored).  Creating the list reports
 *	DB_CHILD_LSN_LIST_NEW so that the undo knows to follow the list.
 */
int
__db_rectxn_lsn_push(ENV *env, DB_RECTXN_TABLE *table, const DB_LSN *lsnp)
{
	DB_LSN *list;
	uint32_t nslots;
	int created, ret;

	if (lsnp->file == 0 && lsnp->offset == 0)
		return (0);
	created = table->lsn_list == NULL;
	if (table->lsn_count == table->lsn_slots) {
		nslots = table->lsn_slots == 0 ? 8 : table->lsn_slots * 2;
		list = table->lsn_list;
		if ((ret = __os_realloc(env,
		    nslots * sizeof(DB_LSN), &list)) != 0)
			return (ret);
		table->lsn_list = list;
		table->lsn_slots = nslots;
	}
	table->lsn_list[table->lsn_count++] = *lsnp;
	return (created ? DB_CHILD_LSN_LIST_NEW : 0);
}

/* The most recently pushed LSN, 0/0 when the list is empty. */
int
__db_rectxn_lsn_pop(ENV *env, DB_RECTXN_TABLE *table, DB_LSN *lsnp)
{
	(void)env;
	if (table->lsn_count == 0)
		lsnp->file = lsnp->offset = 0;
	else
		*lsnp = table->lsn_list[--table->lsn_count];
	return (0);
}
