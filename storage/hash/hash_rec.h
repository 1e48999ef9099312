/*
 * hash/hash_rec.h --
 *	The log records of hash databases (hash/hash_rec.cpp writes and
 *	reads them).
 *
 * RECORD BODIES.  After the 16-byte common head (log/logrec.h), fields in
 * this order; U is a little-endian u32, I an i32, L an LSN, D a u32
 * length and its bytes, P a page image (little-endian whatever the host).
 *	type name	    fixed  fields
 *	  21 insdel	     48    opcode U, fileid I, pgno U, indx U,
 *				   pagelsn L, key D, data D
 *	  22 newpage	     60    opcode U, fileid I, prev_pgno U,
 *				   prevlsn L, new_pgno U, pagelsn L,
 *				   next_pgno U, nextlsn L
 *	  24 splitdata	     40    fileid I, opcode U, pgno U, pageimage P,
 *				   pagelsn L
 *	  25 replace	     52    fileid I, pgno U, ndx U, pagelsn L, off I,
 *				   olditem D, newitem D, makedup U
 *	  28 copypage	     60    fileid I, pgno U, pagelsn L, next_pgno U,
 *				   nextlsn L, nnext_pgno U, nnextlsn L,
 *				   page P
 *	  29 metagroup	     68    fileid I, bucket U, mmpgno U, mmetalsn L,
 *				   mpgno U, metalsn L, pgno U, pagelsn L,
 *				   newalloc U, last_pgno U (the _42 form,
 *				   64, has no last_pgno)
 *	  32 groupalloc	     44    fileid I, meta_lsn L, start_pgno U, num U,
 *				   unused U, last_pgno U (the _42 form, 40:
 *				   fileid, meta_lsn, start_pgno, num, free U)
 *	  33 curadj	     48    fileid I, pgno U, indx U, len U,
 *				   dup_off U, add I, is_dup I, order U
 *	  34 chgpg	     40    fileid I, mode I, old_pgno U, new_pgno U,
 *				   old_indx U, new_indx U
 *	The _42 forms of 29 and 32 are read only from logs of version 8.
 */
#ifndef KDB_HASH_HASH_REC_H
#define KDB_HASH_HASH_REC_H

#define	DB___ham_insdel		21
#define	DB___ham_newpage	22
#define	DB___ham_splitdata	24
#define	DB___ham_replace	25
#define	DB___ham_copypage	28
#define	DB___ham_metagroup	29
#define	DB___ham_groupalloc	32
#define	DB___ham_curadj		33
#define	DB___ham_chgpg		34

/* insdel opcodes: the action above 0xf, the item kinds below it. */
#define	HAM_OP_ADD_PAIR		0x20
#define	HAM_OP_REMOVE_PAIR	0x30
#define	HAM_PAIR_KEY_OFFPAGE	0x1
#define	HAM_PAIR_DATA_OFFPAGE	0x2
#define	HAM_PAIR_DATA_DUPSET	0x4
#define	HAM_OP_ACTION(op)	((op) & ~0xfU)
/* newpage and splitdata opcodes. */
#define	HAM_OP_LINK_PAGE	0x40
#define	HAM_OP_UNLINK_PAGE	0x50
#define	HAM_OP_IMAGE_BEFORE_SPLIT 0x80
#define	HAM_OP_IMAGE_AFTER_SPLIT 0x90
#define	HAM_OP_IMAGE_BEFORE_SORT 0x100

/* Cursor adjustments (curadj) and cursor moves (chgpg). */
#define	HAM_ADJ_REMOVE		1
#define	HAM_ADJ_INSERT		2
#define	HAM_ADJ_GROW		3
#define	HAM_ADJ_SHRINK		4
typedef enum {
	DB_HAM_ITEMMOVED = 1,
	DB_HAM_DELFIRSTPG,
	DB_HAM_DELINNERPG,
	DB_HAM_DELTAILPG,
	DB_HAM_TOOFFDUP,
	DB_HAM_SPLITMOVE
} ham_chgpg_mode;

/*
 * Each record's fields, once, in body order (log/logrec.h): the argument
 * structures, the field tables and the plain writers (hash/hash_rec.cpp)
 * come from these lists.
 */
#define	HAM_INSDEL_FIELDS(X, st)	\
	X(U32, st, opcode) X(FILEID, st, fileid) X(U32, st, pgno) \
	X(U32, st, indx) X(PGLSN, st, pagelsn) X(DBT, st, key) \
	X(DBT, st, data)
