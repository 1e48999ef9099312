/*
 * hash/hash_rec.cpp --
 *	The log records of hash databases (layouts in hash/hash_rec.h): their
 *	writers and readers as field tables of the shared record form.
 *	Page images go to the log little-endian, as the generic records'.
 */
#include "kdb_int.h"

#define	DESC(x, type, st, fields)					\
	const LOGREC_DESC __ham_##x##_desc = LOGREC_DESC_OF(type,	\
	    "__ham_" #x, st, __ham_##fields##_fields)

LOGREC_FIELDS(__ham_insdel_fields, HAM_INSDEL_ARGS, HAM_INSDEL_FIELDS);
LOGREC_FIELDS(__ham_newpage_fields, HAM_NEWPAGE_ARGS, HAM_NEWPAGE_FIELDS);
LOGREC_FIELDS(__ham_splitdata_fields, HAM_SPLITDATA_ARGS, HAM_SPLITDATA_FIELDS);
LOGREC_FIELDS(__ham_replace_fields, HAM_REPLACE_ARGS, HAM_REPLACE_FIELDS);
LOGREC_FIELDS(__ham_copypage_fields, HAM_COPYPAGE_ARGS, HAM_COPYPAGE_FIELDS);
LOGREC_FIELDS(__ham_metagroup_fields, HAM_METAGROUP_ARGS, HAM_METAGROUP_FIELDS);
LOGREC_FIELDS(__ham_groupalloc_fields,
    HAM_GROUPALLOC_ARGS, HAM_GROUPALLOC_FIELDS);
LOGREC_FIELDS(__ham_groupalloc_42_fields, HAM_GROUPALLOC_ARGS,
    HAM_GROUPALLOC_42_FIELDS);
LOGREC_FIELDS(__ham_curadj_fields, HAM_CURADJ_ARGS, HAM_CURADJ_FIELDS);
LOGREC_FIELDS(__ham_chgpg_fields, HAM_CHGPG_ARGS, HAM_CHGPG_FIELDS);

DESC(insdel, DB___ham_insdel, HAM_INSDEL_ARGS, insdel);
DESC(newpage, DB___ham_newpage, HAM_NEWPAGE_ARGS, newpage);
DESC(splitdata, DB___ham_splitdata, HAM_SPLITDATA_ARGS, splitdata);
DESC(replace, DB___ham_replace, HAM_REPLACE_ARGS, replace);
DESC(copypage, DB___ham_copypage, HAM_COPYPAGE_ARGS, copypage);
DESC(metagroup, DB___ham_metagroup, HAM_METAGROUP_ARGS, metagroup);
const LOGREC_DESC __ham_metagroup_42_desc = { DB___ham_metagroup,
    "__ham_metagroup_42", sizeof(HAM_METAGROUP_ARGS),
    __ham_metagroup_fields, 9 };
DESC(groupalloc, DB___ham_groupalloc, HAM_GROUPALLOC_ARGS, groupalloc);
DESC(groupalloc_42, DB___ham_groupalloc, HAM_GROUPALLOC_ARGS,
    groupalloc_42);
DESC(curadj, DB___ham_curadj, HAM_CURADJ_ARGS, curadj);
DESC(chgpg, DB___ham_chgpg, HAM_CHGPG_ARGS, chgpg);

#define	SETDBT(dst, src)	LOGREC_SETDBT(dst, src)
#define	SETLSN(dst, src)	do {					\
	if ((src) != NULL)						\
		(dst) = *(src);						\
} while (0)

LOGREC_PUT_WRITER(__ham_insdel_write, HAM_INSDEL_ARGS, HAM_INSDEL_FIELDS,
    __db_rec_put_page, __ham_insdel_desc)

LOGREC_PUT_WRITER(__ham_newpage_write, HAM_NEWPAGE_ARGS, HAM_NEWPAGE_FIELDS,
    __db_rec_put_page, __ham_newpage_desc)

