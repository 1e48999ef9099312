/*
 * rep/rep_wire.h --
 *	The replication wire format: the control header every message
 *	carries, the message types and control flags, the protocol versions,
 *	and the structures that message bodies carry.  Each structure is one
 *	field table (rep/rep_wire.cpp); its encoder and decoder are thin
 *	wrappers around the one table-driven writer and reader there, which
 *	also hold the control-header forms of version-3 and version-4 peers
 *	and the type translation for them.
 *
 * A message is two byte strings: the control part (never empty) and the
 * record part.  Every field is an unsigned 32-bit integer; an LSN is two
 * (file, then offset); a variable part is a u32 byte count followed by
 * that many bytes, no padding, no alignment.
 *
 * BYTE ORDER.  Version 5 (REP_WIRE_BIG): big-endian on every host.
 *	Forms a version-3 or version-4 peer reads (REP_WIRE_HOST): the
 *	sending host's own order.  __rep_fileinfo and __rep_update take the
 *	peer version and choose the form from it (5 and above: big-endian).
 *
 * CONTROL HEADER __rep_control, version 5, 36 bytes:
 *	off size field
 *	  0    4 rep_version	message version spoken to this receiver
 *	  4    4 log_version	sender's log format version
 *	  8    8 lsn		LSN the message is about, 0/0 when none
 *	 16    4 rectype	message type, REP_ALIVE .. REP_VOTE2
 *	 20    4 gen		sender's master generation
 *	 24    4 msg_sec	time stamp of a lease-covered record, else 0
 *	 28    4 msg_nsec
 *	 32    4 ctlflags	REPCTL_*
 *   Version 4, 48 bytes, host order: rep_version 0, log_version 4, lsn 8,
 *	rectype 16, gen 20, seconds 24 (8 bytes), nanoseconds 32, 4 bytes
 *	of padding, flags 40, 4 bytes of padding.
 *   Version 3, 28 bytes, host order: rep_version 0, log_version 4, lsn 8,
 *	rectype 16, gen 20, flags 24; the internal-initialisation flag is
 *	0x02 there (REPCTL_INIT_V3) in place of REPCTL_INIT.
 *
 * BODIES (offsets from the start of the structure):
 *   __rep_bulk	      len 0, lsn 4, bulkdata size 12, bytes 16 (16 + n);
 *			one record of a bulk buffer, a concatenation of
 *			such records without count or terminator
 *   __rep_egen	      egen 0 (4)
 *   __rep_fileinfo   pgsize 0, pgno 4, max_pgno 8, filenum 12,
 *			file_flags 16, type 20, db_flags 24, uid size 28,
 *			uid bytes, info size, info bytes (36 + uid + info)
 *   __rep_grant_info msg_sec 0, msg_nsec 4 (8)
 *   __rep_logreq     endlsn 0 (8)
 *   __rep_newfile    version 0 (4)
 *   __rep_update     first_lsn 0, first_vers 8, num_files 12 (16); heads a
 *			file list of num_files __rep_fileinfo records
 *   __rep_vote_info  egen 0, nsites 4, nvotes 8, priority 12,
 *			tiebreaker 16 (20)
 *
 * DECODING.  A decoder is given the number of bytes it may read and checks
 * each field against what is left before it reads it: a structure that
 * ends inside a field, or a variable part longer than what is left, is
 * EINVAL with "Not enough input bytes to fill a <structure> message",
 * never a read past the end.  Extra bytes are not an error; the optional
 * out pointer gets the first byte after the structure.  Variable parts
 * are DBTs whose data points into the input (nothing is copied), so the
 * input must outlive the decoded record.  __rep_fileinfo_decode and
 * __rep_update_decode allocate their record (__os_malloc; the caller
 * frees it with __os_free) and hand out nothing on failure; the others
 * fill the caller's record, which is left partly filled on failure.
 *
 * ENCODING.  An encoder given less room than the encoded size returns
 * ENOMEM and writes nothing; no message is printed.
 */
#ifndef KDB_REP_REP_WIRE_H
#define KDB_REP_REP_WIRE_H

#include <stddef.h>
#include <stdint.h>

/* Message versions: the current one and the oldest accepted. */
#define	DB_REPVERSION		5
#define	DB_REPVERSION_MIN	3
/* The oldest log version a replication peer may write. */
#define	DB_LOGVERSION_MIN	11

