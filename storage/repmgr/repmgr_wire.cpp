/*
 * repmgr/repmgr_wire.cpp --
 *	The replication manager's frames and handshake bytes: encoders and
 *	decoders of the marshalled structures (big-endian), the version-1
 *	forms, version choice, handshake record splitting, scatter/gather
 *	vectors, outgoing frames and the site descriptor.  The layouts are
 *	tabled in repmgr_wire.h.
 */
#include "kdb_int.h"
#include "repmgr/repmgr_int.h"

#include <arpa/inet.h>
#include <string.h>

/* Highest frame type each protocol version accepts, by version. */
static const uint8_t __repmgr_max_type[DB_REPMGR_VERSION + 1] = {
	0, REPMGR_REP_MESSAGE, REPMGR_HEARTBEAT, REPMGR_HEARTBEAT
};

// The bound check guards the table index: a version above DB_REPMGR_VERSION gets 0, the same
// answer as version 0, so no frame type is acceptable for it.
uint8_t
__repmgr_max_type_of_version(uint32_t version)
{
	return (version <= DB_REPMGR_VERSION ? __repmgr_max_type[version] : 0);
}

// The put and get helpers return the position after the bytes they handled, so a structure is
// marshalled by chaining calls in wire order. Port 5000 (0x1388) goes out as the bytes 0x13, 0x88
// on every host.
static uint8_t *
__put_u16(uint8_t *bp, uint16_t v)
{
	bp[0] = (uint8_t)(v >> 8);
	bp[1] = (uint8_t)v;
	return (bp + 2);
}

static uint8_t *
__put_u32(uint8_t *bp, uint32_t v)
{
	bp[0] = (uint8_t)(v >> 24);
	bp[1] = (uint8_t)(v >> 16);
	bp[2] = (uint8_t)(v >> 8);
	bp[3] = (uint8_t)v;
	return (bp + 4);
}

static const uint8_t *
__get_u16(const uint8_t *bp, uint16_t *vp)
{
	*vp = (uint16_t)((bp[0] << 8) | bp[1]);
	return (bp + 2);
}

// Each byte is widened to uint32_t before the shift. Left as a promoted int, a first byte of 0x80
// or more would be shifted into the sign bit.
static const uint8_t *
__get_u32(const uint8_t *bp, uint32_t *vp)
{
	*vp = ((uint32_t)bp[0] << 24) | ((uint32_t)bp[1] << 16) |
	    ((uint32_t)bp[2] << 8) | (uint32_t)bp[3];
	return (bp + 4);
}

/* The decoders' one check: enough bytes for the structure. */
static int
__repmgr_need(ENV *env, size_t max, size_t size, const char *name)
{
	if (max >= size)
		return (0);
	__db_errx(env, "Not enough input bytes to fill a %s message", name);
	return (EINVAL);
}

// Writes field by field rather than copying the structure, whose port is normally followed by
// padding that the wire form lacks. The encoders check no length: bp must have room for the
// matching size constant, here 2 + 4 + 4 = 10 bytes.
void
__repmgr_handshake_encode(ENV *env, const __repmgr_handshake_args *argp,
    uint8_t *bp)
{
	(void)env;
	bp = __put_u16(bp, argp->port);
	bp = __put_u32(bp, argp->priority);
	(void)__put_u32(bp, argp->flags);
}

// All decoders follow this pattern: the length is checked before the first byte is read, so on
// EINVAL neither *argp nor *nextp has been changed. Surplus input is accepted and left for the
// caller.
int
__repmgr_handshake_decode(ENV *env, __repmgr_handshake_args *argp,
    const uint8_t *bp, size_t max, const uint8_t **nextp)
{
	DB_RET(__repmgr_need(env, max, __REPMGR_HANDSHAKE_SIZE,
	    "__repmgr_handshake"));
	bp = __get_u16(bp, &argp->port);
	bp = __get_u32(bp, &argp->priority);
	bp = __get_u32(bp, &argp->flags);
	// Callers that want to parse what follows the structure pass nextp; others may pass NULL.
	if (nextp != NULL)
		*nextp = bp;
	return (0);
}

