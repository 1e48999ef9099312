/*
 * log/logrec.h --
 *	The body form every log record of the engine shares, and the one
 *	writer and one reader that encode and decode it from a table of
 *	fields (log/logrec.cpp).  A record type is a LOGREC_DESC: its type
 *	number, its argument structure and the list of its fields; every
 *	record writer and reader of every subsystem is a thin wrapper around
 *	__logrec_write and __logrec_read with its descriptor.
 *
 * BODY LAYOUT.  Little-endian on every host; no padding between fields.
 *	off size field	    meaning
 *	  0    4 rectype    record type; bit 0x80000000 (LOGREC_DIAGNOSTIC)
 *			    marks the logged copy of a not-durable record,
 *			    which recovery skips
 *	  4    4 txn_num    writing transaction's id, 0 without one
 *	  8    8 prev_lsn   file (u32) then offset (u32): the transaction's
 *			    previous record, 0/0 without one
 *	 16	 the record's own fields, in table order:
 *		   U32, I32	4 bytes
 *		   LSN, PGLSN	8 bytes (file, offset); PGLSN fields are page
 *				LSNs, checked against the end of the log
 *				when written in a transaction
 *		   DBT, PGDBT	u32 length n, then n bytes as given (an
 *				absent item and an empty one are both a
 *				length of 0); PGDBT is a page image
 *	In an encrypted environment the body is followed by zero bytes up to
 *	the cipher's block size; readers stop after the last field.
 *
 * ARGUMENT RECORDS.  A reader returns one allocation: the record's
 * argument structure followed by a zeroed DB_TXN stub carrying the
 * transaction id.  Every argument structure begins with LOGREC_HEAD; its
 * other members are at the offsets the table gives.  DBT members point
 * into the body that was read (nothing is copied), so the body must
 * outlive the arguments.  The caller frees the block with one __os_free.
 *
 * A reader is given the body's length and checks every field against it:
 * a body that ends inside a field, or an item whose length runs past the
 * end, is an error (EINVAL), never a read past the buffer.
 */
#ifndef KDB_LOG_LOGREC_H
#define KDB_LOG_LOGREC_H

#include <stddef.h>
#include <stdint.h>
#include <string.h>

#define	LOGREC_DIAGNOSTIC	0x80000000U
#define	LOGREC_HDR_SIZE		16
/* Bodies up to this size are encoded on the writer's stack. */
#define	LOGREC_STACK_SIZE	512

/* Field kinds. */
typedef enum {
	LOGREC_U32 = 1,
	LOGREC_I32,
	LOGREC_LSN,
	LOGREC_PGLSN,
	LOGREC_DBT,
	LOGREC_PGDBT
} logrec_kind_t;

typedef struct __logrec_field {
	logrec_kind_t kind;
	const char   *name;
	size_t	      offset;		/* In the argument structure. */
} LOGREC_FIELD;

/*
 * A record type's own writer of its fields, made from its list by
 * LOGREC_CODEC: the body length (without a cipher's pad) and the encoding
 * of the fields after the head, each field's code laid out at compile
 * time rather than looked up in the table.  The bytes are the table's.
 * encode returns the end of what it wrote; it sets *late as the table
 * writer does (the highest page LSN at or past end, end NULL: none).
 */
typedef struct __logrec_codec {
	uint32_t (*size)(const void *args);
	uint8_t *(*encode)(const void *args, uint8_t *p, const DB_LSN *end,
	    const DB_LSN **late);
} LOGREC_CODEC;

typedef struct __logrec_desc {
	uint32_t	    type;
	const char	   *name;
	size_t		    args_size;	/* sizeof the argument structure. */
	const LOGREC_FIELD *fields;
	uint32_t	    nfields;
	/* The type's own field writer; NULL: the table is walked. */
	const LOGREC_CODEC *codec = nullptr;
} LOGREC_DESC;

/*
 * Building the tables: LOGREC_FIELD_OF(U32, FOO_ARGS, member) names one
 * field; LOGREC_DESC_OF gives the descriptor of a record type from its
 * argument structure and its field table.
 */
