/*
 * rep/rep_wire.cpp --
 *	The replication wire format (rep/rep_wire.h): one field table per
 *	structure, the one writer and reader that every encoder and decoder
 *	wraps, the control-header forms of version-3 and version-4 peers,
 *	and the type translation for them.
 *
 *	Every byte a peer sends is outside input: the reader checks what is
 *	left before each field, so a short or lying structure is EINVAL and
 *	never a read past the bytes received.  Sizes are carried as size_t
 *	and compared with what is left, never added up first, so no length
 *	a peer chooses can wrap a sum.
 */
#include "kdb_int.h"
#include "rep/rep_wire.h"

// The kind is pasted onto REP_WIRE_ to pick the encoding, and offsetof lets one generic loop reach
// the member through a byte pointer. The kind must agree with the member's real type, because the
// reader and writer cast that address without being able to check it.
#define	REP_FIELD(kind, st, m)	{ REP_WIRE_##kind, #m, offsetof(st, m) }
// The count is computed from the array itself, so adding a field to a table needs no second edit.
// The argument must be a true array; a pointer would give a wrong count.
#define	REP_DESC(name, fields)						\
	{ name, fields, (uint32_t)(sizeof(fields) / sizeof((fields)[0])) }

// The order of the entries is the order on the wire, whatever the order of the members in the
// structure. Seven words and one LSN make 7 * 4 + 8 = 36 bytes. The version has to stay first,
// since __rep_control_read chooses the header form from the first four bytes.
static const REP_WIRE_FIELD __rep_control_fields[] = {
	REP_FIELD(U32, __rep_control_args, rep_version),
	REP_FIELD(U32, __rep_control_args, log_version),
	REP_FIELD(LSN, __rep_control_args, lsn),
	REP_FIELD(U32, __rep_control_args, rectype),
	REP_FIELD(U32, __rep_control_args, gen),
	REP_FIELD(U32, __rep_control_args, msg_sec),
	REP_FIELD(U32, __rep_control_args, msg_nsec),
	REP_FIELD(U32, __rep_control_args, ctlflags),
};
// The encoded length is 16 bytes plus the data: 4 for len, 8 for the LSN and 4 for the size that
// precedes bulkdata.
static const REP_WIRE_FIELD __rep_bulk_fields[] = {
	REP_FIELD(U32, __rep_bulk_args, len),
	REP_FIELD(LSN, __rep_bulk_args, lsn),
	REP_FIELD(DBT, __rep_bulk_args, bulkdata),
};
static const REP_WIRE_FIELD __rep_egen_fields[] = {
	REP_FIELD(U32, __rep_egen_args, egen),
};
// With both variable parts empty this takes 36 bytes, seven words and two zero sizes; a 20-byte
// uid raises it to 56.
static const REP_WIRE_FIELD __rep_fileinfo_fields[] = {
	REP_FIELD(U32, __rep_fileinfo_args, pgsize),
	REP_FIELD(U32, __rep_fileinfo_args, pgno),
	REP_FIELD(U32, __rep_fileinfo_args, max_pgno),
	REP_FIELD(U32, __rep_fileinfo_args, filenum),
	REP_FIELD(U32, __rep_fileinfo_args, file_flags),
	REP_FIELD(U32, __rep_fileinfo_args, type),
	REP_FIELD(U32, __rep_fileinfo_args, db_flags),
	REP_FIELD(DBT, __rep_fileinfo_args, uid),
	REP_FIELD(DBT, __rep_fileinfo_args, info),
};
static const REP_WIRE_FIELD __rep_grant_info_fields[] = {
	REP_FIELD(U32, __rep_grant_info_args, msg_sec),
	REP_FIELD(U32, __rep_grant_info_args, msg_nsec),
};
static const REP_WIRE_FIELD __rep_logreq_fields[] = {
	REP_FIELD(LSN, __rep_logreq_args, endlsn),
};
static const REP_WIRE_FIELD __rep_newfile_fields[] = {
	REP_FIELD(U32, __rep_newfile_args, version),
};
static const REP_WIRE_FIELD __rep_update_fields[] = {
	REP_FIELD(LSN, __rep_update_args, first_lsn),
	REP_FIELD(U32, __rep_update_args, first_vers),
	REP_FIELD(U32, __rep_update_args, num_files),
};
static const REP_WIRE_FIELD __rep_vote_info_fields[] = {
	REP_FIELD(U32, __rep_vote_info_args, egen),
	REP_FIELD(U32, __rep_vote_info_args, nsites),
	REP_FIELD(U32, __rep_vote_info_args, nvotes),
	REP_FIELD(U32, __rep_vote_info_args, priority),
	REP_FIELD(U32, __rep_vote_info_args, tiebreaker),
};