LOGREC_ARGS(__ham_insdel_args, HAM_INSDEL_ARGS, HAM_INSDEL_FIELDS);

#define	HAM_NEWPAGE_FIELDS(X, st)	\
	X(U32, st, opcode) X(FILEID, st, fileid) X(U32, st, prev_pgno) \
	X(PGLSN, st, prevlsn) X(U32, st, new_pgno) X(PGLSN, st, pagelsn) \
	X(U32, st, next_pgno) X(PGLSN, st, nextlsn)
LOGREC_ARGS(__ham_newpage_args, HAM_NEWPAGE_ARGS, HAM_NEWPAGE_FIELDS);

#define	HAM_SPLITDATA_FIELDS(X, st)	\
	X(FILEID, st, fileid) X(U32, st, opcode) X(U32, st, pgno) \
	X(PGDBT, st, pageimage) X(PGLSN, st, pagelsn)
LOGREC_ARGS(__ham_splitdata_args, HAM_SPLITDATA_ARGS, HAM_SPLITDATA_FIELDS);

#define	HAM_REPLACE_FIELDS(X, st)	\
	X(FILEID, st, fileid) X(U32, st, pgno) X(U32, st, ndx) \
	X(PGLSN, st, pagelsn) X(I32, st, off) X(DBT, st, olditem) \
	X(DBT, st, newitem) X(U32, st, makedup)
LOGREC_ARGS(__ham_replace_args, HAM_REPLACE_ARGS, HAM_REPLACE_FIELDS);

#define	HAM_COPYPAGE_FIELDS(X, st)	\
	X(FILEID, st, fileid) X(U32, st, pgno) X(PGLSN, st, pagelsn) \
	X(U32, st, next_pgno) X(PGLSN, st, nextlsn) \
	X(U32, st, nnext_pgno) X(PGLSN, st, nnextlsn) X(PGDBT, st, page)
LOGREC_ARGS(__ham_copypage_args, HAM_COPYPAGE_ARGS, HAM_COPYPAGE_FIELDS);

/* The _42 form is the first nine fields (no last_pgno). */
#define	HAM_METAGROUP_42_FIELDS(X, st)	\
	X(FILEID, st, fileid) X(U32, st, bucket) X(U32, st, mmpgno) \
	X(PGLSN, st, mmetalsn) X(U32, st, mpgno) X(PGLSN, st, metalsn) \
	X(U32, st, pgno) X(PGLSN, st, pagelsn) X(U32, st, newalloc)
#define	HAM_METAGROUP_FIELDS(X, st)	\
	HAM_METAGROUP_42_FIELDS(X, st) X(U32, st, last_pgno)
LOGREC_ARGS(__ham_metagroup_args, HAM_METAGROUP_ARGS, HAM_METAGROUP_FIELDS);
typedef HAM_METAGROUP_ARGS HAM_METAGROUP_42_ARGS;

#define	HAM_GROUPALLOC_FIELDS(X, st)	\
	X(FILEID, st, fileid) X(PGLSN, st, meta_lsn) \
	X(U32, st, start_pgno) X(U32, st, num) X(U32, st, unused) \
	X(U32, st, last_pgno)
/* The _42 form: meta_lsn not a page LSN, free in place of the last two. */
#define	HAM_GROUPALLOC_42_FIELDS(X, st)	\
	X(FILEID, st, fileid) X(LSN, st, meta_lsn) \
	X(U32, st, start_pgno) X(U32, st, num) X(U32, st, free)
#define	HAM_GROUPALLOC_MEMBERS(X, st)	\
	HAM_GROUPALLOC_FIELDS(X, st) X(U32, st, free)
LOGREC_ARGS(__ham_groupalloc_args, HAM_GROUPALLOC_ARGS, HAM_GROUPALLOC_MEMBERS);
typedef HAM_GROUPALLOC_ARGS HAM_GROUPALLOC_42_ARGS;

#define	HAM_CURADJ_FIELDS(X, st)	\
	X(FILEID, st, fileid) X(U32, st, pgno) X(U32, st, indx) \
	X(U32, st, len) X(U32, st, dup_off) X(I32, st, add) \
	X(I32, st, is_dup) X(U32, st, order)
LOGREC_ARGS(__ham_curadj_args, HAM_CURADJ_ARGS, HAM_CURADJ_FIELDS);