void
__repmgr_v2handshake_encode(ENV *env, const __repmgr_v2handshake_args *argp,
    uint8_t *bp)
{
	(void)env;
	bp = __put_u16(bp, argp->port);
	(void)__put_u32(bp, argp->priority);
}

// Takes the 6-byte form without the flags word. Its first six bytes are laid out like those of the
// longer handshake, so the caller must know from the agreed version which decoder applies.
int
__repmgr_v2handshake_decode(ENV *env, __repmgr_v2handshake_args *argp,
    const uint8_t *bp, size_t max, const uint8_t **nextp)
{
	DB_RET(__repmgr_need(env, max, __REPMGR_V2HANDSHAKE_SIZE,
	    "__repmgr_v2handshake"));
	bp = __get_u16(bp, &argp->port);
	bp = __get_u32(bp, &argp->priority);
	if (nextp != NULL)
		*nextp = bp;
	return (0);
}

// The order generation, file, offset is the same as in the version-1 ack, and so is the length of
// 12 bytes. Only the byte order differs, so the length cannot tell the two forms apart.
void
__repmgr_ack_encode(ENV *env, const __repmgr_ack_args *argp, uint8_t *bp)
{
	(void)env;
	bp = __put_u32(bp, argp->generation);
	bp = __put_u32(bp, argp->lsn.file);
	(void)__put_u32(bp, argp->lsn.offset);
}

int
__repmgr_ack_decode(ENV *env, __repmgr_ack_args *argp, const uint8_t *bp,
    size_t max, const uint8_t **nextp)
{
	DB_RET(__repmgr_need(env, max, __REPMGR_ACK_SIZE, "__repmgr_ack"));
	bp = __get_u32(bp, &argp->generation);
	bp = __get_u32(bp, &argp->lsn.file);
	bp = __get_u32(bp, &argp->lsn.offset);
	if (nextp != NULL)
		*nextp = bp;
	return (0);
}

void
__repmgr_version_proposal_encode(ENV *env,
    const __repmgr_version_proposal_args *argp, uint8_t *bp)
{
	(void)env;
	bp = __put_u32(bp, argp->min);
	(void)__put_u32(bp, argp->max);
}

int
__repmgr_version_proposal_decode(ENV *env,
    __repmgr_version_proposal_args *argp, const uint8_t *bp, size_t max,
    const uint8_t **nextp)
{
	DB_RET(__repmgr_need(env, max, __REPMGR_VERSION_PROPOSAL_SIZE,
	    "__repmgr_version_proposal"));
	bp = __get_u32(bp, &argp->min);
	bp = __get_u32(bp, &argp->max);
	if (nextp != NULL)
		*nextp = bp;
	return (0);
}

void
__repmgr_version_confirmation_encode(ENV *env,
    const __repmgr_version_confirmation_args *argp, uint8_t *bp)
{
	(void)env;
	(void)__put_u32(bp, argp->version);
}

int
__repmgr_version_confirmation_decode(ENV *env,
    __repmgr_version_confirmation_args *argp, const uint8_t *bp, size_t max,
    const uint8_t **nextp)
{
	DB_RET(__repmgr_need(env, max, __REPMGR_VERSION_CONFIRMATION_SIZE,
	    "__repmgr_version_confirmation"));
	bp = __get_u32(bp, &argp->version);
	if (nextp != NULL)
		*nextp = bp;
	return (0);
}

void
__repmgr_v1_handshake_build(uint16_t port, uint32_t priority,
    REPMGR_V1_HANDSHAKE *hs)
{
	// Clearing the whole structure also zeroes the two pad bytes, which would otherwise carry
	// leftover memory contents to the peer.
	memset(hs, 0, sizeof(*hs));
	hs->version = 1;
	hs->port = port;
	// Priority is the one field converted to network order; version and port stay in native order,
	// as the reader expects.
	hs->priority = htonl(priority);
}

/*
 * __repmgr_v1_handshake_read --
 *	Port and priority of a version-1 handshake control part: exactly 12
 *	bytes with version 1 (native order), else EINVAL.  The bytes may lie
 *	at any alignment.
 */
