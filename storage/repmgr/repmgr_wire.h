/*
 * repmgr/repmgr_wire.h --
 *	The replication manager's TCP protocol: frames, the handshake
 *	structures and their bytes, the site descriptor, and the
 *	scatter/gather vectors frames are read and written through
 *	(repmgr/repmgr_wire.cpp).  The exchange that decides which frame is
 *	expected when is repmgr/repmgr_sel.cpp's.
 *
 * FRAME (9-byte header, no padding, no checksum):
 *	off size field
 *	  0    1 type		REPMGR_ACK .. REPMGR_HEARTBEAT
 *	  1    4 control length	big-endian
 *	  5    4 record length	big-endian
 *	  9    c control part
 *	9+c    r record part
 *   Type  control part			record part		  since v
 *	1  ack (12 bytes)			empty			  1
 *	2  handshake of the phase		host, NUL, [extra, pad]	  1
 *	3  one __rep_control (never empty)	the message's record	  1
 *	4  empty				empty			  2
 *
 * MARSHALLED STRUCTURES (big-endian on every host, no padding):
 *	__repmgr_handshake	    port u16, priority u32, flags u32	(10)
 *	__repmgr_v2handshake	    port u16, priority u32		(6)
 *	__repmgr_ack		    generation u32, lsn file u32,
 *				    lsn offset u32			(12)
 *	__repmgr_version_proposal   min u32, max u32			(8)
 *	__repmgr_version_confirmation version u32			(4)
 *
 * HISTORICAL FORMATS (not marshalled):
 *	version-1 handshake, 12 bytes: version (=1) u32 and port u16 in the
 *	    sender's native order, 2 bytes of padding (ignored), priority u32
 *	    big-endian.  Control part of every version-1 handshake and of the
 *	    first frame of every connection.
 *	version-1 ack, 12 bytes: generation, lsn file, lsn offset, each u32
 *	    in the sender's native order.
 *
 * HANDSHAKE RECORD: host name, NUL, then optionally extra bytes and one
 *	pad byte.  The receiver overwrites the last byte with NUL, takes the
 *	leading string as the host and the bytes between its NUL and the last
 *	byte as extra (none when the host's NUL is the last byte).
 *
 * SITE DESCRIPTOR: port u16 big-endian, host name, NUL (host length + 3).
 */
#ifndef KDB_REPMGR_REPMGR_WIRE_H
#define KDB_REPMGR_REPMGR_WIRE_H

#include <stddef.h>
#include <stdint.h>
#include <sys/uio.h>

/* Frame types. */
#define	REPMGR_ACK		1
#define	REPMGR_HANDSHAKE	2
#define	REPMGR_REP_MESSAGE	3
#define	REPMGR_HEARTBEAT	4
#define	REPMGR_MAX_FRAME_TYPE	4

#define	REPMGR_FRAME_HDR_SIZE	9

/* Protocol versions; 0 is "not yet settled". */
#define	DB_REPMGR_VERSION	3
#define	REPMGR_MIN_VERSION	1

/* Handshake flags. */
#define	REPMGR_SUBORDINATE	0x1

/* Wire sizes. */
#define	__REPMGR_HANDSHAKE_SIZE		10
#define	__REPMGR_V2HANDSHAKE_SIZE	6
#define	__REPMGR_ACK_SIZE		12
#define	__REPMGR_VERSION_PROPOSAL_SIZE	8
#define	__REPMGR_VERSION_CONFIRMATION_SIZE 4
#define	REPMGR_V1_HANDSHAKE_SIZE	12
#define	REPMGR_V1_ACK_SIZE		12

typedef struct ___repmgr_handshake_args {
	uint16_t port;
	uint32_t priority;
	uint32_t flags;
} __repmgr_handshake_args;

typedef struct ___repmgr_v2handshake_args {
	uint16_t port;
	uint32_t priority;
} __repmgr_v2handshake_args;

typedef struct ___repmgr_ack_args {
	uint32_t generation;
	DB_LSN	 lsn;
} __repmgr_ack_args;

typedef struct ___repmgr_version_proposal_args {
	uint32_t min;
	uint32_t max;
} __repmgr_version_proposal_args;

typedef struct ___repmgr_version_confirmation_args {
	uint32_t version;
} __repmgr_version_confirmation_args;

/* The version-1 handshake as it lies in memory (12 bytes). */
typedef struct __repmgr_v1_handshake {
	uint32_t version;		/* 1, native order. */
	uint16_t port;			/* Native order. */
	uint16_t pad;
	uint32_t priority;		/* Big-endian. */
} REPMGR_V1_HANDSHAKE;

/* The version-1 acknowledgement (12 bytes, native order). */
typedef struct __repmgr_v1_ack {
	uint32_t generation;
	uint32_t file;
	uint32_t offset;
} REPMGR_V1_ACK;

/*
 * REPMGR_IOVECS --
 *	Up to REPMGR_NVECS buffers; `offset` is the first not yet completely
 *	transferred, `count` the number in use, `total_bytes` their sum.
 */