const REP_WIRE_DESC __rep_control_desc =
    REP_DESC("__rep_control", __rep_control_fields);
const REP_WIRE_DESC __rep_bulk_desc =
    REP_DESC("__rep_bulk", __rep_bulk_fields);
const REP_WIRE_DESC __rep_egen_desc =
    REP_DESC("__rep_egen", __rep_egen_fields);
const REP_WIRE_DESC __rep_fileinfo_desc =
    REP_DESC("__rep_fileinfo", __rep_fileinfo_fields);
const REP_WIRE_DESC __rep_grant_info_desc =
    REP_DESC("__rep_grant_info", __rep_grant_info_fields);
const REP_WIRE_DESC __rep_logreq_desc =
    REP_DESC("__rep_logreq", __rep_logreq_fields);
const REP_WIRE_DESC __rep_newfile_desc =
    REP_DESC("__rep_newfile", __rep_newfile_fields);
const REP_WIRE_DESC __rep_update_desc =
    REP_DESC("__rep_update", __rep_update_fields);
const REP_WIRE_DESC __rep_vote_info_desc =
    REP_DESC("__rep_vote_info", __rep_vote_info_fields);

/* One u32 in a structure's byte order. */
static void
__rep_put32(rep_wire_form_t form, uint8_t *p, uint32_t v)
{
	// The bytes are copied rather than stored through a uint32_t pointer, because p can fall on
	// any boundary once a variable-length field has gone before it.
	if (form == REP_WIRE_HOST) {
		memcpy(p, &v, 4);
		return;
	}
	// Shifting gives the same bytes on every host: 0x01020304 goes out as 01 02 03 04.
	p[0] = (uint8_t)(v >> 24);
	p[1] = (uint8_t)(v >> 16);
	p[2] = (uint8_t)(v >> 8);
	p[3] = (uint8_t)v;
}

// The inverse of __rep_put32. The caller must already know that four bytes are readable at p.
static uint32_t
__rep_get32(rep_wire_form_t form, const uint8_t *p)
{
	uint32_t v;

	if (form == REP_WIRE_HOST) {
		memcpy(&v, p, 4);
		return (v);
	}
	return ((uint32_t)p[0] << 24 | (uint32_t)p[1] << 16 |
	    (uint32_t)p[2] << 8 | (uint32_t)p[3]);
}

// Peers older than DB_REPVERSION get their words in this host's own order, with no swapping.
// Encoder and decoder must be given the same version, or every word is misread.
rep_wire_form_t
__rep_wire_form(uint32_t version)
{
	return (version >= DB_REPVERSION ? REP_WIRE_BIG : REP_WIRE_HOST);
}

/* The encoded length of a structure, variable parts included. */
uint64_t
__rep_wire_size(const REP_WIRE_DESC *desc, const void *args)
{
	const REP_WIRE_FIELD *f;
	const DBT *dbt;
	uint64_t size;
	uint32_t i;

	size = 0;
	for (i = 0; i < desc->nfields; ++i) {
		f = &desc->fields[i];
		switch (f->kind) {
		case REP_WIRE_U32:
			size += 4;
			break;
		case REP_WIRE_LSN:
			size += 8;
			break;
		case REP_WIRE_DBT:
			dbt = (const DBT *)((const uint8_t *)args + f->offset);
			// The size is widened before it is added. In 32 bits a size of 0xFFFFFFFF plus 4 would
			// wrap to 3 and pass the capacity test in __rep_wire_encode.
			size += 4 + (uint64_t)dbt->size;
			break;
		}
	}
	return (size);
}