int
__ham_splitdata_write(DB *dbp, DB_TXN *txn, DB_LSN *ret_lsnp,
    uint32_t flags, uint32_t opcode, uint32_t pgno, const DBT *pageimage,
    const DB_LSN *pagelsn)
{
	HAM_SPLITDATA_ARGS a;

	memset(&a, 0, sizeof(a));
	a.opcode = opcode;
	a.pgno = pgno;
	SETDBT(a.pageimage, pageimage);
	SETLSN(a.pagelsn, pagelsn);
	return (__db_rec_put_image(dbp, txn, ret_lsnp, flags,
	    &__ham_splitdata_desc, &a, &a.fileid, &a.pageimage, NULL));
}

LOGREC_PUT_WRITER(__ham_replace_write, HAM_REPLACE_ARGS, HAM_REPLACE_FIELDS,
    __db_rec_put_page, __ham_replace_desc)

int
__ham_copypage_write(DB *dbp, DB_TXN *txn, DB_LSN *ret_lsnp,
    uint32_t flags, uint32_t pgno, const DB_LSN *pagelsn,
    uint32_t next_pgno, const DB_LSN *nextlsn, uint32_t nnext_pgno,
    const DB_LSN *nnextlsn, const DBT *page)
{
	HAM_COPYPAGE_ARGS a;

	memset(&a, 0, sizeof(a));
	a.pgno = pgno;
	SETLSN(a.pagelsn, pagelsn);
	a.next_pgno = next_pgno;
	SETLSN(a.nextlsn, nextlsn);
	a.nnext_pgno = nnext_pgno;
	SETLSN(a.nnextlsn, nnextlsn);
	SETDBT(a.page, page);
	return (__db_rec_put_image(dbp, txn, ret_lsnp, flags,
	    &__ham_copypage_desc, &a, &a.fileid, &a.page, NULL));
}

LOGREC_PUT_WRITER(__ham_metagroup_write, HAM_METAGROUP_ARGS,
    HAM_METAGROUP_FIELDS,
    __db_rec_put_page, __ham_metagroup_desc)

LOGREC_PUT_WRITER(__ham_groupalloc_write, HAM_GROUPALLOC_ARGS,
    HAM_GROUPALLOC_FIELDS,
    __db_rec_put_page, __ham_groupalloc_desc)

LOGREC_PUT_WRITER(__ham_curadj_write, HAM_CURADJ_ARGS, HAM_CURADJ_FIELDS,
    __db_rec_put_page, __ham_curadj_desc)

LOGREC_PUT_WRITER(__ham_chgpg_write, HAM_CHGPG_ARGS, HAM_CHGPG_FIELDS,
    __db_rec_put_page, __ham_chgpg_desc)

#define	READER(fn, st, desc)	LOGREC_READER(fn, st, desc)
READER(__ham_insdel_read, HAM_INSDEL_ARGS, __ham_insdel_desc)
READER(__ham_newpage_read, HAM_NEWPAGE_ARGS, __ham_newpage_desc)
READER(__ham_splitdata_read, HAM_SPLITDATA_ARGS, __ham_splitdata_desc)
READER(__ham_replace_read, HAM_REPLACE_ARGS, __ham_replace_desc)
READER(__ham_copypage_read, HAM_COPYPAGE_ARGS, __ham_copypage_desc)
READER(__ham_metagroup_read, HAM_METAGROUP_ARGS, __ham_metagroup_desc)
READER(__ham_metagroup_42_read, HAM_METAGROUP_42_ARGS,
    __ham_metagroup_42_desc)
READER(__ham_groupalloc_read, HAM_GROUPALLOC_ARGS, __ham_groupalloc_desc)
READER(__ham_groupalloc_42_read, HAM_GROUPALLOC_42_ARGS,
    __ham_groupalloc_42_desc)
READER(__ham_curadj_read, HAM_CURADJ_ARGS, __ham_curadj_desc)
READER(__ham_chgpg_read, HAM_CHGPG_ARGS, __ham_chgpg_desc)
