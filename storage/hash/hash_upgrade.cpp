/*
 * hash/hash_upgrade.cpp --
 *	The hash steps of DB->upgrade: a version 4 or 5 metadata page to
 *	version 6 and the file grown to its last bucket; at version 6 the
 *	metadata page to version 7 and the old duplicate chains rebuilt as
 *	off-page duplicate trees; at version 8 every unsorted bucket page
 *	sorted and the metadata page set to version 9.
 *
 *	Fields are u32 in the file's (native) byte order.
 */
#include "kdb_int.h"
#include "db/ops/db_ops.h"

#define	HAM_V6_META_LEN		208	/* The version 6 metadata page. */
#define	HAM_V5_SPARES_OFF	60	/* Old spares, up to 31 entries. */
#define	HAM_V6_SPARES_OFF	80
#define	HAM_V6_HIGH_MASK_OFF	60

int
__ham_upgrade_meta_to_v6(DB *dbp, const char *real_name, uint8_t *buf)
{
	uint8_t v6[HAM_V6_META_LEN];
	uint32_t ffactor, i, max_bucket, nelem, nspares;

	memset(v6, 0, sizeof(v6));
	memcpy(v6, buf, 24);			/* LSN, pgno, magic, pagesize */
	__db_upgrade_put32(v6, 16, 6);
	v6[25] = P_HASH_META;
	__db_upgrade_put32(v6, 28, __db_upgrade_get32(buf, 28));
	__db_upgrade_put32(v6, 32, __db_upgrade_get32(buf, 56));
	max_bucket = __db_upgrade_get32(buf, 32);
	ffactor = __db_upgrade_get32(buf, 44);
	nelem = __db_upgrade_get32(buf, 48);
	/* A count the old table could not have held is dropped. */
	if ((ffactor != 0 && ffactor * max_bucket < 2 * nelem) ||
	    (ffactor == 0 && nelem > 0x8000000U))
		nelem = 0;
	__db_upgrade_put32(v6, 56, max_bucket);
	__db_upgrade_put32(v6, 60, __db_upgrade_get32(buf, 36));
	__db_upgrade_put32(v6, 64, __db_upgrade_get32(buf, 40));
	__db_upgrade_put32(v6, 68, ffactor);
	__db_upgrade_put32(v6, 72, nelem);
	__db_upgrade_put32(v6, 76, __db_upgrade_get32(buf, 52));

	__db_upgrade_put32(v6, HAM_V6_SPARES_OFF, 1);
	nspares = __db_ceil_log2(max_bucket + 1);
	for (i = 1; i < NCACHED && i <= nspares; ++i)
		__db_upgrade_put32(v6, HAM_V6_SPARES_OFF + 4 * i,
		    __db_upgrade_get32(buf,
		    HAM_V5_SPARES_OFF + 4 * (i - 1)) + 1);

	DB_RET(__os_fileid(dbp->env, real_name, 1, v6 + 36));
	memcpy(buf, v6, sizeof(v6));
	return (0);
}

int
__ham_upgrade_fix_size(DB *dbp, const char *real_name, DB_FH *fhp,
    uint8_t *buf)
{
	ENV *env;
	db_pgno_t count, last;
	uint32_t high_mask;
	uint8_t *zero;
	size_t n;
	int ret;

	env = dbp->env;
	dbp->page_size = __db_upgrade_get32(buf, 20);
	DB_RET(__db_count_file_pages(dbp, real_name, fhp, &count));
	high_mask = __db_upgrade_get32(buf, HAM_V6_HIGH_MASK_OFF);
	last = high_mask + __db_upgrade_get32(buf, HAM_V6_SPARES_OFF +
	    4 * (__db_ceil_log2(high_mask + 1) % NCACHED));
	if (count >= last)
		return (0);
	DB_RET(__os_calloc(env, 1, dbp->page_size, &zero));
	ret = __os_io(env, DB_IO_WRITE, fhp, last, dbp->page_size, 0,
	    dbp->page_size, zero, &n);
	__os_free(env, zero);
	return (ret);
}