/*
 * __rep_wire_encode --
 *	Write the structure args in form into buf; ENOMEM, with nothing
 *	written, when cap is less than its encoded length.
 */
int
__rep_wire_encode(const REP_WIRE_DESC *desc, rep_wire_form_t form,
    const void *args, uint8_t *buf, size_t cap, size_t *lenp)
{
	const REP_WIRE_FIELD *f;
	const uint8_t *ap;
	const DB_LSN *lsn;
	const DBT *dbt;
	uint8_t *p;
	uint32_t i;

	// This one test covers the whole structure, so the loop below writes without further checks.
	// It holds only while __rep_wire_size and the loop count the same bytes for each kind; a new
	// kind has to be added to both, and to the decoder. On failure *lenp is left alone.
	if (__rep_wire_size(desc, args) > cap)
		return (ENOMEM);
	ap = (const uint8_t *)args;
	p = buf;
	for (i = 0; i < desc->nfields; ++i) {
		f = &desc->fields[i];
		switch (f->kind) {
		case REP_WIRE_U32:
			__rep_put32(form, p,
			    *(const uint32_t *)(ap + f->offset));
			p += 4;
			break;
		case REP_WIRE_LSN:
			lsn = (const DB_LSN *)(ap + f->offset);
			__rep_put32(form, p, lsn->file);
			__rep_put32(form, p + 4, lsn->offset);
			p += 8;
			break;
		case REP_WIRE_DBT:
			dbt = (const DBT *)(ap + f->offset);
			__rep_put32(form, p, dbt->size);
			p += 4;
			// An empty DBT may carry a NULL data pointer, which must not be handed to memcpy even
			// for zero bytes.
			if (dbt->size != 0)
				memcpy(p, dbt->data, dbt->size);
			p += dbt->size;
			break;
		}
	}
	*lenp = (size_t)(p - buf);
	return (0);
}

/*
 * __rep_wire_decode --
 *	Read the structure described by desc from the len bytes at bytes into
 *	args, checking what is left before each field; the first byte after
 *	it goes to *nextp when nextp is given.
 */
int
__rep_wire_decode(ENV *env, const REP_WIRE_DESC *desc, rep_wire_form_t form,
    void *args, const uint8_t *bytes, size_t len, const uint8_t **nextp)
{
	const REP_WIRE_FIELD *f;
	const uint8_t *p;
	uint8_t *ap;
	DB_LSN *lsn;
	DBT *dbt;
	size_t left;
	uint32_t i, n;

	ap = (uint8_t *)args;
	p = bytes;
	// Each case takes from left exactly what it adds to p, so p + left stays at the end of the
	// input throughout.
	left = len;
	for (i = 0; i < desc->nfields; ++i) {
		f = &desc->fields[i];
		switch (f->kind) {
		case REP_WIRE_U32:
			if (left < 4)
				goto short_input;
			*(uint32_t *)(ap + f->offset) = __rep_get32(form, p);
			p += 4;
			left -= 4;
			break;
		case REP_WIRE_LSN:
			if (left < 8)
				goto short_input;
			lsn = (DB_LSN *)(ap + f->offset);
			lsn->file = __rep_get32(form, p);
			lsn->offset = __rep_get32(form, p + 4);
			p += 8;
			left -= 8;
			break;
		case REP_WIRE_DBT:
			if (left < 4)
				goto short_input;
			n = __rep_get32(form, p);
			p += 4;
			left -= 4;
			// The size prefix has already been taken off left. With 10 bytes remaining before the
			// prefix, 6 are left here, so n = 6 is accepted and n = 7 is refused.
			if (left < n)
				goto short_input;
			dbt = (DBT *)(ap + f->offset);
			// The whole DBT is cleared because args may be fresh, unset memory from __os_malloc,
			// and the other members would otherwise hold garbage.
			memset(dbt, 0, sizeof(*dbt));
			// The data is not copied: the DBT points into the input buffer. That buffer must
			// outlive the decoded structure, and the pointer must not be freed through the DBT.
			dbt->data = n == 0 ? NULL : (void *)p;
			dbt->size = n;
			p += n;
			left -= n;
			break;
		}
	}
	// Bytes left over are not an error. A caller with several structures in a row passes nextp and
	// starts the next decode there; without it the surplus goes unnoticed.
	if (nextp != NULL)
		*nextp = p;
	return (0);

// Fields decoded before the shortage stay written in args and *nextp is not set, so a caller must
// not use either after EINVAL.
short_input:
	__db_errx(env, "Not enough input bytes to fill a %s message",
	    desc->name);
	return (EINVAL);
}