/*
 * Message types: number, constant, printed name.  The numbers are those of
 * the current version (alphabetical order of the names); version-3 peers
 * number them differently (__rep_type_to_old, __rep_type_from_old).
 */
#define	REP_MESSAGE_TYPES(X)						\
	X(1, REP_ALIVE, "alive")					\
	X(2, REP_ALIVE_REQ, "alive_req")				\
	X(3, REP_ALL_REQ, "all_req")					\
	X(4, REP_BULK_LOG, "bulk_log")					\
	X(5, REP_BULK_PAGE, "bulk_page")				\
	X(6, REP_DUPMASTER, "dupmaster")				\
	X(7, REP_FILE, "file")						\
	X(8, REP_FILE_FAIL, "file_fail")				\
	X(9, REP_FILE_REQ, "file_req")					\
	X(10, REP_LEASE_GRANT, "lease_grant")				\
	X(11, REP_LOG, "log")						\
	X(12, REP_LOG_MORE, "log_more")					\
	X(13, REP_LOG_REQ, "log_req")					\
	X(14, REP_MASTER_REQ, "master_req")				\
	X(15, REP_NEWCLIENT, "newclient")				\
	X(16, REP_NEWFILE, "newfile")					\
	X(17, REP_NEWMASTER, "newmaster")				\
	X(18, REP_NEWSITE, "newsite")					\
	X(19, REP_PAGE, "page")						\
	X(20, REP_PAGE_FAIL, "page_fail")				\
	X(21, REP_PAGE_MORE, "page_more")				\
	X(22, REP_PAGE_REQ, "page_req")					\
	X(23, REP_REREQUEST, "rerequest")				\
	X(24, REP_START_SYNC, "start_sync")				\
	X(25, REP_UPDATE, "update")					\
	X(26, REP_UPDATE_REQ, "update_req")				\
	X(27, REP_VERIFY, "verify")					\
	X(28, REP_VERIFY_FAIL, "verify_fail")				\
	X(29, REP_VERIFY_REQ, "verify_req")				\
	X(30, REP_VOTE1, "vote1")					\
	X(31, REP_VOTE2, "vote2")

typedef enum {
	REP_INVALID = 0,		/* Never on the wire. */
#define	REP_TYPE_ENUM(n, c, s)	c = n,
	REP_MESSAGE_TYPES(REP_TYPE_ENUM)
#undef	REP_TYPE_ENUM
	REP_MAX_TYPE = 31
} REP_MESSAGE_TYPE;

/*
 * Control flags: bit, constant, the text the message printer writes when
 * the bit is set (NULL: not printed; REPCTL_GROUP_ESTD prints " nogroup"
 * when it is clear instead).
 */
#define	REPCTL_FLAGS(X)							\
	X(0x01, REPCTL_ELECTABLE, NULL)					\
	X(0x02, REPCTL_FLUSH, " flush")					\
	X(0x04, REPCTL_GROUP_ESTD, NULL)				\
	X(0x08, REPCTL_INIT, NULL)					\
	X(0x10, REPCTL_LEASE, " lease")					\
	X(0x20, REPCTL_PERM, " perm")					\
	X(0x40, REPCTL_RESEND, " resend")				\
	X(0x80, REPCTL_LOGEND, " logend")

#define	REPCTL_FLAG_DEFINE(bit, c, s)	c = bit,
enum { REPCTL_FLAGS(REPCTL_FLAG_DEFINE) };
#undef	REPCTL_FLAG_DEFINE

/* REPCTL_INIT as a version-3 peer writes it. */
#define	REPCTL_INIT_V3		0x02

/* file_flags of __rep_fileinfo. */
#define	FILEINFO_DB_LITTLE_ENDIAN	0x1	/* The file is 1234. */
#define	FILEINFO_PAGE_LITTLE_ENDIAN	0x2	/* The page carried is. */

/* Encoded sizes of the fixed structures and of the old headers. */
#define	__REP_CONTROL_SIZE	36
#define	__REP_BULK_SIZE		16	/* Without the data. */
#define	__REP_EGEN_SIZE		4
#define	__REP_FILEINFO_SIZE	36	/* Without uid and info. */
#define	__REP_GRANT_INFO_SIZE	8
#define	__REP_LOGREQ_SIZE	8
#define	__REP_NEWFILE_SIZE	4
#define	__REP_UPDATE_SIZE	16
#define	__REP_VOTE_INFO_SIZE	20
#define	REP_V3_CONTROL_SIZE	28
#define	REP_V4_CONTROL_SIZE	48