#define	HAM_CHGPG_FIELDS(X, st)	\
	X(FILEID, st, fileid) X(I32, st, mode) X(U32, st, old_pgno) \
	X(U32, st, new_pgno) X(U32, st, old_indx) X(U32, st, new_indx)
LOGREC_ARGS(__ham_chgpg_args, HAM_CHGPG_ARGS, HAM_CHGPG_FIELDS);

extern const LOGREC_DESC __ham_insdel_desc, __ham_newpage_desc,
    __ham_splitdata_desc, __ham_replace_desc, __ham_copypage_desc,
    __ham_metagroup_desc, __ham_metagroup_42_desc, __ham_groupalloc_desc,
    __ham_groupalloc_42_desc, __ham_curadj_desc, __ham_chgpg_desc;

#ifdef __cplusplus
extern "C" {
#endif

LOGREC_PUT_WRITER_DECL(__ham_insdel_write, HAM_INSDEL_FIELDS);
LOGREC_PUT_WRITER_DECL(__ham_newpage_write, HAM_NEWPAGE_FIELDS);
LOGREC_PUT_WRITER_DECL(__ham_splitdata_write, HAM_SPLITDATA_FIELDS);
LOGREC_PUT_WRITER_DECL(__ham_replace_write, HAM_REPLACE_FIELDS);
LOGREC_PUT_WRITER_DECL(__ham_copypage_write, HAM_COPYPAGE_FIELDS);
LOGREC_PUT_WRITER_DECL(__ham_metagroup_write, HAM_METAGROUP_FIELDS);
LOGREC_PUT_WRITER_DECL(__ham_groupalloc_write, HAM_GROUPALLOC_FIELDS);
LOGREC_PUT_WRITER_DECL(__ham_curadj_write, HAM_CURADJ_FIELDS);
LOGREC_PUT_WRITER_DECL(__ham_chgpg_write, HAM_CHGPG_FIELDS);

/*
 * Readers: a body of size bytes; every stored length is bounded by the
 * body, a body that ends inside a field is EINVAL.
 */
int	__ham_insdel_read(ENV *env, const void *rec, uint32_t size,
	    HAM_INSDEL_ARGS **argpp);
int	__ham_newpage_read(ENV *env, const void *rec, uint32_t size,
	    HAM_NEWPAGE_ARGS **argpp);
int	__ham_splitdata_read(ENV *env, const void *rec, uint32_t size,
	    HAM_SPLITDATA_ARGS **argpp);
int	__ham_replace_read(ENV *env, const void *rec, uint32_t size,
	    HAM_REPLACE_ARGS **argpp);
int	__ham_copypage_read(ENV *env, const void *rec, uint32_t size,
	    HAM_COPYPAGE_ARGS **argpp);
int	__ham_metagroup_read(ENV *env, const void *rec, uint32_t size,
	    HAM_METAGROUP_ARGS **argpp);
int	__ham_metagroup_42_read(ENV *env, const void *rec, uint32_t size,
	    HAM_METAGROUP_42_ARGS **argpp);
int	__ham_groupalloc_read(ENV *env, const void *rec, uint32_t size,
	    HAM_GROUPALLOC_ARGS **argpp);
int	__ham_groupalloc_42_read(ENV *env, const void *rec, uint32_t size,
	    HAM_GROUPALLOC_42_ARGS **argpp);
int	__ham_curadj_read(ENV *env, const void *rec, uint32_t size,
	    HAM_CURADJ_ARGS **argpp);
int	__ham_chgpg_read(ENV *env, const void *rec, uint32_t size,
	    HAM_CHGPG_ARGS **argpp);

/* Recovery (hash/hash_recover.cpp). */
DB_REC_FN(__ham_insdel_recover);
DB_REC_FN(__ham_newpage_recover);
DB_REC_FN(__ham_replace_recover);
DB_REC_FN(__ham_splitdata_recover);
DB_REC_FN(__ham_copypage_recover);
DB_REC_FN(__ham_metagroup_recover);
DB_REC_FN(__ham_groupalloc_recover);
DB_REC_FN(__ham_curadj_recover);
DB_REC_FN(__ham_chgpg_recover);
DB_REC_FN(__ham_metagroup_42_recover);
DB_REC_FN(__ham_groupalloc_42_recover);
int	__ham_register_recovery(ENV *env, DB_RECOVERY_TABLE *table);
int	__ham_register_recovery_old(ENV *env, DB_RECOVERY_TABLE *table,
	    uint32_t log_version);

#ifdef __cplusplus
}
#endif
#endif /* !KDB_HASH_HASH_REC_H */