/*
 * The wrappers: the fixed structures always travel big-endian; the two
 * that older peers read take the peer's version.
 */
#define	REP_CODEC_FIXED(name)						\
int									\
name##_encode(ENV *env, const name##_args *argp, uint8_t *buf,		\
    size_t cap, size_t *lenp)						\
{									\
	(void)env;							\
	return (__rep_wire_encode(&name##_desc, REP_WIRE_BIG, argp,	\
	    buf, cap, lenp));						\
}									\
int									\
name##_decode(ENV *env, name##_args *argp, const uint8_t *bytes,	\
    size_t len, const uint8_t **nextp)					\
{									\
	return (__rep_wire_decode(env, &name##_desc, REP_WIRE_BIG,	\
	    argp, bytes, len, nextp));					\
}

// Each line defines an _encode and _decode pair and relies on a matching _desc and _args. These
// decoders fill a structure the caller supplies, while the versioned ones further down allocate it
// and leave the caller to free it.
REP_CODEC_FIXED(__rep_control)
REP_CODEC_FIXED(__rep_bulk)
REP_CODEC_FIXED(__rep_egen)
REP_CODEC_FIXED(__rep_grant_info)
REP_CODEC_FIXED(__rep_logreq)
REP_CODEC_FIXED(__rep_newfile)
REP_CODEC_FIXED(__rep_vote_info)

#define	REP_CODEC_VERSIONED(name)					\
int									\
name##_encode(ENV *env, uint32_t version, const name##_args *argp,	\
    uint8_t *buf, size_t cap, size_t *lenp)				\
{									\
	(void)env;							\
	return (__rep_wire_encode(&name##_desc,				\
	    __rep_wire_form(version), argp, buf, cap, lenp));		\
}									\
int									\
name##_decode(ENV *env, uint32_t version, name##_args **argpp,		\
    const uint8_t *bytes, size_t len, const uint8_t **nextp)		\
{									\
	name##_args *argp;						\
	int ret;							\
									\
	*argpp = NULL;							\
	if ((ret = __os_malloc(env, sizeof(*argp), &argp)) != 0)	\
		return (ret);						\
	if ((ret = __rep_wire_decode(env, &name##_desc,			\
	    __rep_wire_form(version), argp, bytes, len, nextp)) != 0) {	\
		__os_free(env, argp);					\
		return (ret);						\
	}								\
	*argpp = argp;							\
	return (0);							\
}

REP_CODEC_VERSIONED(__rep_fileinfo)
REP_CODEC_VERSIONED(__rep_update)

/* Offsets of the older control headers (host order). */
#define	REP_OLD_VERSION		0
#define	REP_OLD_LOG_VERSION	4
#define	REP_OLD_LSN_FILE	8
#define	REP_OLD_LSN_OFFSET	12
#define	REP_OLD_RECTYPE		16
#define	REP_OLD_GEN		20
#define	REP_V3_FLAGS		24
#define	REP_V4_SEC		24	/* 8 bytes. */
#define	REP_V4_NSEC		32
#define	REP_V4_FLAGS		40

/* The six words both older headers begin with. */
static void
__rep_control_old_get(const uint8_t *p, __rep_control_args *argp)
{
	argp->rep_version = __rep_get32(REP_WIRE_HOST, p + REP_OLD_VERSION);
	argp->log_version =
	    __rep_get32(REP_WIRE_HOST, p + REP_OLD_LOG_VERSION);
	argp->lsn.file = __rep_get32(REP_WIRE_HOST, p + REP_OLD_LSN_FILE);
	argp->lsn.offset = __rep_get32(REP_WIRE_HOST, p + REP_OLD_LSN_OFFSET);
	argp->rectype = __rep_get32(REP_WIRE_HOST, p + REP_OLD_RECTYPE);
	argp->gen = __rep_get32(REP_WIRE_HOST, p + REP_OLD_GEN);
}