/* The first file of a REP_UPDATE file list, after its head. */
#define	FIRST_FILE_PTR(buf)	((uint8_t *)(buf) + __REP_UPDATE_SIZE)

/* The decoded forms: the wire fields in wire order. */
typedef struct __rep_control {
	uint32_t rep_version;
	uint32_t log_version;
	DB_LSN	 lsn;
	uint32_t rectype;
	uint32_t gen;
	uint32_t msg_sec;
	uint32_t msg_nsec;
	uint32_t ctlflags;
} __rep_control_args;

typedef struct __rep_bulk {
	uint32_t len;
	DB_LSN	 lsn;
	DBT	 bulkdata;
} __rep_bulk_args;

typedef struct __rep_egen {
	uint32_t egen;
} __rep_egen_args;

typedef struct __rep_fileinfo {
	uint32_t pgsize;
	uint32_t pgno;
	uint32_t max_pgno;
	uint32_t filenum;
	uint32_t file_flags;
	uint32_t type;
	uint32_t db_flags;
	DBT	 uid;
	DBT	 info;
} __rep_fileinfo_args;

typedef struct __rep_grant_info {
	uint32_t msg_sec;
	uint32_t msg_nsec;
} __rep_grant_info_args;

typedef struct __rep_logreq {
	DB_LSN	 endlsn;
} __rep_logreq_args;

typedef struct __rep_newfile_args {
	uint32_t version;
} __rep_newfile_args;

typedef struct __rep_update {
	DB_LSN	 first_lsn;
	uint32_t first_vers;
	uint32_t num_files;
} __rep_update_args;

typedef struct __rep_vote_info {
	uint32_t egen;
	uint32_t nsites;
	uint32_t nvotes;
	uint32_t priority;
	uint32_t tiebreaker;
} __rep_vote_info_args;

/* Field kinds of the structure tables. */
typedef enum {
	REP_WIRE_U32 = 1,		/* 4 bytes. */
	REP_WIRE_LSN,			/* 8 bytes: file, offset. */
	REP_WIRE_DBT			/* u32 size n, then n bytes. */
} rep_wire_kind_t;

typedef struct __rep_wire_field {
	rep_wire_kind_t kind;
	const char	*name;
	size_t		 offset;	/* In the decoded structure. */
} REP_WIRE_FIELD;

typedef struct __rep_wire_desc {
	const char	     *name;	/* "__rep_fileinfo": the messages. */
	const REP_WIRE_FIELD *fields;
	uint32_t	      nfields;
} REP_WIRE_DESC;

/* The byte order of a structure on the wire. */
typedef enum {
	REP_WIRE_BIG = 0,		/* Version 5: big-endian. */
	REP_WIRE_HOST			/* Versions 3 and 4: host order. */
} rep_wire_form_t;