int
__repmgr_v1_handshake_read(const void *buf, size_t len, uint16_t *portp,
    uint32_t *priorityp)
{
	REPMGR_V1_HANDSHAKE hs;

	if (buf == NULL || len != sizeof(hs))
		return (EINVAL);
	memcpy(&hs, buf, sizeof(hs));
	// The version also serves as a byte-order test: a 1 written by a host of the other order reads
	// here as 0x01000000 and is refused, so the native-order port is never misread. The outputs
	// are untouched on EINVAL.
	if (hs.version != 1)
		return (EINVAL);
	*portp = hs.port;
	*priorityp = ntohl(hs.priority);
	return (0);
}

uint32_t
__repmgr_choose_version(uint32_t min, uint32_t max)
{
	if (min <= DB_REPMGR_VERSION && DB_REPMGR_VERSION <= max)
		return (DB_REPMGR_VERSION);
	// Reached when the proposal does not include our highest version. A proposal of 1 to 2 yields
	// 2, while 4 to 5 yields 0, as its maximum is above what is spoken here.
	if (max >= REPMGR_MIN_VERSION && max <= DB_REPMGR_VERSION)
		return (max);
	return (0);
}

// Splits in place without allocating: the results point into rec, so they live only as long as
// that buffer. For the six bytes 'a', 'b', NUL, 'X', 'Y', pad, the host is "ab" and extra is the
// two bytes "XY" (6 - 2 - 2).
int
__repmgr_split_handshake_rec(uint8_t *rec, size_t len, const char **hostp,
    const uint8_t **extrap, size_t *extra_lenp)
{
	size_t hlen;

	if (rec == NULL || len == 0)
		return (EINVAL);
	// The forced NUL must come before strlen, which would otherwise run past a record that arrived
	// without a terminator.
	rec[len - 1] = '\0';
	*hostp = (const char *)rec;
	hlen = strlen((const char *)rec);
	/* hlen <= len - 1: the string ends at the latest at the last byte. */
	if (hlen + 1 < len) {
		*extrap = rec + hlen + 1;
		*extra_lenp = len - hlen - 2;
	} else {
		*extrap = NULL;
		*extra_lenp = 0;
	}
	return (0);
}

void
__repmgr_iovecs_init(REPMGR_IOVECS *v)
{
	v->offset = 0;
	v->count = 0;
	v->total_bytes = 0;
}

// Stores the address and not the bytes, so the buffer must stay valid and in place until the
// transfer is finished or the frame has been flattened.
void
__repmgr_iovecs_add_buffer(REPMGR_IOVECS *v, void *address, size_t length)
{
	DB_ASSERT(NULL, v->count < REPMGR_NVECS);
	v->vectors[v->count].iov_base = address;
	v->vectors[v->count].iov_len = length;
	v->count++;
	v->total_bytes += length;
}

void
__repmgr_iovecs_add_dbt(REPMGR_IOVECS *v, const DBT *dbt)
{
	__repmgr_iovecs_add_buffer(v, dbt->data, dbt->size);
}

/*
 * __repmgr_iovecs_advance --
 *	Consume byte_count transferred bytes from the first unfinished
 *	vector on; true when every vector is complete.  Never steps past the
 *	last vector, whatever byte_count says.
 */
int
__repmgr_iovecs_advance(REPMGR_IOVECS *v, size_t byte_count)
{
	struct iovec *iov;

	// For vectors of 1, 4 and 4 bytes and a count of 3, the first is completed and the second
	// moves on by 2 with 2 bytes left; the next call continues from there. total_bytes is not
	// reduced.
	while (byte_count > 0 && v->offset < v->count) {
		iov = &v->vectors[v->offset];
		if (byte_count >= iov->iov_len) {
			byte_count -= iov->iov_len;
			iov->iov_len = 0;
			v->offset++;
		} else {
			iov->iov_base = (uint8_t *)iov->iov_base + byte_count;
			iov->iov_len -= byte_count;
			byte_count = 0;
		}
	}
	/* Skip empty vectors, so that "complete" means nothing is left. */
	while (v->offset < v->count && v->vectors[v->offset].iov_len == 0)
		v->offset++;
	return (v->offset == v->count);
}

