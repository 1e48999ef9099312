/*
 * btree/bt_upgrade.cpp --
 *	The B-tree steps of DB->upgrade: version 6 metadata to version 7,
 *	version 7 metadata to version 8, and version 7 leaf pages whose
 *	duplicates still live on old chains of duplicate pages.  A converted
 *	file ends at version 8, which the open accepts as it does 9.
 *
 *	Fields are u32 in the file's (native) byte order; each is moved
 *	before its old place is overwritten.
 */
#include "kdb_int.h"

int
__bam_upgrade_meta_to_v7(DB *dbp, const char *real_name, uint8_t *buf)
{
	uint8_t uid[DB_FILE_ID_SIZE];

	/* A new unique id first: its failure leaves the buffer as it was. */
	DB_RET(__os_fileid(dbp->env, real_name, 1, uid));

	__db_upgrade_move32(buf, 44, 68);	/* re_pad */
	__db_upgrade_move32(buf, 40, 64);	/* re_len */
	__db_upgrade_move32(buf, 28, 60);	/* minkey */
	__db_upgrade_move32(buf, 24, 56);	/* the obsolete word */
	__db_upgrade_move32(buf, 32, 28);	/* free */
	__db_upgrade_move32(buf, 36, 32);	/* flags */
	/*
	 * Bytes 24, 26 and 27 held the obsolete word; the current format
	 * reads 24 as the cipher and 26 as the metadata flags, so they are
	 * cleared (its value lives on at byte 56).
	 */
	buf[24] = 0;
	buf[25] = P_BTREE_META;
	buf[26] = 0;
	buf[27] = 0;
	__db_upgrade_put32(buf, 16, 7);
	memcpy(buf + 36, uid, DB_FILE_ID_SIZE);
	__db_upgrade_put32(buf, 72, 1);	/* root */
	return (0);
}

int
__bam_upgrade_meta_to_v8(DB *dbp, const char *real_name, uint32_t flags,
    DB_FH *fhp, PAGE *h, int *dirtyp)
{
	uint8_t *buf;
	uint32_t btflags;

	(void)dbp;
	(void)real_name;
	(void)fhp;
	buf = (uint8_t *)h;
	__db_upgrade_move32(buf, 72, 88);	/* root */
	__db_upgrade_move32(buf, 68, 84);	/* re_pad */
	__db_upgrade_move32(buf, 64, 80);	/* re_len */
	__db_upgrade_move32(buf, 60, 76);	/* minkey */
	__db_upgrade_move32(buf, 56, 72);	/* the obsolete word */
	memmove(buf + 52, buf + 36, DB_FILE_ID_SIZE);
	__db_upgrade_move32(buf, 32, 48);	/* flags */
	memset(buf + 32, 0, 16);		/* last_pgno ... record_count */
	__db_upgrade_put32(buf, 16, 8);
	if (flags & DB_DUPSORT) {
		btflags = __db_upgrade_get32(buf, 48) | BTREE_META_DUPSORT;
		__db_upgrade_put32(buf, 48, btflags);
	}
	*dirtyp = 1;
	return (0);
}

int
__bam_upgrade_leaf_dups(DB *dbp, const char *real_name, uint32_t flags,
    DB_FH *fhp, PAGE *h, int *dirtyp)
{
	BOVFLREF *bo;
	db_indx_t *inp;
	db_pgno_t pgno;
	uint32_t i;

	if ((uint32_t)P_OVERHEAD(dbp) + 2U * NUM_ENT(h) > dbp->page_size)
		return (__db_upgrade_bad_page(dbp, PGNO(h)));
	inp = P_INP(dbp, h);
	for (i = 1; i < NUM_ENT(h); i += 2) {
		if (inp[i] < P_OVERHEAD(dbp) ||
		    (uint32_t)inp[i] + BLEAF_HSIZE > dbp->page_size)
			return (__db_upgrade_bad_page(dbp, PGNO(h)));
		bo = GET_BOVFLREF(dbp, h, i);
		if (B_TYPE(bo->type) != B_DUPREF)
			continue;
		if ((uint32_t)inp[i] + BOVFLREF_SIZE > dbp->page_size)
			return (__db_upgrade_bad_page(dbp, PGNO(h)));
		pgno = bo->pgno;
		DB_RET(__db_upgrade_offpage_dups(dbp, real_name, fhp,
		    (flags & DB_DUPSORT) ? 1 : 0, &pgno));
		if (pgno != bo->pgno) {
			bo->pgno = pgno;
			*dirtyp = 1;
		}
	}
	return (0);
}