#define	LOGREC_NFIELDS(a)	((uint32_t)(sizeof(a) / sizeof((a)[0])))
#define	LOGREC_FIELD_OF(kind, st, m)					\
	{ LOGREC_##kind, #m, offsetof(st, m) }
#define	LOGREC_DESC_OF(type, name, st, fields)				\
	{ type, name, sizeof(st), fields, LOGREC_NFIELDS(fields) }
#define	LOGREC_DESC_CODEC_OF(type, name, st, fields, codec)		\
	{ type, name, sizeof(st), fields, LOGREC_NFIELDS(fields), &codec }

/*
 * One list per record type.  A record's fields are written once, in body
 * order, as a list macro FOO_FIELDS(X, st) of rows X(kind, st, member);
 * kind FILEID is the I32 log file id that the writers of database-handle
 * records fill from the handle.  From the list come
 *	LOGREC_ARGS(tag, st, LIST)	the argument structure st;
 *	LOGREC_FIELDS(name, st, LIST)	its field table;
 *	LOGREC_PUT_WRITER(fn, st, LIST, put, desc)
 *					a writer that takes every field but
 *					the file id as an argument (LSNs
 *					and items by pointer, NULL for
 *					none) and hands the record to put,
 *					__db_rec_put or __db_rec_put_page;
 *	LOGREC_PUT_WRITER_DECL(fn, LIST) that writer's declaration;
 *	LOGREC_IMAGE_WRITER(fn, st, LIST, put, desc, image, data)
 *					the same writer for a record that
 *					carries a page image: put is given
 *					the image member and the member of
 *					its item bytes (&a.m, or NULL) as
 *					well, to put them in log byte order
 *					(__db_rec_put_image and
 *					__db_rec_put_page_image);
 *	LOGREC_ENV_WRITER(fn, txn_t, st, LIST, put, desc)
 *					the same for a record of the
 *					environment (no database handle, no
 *					FILEID row): fn takes the ENV and a
 *					txn_t (DB_TXN, or the writer's own
 *					LOGREC_TXN) and hands the record to
 *					put, __txn_logrec_write or
 *					__logrec_write;
 *	LOGREC_ENV_WRITER_DECL(fn, txn_t, LIST) its declaration.
 */
#define	LOGREC_FILEID		LOGREC_I32
#define	LOGREC_CTYPE_FILEID	int32_t
#define	LOGREC_CTYPE_U32	uint32_t
#define	LOGREC_CTYPE_I32	int32_t
#define	LOGREC_CTYPE_LSN	DB_LSN
#define	LOGREC_CTYPE_PGLSN	DB_LSN
#define	LOGREC_CTYPE_DBT	DBT
#define	LOGREC_CTYPE_PGDBT	DBT
#define	LOGREC_MEMBER_(kind, st, m)	LOGREC_CTYPE_##kind m;
#define	LOGREC_ARGS(tag, st, LIST)					\
	typedef struct tag {						\
		LOGREC_HEAD hdr;					\
		LIST(LOGREC_MEMBER_, st)				\
	} st
#define	LOGREC_ROW_(kind, st, m)	LOGREC_FIELD_OF(kind, st, m),
#define	LOGREC_FIELDS(name, st, LIST)					\
	static const LOGREC_FIELD name[] = { LIST(LOGREC_ROW_, st) }

#define	LOGREC_PARAM_FILEID(m)
#define	LOGREC_PARAM_U32(m)	, uint32_t m
#define	LOGREC_PARAM_I32(m)	, int32_t m
#define	LOGREC_PARAM_LSN(m)	, const DB_LSN *m
#define	LOGREC_PARAM_PGLSN(m)	, const DB_LSN *m
#define	LOGREC_PARAM_DBT(m)	, const DBT *m
#define	LOGREC_PARAM_PGDBT(m)	, const DBT *m
#define	LOGREC_PARAM_(kind, st, m)	LOGREC_PARAM_##kind(m)
#define	LOGREC_SET_FILEID(a, m)
#define	LOGREC_SET_U32(a, m)	(a).m = m;
#define	LOGREC_SET_I32(a, m)	(a).m = m;
#define	LOGREC_SET_LSN(a, m)	if ((m) != NULL) (a).m = *(m);
#define	LOGREC_SET_PGLSN(a, m)	LOGREC_SET_LSN(a, m)
#define	LOGREC_SET_DBT(a, m)	LOGREC_SETDBT((a).m, m);
#define	LOGREC_SET_PGDBT(a, m)	LOGREC_SET_DBT(a, m)
#define	LOGREC_SET_(kind, st, m)	LOGREC_SET_##kind(a, m)
#define	LOGREC_PUT_WRITER_DECL(fn, LIST)				\
	int fn(DB *dbp, DB_TXN *txn, DB_LSN *ret_lsnp, uint32_t flags	\
	    LIST(LOGREC_PARAM_, _))
#define	LOGREC_PUT_WRITER(fn, st, LIST, put, desc)			\
LOGREC_PUT_WRITER_DECL(fn, LIST)					\
{									\
	st a;								\
									\
	memset(&a, 0, sizeof(a));					\
	LIST(LOGREC_SET_, st)						\
	return (put(dbp, txn, ret_lsnp, flags, &desc, &a, &a.fileid));	\
}

#define	LOGREC_IMAGE_WRITER(fn, st, LIST, put, desc, image, data)	\
LOGREC_PUT_WRITER_DECL(fn, LIST)					\
{									\
	st a;								\
									\
	memset(&a, 0, sizeof(a));					\
	LIST(LOGREC_SET_, st)						\
	return (put(dbp, txn, ret_lsnp, flags, &desc, &a, &a.fileid,	\
	    image, data));						\
}

#define	LOGREC_ENV_WRITER_DECL(fn, txn_t, LIST)				\
	int fn(ENV *env, txn_t *txn, DB_LSN *ret_lsnp, uint32_t flags	\
	    LIST(LOGREC_PARAM_, _))
#define	LOGREC_ENV_WRITER(fn, txn_t, st, LIST, put, desc)		\
LOGREC_ENV_WRITER_DECL(fn, txn_t, LIST)					\
{									\
	st a;								\
									\
	memset(&a, 0, sizeof(a));					\
	LIST(LOGREC_SET_, st)						\
	return (put(env, txn, ret_lsnp, flags, &desc, &a));		\
}

/* Copy an optional item into an argument record (absent: length 0). */
#define	LOGREC_SETDBT(dst, src)	do {					\
	if ((src) != NULL)						\
		(dst) = *(src);						\
} while (0)