// Assembles an outgoing frame without copying the payload. The first three vectors point at fields
// inside *frame itself, so a built frame must not be copied or moved by assignment. The control
// and record buffers must outlive it too, unless it is flattened. rec may be NULL, control may
// not.
void
__repmgr_frame_build(REPMGR_FRAME *frame, uint8_t type, const DBT *control,
    const DBT *rec)
{
	uint32_t rec_size;

	rec_size = rec == NULL ? 0 : rec->size;
	__repmgr_iovecs_init(&frame->iovecs);
	frame->type = type;
	// The lengths are kept in the frame already converted, because the vectors send these fields
	// as raw bytes.
	frame->control_size_buf = htonl(control->size);
	frame->rec_size_buf = htonl(rec_size);
	__repmgr_iovecs_add_buffer(&frame->iovecs, &frame->type, 1);
	__repmgr_iovecs_add_buffer(&frame->iovecs,
	    &frame->control_size_buf, 4);
	__repmgr_iovecs_add_buffer(&frame->iovecs, &frame->rec_size_buf, 4);
	// Empty parts get no vector. An ack with 12 control bytes and no record uses four vectors and
	// 21 bytes in total; a frame with both parts fills all five slots.
	if (control->size != 0)
		__repmgr_iovecs_add_dbt(&frame->iovecs, control);
	if (rec_size != 0)
		__repmgr_iovecs_add_dbt(&frame->iovecs, rec);
	frame->msg = NULL;
}

/*
 * __repmgr_frame_flatten --
 *	Copy the frame's bytes into one reference-counted block and point the
 *	frame at it, so that it can outlive the caller's buffers on a queue.
 */
int
__repmgr_frame_flatten(ENV *env, REPMGR_FRAME *frame)
{
	REPMGR_FLAT_MSG *msg;
	uint8_t *p;
	int i;

	DB_ASSERT(env, frame->msg == NULL);
	DB_RET(__os_malloc(env,
	    offsetof(REPMGR_FLAT_MSG, data) + frame->iovecs.total_bytes + 1,
	    &msg));
	msg->length = frame->iovecs.total_bytes;
	msg->ref_count = 0;
	p = msg->data;
	// Copying starts at the first unfinished vector, so after a partial write only the unsent
	// remainder is kept.
	for (i = frame->iovecs.offset; i < frame->iovecs.count; i++) {
		memcpy(p, frame->iovecs.vectors[i].iov_base,
		    frame->iovecs.vectors[i].iov_len);
		p += frame->iovecs.vectors[i].iov_len;
	}
	// The allocation used total_bytes, which still counts bytes already sent and is therefore an
	// upper bound. The true length is what was copied: 21 bytes with 5 already sent leave 16.
	msg->length = (size_t)(p - msg->data);
	// The old vectors are dropped for a single one over the flat block, so further writes no
	// longer touch the caller's buffers.
	__repmgr_iovecs_init(&frame->iovecs);
	__repmgr_iovecs_add_buffer(&frame->iovecs, msg->data, msg->length);
	frame->msg = msg;
	return (0);
}

// Produces port, host and terminating NUL in a fresh block: "node" gives 2 + 4 + 1 = 7 bytes. The
// block belongs to the caller through dbt->data.
int
__repmgr_site_cdata_build(ENV *env, const char *host, uint16_t port,
    DBT *dbt)
{
	size_t hlen;
	uint8_t *p;

	hlen = strlen(host);
	// Zeroed before the allocation, so a failure leaves data NULL and size 0.
	memset(dbt, 0, sizeof(*dbt));
	DB_RET(__os_malloc(env, hlen + 3, &p));
	(void)__put_u16(p, port);
	memcpy(p + 2, host, hlen + 1);
	dbt->data = p;
	dbt->size = (uint32_t)(hlen + 3);
	return (0);
}

int
__repmgr_site_cdata(ENV *env, DBT *dbt)
{
	DB_REPMGR *dbm;

	// Without a manager handle or a configured local address there is nothing to describe, and the
	// DBT is left untouched.
	if ((dbm = __repmgr_handle(env)) == NULL || dbm->my_addr.host == NULL)
		return (EINVAL);
	return (__repmgr_site_cdata_build(env,
	    dbm->my_addr.host, dbm->my_addr.port, dbt));
}