int
__ham_upgrade_meta_to_v7(DB *dbp, const char *real_name, uint32_t flags,
    DB_FH *fhp, PAGE *h, int *dirtyp)
{
	uint8_t *buf;
	uint32_t hflags;

	(void)dbp;
	(void)real_name;
	(void)fhp;
	buf = (uint8_t *)h;
	memmove(buf + 96, buf + 80, NCACHED * sizeof(uint32_t));
	memmove(buf + 72, buf + 56, 6 * sizeof(uint32_t));
	memmove(buf + 52, buf + 36, DB_FILE_ID_SIZE);
	hflags = __db_upgrade_get32(buf, 32);
	memset(buf + 32, 0, 16);
	if (flags & DB_DUPSORT)
		hflags |= HASH_META_DUPSORT;
	__db_upgrade_put32(buf, 48, hflags);
	__db_upgrade_put32(buf, 16, 7);
	*dirtyp = 1;
	return (0);
}

int
__ham_upgrade_offdup_roots(DB *dbp, const char *real_name, uint32_t flags,
    DB_FH *fhp, PAGE *h, int *dirtyp)
{
	db_indx_t *inp;
	db_pgno_t pgno;
	uint32_t i, off;
	uint8_t *item;

	if ((uint32_t)P_OVERHEAD(dbp) + 2U * NUM_ENT(h) > dbp->page_size)
		return (__db_upgrade_bad_page(dbp, PGNO(h)));
	inp = P_INP(dbp, h);
	for (i = 0; i + 1 < NUM_ENT(h); i += 2) {
		off = inp[i + 1];
		if (off < P_OVERHEAD(dbp) || off + 1 > dbp->page_size)
			return (__db_upgrade_bad_page(dbp, PGNO(h)));
		item = (uint8_t *)h + off;
		if (HPAGE_PTYPE(item) != H_OFFDUP)
			continue;
		if (off + 8 > dbp->page_size)
			return (__db_upgrade_bad_page(dbp, PGNO(h)));
		memcpy(&pgno, item + 4, sizeof(pgno));
		DB_RET(__db_upgrade_offpage_dups(dbp, real_name, fhp,
		    (flags & DB_DUPSORT) ? 1 : 0, &pgno));
		if (memcmp(&pgno, item + 4, sizeof(pgno)) != 0) {
			memcpy(item + 4, &pgno, sizeof(pgno));
			*dirtyp = 1;
		}
	}
	return (0);
}

int
__ham_upgrade_meta_to_v9(DB *dbp, const char *real_name, uint32_t flags,
    DB_FH *fhp, PAGE *h, int *dirtyp)
{
	(void)dbp;
	(void)real_name;
	(void)flags;
	(void)fhp;
	__db_upgrade_put32((uint8_t *)h, 16, 9);
	*dirtyp = 1;
	return (0);
}

int
__ham_upgrade_sort_page(DB *dbp, const char *real_name, uint32_t flags,
    DB_FH *fhp, PAGE *h, int *dirtyp)
{
	DBC *dbc;
	int ret;

	(void)real_name;
	(void)flags;
	(void)fhp;
	/* The sort reads off-page keys through a cursor of the handle. */
	DB_RET(__db_cursor_alloc(dbp, NULL, NULL, DB_HASH, PGNO_INVALID, 0,
	    NULL, &dbc));
	*dirtyp = 1;
	ret = __ham_page_sort(dbc, h);
	DB_TRET(__dbc_release(dbc));
	return (ret);
}

/*
 * __ham_upgrade_sorted_pass --
 *	The version 8 pass: the sort reads overflow keys through the buffer
 *	pool, so the file is handed to it and the pass runs on the buffer
 *	pool file's own handle (*fhpp is closed and cleared).
 */
int
__ham_upgrade_sorted_pass(DB *dbp, const char *real_name, uint32_t flags,
    const DB_UPGRADE_FN *table, DB_FH **fhpp)
{
	DB_FH *fhp;
	ENV *env;
	int ret;

	env = dbp->env;
	ret = __os_closehandle(env, *fhpp);
	*fhpp = NULL;
	if (ret != 0)
		return (ret);
	dbp->type = DB_HASH;
	if (F_ISSET(env, ENV_DBLOCAL) && !ENV_OPENED(env))
		DB_RET(dbp->dbenv->open(dbp->dbenv, NULL,
		    DB_CREATE | DB_INIT_MPOOL | DB_PRIVATE, 0));
	DB_RET(__db_mpool_file_setup(dbp, real_name, 0));
	DB_RET(__memp_file_handle_get(dbp->cache_file, &fhp));
	DB_RET(__db_upgrade_run_pass(dbp, real_name, flags, table, fhp));
	return (__os_fsync(env, fhp));
}