/*
 * A record reader fn for argument structure st: it decodes a body of
 * size bytes; a body too short for its fields, or an item longer than
 * what is left, is an error, never a read past its end.
 */
#define	LOGREC_READER(fn, st, desc)					\
int									\
fn(ENV *env, const void *rec, uint32_t size, st **argpp)		\
{									\
	return (__logrec_read(env, &desc, rec, size, argpp));		\
}

/*
 * LOGREC_RECORDS(RECORDS) --
 *	A module's record types from its list RECORDS(R) of rows
 *	R(pfx, x, type, st, LIST, W, ...), one a record type: per row the
 *	field table pfx_x_fields of list LIST, the descriptor pfx_x_desc of
 *	type number type and argument structure st (named "pfx_x"), the
 *	reader pfx_x_read and, by writer kind W, the writer pfx_x_write:
 *	    NONE			none (an old form, or a writer of its
 *					own)
 *	    PUT, put			LOGREC_PUT_WRITER through put
 *	    IMAGE, put, image, data	LOGREC_IMAGE_WRITER through put
 *	    ENV, txn_t, put		LOGREC_ENV_WRITER through put
 */
#define	LOGREC_WRITER_NONE(fn, st, LIST, desc)
#define	LOGREC_WRITER_PUT(fn, st, LIST, desc, put)			\
	LOGREC_PUT_WRITER(fn, st, LIST, put, desc)
#define	LOGREC_WRITER_IMAGE(fn, st, LIST, desc, put, image, data)	\
	LOGREC_IMAGE_WRITER(fn, st, LIST, put, desc, image, data)
#define	LOGREC_WRITER_ENV(fn, st, LIST, desc, txn_t, put)		\
	LOGREC_ENV_WRITER(fn, txn_t, st, LIST, put, desc)