#define	REPMGR_NVECS		5
typedef struct __repmgr_iovecs {
	struct iovec vectors[REPMGR_NVECS];
	int	 offset;
	int	 count;
	size_t	 total_bytes;
} REPMGR_IOVECS;

/* A flattened frame shared by output-queue entries (reference counted). */
typedef struct __repmgr_flat_msg {
	size_t	 length;
	int	 ref_count;
	uint8_t	 data[1];		/* length bytes. */
} REPMGR_FLAT_MSG;

/*
 * REPMGR_FRAME --
 *	An outgoing frame: vectors over its own header bytes and the
 *	caller's control and record bytes, and the flat copy made when the
 *	frame must be queued (NULL until then).
 */
typedef struct __repmgr_frame {
	REPMGR_IOVECS iovecs;
	uint8_t	 type;
	uint32_t control_size_buf;	/* Network order. */
	uint32_t rec_size_buf;		/* Network order. */
	REPMGR_FLAT_MSG *msg;
} REPMGR_FRAME;

#ifdef __cplusplus
extern "C" {
#endif

/*
 * The highest frame type a peer of a protocol version accepts (version 0
 * or above DB_REPMGR_VERSION: 0, none).
 */
uint8_t	__repmgr_max_type_of_version(uint32_t version);

void	__repmgr_handshake_encode(ENV *env,
	    const __repmgr_handshake_args *argp, uint8_t *bp);
void	__repmgr_v2handshake_encode(ENV *env,
	    const __repmgr_v2handshake_args *argp, uint8_t *bp);
void	__repmgr_ack_encode(ENV *env, const __repmgr_ack_args *argp,
	    uint8_t *bp);
void	__repmgr_version_proposal_encode(ENV *env,
	    const __repmgr_version_proposal_args *argp, uint8_t *bp);
void	__repmgr_version_confirmation_encode(ENV *env,
	    const __repmgr_version_confirmation_args *argp, uint8_t *bp);

int	__repmgr_handshake_decode(ENV *env, __repmgr_handshake_args *argp,
	    const uint8_t *bp, size_t max, const uint8_t **nextp);
int	__repmgr_v2handshake_decode(ENV *env,
	    __repmgr_v2handshake_args *argp, const uint8_t *bp, size_t max,
	    const uint8_t **nextp);
int	__repmgr_ack_decode(ENV *env, __repmgr_ack_args *argp,
	    const uint8_t *bp, size_t max, const uint8_t **nextp);
int	__repmgr_version_proposal_decode(ENV *env,
	    __repmgr_version_proposal_args *argp, const uint8_t *bp,
	    size_t max, const uint8_t **nextp);
int	__repmgr_version_confirmation_decode(ENV *env,
	    __repmgr_version_confirmation_args *argp, const uint8_t *bp,
	    size_t max, const uint8_t **nextp);

/* The version-1 handshake and ack: build and read their 12 bytes. */
void	__repmgr_v1_handshake_build(uint16_t port, uint32_t priority,
	    REPMGR_V1_HANDSHAKE *hs);
int	__repmgr_v1_handshake_read(const void *buf, size_t len,
	    uint16_t *portp, uint32_t *priorityp);

/*
 * Choose the version for a proposal (min, max): 3 when min <= 3 <= max,
 * else max when 1 <= max <= 3, else 0 (none).
 */
uint32_t __repmgr_choose_version(uint32_t min, uint32_t max);

/*
 * Split a handshake record of len bytes (len > 0): its last byte becomes
 * NUL; *hostp is the leading string; *extrap and *extra_lenp the bytes
 * between the host's NUL and the last byte (NULL, 0 when none).  EINVAL
 * when len is 0.
 */
int	__repmgr_split_handshake_rec(uint8_t *rec, size_t len,
	    const char **hostp, const uint8_t **extrap, size_t *extra_lenp);

void	__repmgr_iovecs_init(REPMGR_IOVECS *v);
void	__repmgr_iovecs_add_buffer(REPMGR_IOVECS *v, void *address,
	    size_t length);
void	__repmgr_iovecs_add_dbt(REPMGR_IOVECS *v, const DBT *dbt);
int	__repmgr_iovecs_advance(REPMGR_IOVECS *v, size_t byte_count);

void	__repmgr_frame_build(REPMGR_FRAME *frame, uint8_t type,
	    const DBT *control, const DBT *rec);
int	__repmgr_frame_flatten(ENV *env, REPMGR_FRAME *frame);

/* The site descriptor of host:port into *dbt (caller frees data). */
int	__repmgr_site_cdata_build(ENV *env, const char *host, uint16_t port,
	    DBT *dbt);
/* The site descriptor of the local listen address. */
int	__repmgr_site_cdata(ENV *env, DBT *dbt);

#ifdef __cplusplus
}
#endif
#endif /* !KDB_REPMGR_REPMGR_WIRE_H */