#ifdef __cplusplus
extern "C" {
#endif

/* The structure tables, in the order of the list above. */
extern const REP_WIRE_DESC __rep_control_desc;
extern const REP_WIRE_DESC __rep_bulk_desc;
extern const REP_WIRE_DESC __rep_egen_desc;
extern const REP_WIRE_DESC __rep_fileinfo_desc;
extern const REP_WIRE_DESC __rep_grant_info_desc;
extern const REP_WIRE_DESC __rep_logreq_desc;
extern const REP_WIRE_DESC __rep_newfile_desc;
extern const REP_WIRE_DESC __rep_update_desc;
extern const REP_WIRE_DESC __rep_vote_info_desc;

/* The table-driven writer and reader every codec below wraps. */
uint64_t __rep_wire_size(const REP_WIRE_DESC *desc, const void *args);
int	__rep_wire_encode(const REP_WIRE_DESC *desc, rep_wire_form_t form,
	    const void *args, uint8_t *buf, size_t cap, size_t *lenp);
int	__rep_wire_decode(ENV *env, const REP_WIRE_DESC *desc,
	    rep_wire_form_t form, void *args, const uint8_t *bytes,
	    size_t len, const uint8_t **nextp);
/* The form a peer of this message version reads. */
rep_wire_form_t __rep_wire_form(uint32_t version);

int	__rep_control_encode(ENV *env, const __rep_control_args *argp,
	    uint8_t *buf, size_t cap, size_t *lenp);
int	__rep_control_decode(ENV *env, __rep_control_args *argp,
	    const uint8_t *bytes, size_t len, const uint8_t **nextp);
int	__rep_bulk_encode(ENV *env, const __rep_bulk_args *argp,
	    uint8_t *buf, size_t cap, size_t *lenp);
int	__rep_bulk_decode(ENV *env, __rep_bulk_args *argp,
	    const uint8_t *bytes, size_t len, const uint8_t **nextp);
int	__rep_egen_encode(ENV *env, const __rep_egen_args *argp,
	    uint8_t *buf, size_t cap, size_t *lenp);
int	__rep_egen_decode(ENV *env, __rep_egen_args *argp,
	    const uint8_t *bytes, size_t len, const uint8_t **nextp);
int	__rep_fileinfo_encode(ENV *env, uint32_t version,
	    const __rep_fileinfo_args *argp, uint8_t *buf, size_t cap,
	    size_t *lenp);
int	__rep_fileinfo_decode(ENV *env, uint32_t version,
	    __rep_fileinfo_args **argpp, const uint8_t *bytes, size_t len,
	    const uint8_t **nextp);
int	__rep_grant_info_encode(ENV *env, const __rep_grant_info_args *argp,
	    uint8_t *buf, size_t cap, size_t *lenp);
int	__rep_grant_info_decode(ENV *env, __rep_grant_info_args *argp,
	    const uint8_t *bytes, size_t len, const uint8_t **nextp);
int	__rep_logreq_encode(ENV *env, const __rep_logreq_args *argp,
	    uint8_t *buf, size_t cap, size_t *lenp);
int	__rep_logreq_decode(ENV *env, __rep_logreq_args *argp,
	    const uint8_t *bytes, size_t len, const uint8_t **nextp);
int	__rep_newfile_encode(ENV *env, const __rep_newfile_args *argp,
	    uint8_t *buf, size_t cap, size_t *lenp);
int	__rep_newfile_decode(ENV *env, __rep_newfile_args *argp,
	    const uint8_t *bytes, size_t len, const uint8_t **nextp);
int	__rep_update_encode(ENV *env, uint32_t version,
	    const __rep_update_args *argp, uint8_t *buf, size_t cap,
	    size_t *lenp);
int	__rep_update_decode(ENV *env, uint32_t version,
	    __rep_update_args **argpp, const uint8_t *bytes, size_t len,
	    const uint8_t **nextp);
int	__rep_vote_info_encode(ENV *env, const __rep_vote_info_args *argp,
	    uint8_t *buf, size_t cap, size_t *lenp);
int	__rep_vote_info_decode(ENV *env, __rep_vote_info_args *argp,
	    const uint8_t *bytes, size_t len, const uint8_t **nextp);

/*
 * The control header in the form of a peer's version: __rep_control_read
 * reads a control part of any accepted form (version 5, 4 or 3 and below,
 * told apart by the first word in host order) into *argp, with a
 * version-3 peer's REPCTL_INIT_V3 turned into REPCTL_INIT in *argp only:
 * the caller's bytes are never written.  __rep_control_write writes the
 * header of argp->rep_version's form, with REPCTL_INIT turned into
 * REPCTL_INIT_V3 for version 3.
 */
int	__rep_control_read(ENV *env, __rep_control_args *argp,
	    const uint8_t *bytes, size_t len);
int	__rep_control_write(ENV *env, const __rep_control_args *argp,
	    uint8_t *buf, size_t cap, size_t *lenp);

/*
 * Type numbers for a peer of an older message version, and back; 0
 * (REP_INVALID) when that version has no such type or is never spoken.
 */
uint32_t __rep_type_to_old(uint32_t version, uint32_t type);
uint32_t __rep_type_from_old(uint32_t version, uint32_t type);

/* The printed name of a message type, "NOTYPE" outside the list. */
const char *__rep_type_name(uint32_t type);

/* The message version that goes with a log version, 0 when none. */
uint32_t __rep_log_to_rep_version(uint32_t log_version);

#ifdef __cplusplus
}
#endif
#endif /* !KDB_REP_REP_WIRE_H */