// Flags and time are left to the caller because their places differ: offset 24 holds the flags in
// version 3 but the seconds in version 4.
static void
__rep_control_old_put(uint8_t *p, const __rep_control_args *argp)
{
	__rep_put32(REP_WIRE_HOST, p + REP_OLD_VERSION, argp->rep_version);
	__rep_put32(REP_WIRE_HOST, p + REP_OLD_LOG_VERSION,
	    argp->log_version);
	__rep_put32(REP_WIRE_HOST, p + REP_OLD_LSN_FILE, argp->lsn.file);
	__rep_put32(REP_WIRE_HOST, p + REP_OLD_LSN_OFFSET, argp->lsn.offset);
	__rep_put32(REP_WIRE_HOST, p + REP_OLD_RECTYPE, argp->rectype);
	__rep_put32(REP_WIRE_HOST, p + REP_OLD_GEN, argp->gen);
}

// The form is recognised from the first word read in host order. A big-endian 5 reads as
// 0x05000000 on a little-endian host and as 5 on a big-endian one; both exceed 4, so both reach
// the current decoder.
int
__rep_control_read(ENV *env, __rep_control_args *argp, const uint8_t *bytes,
    size_t len)
{
	uint64_t sec;
	uint32_t first;

	if (len < 4)
		goto short_input;
	first = __rep_get32(REP_WIRE_HOST, bytes);
	if (first == 4) {
		if (len < REP_V4_CONTROL_SIZE)
			goto short_input;
		__rep_control_old_get(bytes, argp);
		// Version 4 carries the seconds in 8 bytes; the low 32 bits are kept, as msg_sec is one
		// word.
		memcpy(&sec, bytes + REP_V4_SEC, sizeof(sec));
		argp->msg_sec = (uint32_t)sec;
		argp->msg_nsec = __rep_get32(REP_WIRE_HOST, bytes + REP_V4_NSEC);
		argp->ctlflags =
		    __rep_get32(REP_WIRE_HOST, bytes + REP_V4_FLAGS);
		return (0);
	}
	if (first <= 3) {
		if (len < REP_V3_CONTROL_SIZE)
			goto short_input;
		__rep_control_old_get(bytes, argp);
		// This header has no time in it, so both members are zeroed rather than left unset.
		argp->msg_sec = argp->msg_nsec = 0;
		argp->ctlflags =
		    __rep_get32(REP_WIRE_HOST, bytes + REP_V3_FLAGS);
		// The initialisation flag has a different bit in version 3. It is moved here so that the
		// rest of the code tests only REPCTL_INIT; __rep_control_write does the reverse.
		if (first == 3 && (argp->ctlflags & REPCTL_INIT_V3)) {
			argp->ctlflags &= ~(uint32_t)REPCTL_INIT_V3;
			argp->ctlflags |= REPCTL_INIT;
		}
		return (0);
	}
	return (__rep_control_decode(env, argp, bytes, len, NULL));

short_input:
	__db_errx(env, "Not enough input bytes to fill a %s message",
	    __rep_control_desc.name);
	return (EINVAL);
}