#define	LOGREC_RECORD_(pfx, x, type, st, LIST, W, ...)			\
	LOGREC_FIELDS(pfx##_##x##_fields, st, LIST);			\
	const LOGREC_DESC pfx##_##x##_desc = LOGREC_DESC_OF(type,	\
	    #pfx "_" #x, st, pfx##_##x##_fields);			\
	LOGREC_READER(pfx##_##x##_read, st, pfx##_##x##_desc)		\
	LOGREC_WRITER_##W(pfx##_##x##_write, st, LIST, pfx##_##x##_desc, \
	    ##__VA_ARGS__)
#define	LOGREC_RECORDS(RECORDS)	RECORDS(LOGREC_RECORD_)

/*
 * LOGREC_CODEC(name, st, LIST) --
 *	The LOGREC_CODEC name of argument structure st, from the record's
 *	list: per field kind, the bytes it takes and its encoding, in list
 *	order.  Worth it for the records a load writes by the million (the
 *	item records); the others walk the table.
 */
#define	LOGREC_CSIZE_U32(v)	4
#define	LOGREC_CSIZE_I32(v)	4
#define	LOGREC_CSIZE_FILEID(v)	4
#define	LOGREC_CSIZE_LSN(v)	8
#define	LOGREC_CSIZE_PGLSN(v)	8
#define	LOGREC_CSIZE_DBT(v)	(4 + ((v).data == NULL ? 0 : (v).size))
#define	LOGREC_CSIZE_PGDBT(v)	LOGREC_CSIZE_DBT(v)
#define	LOGREC_CSIZE_(kind, st, m)	+ LOGREC_CSIZE_##kind(a->m)
#define	LOGREC_CENC_U32(p, v)	__logrec_enc_u32(p, (uint32_t)(v))
#define	LOGREC_CENC_I32(p, v)	__logrec_enc_u32(p, (uint32_t)(v))
#define	LOGREC_CENC_FILEID(p, v)	__logrec_enc_u32(p, (uint32_t)(v))
#define	LOGREC_CENC_LSN(p, v)	__logrec_enc_lsn(p, &(v))
#define	LOGREC_CENC_PGLSN(p, v)	__logrec_enc_pglsn(p, &(v), end, late)
#define	LOGREC_CENC_DBT(p, v)	__logrec_enc_dbt(p, &(v))
#define	LOGREC_CENC_PGDBT(p, v)	__logrec_enc_dbt(p, &(v))
#define	LOGREC_CENC_(kind, st, m)	p = LOGREC_CENC_##kind(p, a->m);
#define	LOGREC_CODEC(name, st, LIST)					\
static uint32_t								\
name##_size(const void *args)						\
{									\
	const st *a = (const st *)args;					\
									\
	(void)a;							\
	return (LOGREC_HDR_SIZE LIST(LOGREC_CSIZE_, st));		\
}									\
static uint8_t *							\
name##_encode(const void *args, uint8_t *p, const DB_LSN *end,		\
    const DB_LSN **late)						\
{									\
	const st *a = (const st *)args;					\
									\
	(void)a;							\
	(void)end;							\
	(void)late;							\
	LIST(LOGREC_CENC_, st)						\
	return (p);							\
}									\
static const LOGREC_CODEC name = { name##_size, name##_encode }

/* Recovery operations that undo, and those that redo. */
#define	LOGREC_IS_UNDO(op)						\
	((op) == DB_TXN_ABORT || (op) == DB_TXN_BACKWARD)
#define	LOGREC_IS_REDO(op)						\
	((op) == DB_TXN_APPLY || (op) == DB_TXN_FORWARD)

/* The head members of every argument structure. */
typedef struct __logrec_head {
	uint32_t type;
	uint32_t pad;
	DB_TXN	*txnp;
	DB_LSN	 prev_lsn;
} LOGREC_HEAD;

/*
 * LOGREC_TXN --
 *	What a record writer needs of the writing transaction; the
 *	transaction subsystem fills it from its records.  last_lsnp is the
 *	transaction's last LSN (the new record's previous LSN, updated after
 *	a durable write); begin_lsnp the outermost ancestor's begin LSN (set
 *	by the family's first logged record); inmem_headp the head of the
 *	transaction's list of not-durable records, newest first, and
 *	td_flagsp the word that gets LOGREC_TXN_INMEMORY when one is kept.
 */
#define	LOGREC_TXN_INMEMORY	0x4
typedef struct __logrec_lr {
	struct __logrec_lr *next;
	uint32_t size;
	uint32_t pad;
	/* size bytes of body follow. */
} LOGREC_LR;

typedef struct __logrec_txn {
	uint32_t txnid;
	int	 has_active_child;
	DB_LSN	*last_lsnp;
	DB_LSN	*begin_lsnp;
	LOGREC_LR **inmem_headp;
	uint32_t *td_flagsp;
} LOGREC_TXN;

/* The LSN a writer reports for a record kept only in memory. */
#define	NOT_LOGGED_LSN_SET(lsnp)	((lsnp)->file = 0, (lsnp)->offset = 1)

/* Little-endian encoding, independent of the host's order. */
static inline void
__logrec_put32(uint8_t *p, uint32_t v)
{
	p[0] = (uint8_t)v;
	p[1] = (uint8_t)(v >> 8);
	p[2] = (uint8_t)(v >> 16);
	p[3] = (uint8_t)(v >> 24);
}

static inline uint32_t
__logrec_get32(const uint8_t *p)
{
	return ((uint32_t)p[0] | (uint32_t)p[1] << 8 |
	    (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24);
}

/* The field encoders of LOGREC_CODEC; each returns the end of its bytes. */
static inline uint8_t *
__logrec_enc_u32(uint8_t *p, uint32_t v)
{
	__logrec_put32(p, v);
	return (p + 4);
}

static inline uint8_t *
__logrec_enc_lsn(uint8_t *p, const DB_LSN *lsn)
{
	__logrec_put32(p, lsn->file);
	__logrec_put32(p + 4, lsn->offset);
	return (p + 8);
}

/* Whether LSN a lies after b. */
static inline int
__logrec_lsn_after(const DB_LSN *a, const DB_LSN *b)
{
	return (a->file != b->file ? a->file > b->file : a->offset > b->offset);
}

/* A page LSN: noted in *late when at or past end and above *late. */
static inline uint8_t *
__logrec_enc_pglsn(uint8_t *p, const DB_LSN *lsn, const DB_LSN *end,
    const DB_LSN **late)
{
	if (end != NULL && (lsn->file != 0 || lsn->offset != 0) &&
	    !__logrec_lsn_after(end, lsn) &&
	    (*late == NULL || __logrec_lsn_after(lsn, *late)))
		*late = lsn;
	return (__logrec_enc_lsn(p, lsn));
}

static inline uint8_t *
__logrec_enc_dbt(uint8_t *p, const DBT *dbt)
{
	uint32_t n;

	n = dbt->data == NULL ? 0 : dbt->size;
	__logrec_put32(p, n);
	if (n != 0)
		memcpy(p + 4, dbt->data, n);
	return (p + 4 + n);
}

/* The record type and the writing transaction's id of a plain body. */
static inline uint32_t
__logrec_type(const uint8_t *body)
{
	return (__logrec_get32(body));
}

static inline uint32_t
__logrec_txnid(const uint8_t *body)
{
	return (__logrec_get32(body + 4));
}

#ifdef __cplusplus
extern "C" {
#endif

uint32_t __logrec_size(ENV *env, const LOGREC_DESC *desc, const void *args);
uint32_t __logrec_fixed_offset(const LOGREC_DESC *desc, size_t member);
int	__logrec_encode(const LOGREC_DESC *desc, const void *args,
	    uint8_t *buf, uint32_t size);
int	__logrec_write(ENV *env, LOGREC_TXN *txn, DB_LSN *ret_lsnp,
	    uint32_t flags, const LOGREC_DESC *desc, void *args);
int	__logrec_read(ENV *env, const LOGREC_DESC *desc, const void *rec,
	    uint32_t size, void *argpp);
int	__logrec_check_no_active_child(ENV *env, uint32_t type,
	    const LOGREC_TXN *txn);

#ifdef __cplusplus
}
#endif

#endif /* !KDB_LOG_LOGREC_H */