// The form follows argp->rep_version, which the caller must set to the peer's version first. When
// cap is too small the result is ENOMEM and buf is untouched.
int
__rep_control_write(ENV *env, const __rep_control_args *argp, uint8_t *buf,
    size_t cap, size_t *lenp)
{
	uint64_t sec;
	uint32_t flags;

	if (argp->rep_version >= DB_REPVERSION)
		return (__rep_control_encode(env, argp, buf, cap, lenp));
	if (argp->rep_version == 4) {
		if (cap < REP_V4_CONTROL_SIZE)
			return (ENOMEM);
		// Bytes 36 to 39, between the nanoseconds and the flags, belong to no field; without the
		// clearing they would carry whatever buf held before.
		memset(buf, 0, REP_V4_CONTROL_SIZE);
		__rep_control_old_put(buf, argp);
		sec = argp->msg_sec;
		memcpy(buf + REP_V4_SEC, &sec, sizeof(sec));
		__rep_put32(REP_WIRE_HOST, buf + REP_V4_NSEC, argp->msg_nsec);
		__rep_put32(REP_WIRE_HOST, buf + REP_V4_FLAGS, argp->ctlflags);
		*lenp = REP_V4_CONTROL_SIZE;
		return (0);
	}
	if (cap < REP_V3_CONTROL_SIZE)
		return (ENOMEM);
	// The flag is translated in a local copy, since the caller's structure is const and keeps the
	// current numbering.
	flags = argp->ctlflags;
	if (argp->rep_version == 3 && (flags & REPCTL_INIT)) {
		flags &= ~(uint32_t)REPCTL_INIT;
		flags |= REPCTL_INIT_V3;
	}
	__rep_control_old_put(buf, argp);
	__rep_put32(REP_WIRE_HOST, buf + REP_V3_FLAGS, flags);
	*lenp = REP_V3_CONTROL_SIZE;
	return (0);
}

/*
 * Type translation.  Versions 0 to 2 are never spoken (all 0); version 4
 * numbers its types as version 5 does.  Version 3 has no LEASE_GRANT (10)
 * and no START_SYNC (24) and numbers the others consecutively.
 */
#define	REP_NTYPES	(REP_MAX_TYPE + 1)

static uint32_t
__rep_type_v3_to_old(uint32_t type)
{
	if (type <= 9)
		return (type);
	// This test must come before the subtractions. Otherwise 10 would become 9 and 24 would become
	// 22, both of which already stand for other types.
	if (type == REP_LEASE_GRANT || type == REP_START_SYNC)
		return (REP_INVALID);
	if (type <= REP_REREQUEST)
		return (type - 1);
	// Two missing numbers lie below these types, so 25 becomes 23.
	return (type - 2);
}

// The inverse of __rep_type_v3_to_old, stepping over the two gaps: 10 becomes 11, 22 becomes 23
// and 23 becomes 25. Numbers above 29 have no counterpart.
static uint32_t
__rep_type_v3_from_old(uint32_t type)
{
	if (type <= 9)
		return (type);
	if (type <= 22)
		return (type + 1);
	if (type <= 29)
		return (type + 2);
	return (REP_INVALID);
}

uint32_t
__rep_type_to_old(uint32_t version, uint32_t type)
{
	// Version 4 returns the type unchanged, so this is its only range check.
	if (type >= REP_NTYPES)
		return (REP_INVALID);
	switch (version) {
	case 3:
		return (__rep_type_v3_to_old(type));
	case 4:
		return (type);
	// The current version lands here too, so translation is only for peers that speak 3 or 4.
	default:
		return (REP_INVALID);
	}
}

uint32_t
__rep_type_from_old(uint32_t version, uint32_t type)
{
	if (type >= REP_NTYPES)
		return (REP_INVALID);
	switch (version) {
	case 3:
		return (__rep_type_v3_from_old(type));
	case 4:
		return (type);
	default:
		return (REP_INVALID);
	}
}

const char *
__rep_type_name(uint32_t type)
{
	// The cases are generated from the REP_MESSAGE_TYPES list, so a type added there gets its name
	// here, and a duplicated number fails to compile.
	switch (type) {
#define	REP_TYPE_NAME(n, c, s)	case n: return (s);
	REP_MESSAGE_TYPES(REP_TYPE_NAME)
#undef	REP_TYPE_NAME
	default:
		return ("NOTYPE");
	}
}

// Several log versions share one replication version. An unlisted one, such as 15, gives 0, which
// callers must take as no match.
uint32_t
__rep_log_to_rep_version(uint32_t log_version)
{
	switch (log_version) {
	case 11:
	case 12:
		return (3);
	case 13:
		return (4);
	case 14:
	case 16:
		return (5);
	default:
		return (0);
	}
}
